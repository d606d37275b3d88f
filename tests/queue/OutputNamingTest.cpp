/*
 * Tests how OutputFileName picks an output path for a source file and an extension: the base name
 * plus "_(new)", then "_(new_1)", "_(new_2)" and so on while that name is taken. The tests cover a
 * name taken by a file on disk, by a name handed out earlier in the same run, or by a link. They
 * also check that a base name too long for the file system is cut, and what happens when the
 * output folder cannot be made, which depends on whether the folder was stored or only asked for
 * this run.
 */
#include "queue/OutputNaming.h"

#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavel;

namespace {

class OutputNamingTest : public testing::Test {
protected:
    // The "out" folder is not made here, so the tests that open files in it right after
    // OutputFileName rely on that call to create it.
    void SetUp() override { settings_.SetOutPutDir(dir_.filePath("out")); }

    static void Touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir_;
    // This member comes after dir_ on purpose, because its settings file lies inside that
    // temporary folder.
    AppSettings settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
};

TEST_F(OutputNamingTest, NewNamesNeverOverwrite) {
    const QString out = dir_.filePath("out/");
    QStringList names;
    // Each name is touched before the next call, so each call sees the previous output on disk and
    // has to move to the next number. The ".v1" in the source name stays in the base, since only
    // the last extension is dropped.
    for (int run = 0; run < 3; ++run) {
        const QString name = OutputFileName(settings_, prompter_, "/media/clip.v1.avi", ".mp4");
        names << name;
        Touch(name);
    }
    EXPECT_EQ(names, (QStringList{out + "clip.v1_(new).mp4", out + "clip.v1_(new_1).mp4",
                                  out + "clip.v1_(new_2).mp4"}));
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

TEST_F(OutputNamingTest, NameWithoutDotAndFolderEndingInSeparator) {
    settings_.SetOutPutDir(dir_.filePath("out") + "/");
    EXPECT_EQ(OutputFileName(settings_, prompter_, "/media/clip", "_ipod.mp4"),
              dir_.filePath("out/clip_(new)_ipod.mp4"));
}

// A source name at the file system's limit still gives an output that can be made: the base
// is cut by whole characters, the number and the extension stay.
TEST_F(OutputNamingTest, ALongSourceNameIsCutToFitWithItsNumberAndExtension) {
    for (const QString& letter : {QStringLiteral("a"), QStringLiteral("\u00e9")}) {
        SCOPED_TRACE(letter.toStdString());
        // The letter "a" takes one UTF-8 byte and "é" takes two, so the base is 250 or 125 letters
        // long, about 250 bytes either way. Adding "_(new).mp4" to it would pass 255 bytes.
        const QString longName = letter.repeated(250 / int(letter.toUtf8().size())) + ".avi";
        QStringList names;
        for (int run = 0; run < 2; ++run) {
            const QString name = OutputFileName(settings_, prompter_, "/m/" + longName, ".mp4");
            const QString file = QFileInfo(name).fileName();
            EXPECT_LE(QFile::encodeName(file).size(), 255) << file.toStdString();
            EXPECT_TRUE(file.startsWith(letter.repeated(10)));
            Touch(name);
            ASSERT_TRUE(QFileInfo::exists(name));
            names << file;
        }
        EXPECT_TRUE(names[0].endsWith("_(new).mp4"));
        EXPECT_TRUE(names[1].endsWith("_(new_1).mp4"));
    }
}

TEST_F(OutputNamingTest, RowsOfOneRunGetDistinctNames) {
    QSet<QString> taken;
    // No file is created here, so only the shared taken set stops the second source from getting
    // the first one's name.
    const QString a = OutputFileName(settings_, prompter_, "/a/clip.avi", ".mp4", &taken);
    const QString b = OutputFileName(settings_, prompter_, "/b/clip.mov", ".mp4", &taken);
    EXPECT_EQ(a, dir_.filePath("out/clip_(new).mp4"));
    EXPECT_EQ(b, dir_.filePath("out/clip_(new_1).mp4"));
}

TEST_F(OutputNamingTest, UncreatableFolderFallsBackToDefaultAndStoresIt) {
    const QString home = dir_.filePath("home");
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is pointed into the temporary folder, so the default "videoconverter" folder is made
    // there. It is put back right after the call, before any assertion can end the test.
    qputenv("HOME", home.toUtf8());
    Touch(dir_.filePath("file"));
    // Nothing can be created under a regular file, so this folder can never be made.
    const QString blocked = dir_.filePath("file/sub");
    settings_.SetOutPutDir(blocked);

    const QString name = OutputFileName(settings_, prompter_, "/media/clip.avi", ".mp4");
    qputenv("HOME", oldHome);

    EXPECT_EQ(name, home + "/videoconverter/clip_(new).mp4");
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_EQ(prompter_.messages[0], "Warning: Cannot create output directory: " + blocked +
                                         ". It will create default directory " + home +
                                         "/videoconverter!");
    EXPECT_EQ(settings_.OutPutDir(), home + "/videoconverter");
}

// A folder asked for this run only is no stored choice: it is never replaced by another.
TEST_F(OutputNamingTest, UncreatableFolderOfThisRunIsAnErrorAndNothingIsStored) {
    Touch(dir_.filePath("file"));
    const QString blocked = dir_.filePath("file/sub");
    settings_.OverrideOutPutDir(blocked);
    EXPECT_THROW(OutputFileName(settings_, prompter_, "/media/clip.avi", ".mp4"),
                 OutputFolderError);
    EXPECT_TRUE(prompter_.messages.isEmpty());
    // Only the stored value from SetUp stays in the ini file, because the override is not written
    // to it.
    EXPECT_EQ(settings_.Ini().ReadString("settings", "OutPutDir", ""), dir_.filePath("out"));
}

// Any directory entry takes a name: a link is never written through, wherever it points.
TEST_F(OutputNamingTest, LinksTakeTheirName) {
    QDir().mkpath(dir_.filePath("out"));
    Touch(dir_.filePath("target"));
    struct Case {
        const char* name;
        QString target;
    } cases[] = {
        {"dangling link", dir_.filePath("nowhere")},
        {"link to a file", dir_.filePath("target")},
        {"link to a folder", dir_.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = dir_.filePath("out/clip_(new).mp4");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(c.target, link));
        EXPECT_EQ(OutputFileName(settings_, prompter_, "/media/clip.avi", ".mp4"),
                  dir_.filePath("out/clip_(new_1).mp4"));
    }
    // The dangling link's target never appears, which shows the name was picked without writing
    // through the link.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("nowhere")));
}

}  // namespace
