#pragma once

#include <QDialog>
#include <QFileIconProvider>

#include <functional>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace kavel {

class Prompter;

// The folder chooser ("Browse"): a tree of the file system's folders, "Ok" and "Cancel". After
// it closes, ChosenFolder is the folder taken, or empty after "Cancel", a close without "Ok",
// or a refused choice. Created on first use and kept; the output folder row and the
// preferences' snapshot folder share it.
class DirectoryChooser : public QDialog {
    Q_OBJECT

public:
    DirectoryChooser(kavel::Prompter& prompter, QWidget* parent = nullptr);

    const QString& ChosenFolder() const { return chosen_; }
    // The folder selected in the tree ("" when none).
    QString SelectedFolder() const;
    void SelectFolder(const QString& folder);
    // "Ok": takes the selected folder unless it lies on an optical disc.
    void AcceptSelection();

    // For tests: whether a folder is on an optical disc.
    std::function<bool(const QString&)> OnOpticalDisc;

    QTreeView* stview_selectdir = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // The folder tree grows with the dialog; the buttons stay in its corner.
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void UpdateOk();

    kavel::Prompter& prompter_;
    QFileIconProvider icons_;  // the desktop's folder pictures
    QFileSystemModel* folders_ = nullptr;
    QString chosen_;
};

}  // namespace kavel
