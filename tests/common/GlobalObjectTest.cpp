/*
 * Tests GlobalObject and AppSettings: setters that keep their old value on text that is too short,
 * feed and installer addresses fixed by the build, the version and string helpers, and default
 * paths under XDG_CONFIG_HOME. It also covers settings defaults, volume limits and overrides that
 * never reach the file. Two tests change shared state, Global() and the environment, and put the
 * old values back before they end.
 */
#include "common/GlobalObject.h"
#include "common/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kavel;

// The settings path needs at least four characters: "abc" is refused and "abcd" is taken. An empty
// catalog path is refused too, while the product name and version refuse only empty text.
TEST(GlobalObjectTest, SettersIgnoreTooShortValues) {
    GlobalObject global;
    global.InitDefaults();
    const QString settings = global.SettingsFile();
    global.SetSettingsFile("abc");
    EXPECT_EQ(global.SettingsFile(), settings);
    global.SetSettingsFile("abcd");
    EXPECT_EQ(global.SettingsFile(), "abcd");
    global.SetCatalogFile("");
    EXPECT_FALSE(global.CatalogFile().isEmpty());

    global.SetProductName("");
    EXPECT_EQ(global.ProductName(), "Kavel iPhone Video Converter");
    global.SetProductName("X");
    EXPECT_EQ(global.ProductName(), "X");
    global.SetVersionText("");
    EXPECT_EQ(global.VersionText(), " ver 1.10 ");
}

// The feed and the installer page are the build's (KAVEL_NEWS_FEED, KAVEL_INSTALLER_PAGE),
// both or neither; a build given none asks no server for news, whatever the settings hold.
TEST(GlobalObjectTest, TheFeedAndInstallerAddressesAreTheBuilds) {
    GlobalObject global;
    global.InitDefaults();
    EXPECT_EQ(global.NewsFeedUrl(), BuiltNewsFeed());
    EXPECT_EQ(global.InstallerUrl(), BuiltInstallerPage());
    EXPECT_EQ(BuiltNewsFeed().isEmpty(), BuiltInstallerPage().isEmpty());
    // Only a build without a feed goes on to check that the settings give no address.
    if (!BuiltNewsFeed().isEmpty())
        return;
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    const GlobalObject saved = Global();
    // Global() is shared by the whole process, so it is swapped for these defaults and the saved
    // copy goes back afterwards.
    Global() = global;
    EXPECT_EQ(settings.NewsFeedUrl(), "");
    // Even the placeholder address, once stored, reads back empty.
    settings.SetNewsFeedUrl(settings::PlaceholderNewsFeedUrl);
    EXPECT_EQ(settings.NewsFeedUrl(), "");
    Global() = saved;
}

TEST(GlobalObjectTest, FileVersionText) {
    // The first number comes before the point and the other three follow it run together without
    // padding, so (10, 0, 12, 0) gives 0120.
    EXPECT_EQ(FileVersionText(3, 3, 0, 0), " 3.300 ");
    EXPECT_EQ(FileVersionText(1, 2, 3, 4), " 1.234 ");
    EXPECT_EQ(FileVersionText(10, 0, 12, 0), " 10.0120 ");
    EXPECT_EQ(FileVersionText(), " 1.000 ");
}

TEST(GlobalObjectTest, RightStr) {
    EXPECT_EQ(RightStr("/media/out/", 1), "/");
    EXPECT_EQ(RightStr("ab", 5), "ab");
    EXPECT_EQ(RightStr("abc", 0), "");
}

TEST(GlobalObjectTest, Paths) {
    // Whether the variable was set is kept apart from its value, because an unset variable and an
    // empty one differ.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(DefaultSettingsFile(), "/tmp/cfg/kavel/kaveliphonevideoconverter.ini");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(DefaultSettingsFile().endsWith("/.config/kavel/kaveliphonevideoconverter.ini"));
    EXPECT_TRUE(DefaultOutputFolder().endsWith("/videoconverter"));
    EXPECT_TRUE(ProgramFolder().endsWith("/"));
    if (hadConfigHome) {
        qputenv("XDG_CONFIG_HOME", configHome);
    }
    // The test programs sit beside the catalog in the build tree.
    EXPECT_TRUE(QFile::exists(DefaultCatalogFile())) << DefaultCatalogFile().toStdString();
}

TEST(SettingsTest, DefaultsWithNoFileAndOutOfRangeVolume) {
    QTemporaryDir dir;
    AppSettings s(dir.filePath("none.ini"));
    EXPECT_EQ(s.SkinIndex(), 0);
    EXPECT_EQ(s.OutPutDir(), DefaultOutputFolder());
    EXPECT_EQ(s.FormatCode(), "1");
    EXPECT_EQ(s.FormatName(), "iPod Video MPEG-4");
    EXPECT_EQ(s.Volume(), 0);
    EXPECT_EQ(s.Mute(), 0);
    EXPECT_EQ(s.Priority(), 1);
    EXPECT_TRUE(s.SnapFullSize() && s.SnapSmallSize() && s.SnapBmp() && s.SnapJpg());
    EXPECT_EQ(s.JpgCmp(), 30);
    EXPECT_TRUE(s.Collapsed(3));

    // A volume outside the accepted range reads back as 64 rather than the default 0. Stored text
    // that is no number reads as 0, and 128 is kept.
    s.SetVolume(200);
    EXPECT_EQ(s.Volume(), 64);
    s.SetVolume(-1);
    EXPECT_EQ(s.Volume(), 64);
    s.Ini().WriteString("settings", "volume", "loud");
    EXPECT_EQ(s.Volume(), 0);
    s.SetVolume(128);
    EXPECT_EQ(s.Volume(), 128);
    s.SetCollapsed(3, false);
    EXPECT_FALSE(s.Collapsed(3));
}

TEST(SettingsTest, OverridesAreSeenButNeverStored) {
    QTemporaryDir dir;
    AppSettings s(dir.filePath("s.ini"));
    s.SetFormat("205", "Apple H.264 720p (1280 x 720) (*.mp4)");
    s.OverrideFormatCode(500);
    s.OverrideOutPutDir("/tmp/elsewhere");
    EXPECT_EQ(s.ProfileCode(), 500);
    EXPECT_EQ(s.OutPutDir(), "/tmp/elsewhere");
    AppSettings stored(dir.filePath("s.ini"));
    EXPECT_EQ(stored.ProfileCode(), 205);
    EXPECT_EQ(stored.OutPutDir(), DefaultOutputFolder());
    // Storing a folder ends the override.
    s.SetOutPutDir("/tmp/kept");
    EXPECT_EQ(s.OutPutDir(), "/tmp/kept");
    // A format code that is no integer makes ProfileCode fall back to 1. A fresh AppSettings is
    // used because s still carries the override 500.
    s.Ini().WriteString("settings", "FormatCode", "x");
    EXPECT_EQ(AppSettings(dir.filePath("s.ini")).ProfileCode(), 1);
}
