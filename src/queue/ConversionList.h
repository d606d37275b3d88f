#pragma once

#include "editing/FilesRecord.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace kavel {

class AppSettings;
class ProfileCatalog;
class Prompter;
struct JobSources;

// A path that Add left out, and why ("already in the list", "not a media file", ...).
struct SkippedFile {
    QString Path;
    QString Reason;
};

// One row of the conversion list: the source path as caption, the four column texts after it
// (length, trimmed length, destination file name, progress), the check box and the record.
struct ListRow {
    QString Caption;
    QString Length;
    QString TrimmedLength;
    QString Destination;
    QString Progress;
    // Why the last run could not convert the file (shown as the row's tooltip); empty otherwise.
    QString FailReason;
    bool Checked = true;
    FilesRecord Record;
};

// The conversion list without its drawing: the rows, the operations that fill and empty it, the
// check operations and the enabling rules of the menus. The window's list view and the command
// line both drive this class; every change is announced, so any number of windows (the list
// view, the preview pane, an editor) follow it without asking. Main thread only.
class ConversionList : public QObject {
    Q_OBJECT

public:
    // Opens a path as media and reports its duration in microseconds (negative when unknown);
    // false when the file is not media the engine can open.
    using MediaOpener = std::function<bool(const QString& path, int64_t* durationUs)>;

    ConversionList(AppSettings& settings, const ProfileCatalog& catalog, Prompter& prompter,
                   MediaOpener opener);

    // Appends the paths in order: folders, pipes, sockets and devices (never opened: a probe
    // could wait on them for ever), exact duplicates of a caption, names that were not valid
    // UTF-8 text (they would name another file) and files that are not media are left out, each
    // with its reason in LastSkipped(). The current profile gives the destination
    // suffix and the zoom of the new records. Returns the number of rows added; the first row is
    // selected when any was added.
    int Add(const QStringList& paths);
    // What the last Add left out, in the order given.
    const std::vector<SkippedFile>& LastSkipped() const { return skipped_; }
    // The profile code is now current: every row that has not converted yet shows, and keeps
    // in its record, the name a run writes with that profile (rows that ended with "100%" keep
    // the name they wrote). Announced as a change of every row.
    void UpdateDestinations(int code);
    // Removes every selected row (the selection, or the current row when nothing else is
    // selected) and selects the row that moved into the first one's place (or the new last).
    void Remove();
    // Appends rows as they were kept (no probe, no new names), announced as one insertion.
    void Restore(std::vector<ListRow> rows);
    void Clear();
    void CheckAll();
    void UncheckAll();
    void ReverseCheck();
    void CheckSelected();
    void UncheckSelected();

    // Sets a row's check box, as a click on it does.
    void SetChecked(int index, bool checked);
    // Announces a change made on a row directly (a run's progress column, an editor's record);
    // -1 stands for every row.
    void MarkRowChanged(int index);

    // What a row's conversion is worked out from under the current profile, for the texts that
    // say what a row will write.
    int ProfileCode() const;
    const ProfileCatalog& Catalog() const { return catalog_; }
    JobSources Sources() const;

    int Count() const { return int(rows_.size()); }
    int CheckedCount() const;
    const ListRow& Row(int index) const { return rows_.at(size_t(index)); }
    const std::vector<ListRow>& Rows() const { return rows_; }
    ListRow& Row(int index) { return rows_.at(size_t(index)); }
    int Selected() const { return selected_; }
    // Makes index the current row and the only selected one.
    void Select(int index);
    // Several rows selected at once (Ctrl, Shift, Ctrl+A in the view): current is the row the
    // editors and the preview act on, rows every selected row (current among them or not).
    // Out-of-range rows are ignored.
    void SetSelection(int current, std::vector<int> rows);
    // The selected rows in ascending order; the current row alone when no other is marked.
    std::vector<int> SelectedRows() const;

    // The Edit menu's and the popup's row entries (crop, trim, effects, check ...) are enabled
    // only with rows and a selection; "Add" always is.
    bool RowActionsEnabled() const { return !rows_.empty() && selected_ >= 0; }

signals:
    // Around each row that Add appends (first == last == the new row's index).
    void RowsAboutToBeInserted(int first, int last);
    void RowsInserted(int first, int last);
    // Around the removal of one row.
    void RowAboutToBeRemoved(int index);
    void RowRemoved(int index);
    // Around Clear.
    void AboutToBeCleared();
    void Cleared();
    // The last row went away or the list was cleared.
    void Emptied();
    // A row's texts, check box or record changed; -1: every row.
    void RowChanged(int index);
    // The selection is now this row (-1: none), after an operation moved it or Select.
    void SelectionChanged(int index);

private:
    void Append(ListRow row);

    AppSettings& settings_;
    const ProfileCatalog& catalog_;
    Prompter& prompter_;
    MediaOpener opener_;
    std::vector<ListRow> rows_;
    std::vector<SkippedFile> skipped_;
    int selected_ = -1;
    std::vector<int> selectedRows_;  // ascending; empty: only selected_
};

}  // namespace kavel
