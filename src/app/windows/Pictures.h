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

QIcon PictureIcon(Picture picture, int size = 24);
// The built-in cover picture of the start window, 399 x 239.
QPixmap BuiltInCover(const QString& productName);

}  // namespace kavel
