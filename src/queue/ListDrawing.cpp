#include "queue/ListDrawing.h"

#include "common/Theme.h"

namespace kavel {

QColor RowBackground(int row, int theme) {
    return row % 2 == 0 ? QColor(Qt::white) : ListTint(theme);
}

RowLook LookOfRow(int row, bool selected, bool focused, int theme) {
    if (!selected)
        return {RowBackground(row, theme), std::nullopt};
    return {focused ? QColor(0xB9CCEC) : QColor(0xE5ECF8),
            focused ? QColor(0x7AA0DA) : QColor(0x98B5E2)};
}

QRect DrawnBounds(const QRect& row) {
    return row.adjusted(1, 0, -1, 0);
}

QRect CheckBoxRect(const QRect& bounds) {
    return QRect(QPoint(bounds.left() + 2, bounds.top() + 2),
                 QPoint(bounds.left() + 14, bounds.bottom() - 2));
}

std::array<QPoint, 3> TickPoints(const QRect& bounds) {
    return {QPoint(bounds.left() + 4, bounds.top() + 6),
            QPoint(bounds.left() + 6, bounds.top() + 11),
            QPoint(bounds.left() + 11, bounds.top() + 5)};
}

QRect TextRect(const QRect& column, int columnIndex) {
    if (columnIndex == 0)
        return column.adjusted(CheckBoxWidth + 3, 0, -3, 0);
    return column.adjusted(3, 0, -3, 0);
}

}  // namespace kavel
