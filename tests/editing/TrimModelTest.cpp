/*
 * Checks TrimModel, the state behind the trim editor, without a window. Each test opens it on a
 * file length in microseconds and loads a row. It then sets or types a start and end and compares
 * the texts, the bar values scaled to a given maximum, and what Accept returns. The last test
 * draws a stored crop through EditorPreviewHook onto a bitmap and checks its green pixels.
 */
#include "editing/EditorPreviewHook.h"
#include "editing/TrimModel.h"

#include <gtest/gtest.h>

#include <array>

using namespace kavel;

namespace {

// One second in the microseconds the model takes and returns.
constexpr int64_t Second = 1000000;

// The part of an Accept result the tests compare: the defaulted == lets EXPECT_EQ take whole
// cases, and operator<< prints a failing one.
struct Accepted {
    int64_t start, length;
    bool touch;
    QString column;
    bool operator==(const Accepted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Accepted& a) {
    return out << "start " << a.start << " length " << a.length << " touch " << a.touch
               << " column '" << a.column.toStdString() << "'";
}

// Puts Result's TrimmedLength, the text for the list's column, into column.
Accepted Of(const TrimModel::Result& r) {
    return {r.TrimStart, r.TrimLength, r.TouchColumn, r.TrimmedLength};
}

// A model on a freshly opened file of durationUs whose row holds record.
void Open(TrimModel& model, int64_t durationUs, const FilesRecord& record = {}) {
    // The file's length is given before the row is loaded, the order every test here keeps.
    model.FileOpened(durationUs);
    model.Load(record);
}

}  // namespace

TEST(TrimModelTest, OkStoresTheLengthRules) {
    struct Case {
        const char* what;
        int64_t start, end;  // -1: left as opened
        Accepted expected;
    };
    // 60.5 s, so the column, which shows whole seconds, reads 60 for the whole file and 30 for the
    // last 30.5 s.
    const int64_t duration = 60 * Second + 500000;
    const Case cases[] = {
        {"fresh file: the whole file", -1, -1, {0, 0, true, "60"}},
        {"a part", 10 * Second, 15 * Second, {10 * Second, 5 * Second, true, "5"}},
        // The end at or before the start: from the start to the end of the file, and the column
        // says so rather than the whole length.
        {"end before start", 20 * Second, 5 * Second, {20 * Second, 0, true, "40"}},
        {"end equals start", 20 * Second, 20 * Second, {20 * Second, 0, true, "40"}},
        {"end within 1 ms of the file's end", 0, duration - 999, {0, 0, true, "60"}},
        {"end 1 ms before the file's end", 0, duration - 1000, {0, duration - 1000, true, "60"}},
        {"start within the file, end at it",
         30 * Second,
         duration,
         {30 * Second, duration - 30 * Second, true, "30"}},
        {"less than 1 ms chosen runs to the end",
         30 * Second,
         30 * Second + 999,
         {30 * Second, 0, true, "30"}},
    };
    // Each case starts from a fresh model, so no case sees another's start or end.
    for (const Case& c : cases) {
        TrimModel model;
        Open(model, duration);
        if (c.end >= 0) {
            model.SetEnd(c.end);
        }
        // SetStart(0) is refused as no reported position, so a start of 0 is left as opened rather
        // than set.
        if (c.start > 0)
            model.SetStart(c.start);
        EXPECT_EQ(Of(model.Accept()), c.expected) << c.what;
    }
}

// A row stored as 10 s for 5 s shows 10 s to 15 s on opening; on a bar of 600 that is 100 to 150
// (10 / 60 * 600 and 15 / 60 * 600).
TEST(TrimModelTest, ReopeningShowsTheStoredPart) {
    TrimModel model;
    FilesRecord record;
    record.TrimStart = 10 * Second;
    record.TrimLength = 5 * Second;
    Open(model, 60 * Second, record);
    EXPECT_EQ(model.StartText(), "00:00:10.000");
    EXPECT_EQ(model.EndText(), "00:00:15.000");
    EXPECT_EQ(model.LengthText(), "00:00:05.000");
    EXPECT_EQ(model.SelectionStart(600), 100);
    EXPECT_EQ(model.SelectionEnd(600), 150);
    EXPECT_EQ(Of(model.Accept()), (Accepted{10 * Second, 5 * Second, true, "5"}));

    // Reset drops the stored part: the whole file again, the end at its length and the selection
    // over the whole bar.
    model.Reset();
    EXPECT_EQ(model.StartText(), "00:00:00.000");
    EXPECT_EQ(model.EndText(), "00:01:00.000");
    EXPECT_EQ(model.SelectionStart(600), 0);
    EXPECT_EQ(model.SelectionEnd(600), 600);
    EXPECT_EQ(Of(model.Accept()), (Accepted{0, 0, true, "60"}));
}

// Position 0 for the start and -1 for the end are refused, and the stored values stay as opened.
TEST(TrimModelTest, SetStartAndEndNeedAReportedPosition) {
    TrimModel model;
    Open(model, 60 * Second);
    EXPECT_FALSE(model.SetStart(0));
    EXPECT_FALSE(model.SetEnd(-1));
    EXPECT_EQ(model.StartUs(), 0);
    EXPECT_EQ(model.EndUs(), 60 * Second);
    EXPECT_TRUE(model.SetStart(2 * Second));
    // 60 s - 2 s.
    EXPECT_EQ(model.LengthText(), "00:00:58.000");
    // The length shows only a range whose end lies after its start.
    EXPECT_TRUE(model.SetEnd(1 * Second));
    EXPECT_EQ(model.LengthText(), "00:00:00.000");
}

// A file of 60.5 s whose chosen part runs from 10 s to 20 s: what typing does to it.
TEST(TrimModelTest, TypedTimesMustLieInTheFileAndKeepTheStartFirst) {
    // Every case begins from the part 10 s to 20 s of a 60.5 s file. On a refusal the start or end
    // keeps its old value, and the message names the limit broken: the file's length, the start,
    // or the HH:MM:SS.mmm form.
    struct Case {
        const char* what;
        bool end;  // typed into the end, else the start
        const char* text;
        int64_t taken;      // the start or end afterwards
        const char* named;  // what the refusal names; nullptr: taken
    } cases[] = {
        {"start with milliseconds", false, "00:00:05.250", 5250000, nullptr},
        {"start without a fraction", false, "0:00:05", 5 * Second, nullptr},
        {"start at the very beginning", false, "00:00:00.000", 0, nullptr},
        {"one digit of fraction", false, "00:00:05.5", 5500000, nullptr},
        {"start after the end", false, "00:00:20.000", 10 * Second, "00:00:20.000"},
        {"start beyond the file", false, "00:01:01.000", 10 * Second, "00:01:00.500"},
        {"end at the file's end", true, "00:01:00.500", 60 * Second + 500000, nullptr},
        {"end beyond the file", true, "00:01:00.501", 20 * Second, "00:01:00.500"},
        {"end before the start", true, "00:00:09.999", 20 * Second, "00:00:10.000"},
        {"not a time", false, "ten", 10 * Second, "HH:MM:SS.mmm"},
        {"minutes out of range", true, "00:61:00.000", 20 * Second, "HH:MM:SS.mmm"},
        {"four digits of fraction", true, "00:00:15.0001", 20 * Second, "HH:MM:SS.mmm"},
    };
    for (const Case& c : cases) {
        TrimModel model;
        FilesRecord record;
        record.TrimStart = 10 * Second;
        record.TrimLength = 10 * Second;
        Open(model, 60 * Second + 500000, record);
        const QString text = QString::fromLatin1(c.text);
        // An empty string means the time was taken; anything else is the refusal to show.
        const QString refusal = c.end ? model.TypeEnd(text) : model.TypeStart(text);
        EXPECT_EQ(c.end ? model.EndUs() : model.StartUs(), c.taken) << c.what;
        if (c.named)
            EXPECT_TRUE(refusal.contains(QLatin1String(c.named)))
                << c.what << ": " << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.isEmpty()) << c.what << ": " << refusal.toStdString();
    }
}

