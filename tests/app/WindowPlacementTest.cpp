/*
 * Tests three things: the window placement rules, the way extra window size is shared between the
 * list and the preview, and how the main window's stored state goes through the settings file.
 * PlaceWindow takes the stored rectangle, the screens present, the default and minimum sizes and
 * the frame margins. It returns a rectangle, a maximized flag and a screen index, and the first
 * test checks these against a table. ShareGrowth splits the size beyond the design size, and Grown
 * applies that split to one control's design rectangle. The last test writes a StoredWindow
 * through AppSettings, reads it back, then damages the stored values by hand.
 */
#include "app/MainWindowGrowth.h"
#include "app/WindowPlacement.h"

#include "common/IniFile.h"
#include "common/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kavel;

namespace {

// Default and minimum are the same size, so the "smaller than the minimum" case grows to exactly
// the default.
const QSize kDefault(786, 522);
const QSize kMinimum(786, 522);
// A laptop panel with a bar at its top, and a larger screen to its right.
const ScreenArea kLaptop{"eDP-1", QRect(0, 32, 1920, 1048)};
const ScreenArea kMonitor{"HDMI-1", QRect(1920, 0, 2560, 1440)};

// Builds a stored window with no column widths, which is all PlaceWindow needs.
StoredWindow Stored(const QRect& rect, const QString& screen, bool maximized = false) {
    StoredWindow stored;
    stored.Rect = rect;
    stored.Screen = screen;
    stored.Maximized = maximized;
    return stored;
}

TEST(WindowPlacementTest, StoredRectangleIsKeptOnItsScreenOrFittedOntoOneThatIsThere) {
    struct Case {
        const char* name;
        StoredWindow stored;
        QList<ScreenArea> screens;
        WindowPlacement expected;
    };
    // Left, top, right and bottom frame widths. The fitted rectangles below keep room for them:
    // the unplugged case gives 0 + 2 = 2, 32 + 28 = 60, 1920 − 4 = 1916 and 1048 − 30 = 1018.
    const QMargins frame(2, 28, 2, 2);
    // Traced: the rectangle hanging off the right edge ends at 1920 − 2 − 1000 = 918. The unknown
    // screen name picks the monitor because the rectangle covers 880 of its columns but only 120
    // of the panel's, then lands at 1920 + 2.
    const Case cases[] = {
        {"nothing stored: the default size centred on the primary screen",
         StoredWindow(),
         {kLaptop, kMonitor},
         {QRect(566, 294, 786, 522), false, 0}},
        {"on the monitor, still there: kept",
         Stored(QRect(2100, 200, 1200, 800), "HDMI-1"),
         {kLaptop, kMonitor},
         {QRect(2100, 200, 1200, 800), false, 1}},
        {"maximized on the monitor: maximized there again",
         Stored(QRect(2100, 200, 1200, 800), "HDMI-1", true),
         {kLaptop, kMonitor},
         {QRect(2100, 200, 1200, 800), true, 1}},
        {"monitor unplugged: the laptop's panel, smaller and moved onto it",
         Stored(QRect(2100, 200, 2400, 1200), "HDMI-1"),
         {kLaptop},
         {QRect(2, 60, 1916, 1018), false, 0}},
        {"monitor unplugged, maximized: maximized on the panel",
         Stored(QRect(2100, 200, 1200, 800), "HDMI-1", true),
         {kLaptop},
         {QRect(359, 168, 1200, 800), true, 0}},
        {"its screen is there but the rectangle hangs off its right edge: moved back",
         Stored(QRect(1500, 300, 1000, 600), "eDP-1"),
         {kLaptop, kMonitor},
         {QRect(918, 300, 1000, 600), false, 0}},
        {"title bar under the panel's bar: moved down below it",
         Stored(QRect(100, 40, 1000, 600), "eDP-1"),
         {kLaptop},
         {QRect(100, 60, 1000, 600), false, 0}},
        {"an unknown screen's name: the screen it overlaps most",
         Stored(QRect(1800, 100, 1000, 600), "DP-3"),
         {kLaptop, kMonitor},
         {QRect(1922, 100, 1000, 600), false, 1}},
        {"far off every screen: centred on the primary one",
         Stored(QRect(-5000, -5000, 1000, 600), "eDP-1"),
         {kLaptop, kMonitor},
         {QRect(459, 268, 1000, 600), false, 0}},
        {"smaller than the minimum: made the minimum",
         Stored(QRect(100, 100, 300, 200), "eDP-1"),
         {kLaptop},
         {QRect(100, 100, 786, 522), false, 0}},
        {"no screen at all: as stored",
         Stored(QRect(100, 100, 900, 600), "eDP-1"),
         {},
         {QRect(100, 100, 900, 600), false, 0}},
    };
    // The case name is streamed so that a failure says which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWindow(c.stored, c.screens, kDefault, kMinimum, frame), c.expected)
            << c.name;
}

TEST(WindowPlacementTest, ListAndPreviewShareTheWidthAndBothTakeTheHeight) {
    // The preview's design picture. Its height, plus the extra height, gives the 16:9 width that
    // caps the preview's share.
    const QSize picture(243, 171);
    struct Case {
        const char* name;
        QSize extra;
        WindowGrowth expected;
    };
    // For the wide and low case, 171 × 16 / 9 = 304 and 304 − 243 = 61 go to the preview, and the
    // rest of the 1000 goes to the list. When maximized, 701 × 16 / 9 is about 1246, which is
    // above 243 + 567, so both sides get an even half.
    const Case cases[] = {
        {"the size it was drawn for", QSize(0, 0), {0, 0, 0}},
        {"smaller counts as nothing", QSize(-10, -20), {0, 0, 0}},
        {"maximized on 1920 x 1080 (less the frame)", QSize(1134, 530), {567, 567, 530}},
        {"wide and low: the preview no wider than a 16:9 picture", QSize(1000, 0), {939, 61, 0}},
        {"only taller: nobody wider", QSize(0, 300), {0, 0, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareGrowth(c.extra, picture), c.expected) << c.name;

    // List growth 100, preview growth 40, height growth 30.
    const WindowGrowth growth{100, 40, 30};
    const QRect design(10, 20, 200, 100);
    // The four sharing fields are: which share moves x, which share widens, whether it moves down,
    // and whether it grows taller. An empty brace leaves all four off.
    EXPECT_EQ(Grown(design, {}, growth), design) << "an option group keeps its place and size";
    EXPECT_EQ(Grown(design, {GrowthShare::None, GrowthShare::List, false, true}, growth),
              QRect(10, 20, 300, 130))
        << "the list";
    // x moves by the list's 100 and the width grows by the preview's 40. Both together give 140
    // for the Start button's x move.
    EXPECT_EQ(Grown(design, {GrowthShare::List, GrowthShare::Preview, false, true}, growth),
              QRect(110, 20, 240, 130))
        << "the preview group";
    EXPECT_EQ(Grown(design, {GrowthShare::Both, GrowthShare::None, true, false}, growth),
              QRect(150, 50, 200, 100))
        << "the Start button at the bottom right";
}

TEST(WindowPlacementTest, TheWindowIsStoredInItsOwnSectionBesideTheOtherKeys) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // A fresh settings file in a temporary folder, so each run starts with nothing stored.
    AppSettings settings(path);
    // Another key set first, to show that writing the window leaves it alone.
    settings.SetSkinIndex(3);
    EXPECT_FALSE(settings.MainWindow().Valid()) << "nothing stored yet";
    EXPECT_TRUE(settings.MainWindow().ColumnWidths.isEmpty());

    StoredWindow window = Stored(QRect(-20, 40, 1200, 800), "HDMI-1", true);
    window.ColumnWidths = {300, 65, 90, 250, 60};
    settings.SetMainWindow(window);
    EXPECT_EQ(settings.MainWindow(), window);
    EXPECT_EQ(settings.SkinIndex(), 3);
    // Column widths are stored as one comma-separated string and the maximized flag as "1".
    EXPECT_EQ(settings.Ini().ReadString("mainwindow", "ColumnWidths", ""), "300,65,90,250,60");
    EXPECT_EQ(settings.Ini().ReadString("mainwindow", "Maximized", ""), "1");

    // A value edited by hand into nonsense reads as not stored, the rest as it is.
    settings.Ini().WriteString("mainwindow", "Width", "wide");
    // An empty entry between the commas empties the whole column list rather than part of it.
    settings.Ini().WriteString("mainwindow", "ColumnWidths", "300,,90");
    const StoredWindow damaged = settings.MainWindow();
    EXPECT_FALSE(damaged.Valid());
    EXPECT_TRUE(damaged.ColumnWidths.isEmpty());
    // The screen name still reads back although the width and the columns do not.
    EXPECT_EQ(damaged.Screen, "HDMI-1");
    settings.Ini().WriteString("mainwindow", "Width", "0");
    EXPECT_FALSE(settings.MainWindow().Valid()) << "no width";
}

}  // namespace
