#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace kavel {

// The seven built-in colour themes of the window application, numbered as "skinIndex" stores
// them. Every window takes the active theme's palette and style sheet when it is shown; the
// conversion list tints its odd rows with the theme's list tint.
struct Theme {
    QString Name;     // the Skin menu entry, in English (ThemeDisplayName translates it)
    QColor Accent;    // menu bar, group titles, hovered buttons
    QColor Window;    // window background
    QColor Button;    // buttons and the tool bar
    QColor ListTint;  // odd rows of the conversion list
};

inline constexpr int ThemeCount = 7;
// No built-in theme: the window keeps its design colours ("Default") and the list tint below.
inline constexpr int NoTheme = -1;

// The theme's name in the user's language, for the Skin menu.
QString ThemeDisplayName(const Theme& theme);
// The theme of a "skinIndex", or nullptr outside 0..6.
const Theme* BuiltInTheme(int index);
// The theme whose colours a window shows: the built-in one, or "Default" for NoTheme.
const Theme& ShownTheme(int index);
// The odd-row tint of the list: the theme's own, #EBEBEB when no built-in theme is active.
QColor ListTint(int index);
QPalette ThemePalette(int index);
QString ThemeStyleSheet(int index);

// The Skin menu entry to check for a stored "skinIndex": the number itself when it names a
// theme, NoTheme (nothing checked) otherwise.
int SkinEntryToCheck(int storedIndex);

}  // namespace kavel
