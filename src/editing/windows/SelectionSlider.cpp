/*
 * Draws a band over a horizontal slider's groove between two of its values, on top of the slider's
 * normal painting, to show a chosen part of the range. SetSelection stores the two ends and asks
 * for a repaint, and paintEvent maps each end to the pixel at the handle's centre for that value.
 */
#include "editing/windows/SelectionSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kavel {

SelectionSlider::SelectionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

// Unchanged ends return early, so callers may call this on every model change without causing
// repaints.
void SelectionSlider::SetSelection(int first, int last) {
    if (first == first_ && last == last_)
        return;
    first_ = first;
    last_ = last;
    update();
}

void SelectionSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // A reversed selection (last before first) also draws nothing, and an empty range leaves no
    // values to map.
    if (last_ <= first_ || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre can only travel width minus handle width. For a 300-pixel bar with a
    // 20-pixel handle on 0..1000, span is 280, so value 500 maps to 140 + 10 = 150.
    const int span = width() - handle.width();
    const auto at = [&](int value) {
        return QStyle::sliderPositionFromValue(minimum(), maximum(), value, span) +
               handle.width() / 2;
    };
    QPainter painter(this);
    QColor band = palette().color(QPalette::Highlight);
    band.setAlpha(110);
    // The band is at least 4 pixels tall even on a short bar.
    const int bandHeight = std::max(4, height() / 3);
    painter.fillRect(QRect(QPoint(at(first_), (height() - bandHeight) / 2),
                           QPoint(at(last_), (height() + bandHeight) / 2 - 1)),
                     band);
}

}  // namespace kavel