// The labels and the seek bar follow the player; the length stays once the end was reached.
TEST(TrimModelTest, TheLengthStaysOnShowAfterTheEnd) {
    // Two seconds: 1.5 s on a bar of 400 is 300 (1.5 / 2 * 400).
    TrimModel model;
    Open(model, 2 * Second);
    EXPECT_EQ(model.DurationText(), "Duration:    00:00:02.000");
    EXPECT_EQ(TrimModel::PlayTimeText(1500000), "Time:    00:00:01.500");
    EXPECT_EQ(model.SeekBarValue(1500000, 400), 300);
    // After the end the duration text stays as it was, and position 0 puts the bar back at 0.
    model.EndReached();
    EXPECT_EQ(model.DurationText(), "Duration:    00:00:02.000");
    EXPECT_EQ(model.SeekBarValue(0, 400), 0);
}

// The stored start of 3 s keeps Ok enabled until the open fails.
TEST(TrimModelTest, AFailedOpenDisablesOk) {
    TrimModel model;
    FilesRecord record;
    record.TrimStart = 3 * Second;
    Open(model, 60 * Second, record);
    EXPECT_TRUE(model.OkEnabled());
    // A failed open turns Ok off and shows the start as 0, not the stored 3 s; the next FileOpened
    // turns Ok on again.
    model.OpenFailed();
    EXPECT_FALSE(model.OkEnabled());
    EXPECT_EQ(model.StartText(), "00:00:00.000");
    model.FileOpened(10 * Second);
    EXPECT_TRUE(model.OkEnabled());
}

