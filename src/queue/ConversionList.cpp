/*
 * Keeps the rows of files to convert, with their check marks, destination names and selection. Add
 * vets each path in turn and gives it an output name distinct from the names unfinished rows
 * already show; the paths it refuses, with their reasons, are kept in skipped_. Each change is
 * announced through signals, with the about-to signal before the rows change and the done signal
 * after. MarkRowChanged(-1) stands for every row. The selection is a current row plus an optional
 * set of rows, and SelectedRows falls back to the current row when the set is empty.
 */
#include "queue/ConversionList.h"

#include "common/Settings.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "queue/OutputNaming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>

namespace kavel {

// Settings, catalog and prompter are held by reference and must outlive the list; the opener is
// moved in.
ConversionList::ConversionList(AppSettings& settings, const ProfileCatalog& catalog,
                               Prompter& prompter, MediaOpener opener)
    : settings_(settings), catalog_(catalog), prompter_(prompter), opener_(std::move(opener)) {}

namespace {

// A pipe, a socket or a device: opening one to probe it may wait for ever for a writer or for
// data, and what a probe reads from a pipe is gone when the conversion opens it again.
bool IsSpecialFile(const QString& path) {
    // stat follows symbolic links, so a link to a pipe counts as special; a path stat cannot reach
    // is not special here, and the opener then reports it.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) &&
           !S_ISDIR(info.st_mode);
}

// Why a file the opener refused is not in the list.
QString UnopenedReason(const QString& path) {
    // A file that is readable but was refused by the opener is taken as not media; otherwise the
    // errno left by access tells a missing file from an unreadable one.
    if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
        return QCoreApplication::translate("kavel::ConversionList", "not a media file");
    if (errno == ENOENT || errno == ENOTDIR)
        return QCoreApplication::translate("kavel::ConversionList", "no such file");
    return QCoreApplication::translate("kavel::ConversionList", "cannot be read (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

int ConversionList::Add(const QStringList& paths) {
    // Read once, so every row of one Add gets the suffix and zoom of the same profile.
    const int code = settings_.ProfileCode();
    const QString section = ProfileSection(code);
    const QString fileExt = catalog_.FileExt(code);
    const QString zoom =
        settings_.Ini().ReadString(section, profile::paraZoom, profile::ZoomLetterBox);
    // The name the run will write with this profile, distinct from the names the rows already
    // show, so the column never shows a name that no run writes.
    const QString suffix = QStringLiteral(".") + fileExt;
    // Rows already at "100%" are left out, so their names do not push a new row to another name.
    QSet<QString> taken;
    for (const ListRow& row : rows_)
        if (row.Progress != QLatin1String("100%"))
            taken.insert(row.Record.DestFile);

    int added = 0;
    // skipped_ describes only the latest Add.
    skipped_.clear();
    for (int i = 0; i < paths.size(); ++i) {
        // A name is a local file, opened by its absolute path, even when it looks like an
        // address ("http:x.mp4").
        const QString path = QDir::cleanPath(QFileInfo(paths[i]).absoluteFilePath());
        const auto skip = [&](const QString& reason) { skipped_.push_back({path, reason}); };
        // The checks run in order and the first that fails gives the reason: a folder already in
        // the list is reported as "a folder".
        if (path.contains(QChar::ReplacementCharacter)) {
            skip(tr("the name is not valid UTF-8 text"));
            continue;
        }
        if (QFileInfo(path).isDir()) {
            skip(tr("a folder"));
            continue;
        }
        if (IsSpecialFile(path)) {
            skip(tr("not a regular file"));
            continue;
        }
        // Rows appended earlier in this same call are in rows_ already, so a path given twice is
        // added once.
        const bool listed = std::any_of(rows_.begin(), rows_.end(),
                                        [&](const ListRow& row) { return row.Caption == path; });
        if (listed) {
            skip(tr("already in the list"));
            continue;
        }
        int64_t durationUs = -1;
        // durationUs stays -1 when the opener reports no length.
        if (!opener_(path, &durationUs)) {
            skip(UnopenedReason(path));
            continue;
        }
        const QString destination = OutputFileName(settings_, prompter_, path, suffix, &taken);

        ListRow row;
        row.Caption = path;
        // Truncated toward zero, so an unknown (negative) duration below one second shows "0".
        const int64_t seconds = durationUs / 1000000;
        row.Length = QString::number(seconds);
        row.TrimmedLength = row.Length;
        row.Destination = QFileInfo(destination).fileName();
        // The position in this call's paths, skipped paths included, not the row's place in the
        // list.
        row.Record.FileIndex = i;
        row.Record.SourceFile = path;
        row.Record.DestFile = destination;
        row.Record.DurationSeconds = int32_t(seconds);
        row.Record.Zoom = zoom;
        Append(std::move(row));
        ++added;
    }
    // An add that added nothing leaves the selection where the user put it.
    if (added > 0) {
        // The selection moves to the first row of the list, not to the first added row.
        selected_ = 0;
        selectedRows_.clear();
        emit SelectionChanged(selected_);
    }
    return added;
}

void ConversionList::UpdateDestinations(int code) {
    if (rows_.empty())
        return;
    // The suffix and the names as the run chooses them, distinct among the rows.
    const QString suffix = QStringLiteral(".") + catalog_.FileExt(code);
    // Starts empty, so names are distinct only among unfinished rows, and earlier rows get the
    // first pick.
    QSet<QString> taken;
    for (ListRow& row : rows_) {
        if (row.Progress == QLatin1String("100%"))
            continue;
        const QString destination =
            OutputFileName(settings_, prompter_, row.Caption, suffix, &taken);
        row.Record.DestFile = destination;
        row.Destination = QFileInfo(destination).fileName();
    }
    MarkRowChanged(-1);
}

void ConversionList::Append(ListRow row) {
    const int index = Count();
    // One row, so the first and last positions of the range are the same.
    emit RowsAboutToBeInserted(index, index);
    rows_.push_back(std::move(row));
    emit RowsInserted(index, index);
}

void ConversionList::Remove() {
    const std::vector<int> doomed = SelectedRows();
    if (doomed.empty())
        return;
    // From the last up, so the positions still to go stay where they were.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        emit RowAboutToBeRemoved(*it);
        rows_.erase(rows_.begin() + *it);
        emit RowRemoved(*it);
    }
    selectedRows_.clear();
    // doomed is sorted, so its front is the lowest removed position; with 5 rows and {3,4}
    // removed, 3 rows stay and min(3,2) selects row 2.
    selected_ = rows_.empty() ? -1 : std::min(doomed.front(), Count() - 1);
    emit SelectionChanged(selected_);
    if (rows_.empty())
        emit Emptied();
}

void ConversionList::Restore(std::vector<ListRow> rows) {
    if (rows.empty())
        return;
    const int first = Count();
    const int last = first + int(rows.size()) - 1;
    // The restored rows are appended as one range; the selection is set only when there was none.
    emit RowsAboutToBeInserted(first, last);
    for (ListRow& row : rows) rows_.push_back(std::move(row));
    emit RowsInserted(first, last);
    if (selected_ < 0) {
        selected_ = 0;
        emit SelectionChanged(selected_);
    }
}

void ConversionList::Clear() {
    if (rows_.empty())
        return;
    // Views hear of the clearing before the rows go; the selection change and Emptied follow it.
    emit AboutToBeCleared();
    rows_.clear();
    selected_ = -1;
    selectedRows_.clear();
    emit Cleared();
    emit SelectionChanged(selected_);
    emit Emptied();
}

void ConversionList::CheckAll() {
    for (ListRow& row : rows_) row.Checked = true;
    MarkRowChanged(-1);
}

void ConversionList::UncheckAll() {
    for (ListRow& row : rows_) row.Checked = false;
    MarkRowChanged(-1);
}

void ConversionList::ReverseCheck() {
    for (ListRow& row : rows_) row.Checked = !row.Checked;
    MarkRowChanged(-1);
}

void ConversionList::CheckSelected() {
    SetChecked(selected_, true);
}

void ConversionList::UncheckSelected() {
    SetChecked(selected_, false);
}

void ConversionList::SetChecked(int index, bool checked) {
    if (index < 0 || index >= Count())
        return;
    rows_[size_t(index)].Checked = checked;
    MarkRowChanged(index);
}

void ConversionList::MarkRowChanged(int index) {
    // Any negative index means every row; an index past the end, or an empty list, sends nothing.
    if (rows_.empty() || index >= Count())
        return;
    emit RowChanged(index < 0 ? -1 : index);
}

int ConversionList::ProfileCode() const {
    return settings_.ProfileCode();
}

JobSources ConversionList::Sources() const {
    return {settings_.Ini(), catalog_, prompter_};
}

int ConversionList::CheckedCount() const {
    return int(
        std::count_if(rows_.begin(), rows_.end(), [](const ListRow& r) { return r.Checked; }));
}

void ConversionList::Select(int index) {
    // An index out of range clears the current row to -1.
    const int selected = index >= 0 && index < Count() ? index : -1;
    // Cleared even when the current row stays, so a multiple selection always collapses to one
    // row.
    selectedRows_.clear();
    if (selected == selected_)
        return;
    selected_ = selected;
    emit SelectionChanged(selected_);
}

void ConversionList::SetSelection(int current, std::vector<int> rows) {
    // Out-of-range rows are dropped, and the rest are sorted and made unique, which Remove relies
    // on when it erases from the last row up.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= Count(); }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectedRows_ = std::move(rows);
    const int selected = current >= 0 && current < Count() ? current : -1;
    if (selected == selected_)
        return;
    selected_ = selected;
    emit SelectionChanged(selected_);
}

std::vector<int> ConversionList::SelectedRows() const {
    if (!selectedRows_.empty())
        return selectedRows_;
    if (selected_ >= 0 && selected_ < Count())
        return {selected_};
    return {};
}

}  // namespace kavel
