#include "app/WindowPlacement.h"

#include <algorithm>

namespace kavel {

namespace {

int Overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

// Where a window of size goes to sit in the middle of area.
QPoint CentredOn(const QRect& area, QSize size) {
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

// rect (framed by frame) made to fit area: no larger than the area allows (but at least
// minimum), then moved the least distance that puts it on the area; centred on the area when
// it did not touch it at all.
QRect FitOnto(const QRect& rect, const QRect& area, QSize minimum, const QMargins& frame) {
    const QRect room = area.marginsRemoved(frame);
    const QSize size(std::max(minimum.width(), std::min(rect.width(), room.width())),
                     std::max(minimum.height(), std::min(rect.height(), room.height())));
    QRect fitted(rect.topLeft(), size);
    if (!rect.marginsAdded(frame).intersects(area))
        fitted.moveTopLeft(CentredOn(room, size));
    fitted.moveLeft(std::clamp(fitted.left(), room.left(),
                               std::max(room.left(), room.right() - size.width() + 1)));
    fitted.moveTop(std::clamp(fitted.top(), room.top(),
                              std::max(room.top(), room.bottom() - size.height() + 1)));
    return fitted;
}

}  // namespace

WindowPlacement PlaceWindow(const StoredWindow& stored, const QList<ScreenArea>& screens,
                            QSize defaultSize, QSize minimum, QMargins frame) {
    WindowPlacement placement;
    if (!stored.Valid()) {
        placement.Normal = QRect(QPoint(0, 0), defaultSize);
        if (!screens.isEmpty())
            placement.Normal.moveTopLeft(CentredOn(screens[0].Available, defaultSize));
        return placement;
    }
    placement.Maximized = stored.Maximized;
    const QRect wanted(stored.Rect.topLeft(), stored.Rect.size().expandedTo(minimum));
    if (screens.isEmpty()) {
        placement.Normal = wanted;
        return placement;
    }
    // The screen it was on when that is still there, else the one it overlaps most.
    int target = -1;
    for (int i = 0; i < screens.size() && target < 0; ++i) {
        if (!stored.Screen.isEmpty() && screens[i].Name == stored.Screen)
            target = i;
    }
    placement.Screen = target >= 0 ? target : 0;
    if (target >= 0 && screens[target].Available.contains(wanted.marginsAdded(frame))) {
        placement.Normal = wanted;
        return placement;
    }
    if (target < 0) {
        int bestOverlap = 0;
        for (int i = 0; i < screens.size(); ++i) {
            const int overlap = Overlap(wanted.marginsAdded(frame), screens[i].Available);
            if (overlap > bestOverlap) {
                placement.Screen = i;
                bestOverlap = overlap;
            }
        }
    }
    placement.Normal = FitOnto(wanted, screens[placement.Screen].Available, minimum, frame);
    return placement;
}

}  // namespace kavel
