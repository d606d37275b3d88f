#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QPoint;
class QTreeView;
class QWidget;

namespace kavel {

class ConversionListModel;
class Program;
class Prompter;
struct DesktopServices;

// The main window's file list area: the list view ("lvFiles") over the program's conversion
// list, and the operations on its rows: adding (the add dialog, the command line, drops),
// removing the selected row (also the Delete key) and clearing. The view shows the list's rows
// and selection; its current row becomes the list's selection. It announces what the window
// around it acts on: files added (the run buttons), a popup asked for (right button, Menu key,
// Shift+F10) and a row's preview asked for (double click).
//
// The view is a child of the area widget it is made on and outlives this object, which the
// window holds (made without a parent). The program, prompter and desktop outlive it too.
// Main thread only.
class FileListArea : public QObject {
    Q_OBJECT

public:
    FileListArea(QWidget* area, Program& program, Prompter& prompter,
                 const DesktopServices& desktop);
    ~FileListArea() override;

    // Adds files through the same operation as the dialog. Returns the number of rows added;
    // nothing happens when the libraries cannot be loaded. The files left out are named in one
    // message.
    int AddFiles(const QStringList& paths);
    // The add dialog, then AddFiles. False when nothing was chosen (or the libraries cannot be
    // loaded), true when the dialog gave files, whether or not any was added.
    bool AddFromDialog();
    void RemoveSelected();
    void Clear();

    // The columns at their widths: at every show, and when the first file enters an empty list
    // (the columns are made again then, whatever the user dragged them to).
    void SizeColumns();
    // The rows are drawn in theme's tints.
    void SetTheme(int theme);
    // Where Tab goes in this area, in order.
    QList<QWidget*> TabChain() const;

signals:
    // At least one row was added.
    void FilesAdded();
    // The list's popup menu, at globalPosition.
    void PopupRequested(const QPoint& globalPosition);
    // A double click on row (the list's selection).
    void PreviewRequested(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectRow(int row);
    bool LoadLibraries();

    Program& program_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    std::unique_ptr<ConversionListModel> model_;  // the view's model over the list
    QTreeView* lvFiles_ = nullptr;                // a child of the area
    int theme_ = 0;
};

}  // namespace kavel
