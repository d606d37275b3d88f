// The decisions of the application shell that the windows only forward: themes and the Skin
// menu, the error handler's message rule, the output folder row and the start options.
#include "app/ErrorReport.h"
#include "app/OutputFolder.h"
#include "app/StartOptions.h"
#include "common/Theme.h"
#include "engine/base/FFmpegException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace kavel;

// Stored skin indexes 0 to 6 each check their own menu entry and name a built-in theme with its
// own tint. Indexes 7 and -1 fall outside that range: they check NoTheme, share one fallback tint
// and have no theme.
TEST(ThemeTest, SkinEntryAndListTintOfEveryStoredIndex) {
    struct Case {
        int Stored;
        int Checked;
        QRgb Tint;
        const char* Name;
    };
    const Case cases[] = {
        {0, 0, 0xE2E6F6, "Default"},      {1, 1, 0xECECEC, "Gray"},
        {2, 2, 0xF8F2E0, "Orange"},       {3, 3, 0xF6E6F1, "Purple"},
        {4, 4, 0xF7E1E1, "Red"},          {5, 5, 0xE2F7E1, "Green"},
        {6, 6, 0xE1F0F7, "Light blue"},   {7, NoTheme, 0xEBEBEB, nullptr},
        {-1, NoTheme, 0xEBEBEB, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(SkinEntryToCheck(c.Stored), c.Checked);
        EXPECT_EQ(ListTint(c.Stored), QColor(c.Tint));
        if (c.Name)
            EXPECT_EQ(BuiltInTheme(c.Stored)->Name, c.Name);
        else
            EXPECT_EQ(BuiltInTheme(c.Stored), nullptr);
    }
}

TEST(ThemeTest, OutOfRangeIndexShowsTheDefaultColours) {
    // Index 9 is out of range and gets the same palette and style sheet as index 0. The inequality
    // for index 1 shows that this equality is not trivial.
    EXPECT_EQ(ThemePalette(9).color(QPalette::Window), ThemePalette(0).color(QPalette::Window));
    EXPECT_EQ(ThemeStyleSheet(9), ThemeStyleSheet(0));
    EXPECT_NE(ThemeStyleSheet(1), ThemeStyleSheet(0));
}

// A full stop is added only when the last character sorts after "." in character order. So "/"
// (just after ".") gains one, while "!" and ")" (before it) do not. An empty message stays empty.
TEST(ErrorReportTest, FullStopRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot open the file.", "Cannot open the file."},
        {"Cannot open the file", "Cannot open the file."},
        {"Stop!", "Stop!"},            // "!" sorts before "."
        {"Size (320)", "Size (320)"},  // ")" too
        {"error 42", "error 42."},     // digits sort after "."
        {"", ""},
        {"half/", "half/."},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ErrorMessageText(QString::fromUtf8(message)), QString::fromUtf8(shown));
    }
}

// Only engine exceptions are shown as warnings; everything else is shown as an error, with the
// same full-stop rule applied to the text.
TEST(ErrorReportTest, EngineErrorsWarnOthersAreErrors) {
    const ErrorReport engine =
        ReportOfError(std::make_exception_ptr(FFmpegException("Unknown encoder x")));
    EXPECT_EQ(engine.Icon, ErrorIcon::Warning);
    EXPECT_EQ(engine.Text, "Unknown encoder x.");

    const ErrorReport other =
        ReportOfError(std::make_exception_ptr(std::runtime_error("Unable to write to /x.ini")));
    EXPECT_EQ(other.Icon, ErrorIcon::Error);
    EXPECT_EQ(other.Text, "Unable to write to /x.ini.");

    // A thrown value that is not an exception still gets some message text.
    const ErrorReport unknown = ReportOfError(std::make_exception_ptr(42));
    EXPECT_EQ(unknown.Icon, ErrorIcon::Error);
    EXPECT_FALSE(unknown.Text.isEmpty());
}

// A folder is returned for storing only when it is not empty and differs from the current one;
// otherwise the result is nullopt.
TEST(OutputFolderTest, ChosenFolderIsStoredOnlyWhenNew) {
    EXPECT_EQ(FolderToStore("/home/a/out", "/home/a/other"), "/home/a/other");
    EXPECT_EQ(FolderToStore("/home/a/out", "/home/a/out"), std::nullopt);
    EXPECT_EQ(FolderToStore("/home/a/out", ""), std::nullopt);
}

// Only names longer than two characters are opened, so "/a" is refused and "/ab" is opened.
TEST(OutputFolderTest, OpenNeedsMoreThanTwoCharacters) {
    EXPECT_FALSE(ShouldOpenFolder(""));
    EXPECT_FALSE(ShouldOpenFolder("/a"));
    EXPECT_TRUE(ShouldOpenFolder("/ab"));
}

TEST(OutputFolderTest, OpenSaysWhenThereIsNoFolderToOpen) {
    QTemporaryDir dir;
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    // An empty result means nothing prevents opening the folder.
    EXPECT_EQ(FolderOpenProblem(dir.path()), "");
    EXPECT_EQ(FolderOpenProblem(dir.filePath("gone")),
              "The folder " + dir.filePath("gone") + " does not exist.");
    EXPECT_EQ(FolderOpenProblem(dir.filePath("file")), dir.filePath("file") + " is not a folder.");
}