TEST(TrimModelTest, UnknownLengthHasNoSelectionAndStoresWhatWasSet) {
    // A length of 0 and one of -1 both count as unknown: no selection on the bar, and SeekTarget
    // answers -1 for any bar position.
    for (const int64_t duration : {int64_t(0), int64_t(-1)}) {
        TrimModel model;
        Open(model, duration);
        EXPECT_FALSE(model.KnownDuration());
        EXPECT_EQ(model.SelectionStart(600), 0);
        EXPECT_EQ(model.SelectionEnd(600), 0);
        EXPECT_EQ(model.SeekTarget(300, 600), -1);
        // Nothing set: the whole file, and nobody knows its length.
        EXPECT_EQ(Of(model.Accept()), (Accepted{0, 0, false, ""}));
        model.SetStart(4 * Second);
        model.SetEnd(9 * Second);
        EXPECT_EQ(Of(model.Accept()), (Accepted{4 * Second, 5 * Second, true, "5"}));
        // An end before the start runs to the file's end, which is unknown here, so Accept gives
        // length 0, no touch and an empty column.
        model.SetEnd(2 * Second);
        EXPECT_EQ(Of(model.Accept()), (Accepted{4 * Second, 0, false, ""}));
    }
}

// EndReached sets the mark; both Shown and a new FileOpened clear it, so a reopened or reshown
// preview does not start as ended.
TEST(TrimModelTest, ThePreviewEndedMarkClearsOnShowAndOpen) {
    TrimModel model;
    Open(model, 10 * Second);
    model.EndReached();
    EXPECT_TRUE(model.PreviewEnded());
    model.Shown();
    EXPECT_FALSE(model.PreviewEnded());
    model.EndReached();
    model.FileOpened(10 * Second);
    EXPECT_FALSE(model.PreviewEnded());
}

TEST(TrimModelTest, LongSourceNamesAreShortened) {
    // "/videos/" is 8 characters, plus 38 and ".mp4", 50 in all: the longest name kept whole.
    const QString fifty = QStringLiteral("/videos/") + QString(38, 'a') + QStringLiteral(".mp4");
    ASSERT_EQ(fifty.size(), 50);
    EXPECT_EQ(TrimModel::ShortSourceName(fifty), fifty);
    const QString fiftyOne = QStringLiteral("/videos/") + QString(39, 'a') + QStringLiteral(".mp4");
    // One character more and the name becomes its first 44 characters followed by "...mp4  ".
    EXPECT_EQ(TrimModel::ShortSourceName(fiftyOne), fiftyOne.left(44) + QStringLiteral("...mp4  "));
}

TEST(EditorPreviewHookTest, DrawsTheStoredCropInGreenOnlyWhileDrawing) {
    EditorPreviewHook hook;
    FilesRecord record;
    record.CropLeft = 10;
    record.CropTop = 6;
    record.CropRight = 20;
    record.CropBottom = 4;
    // A crop of 10 left, 6 top, 20 right, 4 bottom on 100 x 50 keeps x 10 to 79 and y 6 to 45,
    // which is where the outline goes.
    hook.SetRecord(record);
    Bitmap frame(100, 50);
    hook.Draw(frame);
    const auto green = [&](int x, int y) {
        const uint8_t* p = frame.Pixel(x, y);
        // Bytes 0, 0x80, 0: the green the hook draws.
        return p[0] == 0 && p[1] == 0x80 && p[2] == 0;
    };
    // The outline, 2 pixels wide, inside (10, 6) - (80, 46).
    for (const auto& [x, y] : std::array<std::pair<int, int>, 6>{
             {{10, 6}, {11, 7}, {79, 45}, {78, 20}, {40, 6}, {40, 45}}})
        EXPECT_TRUE(green(x, y)) << x << "," << y;
    // Just outside the kept part, one pixel inside the 2-pixel outline, and the middle: none of
    // them green.
    for (const auto& [x, y] : std::array<std::pair<int, int>, 6>{
             {{9, 6}, {12, 8}, {80, 20}, {40, 5}, {40, 46}, {50, 25}}})
        EXPECT_FALSE(green(x, y)) << x << "," << y;

    Bitmap plain(100, 50);
    // With drawing off the same record leaves the frame as it was.
    hook.SetDrawing(false);
    hook.Draw(plain);
    EXPECT_FALSE(plain.Pixel(10, 6)[1] == 0x80);
}
