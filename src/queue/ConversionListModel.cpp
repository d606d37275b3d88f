/*
 * Shows the ConversionList's rows to Qt item views as a five-column table and sends check-box
 * clicks back to the list. The constructor ties the list's insert, remove, clear and change
 * announcements to the model's begin/end calls, so the model keeps no rows of its own and the view
 * follows the list. The source column also carries edit markers and a tooltip built from the row's
 * record, its failure reason and the file's tracks. FileTracksCache reads those tracks in the
 * background, and when a read arrives the matching rows get a tooltip change.
 */
#include "queue/ConversionListModel.h"

#include "engine/base/FFmpegLoader.h"
#include "queue/ConversionList.h"
#include "queue/FileTracksCache.h"
#include "queue/RowEdits.h"
#include "queue/TracksModel.h"

#include <QCoreApplication>

namespace kavel {

// The captions are translated on each call, so a header asked for after a language change gets the
// new words.
std::array<ListColumn, ListColumnCount> ListColumns() {
    return {{
        {QCoreApplication::translate("kavel::ConversionListModel", "Source"), 140},
        {QCoreApplication::translate("kavel::ConversionListModel", "Length"), 65},
        {QCoreApplication::translate("kavel::ConversionListModel", "Trimmed Length"), 90},
        {QCoreApplication::translate("kavel::ConversionListModel", "Destination File"), 120},
        {QCoreApplication::translate("kavel::ConversionListModel", "Progress"), 60},
    }};
}

// The row's progress as stored ("Failed", "100%") in the user's language: the list, the kept
// list and the command line go by the stored words.
QString ShownProgress(const QString& progress) {
    // QT_TRANSLATE_NOOP only marks these words for translation; rows keep the English word, and
    // the lookup happens in the loop below.
    static const char* const words[] = {
        QT_TRANSLATE_NOOP("kavel::ConversionListModel", "Failed"),
        QT_TRANSLATE_NOOP("kavel::ConversionListModel", "Cancelled"),
        QT_TRANSLATE_NOOP("kavel::ConversionListModel", "Incomplete"),
    };
    for (const char* word : words) {
        // The match is exact: "Failed" is translated, while "failed" or "42%" falls through and is
        // shown as stored.
        if (progress == QLatin1String(word))
            return QCoreApplication::translate("kavel::ConversionListModel", word);
    }
    return progress;
}

ConversionListModel::ConversionListModel(ConversionList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), tracks_(std::make_unique<FileTracksCache>()) {
    // The cache is keyed by path, not by row, so every row whose caption is that path is told;
    // only its source cell's tooltip changes.
    connect(tracks_.get(), &FileTracksCache::Read, this, [this](const QString& path) {
        for (int row = 0; row < list_.Count(); ++row)
            if (list_.Row(row).Caption == path)
                emit dataChanged(index(row, 0), index(row, 0), {Qt::ToolTipRole});
    });
    // Each begin call here is paired with the end call of the list's matching after-signal, which
    // keeps Qt's rule that the row count changes only between the two.
    connect(&list, &ConversionList::RowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&list, &ConversionList::RowsInserted, this, [this] { endInsertRows(); });
    connect(&list, &ConversionList::RowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(&list, &ConversionList::RowRemoved, this, [this] { endRemoveRows(); });
    // Clear is handled as a model reset, not a row removal, so views drop all their indexes at
    // once.
    connect(&list, &ConversionList::AboutToBeCleared, this, [this] { beginResetModel(); });
    connect(&list, &ConversionList::Cleared, this, [this] { endResetModel(); });
    connect(&list, &ConversionList::RowChanged, this, &ConversionListModel::RowChanged);
}

ConversionListModel::~ConversionListModel() = default;

int ConversionListModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: a valid parent index has no child rows.
    return parent.isValid() ? 0 : list_.Count();
}

int ConversionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ListColumnCount;
}