TEST(OutputFolderTest, DiscFoldersAreRefusedWithTheMessage) {
    // The disc test is passed in as a function, so the refusal can be checked without a real disc.
    const auto onDisc = [](const QString& folder) { return folder.startsWith("/media/cdrom"); };
    const ChooserResult refused = AcceptChosenFolder("/media/cdrom/video", onDisc);
    EXPECT_EQ(refused.Folder, "");
    EXPECT_EQ(refused.Message,
              "Output folder cannot be located in CD-ROM.Please select another folder.");

    const ChooserResult taken = AcceptChosenFolder("/home/a/video", onDisc);
    EXPECT_EQ(taken.Folder, "/home/a/video");
    EXPECT_EQ(taken.Message, "");
}

TEST(OutputFolderTest, OrdinaryFoldersAreNotOnADisc) {
    QTemporaryDir dir;
    EXPECT_FALSE(IsOnOpticalDisc(dir.path()));
    EXPECT_FALSE(IsOnOpticalDisc(dir.filePath("missing")));
    // OK is enabled only for a folder that exists.
    EXPECT_TRUE(ChooserOkEnabled(dir.path()));
    EXPECT_FALSE(ChooserOkEnabled(dir.filePath("missing")));
    EXPECT_FALSE(ChooserOkEnabled(""));
}

TEST(StartOptionsTest, SettingsFileAndFiles) {
    const QString here = QDir::currentPath();
    // A relative name is resolved against the current directory, while an absolute one is kept as
    // given, spaces included.
    StartOptions options = ParseStartOptions({"--settings", "my.ini", "a.mp4", "/m/b c.avi"});
    EXPECT_EQ(options.Error, "");
    EXPECT_EQ(options.SettingsFile, here + "/my.ini");
    EXPECT_EQ(options.Files, (QStringList{here + "/a.mp4", "/m/b c.avi"}));

    options = ParseStartOptions({"--settings=/s.ini", "--", "--odd.mp4", "file:///m/x%20y.mkv"});
    EXPECT_EQ(options.SettingsFile, "/s.ini");
    EXPECT_EQ(options.Files, (QStringList{here + "/--odd.mp4", "/m/x y.mkv"}));

    // A missing value after --settings and an unknown option each give an error.
    EXPECT_NE(ParseStartOptions({"--settings"}).Error, "");
    EXPECT_NE(ParseStartOptions({"--bogus"}).Error, "");
}

// Names that look like addresses are local files; only a file manager's file:// address is
// read as one.
TEST(StartOptionsTest, NamesThatLookLikeAddressesAreLocalFiles) {
    const QString here = QDir::currentPath();
    const StartOptions options =
        ParseStartOptions({"http:127.0.0.1:18765.mp4", "file:dup.mp4", "data:x.mp4"});
    EXPECT_EQ(options.Files, (QStringList{here + "/http:127.0.0.1:18765.mp4",
                                          here + "/file:dup.mp4", here + "/data:x.mp4"}));
}

// Qt never sees what follows "--": a file named like one of Qt's options stays a file.
TEST(StartOptionsTest, WhatFollowsTheDoubleDashIsKeptFromQt) {
    char program[] = "kavel-video-converter", style[] = "-style", fusion[] = "fusion",
         dashes[] = "--", reverse[] = "-reverse", clip[] = "clip.mp4";
    char* argv[] = {program, style, fusion, dashes, reverse, clip};
    // ForQt has argv form: the program and its Qt options before "--", then a null end marker,
    // four entries in all. Files gets everything after the "--".
    const SplitArguments split = SplitAtDoubleDash(6, argv);
    ASSERT_EQ(split.ForQt.size(), 4u);
    EXPECT_STREQ(split.ForQt[1], "-style");
    EXPECT_EQ(split.ForQt[3], nullptr);
    EXPECT_EQ(split.Files, (QStringList{"-reverse", "clip.mp4"}));
    // A "--" is put back in front so that ParseStartOptions also reads "-reverse" as a file.
    const StartOptions options = ParseStartOptions(QStringList{"--"} + split.Files);
    EXPECT_EQ(options.Files,
              (QStringList{QDir::currentPath() + "/-reverse", QDir::currentPath() + "/clip.mp4"}));
}

TEST(StartOptionsTest, TheLaterCoverPictureWins) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    EXPECT_EQ(CoverPicturePath(folder), "");
    QDir(folder).mkdir("skin");
    const auto touch = [&](const char* name) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // With only the video cover present, its path is returned. Once the other cover exists too,
    // that one is returned instead.
    touch("skin/videocover.jpg");
    EXPECT_EQ(CoverPicturePath(folder), folder + "skin/videocover.jpg");
    touch("skin/iphonecover.jpg");
    EXPECT_EQ(CoverPicturePath(folder), folder + "skin/iphonecover.jpg");
}
