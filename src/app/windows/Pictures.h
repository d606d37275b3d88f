#pragma once

#include <QIcon>
#include <QPixmap>

namespace kavel {

// The application's own pictures, painted at run time so they stay sharp at any size and need
// no image files.
enum class Picture {
    Add,
    Remove,
    Clear,
    Edit,
    Start,
    Exit,
    Settings,
    Play,
    Pause,
    Stop,
    Snapshot,
    Application,
};

// size: the size the icon is mostly shown at (a desktop asking for the window's icon is offered
// it among others); every size is painted when asked for, at the screen's pixel ratio.
QIcon PictureIcon(Picture picture, int size = 24);
// The built-in cover picture of the start window, 399 x 239 (device-independent pixels), painted
// with devicePixelRatio device pixels to each.
QPixmap BuiltInCover(const QString& productName, qreal devicePixelRatio = 1.0);

}  // namespace kavel
