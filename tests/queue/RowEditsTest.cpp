#include "queue/RowEdits.h"

#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionListModel.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kavel;

namespace {

class RowEditsTest : public testing::Test {
protected:
    RowEditsTest() {
        std::vector<ListRow> rows;
        for (const char* name :
             {"/m/a.mp4", "/m/b.mp4", "/m/short.mp4", "/m/d.mp4", "/m/e.mp4", "/m/sound.wav"}) {
            ListRow row;
            row.Caption = name;
            row.Length = "10";
            row.TrimmedLength = "10";
            row.Record.SourceFile = name;
            rows.push_back(row);
        }
        list_.Restore(std::move(rows));
    }

    // Every file lasts 10 s at 320x240, except "short" (3 s) and "sound" (no pictures).
    static MediaFacts Facts(const QString& path) {
        MediaFacts facts{10000000, QSize(320, 240)};
        if (path.contains("short"))
            facts.DurationUs = 3000000;
        if (path.contains("sound"))
            facts.FrameSize = QSize();
        return facts;
    }

    static FilesRecord Edited() {
        FilesRecord from;
        from.TrimStart = 2000000;
        from.TrimLength = 4000000;
        from.CropTop = 8;
        from.CropBottom = 8;
        from.Zoom = "full";
        from.ZoomChosen = true;
        from.WatermarkText = "mine";
        from.TextX = 5;
        from.Brightness = 300;
        from.Streams.AudioTracks = {"spa"};
        from.Streams.Quality = 20;
        return from;
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    ProfileCatalog profiles_{dir_.filePath("catalog.ini")};
    test::ScriptedPrompter prompter_;
    ConversionList list_{settings_, profiles_, prompter_,
                         [](const QString&, int64_t*) { return false; }};
};

// Pasted on five rows, a trim that ends beyond one file's length is refused for that file with
// its reason; the other four take it, and that file still takes the other kinds.
TEST_F(RowEditsTest, PasteOnFiveRowsRefusesTheTrimThatDoesNotFit) {
    int changes = 0;
    QObject::connect(&list_, &ConversionList::RowChanged, [&] { ++changes; });
    const std::vector<PasteRefusal> refusals =
        PasteEdits(list_, {0, 1, 2, 3, 4}, Edited(), EditKinds{}, &RowEditsTest::Facts);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].Row, 2);
    EXPECT_EQ(refusals[0].What, "trim");
    EXPECT_EQ(refusals[0].Reason.toStdString(),
              "it ends at 00:00:06.000, beyond the file's length 00:00:03.000");
    EXPECT_EQ(changes, 5);
    for (int row : {0, 1, 3, 4}) {
        EXPECT_EQ(list_.Row(row).Record.TrimStart, 2000000) << row;
        EXPECT_EQ(list_.Row(row).TrimmedLength, "4") << row;
    }
    const ListRow& refused = list_.Row(2);
    EXPECT_EQ(refused.Record.TrimStart, 0);
    EXPECT_EQ(refused.TrimmedLength, "10");
    EXPECT_EQ(refused.Record.CropTop, 8);
    EXPECT_EQ(refused.Record.WatermarkText, "mine");
    EXPECT_EQ(refused.Record.Brightness, 300);
    EXPECT_TRUE(refused.Record.ZoomChosen);
    const QString text = RefusalsText(refusals);
    EXPECT_TRUE(text.startsWith("1 edit was not applied:")) << text.toStdString();
    EXPECT_TRUE(text.contains("/m/short.mp4\n    the trim: it ends at")) << text.toStdString();
}

// Only the kinds ticked in the copy go across; a crop that leaves no picture, or a crop of a
// file without pictures, is refused.
TEST_F(RowEditsTest, OnlyTheChosenKindsGoAcross) {
    FilesRecord from = Edited();
    EditKinds kinds = EditKinds::None();
    kinds.Crop = true;
    kinds.Effects = true;
    std::vector<PasteRefusal> refusals =
        PasteEdits(list_, {1, 5}, from, kinds, &RowEditsTest::Facts);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].Path, "/m/sound.wav");
    EXPECT_EQ(refusals[0].Reason, "the file has no pictures to crop");
    EXPECT_EQ(list_.Row(1).Record.CropTop, 8);
    EXPECT_EQ(list_.Row(1).Record.Brightness, 300);
    EXPECT_EQ(list_.Row(1).Record.TrimStart, 0);
    EXPECT_TRUE(list_.Row(1).Record.WatermarkText.isEmpty());
    EXPECT_FALSE(list_.Row(1).Record.ZoomChosen);
    EXPECT_EQ(list_.Row(1).Record.Streams, StreamChoices{});

    kinds = EditKinds::None();
    kinds.Tracks = true;
    EXPECT_TRUE(PasteEdits(list_, {1}, from, kinds, &RowEditsTest::Facts).empty());
    EXPECT_EQ(list_.Row(1).Record.Streams, from.Streams);
    kinds.Crop = true;

    from.CropTop = 120;
    from.CropBottom = 120;
    refusals = PasteEdits(list_, {0}, from, kinds, &RowEditsTest::Facts);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].Reason, "it leaves no picture of 320x240");
}

// Each kind of edit has its marker, and the list's source column says them in words to the
// tooltip and to assistive tools.
TEST_F(RowEditsTest, MarkersNameEachKindWithItsValues) {
    ConversionListModel model(list_);
    const QModelIndex source = model.index(0, 0);
    EXPECT_EQ(model.data(source, EditMarkersRole).toString(), "");
    EXPECT_EQ(model.data(source, Qt::AccessibleDescriptionRole).toString(), "No edits");

    PasteEdits(list_, {0}, Edited(), EditKinds{}, &RowEditsTest::Facts);
    EXPECT_EQ(model.data(source, EditMarkersRole).toString(), "TCWE");
    const QString expected =
        "Trim: from 00:00:02.000 for 00:00:04.000\n"
        "Crop: top 8, left 0, bottom 8, right 0; zoom \"full\"\n"
        "Watermark: text \"mine\" at 5, 0\n"
        "Effects: brightness 300, contrast 0, saturation 255, exposure 0";
    EXPECT_EQ(model.data(source, Qt::AccessibleDescriptionRole).toString().toStdString(),
              expected.toStdString());
    EXPECT_EQ(model.data(source, Qt::ToolTipRole).toString().toStdString(),
              ("/m/a.mp4\n" + expected).toStdString());

    // A trim to the end, a picture watermark alone.
    FilesRecord other;
    other.TrimStart = 1500000;
    other.WatermarkImage = "/p/logo.png";
    list_.Row(1).Record = other;
    const std::vector<EditMarker> markers = EditMarkers(other);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].Description, "Trim: from 00:00:01.500 to the end");
    EXPECT_EQ(markers[1].Description, "Watermark: picture /p/logo.png at 0, 0");
}

// Several rows selected at once: Remove takes every one and selects the row that moved into the
// first one's place.
TEST_F(RowEditsTest, RemoveTakesEverySelectedRow) {
    list_.SetSelection(3, {1, 3, 4});
    EXPECT_EQ(list_.SelectedRows(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list_.Selected(), 3);
    list_.Remove();
    ASSERT_EQ(list_.Count(), 3);
    EXPECT_EQ(list_.Row(0).Caption, "/m/a.mp4");
    EXPECT_EQ(list_.Row(1).Caption, "/m/short.mp4");
    EXPECT_EQ(list_.Row(2).Caption, "/m/sound.wav");
    EXPECT_EQ(list_.Selected(), 1);
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{1});
}

}  // namespace
