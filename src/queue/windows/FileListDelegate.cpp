/*
 * Paints each cell of the conversion list by hand from the RowLook that ListDrawing gives for its
 * row, and handles the first column's check box. paint fills the cell, in column 0 draws the check
 * box and the edit markers, draws the elided text, then the frame; only the row's first and last
 * cells are trimmed and closed at the sides, so the row reads as one shape. sizeHint sets the row
 * height that the drawn box depends on, and editorEvent toggles the check state on a left click
 * inside the drawn box or on Space.
 */
#include "queue/windows/FileListDelegate.h"

#include "queue/ConversionListModel.h"
#include "queue/ListDrawing.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace kavel {

FileListDelegate::FileListDelegate(std::function<int()> theme, QObject* parent)
    : QStyledItemDelegate(parent), theme_(std::move(theme)) {}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const int column = index.column();
    // The last column index, from the model's count under the same parent.
    const int lastColumn = index.model()->columnCount(index.parent()) - 1;
    const bool selected = option.state & QStyle::State_Selected;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The focused look only for a selected row in a view that has the keyboard focus.
    const bool focused = selected && view && view->hasFocus();
    // theme_ is called on every paint, so a theme change shows at the next repaint.
    const RowLook look = LookOfRow(index.row(), selected, focused, theme_());

    // Each cell paints its share of the row: only the row's outer cells lose the pixel at the
    // row's left and right ends.
    QRect cell = option.rect;
    if (column == 0)
        cell.setLeft(DrawnBounds(option.rect).left());
    if (column == lastColumn)
        cell.setRight(DrawnBounds(option.rect).right());

    // Pen, font, brush and render hints change below; restore gives them back to the view.
    painter->save();
    painter->fillRect(cell, look.Fill);

    if (column == 0) {
        // An invalid check state means the row is not checkable: no box is drawn.
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            // The box is drawn without antialiasing to keep its 2-pixel edges sharp; only the tick
            // is smoothed.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(Qt::black, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(CheckBoxRect(cell));
            if (check.toInt() == Qt::Checked) {
                const auto tick = TickPoints(cell);
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->drawPolyline(tick.data(), int(tick.size()));
            }
        }
    }

    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // Built from option.rect rather than the trimmed cell, so text sits the same in every column.
    QRect textRect = TextRect(option.rect, column);
    if (column == 0) {
        const QString markers = index.data(EditMarkersRole).toString();
        // The text is narrowed by the marker count so it never runs under the markers.
        textRect = TextBesideMarkers(textRect, int(markers.size()));
        // The markers go against the full text rect; DrawMarkers changes font and pen, so both are
        // set again.
        DrawMarkers(painter, TextRect(option.rect, column), markers);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
    }
    // Paths share their folders: the middle goes, so that the file name stays in sight.
    const QString text = painter->fontMetrics().elidedText(
        index.data(Qt::DisplayRole).toString(), column == 0 ? Qt::ElideMiddle : Qt::ElideRight,
        textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    // With a frame, every cell draws its top and bottom edges, and only the outer cells draw a
    // side.
    if (look.Frame) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(*look.Frame, 1));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (column == 0)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (column == lastColumn)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

void FileListDelegate::DrawMarkers(QPainter* painter, const QRect& text, const QString& letters) {
    if (letters.isEmpty())
        return;
    const std::vector<QRect> rects = MarkerRects(text, int(letters.size()));
    QFont font = painter->font();
    font.setBold(true);
    // The letter is 3 pixels smaller than the square, so it fits inside it.
    font.setPixelSize(MarkerSize - 3);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QRect& box = rects[size_t(i)];
        painter->setPen(Qt::NoPen);
        // Each letter's square gets that letter's colour, with the letter in white on it.
        painter->setBrush(MarkerColor(letters[i]));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, QString(letters[i]));
    }
    painter->setBrush(Qt::NoBrush);
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Close to the check box's own height, so the box drawn from the row's bounds stays square.
    size.setHeight(std::max(option.fontMetrics.height() + 3, 17));
    return size;
}

bool FileListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Returns false rather than calling the base class, so the style's own check box handling
    // never toggles the state.
    if (index.column() != 0 || !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The hit area is the drawn box, from the same bounds as paint, widened by 2 pixels on
        // each side.
        const QRect box = CheckBoxRect(DrawnBounds(option.rect)).adjusted(-2, -2, 2, 2);
        if (mouse->button() != Qt::LeftButton || !box.contains(mouse->position().toPoint()))
            return false;
    } else if (event->type() == QEvent::KeyPress) {
        // Space toggles the check of the current row's first cell; other keys go on to the view.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
            return false;
    } else {
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Returns what setData returns, so the event counts as handled only when the model took the
    // change.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace kavel
