#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace kavel {

// Draws the conversion list's rows itself (ListDrawing.h has the rules): row tint by theme,
// selection fill and frame, the check box with its tick, and one-line texts cut with an
// ellipsis. A click on the drawn check box toggles it.
class FileListDelegate : public QStyledItemDelegate {
public:
    // theme: the active theme number whenever a row is painted.
    FileListDelegate(std::function<int()> theme, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<int()> theme_;
};

}  // namespace kavel
