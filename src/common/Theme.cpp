/*
 * Holds the built-in colour themes in a table indexed by the stored skin index. An index is turned
 * into a palette, a style sheet, a list tint or the menu entry to check. BuiltInTheme is the
 * single bounds check. For an index outside the table, ShownTheme falls back to the first theme,
 * ListTint to a neutral gray, and SkinEntryToCheck to NoTheme.
 */
#include "common/Theme.h"

#include <QCoreApplication>

#include <array>

namespace kavel {

namespace {

// Colours as red-green-blue; the list tints are the ones the list has always drawn.
const std::array<Theme, ThemeCount> kThemes = {{
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Default")), QColor(0x3B5BA9),
     QColor(0xEEF1FA), QColor(0xDCE3F5), QColor(0xE2E6F6)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Gray")), QColor(0x626262), QColor(0xF0F0F0),
     QColor(0xE0E0E0), QColor(0xECECEC)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Orange")), QColor(0xB8661A),
     QColor(0xFBF6EA), QColor(0xF3E3BF), QColor(0xF8F2E0)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Purple")), QColor(0x843A74),
     QColor(0xF8EEF5), QColor(0xEBD3E4), QColor(0xF6E6F1)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Red")), QColor(0xAA3434), QColor(0xFAEEEE),
     QColor(0xF0D0D0), QColor(0xF7E1E1)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Green")), QColor(0x347F32), QColor(0xEEF8EE),
     QColor(0xD3EDD2), QColor(0xE2F7E1)},
    {QStringLiteral(QT_TRANSLATE_NOOP("kavel::Theme", "Light blue")), QColor(0x2476A6),
     QColor(0xEEF6FA), QColor(0xD2E8F3), QColor(0xE1F0F7)},
}};

// The tint ListTint returns for an index outside the table.
const QColor kNoThemeTint(0xEBEBEB);

// HexRgb gives "#rrggbb" without alpha, the form the style sheet takes; QColor(0x3B5BA9) gives
// "#3b5ba9".
QString Css(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

}  // namespace

QString ThemeDisplayName(const Theme& theme) {
    // The table's names were only marked with QT_TRANSLATE_NOOP in this same context, so they are
    // translated here at display time.
    return QCoreApplication::translate("kavel::Theme", theme.Name.toUtf8().constData());
}

const Theme* BuiltInTheme(int index) {
    // A negative index, or one equal to or above ThemeCount, gives nullptr.
    return index >= 0 && index < ThemeCount ? &kThemes[size_t(index)] : nullptr;
}

const Theme& ShownTheme(int index) {
    const Theme* theme = BuiltInTheme(index);
    // Callers that must draw something get the first theme for an unknown index.
    return theme ? *theme : kThemes[0];
}

QColor ListTint(int index) {
    const Theme* theme = BuiltInTheme(index);
    // An index outside the table gets the neutral gray rather than the first theme's tint.
    return theme ? theme->ListTint : kNoThemeTint;
}

int SkinEntryToCheck(int storedIndex) {
    // A stored index outside the table checks the NoTheme entry instead.
    return BuiltInTheme(storedIndex) ? storedIndex : NoTheme;
}

QPalette ThemePalette(int index) {
    // Goes through ShownTheme, so an unknown index is painted with the first theme's colours.
    const Theme& theme = ShownTheme(index);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.Window);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, theme.ListTint);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, theme.Button);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, theme.Accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, theme.Window);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, Qt::blue);
    // The calls above set every colour group. These calls then override only the disabled group's
    // three text roles, so their order matters.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8A8A8A));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8A8A8A));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A8A8A));
    return palette;
}

QString ThemeStyleSheet(int index) {
    const Theme& theme = ShownTheme(index);
    const QString accent = Css(theme.Accent);
    const QString light = Css(theme.Button);
    const QString window = Css(theme.Window);
    // darker(130) divides the accent's brightness by 1.3; it is used for the group box titles.
    const QString dark = Css(theme.Accent.darker(130));
    // The placeholders are %1 accent, %2 window, %3 button colour and %4 the darker accent, so the
    // menu bar fades from the window colour to the button colour.
    return QStringLiteral(
               "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, "
               "stop:1 %3); border-bottom: 1px solid %1; }\n"
               "QMenuBar::item { padding: 3px 8px; background: transparent; }\n"
               "QMenuBar::item:selected, QMenuBar::item:pressed { background: %1; color: white; }\n"
               "QGroupBox { border: 1px solid %1; border-radius: 3px; margin-top: 8px; "
               "padding-top: 4px; }\n"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; "
               "color: %4; }\n"
               "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 1px; }\n"
               "QToolButton:hover { border-color: %1; background: %3; }\n"
               "QToolButton:pressed { background: %2; }\n"
               "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 white, stop:1 %3); border: none; border-right: 1px solid %1; "
               "border-bottom: 1px solid %1; padding: 2px 4px; }\n")
        .arg(accent, window, light, dark);
}

}  // namespace kavel
