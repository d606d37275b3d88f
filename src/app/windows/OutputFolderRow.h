#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kavel {

class DirectoryChooser;
class Prompter;
struct DesktopServices;

// The main window's output folder row: "Output Directory:", the read-only field that shows the
// stored output folder ("OutPutDir", written whenever the field changes), "Browse" with its
// folder chooser and "Open". The rules are OutputFolder's.
//
// The controls are children of the area widget they are made on and outlive this object, which
// the window holds (made without a parent); the prompter and desktop outlive it too. Main
// thread only.
class OutputFolderRow : public QObject {
    Q_OBJECT

public:
    OutputFolderRow(QWidget* area, QString settingsFile, Prompter& prompter,
                    const DesktopServices& desktop);

    // The show sequence's step: the stored folder in the field, and stored again, so that the
    // key exists after the first start.
    void ShowStoredFolder();
    // "Browse": the chooser, and the folder it gave, unless it is the one shown.
    void ChooseFolder();
    // "Open": the stored output folder in the desktop's file browser, when the field holds
    // more than two characters.
    void OpenFolder();
    // Where Tab goes in this row: the field, "Browse", "Open".
    QList<QWidget*> TabChain() const;

private:
    QString settingsFile_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    // Children of the area widget.
    QLabel* lblOutputDirectory_ = nullptr;
    QLineEdit* edDirectory_ = nullptr;
    QPushButton* btnBrows_ = nullptr;
    QPushButton* btnOpen_ = nullptr;
    DirectoryChooser* directoryChooser_ = nullptr;  // a child of the window, made on first use
};

}  // namespace kavel
