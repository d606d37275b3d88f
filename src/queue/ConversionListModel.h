#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <memory>

namespace kavel {

class ConversionList;
class FileTracksCache;
struct ListRow;

// The five columns of the conversion list on screen.
struct ListColumn {
    QString Caption;
    int Width;  // pixels
};
inline constexpr int ListColumnCount = 5;
std::array<ListColumn, ListColumnCount> ListColumns();
// The source column's markers of the row's edits, as letters in order ("TCWE"; see RowEdits.h).
inline constexpr int EditMarkersRole = Qt::UserRole + 1;

// The Qt model over a ConversionList: the window's list view shows the rows through it. The list
// stays the one place the rows live; the model follows the list's announcements, so a change
// made through the list by anyone (a menu, a run, an editor) repaints the view. Main thread only;
// nothing it answers waits for a file.
class ConversionListModel : public QAbstractTableModel {
public:
    explicit ConversionListModel(ConversionList& list, QObject* parent = nullptr);
    ~ConversionListModel() override;

    // The files' tracks the source column's tooltip tells about, read off the main thread: until
    // a file's are read its tooltip says so, and the cell is announced as changed once they are.
    FileTracksCache& Tracks() const { return *tracks_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void RowChanged(int row);
    QVariant SourceColumnData(int index, int role) const;

    ConversionList& list_;
    std::unique_ptr<FileTracksCache> tracks_;
};

}  // namespace kavel
