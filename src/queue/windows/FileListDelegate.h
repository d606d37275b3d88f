#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace kavel {

// Draws the conversion list's rows itself (ListDrawing.h has the rules): row tint by theme,
// selection fill and frame, the check box with its tick, and one-line texts cut with an
// ellipsis, and the markers of the row's edits at the right of its source column. A click on the
// drawn check box toggles it.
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
    // One coloured square with its letter per marker, at the right end of text.
    static void DrawMarkers(QPainter* painter, const QRect& text, const QString& letters);

    std::function<int()> theme_;
};

}  // namespace kavel