QVariant ConversionListModel::data(const QModelIndex& index, int role) const {
    // Rows past the list's end answer nothing, because Row uses at() and would throw.
    if (!index.isValid() || index.row() >= list_.Count())
        return {};
    const ListRow& row = list_.Row(index.row());
    // These three roles of column 0 go to SourceColumnData, so the failure tooltip below serves
    // the other columns.
    if (index.column() == 0 && (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole ||
                                role == EditMarkersRole))
        return SourceColumnData(index.row(), role);
    // A file the last run could not convert (or kept partly) tells why wherever the mouse rests
    // on its row; the source column names the whole path first, as it is shortened on screen.
    if (role == Qt::ToolTipRole && !row.FailReason.isEmpty()) {
        // For example, Progress "Failed" and FailReason "no audio stream" give "Failed: no audio
        // stream", with the first word in the user's language.
        const QString why = ShownProgress(row.Progress) + QStringLiteral(": ") + row.FailReason;
        return index.column() == 0 ? row.Caption + QLatin1Char('\n') + why : why;
    }
    // Without a failure, a cell's tooltip repeats its text, so a shortened text can be read in
    // full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case 0:
                return row.Caption;
            case 1:
                return row.Length;
            case 2:
                return row.TrimmedLength;
            case 3:
                return row.Destination;
            case 4:
                return ShownProgress(row.Progress);
        }
    }
    if (role == Qt::CheckStateRole && index.column() == 0)
        return row.Checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ConversionListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the check box of column 0 can be set; other roles and columns are refused. A
    // PartiallyChecked value counts as unchecked.
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= list_.Count())
        return false;
    list_.SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ConversionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ListColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return ListColumns()[size_t(section)].Caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ConversionListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No cell is editable. Only column 0's check state changes, through setData.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// The source column tells the edits the row carries: its markers, and their values in the
// tooltip and to assistive tools (the cell's description), whatever the markers look like.
QVariant ConversionListModel::SourceColumnData(int index, int role) const {
    const ListRow& row = list_.Row(index);
    const std::vector<EditMarker> markers = EditMarkers(row.Record);
    if (role == EditMarkersRole) {
        QString letters;
        // The markers' letters are joined in order, so a row with two edits gives a two-letter
        // string such as "TC".
        for (const EditMarker& marker : markers) letters += marker.Letter;
        return letters;
    }
    const QString edits = EditsText(row.Record);
    // Assistive tools always get a description, even for a row without edits.
    if (role == Qt::AccessibleDescriptionRole)
        return edits.isEmpty()
                   ? QCoreApplication::translate("kavel::ConversionListModel", "No edits")
                   : edits;
    // The tooltip is built line by line: the full path, then the failure, then the edits, then the
    // tracks.
    QString tip = row.Caption;
    if (!row.FailReason.isEmpty())
        tip +=
            QLatin1Char('\n') + ShownProgress(row.Progress) + QStringLiteral(": ") + row.FailReason;
    if (!edits.isEmpty())
        tip += QLatin1Char('\n') + edits;
    // Which tracks and subtitles the row writes, also at the file's and profile's defaults, from
    // the file's tracks as read in the background. A list without the engine's libraries (a
    // test of texts only) reads none.
    if (!LibrariesLoaded(EngineLibraries))
        return tip;
    // Find gives null while a read is pending and starts one if needed; the Read connection in the
    // constructor later repaints this tooltip. A missing file yields an unopened entry, so its
    // tooltip says nothing about tracks.
    if (const FileTracks* file = tracks_->Find(row.Caption)) {
        if (file->Opened)
            if (const QString writes = RowWritesText(list_, index, file->Tracks); !writes.isEmpty())
                tip += QLatin1Char('\n') + writes;
    } else {
        tip += QLatin1Char('\n') + QCoreApplication::translate("kavel::ConversionListModel",
                                                               "Reading the file's tracks...");
    }
    return tip;
}

void ConversionListModel::RowChanged(int row) {
    // For example, -1 on a three-row list covers rows 0 to 2. On an empty list, first 0 and last
    // -1 emit nothing, and an index past the end is ignored.
    const int first = row < 0 ? 0 : row;
    const int last = row < 0 ? list_.Count() - 1 : row;
    if (first > last || last >= list_.Count())
        return;
    emit dataChanged(index(first, 0), index(last, ListColumnCount - 1));
}

}  // namespace kavel
