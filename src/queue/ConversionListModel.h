#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <functional>

namespace kavel {

class ConversionList;

// The five columns of the conversion list on screen.
struct ListColumn {
    QString Caption;
    int Width;  // pixels
};
inline constexpr int ListColumnCount = 5;
const std::array<ListColumn, ListColumnCount>& ListColumns();

// The Qt model over a ConversionList: the window's list view shows the rows through it, and
// every operation that changes the rows goes through it so the view repaints. The list stays
// the one place the rows live. Main thread only.
class ConversionListModel : public QAbstractTableModel {
public:
    explicit ConversionListModel(ConversionList& list, QObject* parent = nullptr);

    ConversionList& List() { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The list's operations, announced to the view. Add returns the number of rows added.
    int Add(const QStringList& paths);
    void Remove();
    void Clear();
    void CheckAll();
    void UncheckAll();
    void ReverseCheck();
    void CheckSelected();
    void UncheckSelected();
    // After a change made on the list directly (a run's progress column, an editor): repaints
    // the row, or every row for -1.
    void RowChanged(int row = -1);

    // The list's selection after an operation that moves it (-1: none).
    std::function<void(int row)> OnSelectionMoved;

private:
    void SelectionMoved();

    template <typename Operation>
    void Reset(Operation operation);

    ConversionList& list_;
};

}  // namespace kavel
