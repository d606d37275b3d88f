/*
 * Paints the crop preview: a fixed ground colour, the picture stretched into `area_`, an optional
 * centred message, and the dashed tracker with eight handles. It also turns the mouse into
 * proposed tracker rectangles. A left press records which edges lie under the pointer (as bit
 * flags), the press point and the tracker at that moment. Each move during a drag builds a
 * rectangle from those saved values plus the pointer's offset and emits `TrackerDragged`.
 * `tracker_` itself only changes when the owner calls `SetTracker`. Moves without a drag only
 * change the cursor, and a release ends the drag.
 */
#include "editing/windows/CropPreview.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace kavel {

namespace {

// How far from an edge the mouse may be and still grab it.
constexpr int Grip = 5;
// Ground painted over the whole widget before the picture, so it shows wherever `area_` leaves
// room.
const QColor kGround(0xA6, 0xCA, 0xF0);

}  // namespace

CropPreview::CropPreview(QWidget* parent) : QWidget(parent) {
    // Without tracking, `mouseMoveEvent` would only arrive while a button is held, and hovering an
    // edge could not change the cursor.
    setMouseTracking(true);
}

void CropPreview::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void CropPreview::SetArea(const QRect& area) {
    area_ = area;
    update();
}

void CropPreview::SetTracker(const QRect& tracker) {
    tracker_ = tracker;
    update();
}

void CropPreview::SetMessage(const QString& message) {
    // An unchanged text skips the repaint.
    if (message == message_)
        return;
    message_ = message;
    update();
}

void CropPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    // `drawImage` into a rectangle scales the picture to fill `area_` whatever its own size.
    if (!picture_.isNull() && area_.isValid())
        painter.drawImage(area_, picture_);
    if (!message_.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         message_);
    }
    // An empty tracker hides the outline and the handles.
    if (tracker_.isEmpty())
        return;
    QPen pen(Qt::black, 1, Qt::DashLine);
    painter.setPen(pen);
    // A 1-pixel stroked `QRect` covers one pixel more than its width and height, so shrinking by
    // one keeps the outline on `tracker_`'s own pixels.
    painter.drawRect(tracker_.adjusted(0, 0, -1, -1));
    pen.setColor(Qt::white);
    // A second pass in white, its dashes shifted along the pattern, keeps the outline visible over
    // both dark and light pictures.
    pen.setDashOffset(3);
    painter.setPen(pen);
    painter.drawRect(tracker_.adjusted(0, 0, -1, -1));
    // Handles at the corners and the middles of the edges.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    const QRect t = tracker_.adjusted(0, 0, -1, -1);
    for (const QPoint& p : {t.topLeft(), t.topRight(), t.bottomLeft(), t.bottomRight(),
                            QPoint(t.center().x(), t.top()), QPoint(t.center().x(), t.bottom()),
                            QPoint(t.left(), t.center().y()), QPoint(t.right(), t.center().y())})
        painter.drawRect(QRect(p - QPoint(2, 2), QSize(5, 5)));
}

int CropPreview::EdgesAt(const QPoint& point) const {
    // A point counts if it lies within `Grip` pixels outside the tracker, so edges can be grabbed
    // from just outside.
    if (tracker_.isEmpty() || !tracker_.adjusted(-Grip, -Grip, Grip, Grip).contains(point))
        return None;
    // One past `QRect::right()`, the same edge line that `mouseMoveEvent` moves. For a tracker
    // (100,50,200,100), right is 300 and bottom is 150.
    const int right = tracker_.left() + tracker_.width();
    const int bottom = tracker_.top() + tracker_.height();
    int edges = None;
    // Left is tested before right, so in a tracker 10 pixels wide or less the left edge wins. With
    // the tracker above, the point (297,52) gives `RightEdge|TopEdge` = 6.
    if (std::abs(point.x() - tracker_.left()) <= Grip)
        edges |= LeftEdge;
    else if (std::abs(point.x() - right) <= Grip)
        edges |= RightEdge;
    if (std::abs(point.y() - tracker_.top()) <= Grip)
        edges |= TopEdge;
    else if (std::abs(point.y() - bottom) <= Grip)
        edges |= BottomEdge;
    // Inside the grip area but near no edge, such as (200,100) above, means the whole tracker is
    // grabbed.
    return edges == None ? Inside : edges;
}

void CropPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press away from the tracker stores `None`, so later moves only hover.
    dragging_ = EdgesAt(event->position().toPoint());
    pressedAt_ = event->position().toPoint();
    // All moves of this drag are measured from these saved values, so the proposal does not depend
    // on what the owner set in between.
    pressedTracker_ = tracker_;
}

void CropPreview::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ == None) {
        const int edges = EdgesAt(at);
        const bool horizontal = edges & (LeftEdge | RightEdge);
        const bool vertical = edges & (TopEdge | BottomEdge);
        if (edges == Inside)
            setCursor(Qt::SizeAllCursor);
        else if (horizontal && vertical)
            setCursor(((edges & LeftEdge) != 0) == ((edges & TopEdge) != 0) ? Qt::SizeFDiagCursor
                                                                            : Qt::SizeBDiagCursor);
        else if (horizontal)
            setCursor(Qt::SizeHorCursor);
        else if (vertical)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    const QPoint delta = at - pressedAt_;
    int left = pressedTracker_.left();
    int top = pressedTracker_.top();
    int right = left + pressedTracker_.width();
    int bottom = top + pressedTracker_.height();
    if (dragging_ == Inside) {
        // A move keeps the size; `true` tells the owner the whole rectangle is moving.
        emit TrackerDragged(pressedTracker_.translated(delta), true);
        return;
    }
    if (dragging_ & LeftEdge)
        left = std::min(left + delta.x(), right - 1);
    if (dragging_ & RightEdge)
        right = std::max(right + delta.x(), left + 1);
    if (dragging_ & TopEdge)
        top = std::min(top + delta.y(), bottom - 1);
    if (dragging_ & BottomEdge)
        bottom = std::max(bottom + delta.y(), top + 1);
    emit TrackerDragged(QRect(left, top, right - left, bottom - top), false);
}

void CropPreview::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends the drag.
    dragging_ = None;
}

}  // namespace kavel
