#include "app/Program.h"

#include "common/GlobalObject.h"
#include "engine/base/FFmpegLoader.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kavel;

namespace {

class ProgramTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }
};

TEST_F(ProgramTest, PartsShareTheSettingsFileAndTheCatalog) {
    EXPECT_EQ(program_.SettingsFile(), dir_.filePath("settings.ini"));
    EXPECT_EQ(Global().SettingsFile(), dir_.filePath("settings.ini"));
    EXPECT_EQ(catalog_.Path(), CatalogFile());
    // The list reads the settings the program holds: an override shows in the rows it adds.
    settings_.OverrideOutPutDir(dir_.filePath("elsewhere"));
    list_.Add(
        {QString::fromStdString(fixtures::MakeMedia({.FileStem = "shared", .Seconds = 0.4}))});
    ASSERT_EQ(list_.Count(), 1);
    EXPECT_TRUE(list_.Row(0).Record.DestFile.startsWith(dir_.filePath("elsewhere/")))
        << list_.Row(0).Record.DestFile.toStdString();
}

// The list opens files as the engine will open them for the run, and leaves no task behind.
TEST_F(ProgramTest, TheListOpensFilesThroughTheEngine) {
    struct Case {
        const char* name;
        std::string path;
        bool media;
        int64_t seconds;
    } cases[] = {
        {"a clip", fixtures::MakeMedia({.FileStem = "opened", .Seconds = 2.0}), true, 2},
        {"text named like a clip", fixtures::WriteFile("notes.mp4", "not media"), false, 0},
        {"a file that is not there", dir_.filePath("gone.mp4").toStdString(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t durationUs = 0;
        EXPECT_EQ(OpenMediaThroughEngine(engine_, QString::fromStdString(c.path), &durationUs),
                  c.media);
        if (c.media) {
            EXPECT_EQ(durationUs / 1000000, c.seconds);
        }
        EXPECT_EQ(engine_.TaskCount(), 0);
    }
    list_.Add({QString::fromStdString(cases[0].path), QString::fromStdString(cases[1].path)});
    ASSERT_EQ(list_.Count(), 1);
    EXPECT_EQ(list_.Row(0).Length, "2");
}

}  // namespace

namespace {

// A settings file that is a device or a pipe stops the program with its reason before anything
// reads it.
TEST(ProgramStartTest, ASettingsFileThatIsNoRegularFileIsRefused) {
    QTemporaryDir dir;
    const QString zero = dir.filePath("zero.ini");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    test::ScriptedPrompter prompter;
    try {
        Program program(prompter, zero);
        ADD_FAILURE() << "a link to /dev/zero was taken as the settings file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "the settings file " + zero.toStdString() +
                                                 " cannot be used: it is not a regular file");
    }
}

}  // namespace
