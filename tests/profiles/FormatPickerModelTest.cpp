#include "profiles/FormatPickerModel.h"

#include "common/Settings.h"
#include "profiles/ProfileTable.h"
#include "profiles/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kavel;

namespace {

class FormatPickerModelTest : public testing::Test {
protected:
    void Fill() {
        picker_.Fill(settings_.Ini());
        picker_.LoadCurrent(settings_);
    }

    QStringList Texts() const {
        QStringList texts;
        for (const PickerLine& line : picker_.Lines()) texts << line.Text;
        return texts;
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    FormatPickerModel picker_;
};

TEST_F(FormatPickerModelTest, FreshSettingsShowTheProfileThatConverts) {
    Fill();
    // Every family collapsed: one line per family.
    EXPECT_EQ(Texts(), (QStringList{"Apple iPod", "Apple iPhone", "Apple TV",
                                    "Quick Time Video - MOV", "General Video formats",
                                    "General Audio formats", "Phones, Tablets and Web"}));
    for (const PickerLine& line : picker_.Lines())
        EXPECT_TRUE(line.Collapsed) << line.Text.toStdString();

    // Code 1 converts, so its name is what the name box shows, not a name that is no line.
    EXPECT_EQ(picker_.CurrentFormatCode(), "1");
    EXPECT_EQ(picker_.CurrentFormatName(), "iPod Video H.264 (*.mp4)");
    // Its family is collapsed: nothing is selected until it is expanded; the list opens at the
    // family's line.
    EXPECT_EQ(picker_.CurrentLine(), -1);
    EXPECT_EQ(picker_.CurrentFamilyLine(), 0);
    picker_.Expand(0);
    ASSERT_EQ(picker_.CurrentLine(), 2);
    EXPECT_EQ(picker_.Line(2).Code, 1);
}

TEST_F(FormatPickerModelTest, TheStoredCodeDecidesTheShownName) {
    const struct {
        const char* code;
        const char* name;
        const char* shown;
    } cases[] = {
        {"407", "Xvid Video (*.avi)", "Xvid Video (*.avi)"},
        {"407", "iPod Video MPEG-4", "Xvid Video (*.avi)"},
        {"500", "something else", "MP3 MPEG Layer-3 Audio (*.mp3)"},
        // A code the table does not know keeps the stored name.
        {"4711", "My own profile", "My own profile"},
    };
    for (const auto& c : cases) {
        settings_.SetFormat(c.code, c.name);
        Fill();
        EXPECT_EQ(picker_.CurrentFormatName(), c.shown) << c.code << " " << c.name;
        EXPECT_EQ(picker_.CurrentFormatCode(), c.code);
    }
}

TEST_F(FormatPickerModelTest, ExpandedFamilyFromTheSettingsShowsItsProfiles) {
    settings_.SetCollapsed(2, false);
    Fill();
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 7 + 6);
    EXPECT_EQ(
        texts.mid(2, 7),
        (QStringList{"Apple TV", "Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)",
                     "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)",
                     "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)", "Apple H.264 (320 x 240) (*.mp4)",
                     "Apple H.264 480P (640 x 480) (*.mp4)",
                     "Apple H.264 720p (1280 x 720) (*.mp4)"}));
    EXPECT_EQ(picker_.Line(9).Text, "Quick Time Video - MOV");
    EXPECT_EQ(picker_.Line(3).Code, 200);
    EXPECT_TRUE(picker_.Line(3).IsFormat);
}

TEST_F(FormatPickerModelTest, ChoosingAProfileLineStoresItAtOnce) {
    Fill();
    const int family = picker_.FindLine("General Video formats");
    ASSERT_GE(family, 0);
    // A press beside the glyph area of a family line does nothing; on the glyph it expands.
    EXPECT_EQ(picker_.Press(family, 30), PickerPress::Nothing);
    EXPECT_EQ(picker_.Press(family, 5), PickerPress::Toggled);

    const int xvid = picker_.FindLine("  XVID video (*.AVI) ");
    ASSERT_EQ(xvid, family + 8);
    EXPECT_EQ(picker_.Press(xvid, 100), PickerPress::Chosen);
    picker_.StoreCurrent(settings_);
    EXPECT_EQ(settings_.FormatCode(), "407");
    EXPECT_EQ(settings_.FormatName(), "Xvid Video (*.avi)");
    EXPECT_EQ(picker_.CurrentCode(), 407);
    EXPECT_EQ(picker_.CurrentLine(), xvid);
}

TEST_F(FormatPickerModelTest, ExpandAndCollapseTouchOnlyTheFamilysLines) {
    settings_.SetCollapsed(4, false);
    settings_.SetCollapsed(5, false);
    Fill();
    const QStringList before = Texts();
    const int last = picker_.FindLine("General Audio formats");
    ASSERT_EQ(last, 5 + 10);
    // The audio profiles, then the collapsed line of the family after it.
    ASSERT_EQ(picker_.LineCount(), last + 1 + 7 + 1);

    picker_.Collapse(last);
    EXPECT_EQ(Texts(), before.mid(0, last + 1) + before.mid(last + 1 + 7));
    EXPECT_TRUE(picker_.Line(last).Collapsed);

    // A double click toggles a family anywhere on its line; a profile line is left alone.
    EXPECT_TRUE(picker_.DoubleClick(last));
    EXPECT_EQ(Texts(), before);
    EXPECT_FALSE(picker_.DoubleClick(last + 1));
    EXPECT_EQ(Texts(), before);

    picker_.Collapse(4);  // family line of "General Video formats"
    EXPECT_EQ(Texts(), before.mid(0, 5) + before.mid(15));
}

TEST_F(FormatPickerModelTest, CollapsedStatesRoundTripThroughTheSettings) {
    Fill();
    picker_.Expand(picker_.FindLine("Apple iPhone"));
    picker_.SaveCollapsedStates(settings_.Ini());
    for (const ProfileFamily& family : ProfileFamilies())
        EXPECT_EQ(settings_.Collapsed(family.Number), family.Number != 1) << family.Name;

    FormatPickerModel again;
    again.Fill(settings_.Ini());
    EXPECT_EQ(again.LineCount(), 7 + 5);
}

TEST(PickerListHeight, OneSpareLineUpToTheCeiling) {
    EXPECT_EQ(PickerListHeight(6, 386), 140);
    EXPECT_EQ(PickerListHeight(19, 386), 400);  // 380 is not above the ceiling
    EXPECT_EQ(PickerListHeight(20, 386), 386);
    EXPECT_EQ(PickerListHeight(44, 247), 247);
}

TEST(LegacyFormatNames, FiftySixNamesAsTheyWereSpelt) {
    const std::vector<QString>& names = LegacyFormatNames();
    ASSERT_EQ(names.size(), 56u);
    EXPECT_EQ(names[1], "iPod Video H.264  (*.mp4)");
    EXPECT_EQ(names.back(), "OGG Vorbis Audio Codec (*.ogg)");
}

}  // namespace
