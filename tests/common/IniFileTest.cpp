/*
 * Tests IniFile: lookup that ignores case, strict integer parsing, and reads that see the file as
 * it is on disk now. It also checks that writes change only their own lines, keeping comments,
 * unknown bytes and line ends, and that a refused write raises IniWriteError and leaves the file
 * as it was. The fixture gives each test a fresh temporary folder with settings.ini in it, plus
 * raw byte helpers, so that expectations compare the file's exact contents.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using kavel::IniFile;
using kavel::IniWriteError;

namespace {

class IniFileTest : public testing::Test {
protected:
    QString path() const { return dir_.filePath("settings.ini"); }

    void writeRaw(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives an empty array, so a missing file compares equal to empty
    // content.
    QByteArray readRaw() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsByPrivateProfileRules) {
    writeRaw(
        "[Settings]\nsnapOutPutDir=/tmp/a=b\nvolume=200\nbad=12abc\nneg=-7\n"
        "empty=\nflag=5\nzero=0\n[Other]\nvolume=1\n");
    const IniFile ini(path());
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"VOLUME", 3, 200}, {"bad", 3, 3},  {"neg", 3, -7},          {"empty", 9, 9},
        {"missing", 4, 4},  {"flag", 0, 5}, {"snapoutputdir", 8, 8},
    };
    // A value must be a whole integer or the default comes back: "12abc" and "/tmp/a=b" give the
    // default. "VOLUME" finds the [Settings] volume of 200, not the 1 under [Other], and an empty
    // value also gives the default.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("settings", c.key, c.def), c.expected) << c.key;

    // The key ends at the first '=', so the rest of the line, including its own '=', is the value.
    EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", "x"), "/tmp/a=b");
    EXPECT_EQ(ini.ReadString("settings", "empty", "x"), "");
    EXPECT_EQ(ini.ReadString("nosuch", "volume", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("other", "volume", 0), 1);
    // A nonzero integer reads as true, 0 as false, and a missing key gives the default.
    EXPECT_TRUE(ini.ReadBool("settings", "flag", false));
    EXPECT_FALSE(ini.ReadBool("settings", "zero", true));
    EXPECT_TRUE(ini.ReadBool("settings", "missing", true));
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.ValueExists("other", "mute"));
}

// Values are read from the file as it is now: a change made by another writer, in place or by
// replacing the file, is seen by the next read, and a write keeps it.
TEST_F(IniFileTest, ChangesOnDiskAreReadAndKept) {
    writeRaw("[s]\na=1\nb=2\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("s", "a", 0), 1);
    writeRaw("[s]\na=10\nb=2\n");
    EXPECT_EQ(ini.ReadInteger("s", "a", 0), 10);
    ASSERT_TRUE(QFile::remove(path()));
    writeRaw("[s]\na=3\nb=2\n");
    EXPECT_EQ(ini.ReadInteger("s", "a", 0), 3);
    // The write starts from the text now on disk, so the replacement's a=3 survives beside the new
    // b=4.
    ini.WriteInteger("s", "b", 4);
    EXPECT_EQ(readRaw(), QByteArray("[s]\na=3\nb=4\n"));
    EXPECT_EQ(IniFile(path()).ReadInteger("s", "b", 0), 4);
}

TEST_F(IniFileTest, StrictIntegerText) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"42", true, 42},          {"-3", true, -3}, {"+5", true, 5},  {"", false, 0},
                 {"-", false, 0},           {" 1", false, 0}, {"1 ", false, 0}, {"0x10", false, 0},
                 {"99999999999", false, 0}, {"1.5", false, 0}};
    // Only an optional sign followed by decimal digits that fit an int is accepted. Spaces, hex, a
    // decimal point, a lone sign and 99999999999, which overflows, are all refused.
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(IniFile::ParseInteger(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    const QString nested = dir_.filePath("a/b/settings.ini");
    // Neither the folders a/b nor the file exist yet: reads give the default, and the first write
    // creates both.
    IniFile ini(nested);
    EXPECT_EQ(ini.ReadInteger("settings", "priority", 1), 1);
    ini.WriteInteger("settings", "priority", 3);
    EXPECT_EQ(IniFile(nested).ReadInteger("Settings", "Priority", 1), 3);
}

TEST_F(IniFileTest, WriteKeepsEverythingElse) {
    writeRaw("; comment\n[settings]\nSkinIndex=2\nodd line\n\n[formatInfo104]\niVideoSize=1\n");
    IniFile ini(path());
    // An existing key keeps its spelling in the file, so SkinIndex stays SkinIndex. A new key goes
    // after the section's last non-blank line, here "odd line", and a new section is added at the
    // end.
    ini.WriteInteger("SETTINGS", "skinindex", 5);
    ini.WriteString("settings", "OutPutDir", "/media/out");
    ini.WriteString("lstformat", "0", "1");
    EXPECT_EQ(readRaw(),
              "; comment\n[settings]\nSkinIndex=5\nodd line\nOutPutDir=/media/out\n\n"
              "[formatInfo104]\niVideoSize=1\n[lstformat]\n0=1\n");
}

// Bytes the program does not understand are someone's data: a write changes its own line only.
TEST_F(IniFileTest, WriteKeepsLinesThatAreNotUtf8ByteForByte) {
    // \xe9 and \xff\xfe are not valid UTF-8, yet those lines come back byte for byte.
    writeRaw("[settings]\nOutPutDir=/media/caf\xe9\nvolume=3\n[other]\nname=\xff\xfe\n");
    IniFile ini(path());
    ini.WriteInteger("settings", "volume", 9);
    EXPECT_EQ(readRaw(),
              "[settings]\nOutPutDir=/media/caf\xe9\nvolume=9\n[other]\nname=\xff\xfe\n");
}

// A settings file that is not a regular file of a sane size is neither read nor written: a
// device or a pipe would never end or block the program.
TEST_F(IniFileTest, OnlyARegularFileOfASaneSizeIsUsed) {
    const QString zero = dir_.filePath("zero.ini");
    // A link to /dev/zero, a named pipe and a 17 MiB file each give a reason from UsableReason.
    // Reads on them return the default and writes throw.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString fifo = dir_.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir_.filePath("huge.ini");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(17 * 1024 * 1024));
    }
    for (const QString& bad : {zero, fifo, huge}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(IniFile::UsableReason(bad).isEmpty());
        IniFile ini(bad);
        EXPECT_EQ(ini.ReadString("settings", "volume", "none"), "none");
        EXPECT_THROW(ini.WriteInteger("settings", "volume", 1), IniWriteError);
    }
    // The refused write leaves the link a link.
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
    EXPECT_EQ(IniFile::UsableReason(path()), "");  // not there yet: made at the first write
}

TEST_F(IniFileTest, WriteKeepsCrLfLineEnds) {
    writeRaw("[settings]\r\nmute=0\r\n");
    IniFile ini(path());
    // Each line keeps its \r\n ending after the rewrite.
    ini.WriteInteger("settings", "mute", 1);
    EXPECT_EQ(readRaw(), "[settings]\r\nmute=1\r\n");
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFiles) {
    IniFile ini(path());
    for (int i = 0; i < 5; ++i) ini.WriteInteger("settings", "volume", i);
    // Five writes in a row leave settings.ini as the only file in the folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

TEST_F(IniFileTest, SeveralKeysInOneWrite) {
    writeRaw("[formatInfo0]\niVideoSize=1\n[settings]\nmute=0\n");
    IniFile ini(path());
    // The section is matched without regard to case and iVideoSize keeps its spelling. The new key
    // goes right after it, and the unknown section formatInfo7 is added at the end with its keys
    // in the order given.
    ini.WriteStrings("FORMATINFO0", {{"ivideosize", "2"}, {"paraVideoSize", "320x240"}});
    ini.WriteStrings("formatInfo7", {{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(readRaw(),
              "[formatInfo0]\niVideoSize=2\nparaVideoSize=320x240\n[settings]\nmute=0\n"
              "[formatInfo7]\na=1\nb=2\n");
}

TEST_F(IniFileTest, RefusedWriteOfSeveralKeysStoresNoneAndSaysWhy) {
    writeRaw("[settings]\nvolume=7\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    // An empty plain file named "file" means that "file/inside.ini" can never be created.
    QFile(dir_.filePath("file")).open(QIODevice::WriteOnly);
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {path(), "the file is read-only"},
        {dir_.filePath("file/inside.ini"), "cannot be created"},
    };
    for (const Case& c : cases) {
        IniFile ini(c.path);
        try {
            // Neither key may be stored when the write is refused. Path() names the file, and
            // Reason() says why.
            ini.WriteStrings("settings", {{"volume", "9"}, {"mute", "1"}});
            ADD_FAILURE() << "write succeeded: " << c.path.toStdString();
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.Path(), c.path);
            EXPECT_TRUE(e.Reason().contains(c.reason)) << e.Reason().toStdString();
        }
    }
    EXPECT_EQ(readRaw(), "[settings]\nvolume=7\n");
}

TEST_F(IniFileTest, RefusedWriteRaisesAndStoresNothing) {
    writeRaw("[settings]\nvolume=7\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    IniFile ini(path());
    try {
        ini.WriteInteger("settings", "volume", 9);
        FAIL() << "write to a read-only file succeeded";
    } catch (const IniWriteError& e) {
        // what() reads "Unable to write to " followed by the path.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path().toStdString());
    }
    EXPECT_EQ(readRaw(), "[settings]\nvolume=7\n");

    // A folder that cannot exist: its parent is a plain file.
    IniFile blocked(path() + "/inside.ini");
    EXPECT_THROW(blocked.WriteInteger("settings", "volume", 1), IniWriteError);
}

}  // namespace
