#pragma once

#include "common/Settings.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

namespace kavel {

// A screen as the placement sees it: its name (the output it is on, e.g. "HDMI-1") and the
// part of it that windows may take (without panels and docks).
struct ScreenArea {
    QString Name;
    QRect Available;
};

// Where and how the main window opens.
struct WindowPlacement {
    // The window's own rectangle (without the desktop's frame) when it is not maximized.
    QRect Normal;
    bool Maximized = false;
    // The screen, an index into the screens given; the window is maximized on it.
    int Screen = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// Decides where the main window opens from what the last exit stored. On the screen it was on
// (found by name) and where it was, when that screen is still there and the stored rectangle,
// with the desktop's frame around it, lies wholly on the screen's available area. Otherwise it
// is fitted onto a screen: the one it was on, else the one it overlaps most, else the primary
// one (screens[0]); it keeps its size where the screen has room and is made smaller where not
// (never below minimum), and is moved the least way that puts it on the screen, or centred
// there when it was off the screen altogether. Nothing stored: defaultSize centred on the
// primary screen. A window stored maximized opens maximized on the screen chosen so; Normal is
// where it goes when the user restores it. Without any screen the stored rectangle is taken as
// it is.
WindowPlacement PlaceWindow(const StoredWindow& stored, const QList<ScreenArea>& screens,
                            QSize defaultSize, QSize minimum, QMargins frame = {});

}  // namespace kavel
