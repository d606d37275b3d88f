/*
 * Computes the colours and geometry the conversion list's row painting uses: the alternating or
 * selected look of a row, the check box and its tick inside a row's drawn bounds, the text
 * rectangle of each column, and the edit marker squares laid out from the right end of a text
 * rectangle, with the text narrowed to leave them room. Every function works only on its
 * arguments, so a painter can call them per row in any order.
 */
#include "queue/ListDrawing.h"

#include "common/Theme.h"

namespace kavel {

QColor RowBackground(int row, int theme) {
    // Parity decides: rows 0, 2, 4 are white and rows 1, 3, 5 take the theme's tint.
    return row % 2 == 0 ? QColor(Qt::white) : ListTint(theme);
}

RowLook LookOfRow(int row, bool selected, bool focused, int theme) {
    if (!selected)
        return {RowBackground(row, theme), std::nullopt};
    // A selected row drops the alternating background; focus picks the stronger of the two fill
    // and frame pairs.
    return {focused ? QColor(0xB9CCEC) : QColor(0xE5ECF8),
            focused ? QColor(0x7AA0DA) : QColor(0x98B5E2)};
}

QRect DrawnBounds(const QRect& row) {
    return row.adjusted(1, 0, -1, 0);
}

QRect CheckBoxRect(const QRect& bounds) {
    // Example: bounds left 10, top 0, bottom 19 give corners (12,2) and (24,17); QRect counts both
    // corners, so the box is 13 pixels wide.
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

std::vector<QRect> MarkerRects(const QRect& text, int count) {
    std::vector<QRect> rects;
    // The squares are centred vertically: a 19-pixel-high text rectangle puts them 3 pixels below
    // its top.
    const int top = text.top() + (text.height() - MarkerSize) / 2;
    // Example: text right 199, count 2: left = 200 - 2*15 + 2 = 172, so the squares span 172..184
    // and 187..199, each step being MarkerSize plus a 2-pixel gap, the last ending on the text's
    // right edge.
    int left = text.right() + 1 - count * (MarkerSize + 2) + 2;
    for (int i = 0; i < count; ++i, left += MarkerSize + 2)
        rects.emplace_back(left, top, MarkerSize, MarkerSize);
    return rects;
}

QRect TextBesideMarkers(const QRect& text, int count) {
    // Same example: the width shrinks by 2*15 + 2 = 32, so the text ends at 167, four pixels
    // before the first square at 172.
    return count == 0 ? text : text.adjusted(0, 0, -count * (MarkerSize + 2) - 2, 0);
}

QColor MarkerColor(QChar letter) {
    switch (letter.unicode()) {
        case 'T':
            return QColor(0x2E6DB4);
        case 'C':
            return QColor(0x2E8B57);
        case 'W':
            return QColor(0xB8651B);
        case 'E':
            return QColor(0x8E44AD);
    }
    // Any other letter gets the shared fallback colour.
    return QColor(0x555555);
}

}  // namespace kavel
