#pragma once

#include <QColor>
#include <QPixmap>

namespace kavel {

// The picker's pictures, painted here so the program carries no picture files of its own for
// them: one 20 x 20 icon per device family (by family number) and the two 16 x 16 expand
// glyphs (device-independent pixels), painted with ratio device pixels to each so that they are
// sharp on a scaled screen. Built once per ratio and shared by the main window's and the
// settings dialog's pickers.
QPixmap FamilyIcon(int family, qreal ratio = 1.0);
QPixmap ExpandGlyph(bool expanded, qreal ratio = 1.0);

// The picker's and the combos' colours.
namespace pickercolors {
inline const QColor FocusFill(0xB9, 0xCC, 0xEC);
inline const QColor FocusFrame(0x7A, 0xA0, 0xDA);
inline const QColor ListBackground(0xF6, 0xF7, 0xF8);
}  // namespace pickercolors

}  // namespace kavel
