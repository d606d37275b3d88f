#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

#include <array>
#include <optional>
#include <vector>

namespace kavel {

// How the conversion list draws one row: the rules the list's delegate paints by.
struct RowLook {
    QColor Fill;                  // the row's background or selection fill
    std::optional<QColor> Frame;  // a 1-pixel frame around a selected row
};

// Even rows are white, odd rows take the list tint of the theme (Theme.h).
QColor RowBackground(int row, int theme);
// focused: the row carries the focus mark of a focused list.
RowLook LookOfRow(int row, bool selected, bool focused, int theme);

// The row's bounds as drawn: the full row narrowed by one pixel on the left and on the right.
QRect DrawnBounds(const QRect& row);
// The check box, drawn with a 2-pixel pen, and its tick, inside the drawn bounds.
QRect CheckBoxRect(const QRect& bounds);
std::array<QPoint, 3> TickPoints(const QRect& bounds);
// Width the check box takes from the first column's text.
inline constexpr int CheckBoxWidth = 18;
// The text rectangle of a column: the first column's text starts after the check box and is
// narrowed by 3 pixels on each side.
QRect TextRect(const QRect& column, int columnIndex);

// The markers of a row's edits at the right end of the source column's text rectangle, one
// square per letter, and the text rectangle that is left for the path.
inline constexpr int MarkerSize = 13;
std::vector<QRect> MarkerRects(const QRect& text, int count);
QRect TextBesideMarkers(const QRect& text, int count);
// Each kind of edit its own colour, with a white letter: T(rim), C(rop), W(atermark), E(ffects).
QColor MarkerColor(QChar letter);

}  // namespace kavel
