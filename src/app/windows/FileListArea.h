#pragma once

#include "queue/RowEdits.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QPoint;
class QTreeView;
class QWidget;

namespace kavel {

class ConversionListModel;
class ListKeeper;
class Program;
class Prompter;
struct DesktopServices;

// The main window's file list area: the list view ("lvFiles") over the program's conversion
// list, and the operations on its rows: adding (the add dialog, the command line, drops),
// removing the selected rows (also the Delete key), clearing, and copying one row's edits to
// others. The view shows the list's rows and takes several at once (Ctrl, Shift, Ctrl+A); its
// current row and selected rows become the list's selection. Once KeepList is called the list
// is kept in a file across exit, crash and power loss. It announces what the window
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

    // Restores the list kept at path (KeptListPath) and keeps it there from now on. What could
    // not come back (a file gone, an unreadable list set aside) is named in one message.
    void KeepList(const QString& path);
    // Writes the kept list now when a change waits (at exit). Nothing without KeepList.
    void KeepNow();
    ListKeeper* Keeper() { return keeper_.get(); }

    // "Copy edits": the kinds of the current row's edits are remembered for "Paste edits".
    // The dialog asks which kinds; false when it was cancelled or no row is selected.
    bool CopyEditsFromDialog();
    void CopyEdits(const EditKinds& kinds);
    bool HasCopiedEdits() const { return copied_.has_value(); }
    // "Paste edits": the copied edits go to every selected row; a trim or crop that does not
    // fit a file is refused for it and named in one message.
    void PasteEdits();
    // The facts the paste checks a file against (tests give their own).
    MediaFactsOf FactsOf = ProbeMediaFacts;

    // The columns at their widths: at every show, and when the first file enters an empty list
    // (the columns are made again then, whatever the user dragged them to).
    void SizeColumns();
    // The widths SizeColumns makes the columns at from now on in place of the built-in ones:
    // those the last exit kept. A list of another length than the columns' is ignored.
    void SetColumnWidths(const QList<int>& widths);
    // The columns' widths as they are now, to be kept: without the room a larger window gave
    // the source and destination names, which the next start gives from its own window.
    QList<int> ColumnWidths() const;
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
    void GiveRoomToNames(int change);
    // The view's current and selected rows become the list's.
    void FollowView();
    bool LoadLibraries();

    Program& program_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    std::unique_ptr<ConversionListModel> model_;  // the view's model over the list
    QTreeView* lvFiles_ = nullptr;                // a child of the area
    int theme_ = 0;
    QList<int> keptWidths_;       // empty: the built-in widths
    int grown_ = 0;               // how much wider than drawn the list is, given to the names
    bool followingView_ = false;  // the list's selection is being set from the view's
    std::unique_ptr<ListKeeper> keeper_;
    struct CopiedEdits {
        FilesRecord From;
        EditKinds Kinds;
    };
    std::optional<CopiedEdits> copied_;
};

}  // namespace kavel
