#include "queue/ConversionList.h"

#include "common/IniFile.h"
#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavel;

namespace {

class ConversionListTest : public testing::Test {
protected:
    ConversionListTest() {
        settings_.SetOutPutDir(dir_.filePath("out"));
        settings_.SetFormat("205", "Apple H.264 720p (1280 x 720) (*.mp4)");
        catalog_.WriteString("formatInfo205", "FileExt", "m4v");
        settings_.Ini().WriteString("formatInfo205", "paraZoom", "pan");
    }

    // Paths containing "text" are not media; "long" ones last 90.5 s, the rest have no duration.
    static bool Open(const QString& path, int64_t* durationUs) {
        if (path.contains("text"))
            return false;
        *durationUs = path.contains("long") ? 90500000 : -1;
        return true;
    }

    QStringList Captions() const {
        QStringList captions;
        for (int i = 0; i < list_.Count(); ++i) captions << list_.Row(i).Caption;
        return captions;
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    IniFile catalog_{dir_.filePath("catalog.ini")};
    ProfileCatalog profiles_{dir_.filePath("catalog.ini")};
    test::ScriptedPrompter prompter_;
    ConversionList list_{settings_, profiles_, prompter_, &ConversionListTest::Open};
};

// The column names what a run writes with the profile now chosen, not the name foreseen at add
// time; a row that converted keeps the name it wrote.
TEST_F(ConversionListTest, DestinationsFollowTheProfile) {
    catalog_.WriteString("formatInfo404", "FileExt", "avi");
    catalog_.WriteString("formatInfo500", "FileExt", "mp3");
    list_.Add({"/m/long.avi", "/m/clip.mov", "/n/clip.mov"});
    // From the add on, the names the run would write with the profile, distinct among the rows.
    EXPECT_EQ(list_.Row(1).Destination, "clip_(new).m4v");
    EXPECT_EQ(list_.Row(2).Destination, "clip_(new_1).m4v");
    list_.Row(0).Progress = "100%";
    const QString written = list_.Row(0).Destination;
    int changes = 0;
    QObject::connect(&list_, &ConversionList::RowChanged, [&](int row) {
        EXPECT_EQ(row, -1);
        ++changes;
    });
    const struct {
        int code;
        QStringList names;
    } cases[] = {
        {404, {written, "clip_(new).avi", "clip_(new_1).avi"}},
        {500, {written, "clip_(new).mp3", "clip_(new_1).mp3"}},
    };
    for (const auto& c : cases) {
        list_.UpdateDestinations(c.code);
        QStringList names;
        for (int row = 0; row < list_.Count(); ++row) {
            names << list_.Row(row).Destination;
            EXPECT_EQ(QFileInfo(list_.Row(row).Record.DestFile).fileName(), names.last());
        }
        EXPECT_EQ(names, c.names) << c.code;
    }
    EXPECT_EQ(changes, 2);
}

TEST_F(ConversionListTest, AddSkipsFoldersDuplicatesAndNonMedia) {
    EXPECT_EQ(list_.Add({"/m/long.avi", dir_.path(), "/m/text.txt", "/m/b.mov", "/m/long.avi"}), 2);
    EXPECT_EQ(list_.Add({"/m/B.mov", "/m/b.mov"}), 1);
    EXPECT_EQ(Captions(), (QStringList{"/m/long.avi", "/m/b.mov", "/m/B.mov"}));
    EXPECT_EQ(list_.Selected(), 0);

    const ListRow& first = list_.Row(0);
    EXPECT_EQ(first.Length, "90");
    EXPECT_EQ(first.TrimmedLength, "90");
    EXPECT_EQ(first.Destination, "long_(new).m4v");
    EXPECT_EQ(first.Progress, "");
    EXPECT_TRUE(first.Checked);
    EXPECT_EQ(first.Record.FileIndex, 0);
    EXPECT_EQ(first.Record.SourceFile, "/m/long.avi");
    EXPECT_EQ(first.Record.DestFile, dir_.filePath("out/long_(new).m4v"));
    EXPECT_EQ(first.Record.DurationSeconds, 90);
    EXPECT_EQ(first.Record.Zoom, "pan");

    // Unknown duration shows 0; the record keeps the position in its own selection.
    EXPECT_EQ(list_.Row(1).Length, "0");
    EXPECT_EQ(list_.Row(1).Record.FileIndex, 3);

    // An add that adds nothing leaves the selection where it was.
    list_.Select(2);
    EXPECT_EQ(list_.Add({"/m/text.txt", "/m/b.mov"}), 0);
    EXPECT_EQ(list_.Selected(), 2);
}

// Every file left out is named with its reason; a name that was not valid UTF-8 (decoded with
// replacement characters) is never taken for the file whose name really has those characters.
TEST_F(ConversionListTest, WhatAddLeavesOutIsNamedWithItsReason) {
    const QString undecodable = QStringLiteral("/m/bad\uFFFD\uFFFD.mp4");
    list_.Add({"/m/long.avi", dir_.path(), "/m/long.avi", "/m/text.txt", undecodable,
               dir_.filePath("text-missing.mp4")});
    ASSERT_EQ(list_.LastSkipped().size(), 5u);
    QStringList reasons;
    for (const SkippedFile& skipped : list_.LastSkipped())
        reasons << skipped.Path + ": " + skipped.Reason;
    EXPECT_EQ(reasons, (QStringList{dir_.path() + ": a folder", "/m/long.avi: already in the list",
                                    "/m/text.txt: no such file",
                                    undecodable + ": the name is not valid UTF-8 text",
                                    dir_.filePath("text-missing.mp4") + ": no such file"}));
    // A name that looks like an address is a file of the current folder.
    list_.Add({"http:127.0.0.1:18765.mp4"});
    EXPECT_EQ(list_.Row(list_.Count() - 1).Caption,
              QDir::currentPath() + "/http:127.0.0.1:18765.mp4");
    EXPECT_TRUE(list_.LastSkipped().empty());
}

TEST_F(ConversionListTest, RemoveSelectsTheRowThatMovedIn) {
    int emptied = 0;
    QObject::connect(&list_, &ConversionList::Emptied, [&] { ++emptied; });
    list_.Add({"/m/a.avi", "/m/b.avi", "/m/c.avi"});
    list_.Select(2);
    list_.Remove();
    EXPECT_EQ(list_.Selected(), 1);
    list_.Select(0);
    list_.Remove();
    EXPECT_EQ(Captions(), QStringList{"/m/b.avi"});
    EXPECT_EQ(list_.Selected(), 0);
    EXPECT_TRUE(list_.RowActionsEnabled());
    list_.Remove();
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(emptied, 1);
    EXPECT_FALSE(list_.RowActionsEnabled());
    list_.Remove();  // nothing selected: nothing happens
    list_.Clear();
    EXPECT_EQ(emptied, 1);
}

TEST_F(ConversionListTest, CheckOperations) {
    list_.Add({"/m/a.avi", "/m/b.avi", "/m/c.avi"});
    list_.Select(1);
    list_.UncheckSelected();
    list_.ReverseCheck();
    EXPECT_FALSE(list_.Row(0).Checked);
    EXPECT_TRUE(list_.Row(1).Checked);
    EXPECT_FALSE(list_.Row(2).Checked);
    EXPECT_EQ(list_.CheckedCount(), 1);
    list_.CheckAll();
    EXPECT_EQ(list_.CheckedCount(), 3);
    list_.UncheckAll();
    list_.CheckSelected();
    EXPECT_EQ(list_.CheckedCount(), 1);
}

}  // namespace
