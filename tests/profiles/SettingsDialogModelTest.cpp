/*
 * Drives SettingsDialogModel, the dialog's logic without widgets, over a settings file in a
 * temporary directory and the shipped catalog. Tests call Show, then choose profiles, select
 * items, type texts, leave fields or press Defaults, and end with Ok or with nothing, which stands
 * for Cancel. They then compare the file's raw bytes or read single keys back. ScriptedPrompter
 * gathers every message the checks raise, so an empty list means none was shown.
 */
#include "profiles/SettingsDialogModel.h"

#include "profiles/QtPrinters.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kavel;

namespace {

const QString kCatalog = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");

// Members are built in declaration order: dir_ before settings_, which takes a path inside it, and
// dialog_ last, after the settings and the prompter it is handed. Reordering them would give the
// model objects not yet built.
class SettingsDialogModelTest : public testing::Test {
protected:
    // Raw bytes, empty when unreadable, so a before-and-after comparison catches any write at all.
    QByteArray SettingsText() const {
        QFile file(settings_.Ini().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Expands the family of a profile and chooses the profile's line.
    void Choose(const QString& family, const QString& name) {
        FormatPickerModel& picker = dialog_.Picker();
        picker.Expand(picker.FindLine(family));
        ASSERT_TRUE(dialog_.ChooseProfile(picker.FindLine(name))) << name.toStdString();
    }
    QString Read(int code, const QString& key) const {
        return settings_.Ini().ReadString(ProfileSection(code), key, "<none>");
    }
    // A reference into the model's combo states, indexed by EditorCombo; it reflects every later
    // call on the model.
    const ComboState& Combo(EditorCombo combo) const { return dialog_.Combos()[combo]; }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    // "Converter" is the caption some prompter messages start with, as in "Converter: Audio
    // BitRate is not a valid value!".
    SettingsDialogModel dialog_{settings_.Ini().path(), kCatalog, prompter_, "Converter"};
};

// Choosing Xvid swaps the encoder list, and a selection, a typed size and Defaults follow; none of
// it reaches the file, and the stored format code stays "1".
TEST_F(SettingsDialogModelTest, ChoicesAreHeldUntilOk) {
    settings_.SetFormat("1", "iPod Video H.264 (*.mp4)");
    const QByteArray before = SettingsText();
    dialog_.Show();
    EXPECT_EQ(dialog_.Picker().CurrentFormatName(), "iPod Video H.264 (*.mp4)");
    Choose("General Video formats", "Xvid Video (*.avi)");
    EXPECT_EQ(Combo(EditorCombo::VideoEncoder).Items, (QStringList{"Xvid", "MPEG-4"}));
    dialog_.SelectItem(EditorCombo::AudioEncoder, 1);
    dialog_.EditText(EditorCombo::VideoSize, "400x300");
    dialog_.Defaults();
    // Cancel is simply not calling Ok: nothing was written.
    EXPECT_EQ(SettingsText(), before);
    EXPECT_EQ(settings_.FormatCode(), "1");
}

// The combos show names but Ok stores codes: audio item 1, shown as "AC-3", is stored as "ac3",
// and zoom item 2 as "pan". A typed size is stored with index -1 beside its text, while bit rate
// and volume keep the profile's defaults, 1200 and 256.
TEST_F(SettingsDialogModelTest, OkStoresTheChosenProfileAndItsValues) {
    dialog_.Show();
    Choose("General Video formats", "Xvid Video (*.avi)");
    dialog_.SelectItem(EditorCombo::Zoom, 2);
    dialog_.SelectItem(EditorCombo::AudioEncoder, 1);
    dialog_.SelectItem(EditorCombo::Channel, 1);
    dialog_.EditText(EditorCombo::VideoSize, "400x300");
    dialog_.Ok();

    EXPECT_EQ(settings_.FormatCode(), "407");
    EXPECT_EQ(settings_.FormatName(), "Xvid Video (*.avi)");
    EXPECT_EQ(Read(407, "Description"), "Xvid Video (*.avi)");
    EXPECT_EQ(Read(407, "iVideoSize"), "-1");
    EXPECT_EQ(Read(407, "paraVideoSize"), "400x300");
    EXPECT_EQ(Read(407, "paraVideoEncoder"), "libxvid");
    EXPECT_EQ(Read(407, "paraVideoBitRate"), "1200");
    EXPECT_EQ(Read(407, "paraZoom"), "pan");
    EXPECT_EQ(Read(407, "paraAudioEncoder"), "ac3");
    EXPECT_EQ(Read(407, "paraChannel"), "1");
    EXPECT_EQ(Read(407, "paraVolume"), "256");
    // The family expanded in the dialog opens expanded in the main window too.
    EXPECT_FALSE(settings_.Collapsed(4));
    EXPECT_TRUE(settings_.Collapsed(0));

    // The typed size comes back as text at the next showing.
    dialog_.Show();
    EXPECT_EQ(dialog_.Picker().CurrentFormatName(), "Xvid Video (*.avi)");
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "400x300");
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Index, -1);
    EXPECT_EQ(Combo(EditorCombo::Zoom).Index, 2);
    EXPECT_EQ(Combo(EditorCombo::AudioEncoder).Text, "AC-3");
}

TEST_F(SettingsDialogModelTest, ShowsTheTextTheMainWindowStoredBesideIndexZero) {
    // The main window's frame-size check keeps index 0 for a size that is no item.
    settings_.SetFormat("1", "");
    settings_.Ini().WriteString(ProfileSection(1), "iVideoSize", "0");
    settings_.Ini().WriteString(ProfileSection(1), "paraVideoSize", "400x300");
    // The bit rate has only an index stored, so the combo shows item 2, "512"; the zoom, stored
    // only as text, leaves its combo with no selected index.
    settings_.Ini().WriteString(ProfileSection(1), "iVideoBitRate", "2");
    settings_.Ini().WriteString(ProfileSection(1), "paraZoom", "center");
    dialog_.Show();
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "400x300");
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "512");
    EXPECT_EQ(Combo(EditorCombo::Zoom).Index, -1);
}

// The fit boxes of today's profiles pass the dialog's checks and are stored as they read.
TEST_F(SettingsDialogModelTest, FitSizesPassTheChecks) {
    dialog_.Show();
    Choose("Phones, Tablets and Web", "WebM VP9 1080p (*.webm)");
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "fit 1920x1080");
    EXPECT_EQ(Combo(EditorCombo::FrameRate).Text, "as source");
    EXPECT_EQ(Combo(EditorCombo::VideoEncoder).Items, QStringList{"VP9"});
    // Every combo is left in turn and each check passes on "fit 1920x1080" and "as source".
    for (EditorCombo combo : AllEditorCombos) EXPECT_TRUE(dialog_.LeaveField(combo));
    dialog_.Ok();
    EXPECT_EQ(Read(604, "paraVideoSize"), "fit 1920x1080");
    EXPECT_EQ(Read(604, "paraVideoEncoder"), "libvpx-vp9");
    EXPECT_EQ(Read(604, "paraAudioEncoder"), "libopus");
    EXPECT_EQ(Read(604, "paraFrameRate"), "as source");
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("; ").toStdString();
}

// Leaving a field runs its check: "321x241" is odd on both sides and becomes 320x240, each side
// one lower, with a message and a false result; an empty audio bit rate gets its previous "128"
// back. Leaving the corrected size again passes, and neither correction touches the file.
TEST_F(SettingsDialogModelTest, LeavingAFieldChecksItWithoutStoring) {
    settings_.SetFormat("1", "");
    dialog_.Show();
    const QByteArray before = SettingsText();
    dialog_.EditText(EditorCombo::VideoSize, "321x241");
    EXPECT_FALSE(dialog_.LeaveField(EditorCombo::VideoSize));
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "320x240");
    dialog_.EditText(EditorCombo::AudioBitRate, "");
    EXPECT_FALSE(dialog_.LeaveField(EditorCombo::AudioBitRate));
    EXPECT_EQ(Combo(EditorCombo::AudioBitRate).Text, "128");
    EXPECT_TRUE(dialog_.LeaveField(EditorCombo::VideoSize));
    EXPECT_EQ(
        prompter_.messages,
        (QStringList{"Input Error!: Frame Size must be a multiple of 2.\nThe correct value:320x240",
                     "Converter: Audio BitRate is not a valid value!"}));
    EXPECT_EQ(SettingsText(), before);
}

// Showing the dialog brings a stored typed text back; choosing the profile again in the dialog
// shows only its stored items, and Ok then leaves that typed text stored. Ok stores what the
// fields hold without checking them (leaving a field checks it; the run checks the frame size).
TEST_F(SettingsDialogModelTest, AChangeOfProfileShowsStoredItemsAndOkStoresTextsUnchecked) {
    // Three stored pairs: index -1 with a typed size, index 2 with text 2500, and index 0 with
    // text 100.
    settings_.SetFormat("407", "Xvid Video (*.avi)");
    const QString xvid = ProfileSection(407);
    settings_.Ini().WriteString(xvid, "iVideoSize", "-1");
    settings_.Ini().WriteString(xvid, "paraVideoSize", "400x300");
    settings_.Ini().WriteString(xvid, "iVideoBitRate", "2");
    settings_.Ini().WriteString(xvid, "paraVideoBitRate", "2500");
    settings_.Ini().WriteString(xvid, "iAudioBitRate", "0");
    settings_.Ini().WriteString(xvid, "paraAudioBitRate", "100");
    dialog_.Show();
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "400x300");
    EXPECT_EQ(Combo(EditorCombo::AudioBitRate).Text, "100");

    // Going to Divx and back to Xvid reloads from the stored items: the size, index -1, shows
    // empty, and the audio rate shows its item 0.
    Choose("General Video formats", "Divx Video (*.avi)");
    Choose("General Video formats", "Xvid Video (*.avi)");
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Index, -1);
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "");
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "2500");
    EXPECT_EQ(Combo(EditorCombo::AudioBitRate).Text, "320");  // item 0, not the text beside it

    // The empty size field leaves both stored size keys untouched, while the audio rate now stores
    // the shown 320.
    dialog_.Ok();
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("; ").toStdString();
    EXPECT_EQ(Read(407, "iVideoSize"), "-1");
    EXPECT_EQ(Read(407, "paraVideoSize"), "400x300");
    EXPECT_EQ(Read(407, "paraAudioBitRate"), "320");
}

// Unlike LeaveField, Ok neither corrects 321x241 nor prompts; the text is stored with index -1.
TEST_F(SettingsDialogModelTest, OkStoresAnOddFrameSizeAsTyped) {
    settings_.SetFormat("1", "");
    dialog_.Show();
    dialog_.EditText(EditorCombo::VideoSize, "321x241");
    dialog_.Ok();
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join("; ").toStdString();
    EXPECT_EQ(Read(1, "paraVideoSize"), "321x241");
    EXPECT_EQ(Read(1, "iVideoSize"), "-1");
}

// "HDR:" is offered for today's HEVC, VP9 and AV1 profiles only (every other profile writes
// SDR whatever the key says), keeps by default, and is stored by Ok alone.
TEST_F(SettingsDialogModelTest, HdrChoiceOnlyForTodaysHevcVp9AndAv1) {
    // Reused below for the profiles chosen after the table.
    const QString family = "Phones, Tablets and Web";
    dialog_.Show();
    const struct {
        const char* Family;
        const char* Name;
        bool Offered;
    } cases[] = {
        {"Phones, Tablets and Web", "HEVC H.265 1080p (*.mp4)", true},
        {"Phones, Tablets and Web", "HEVC H.265 4K (*.mp4)", true},
        {"Phones, Tablets and Web", "WebM VP9 1080p (*.webm)", true},
        {"Phones, Tablets and Web", "WebM AV1 1080p (*.webm)", true},
        {"Phones, Tablets and Web", "Phone and Tablet H.264 1080p (*.mp4)", false},
        {"Phones, Tablets and Web", "Opus Audio (*.opus)", false},
        {"General Video formats", "Xvid Video (*.avi)", false},
    };
    // Every profile offers the same two items and starts at "keep"; only Enabled differs.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        Choose(test.Family, test.Name);
        EXPECT_EQ(dialog_.Hdr().Enabled, test.Offered);
        EXPECT_EQ(dialog_.Hdr().Items, (QStringList{"keep", "convert to SDR"}));
        EXPECT_EQ(dialog_.Hdr().Text, "keep");
    }

    // Chosen, then held until Ok, which stores it; the next showing has it back.
    Choose(family, "WebM VP9 1080p (*.webm)");
    // The selection is held: the key is still missing until Ok.
    dialog_.SelectHdr(1);
    EXPECT_EQ(Read(604, "paraHdr"), "<none>");
    dialog_.Ok();
    EXPECT_EQ(Read(604, "paraHdr"), "convert to SDR");
    dialog_.Show();
    EXPECT_EQ(dialog_.Hdr().Text, "convert to SDR");
    EXPECT_TRUE(dialog_.Hdr().Enabled);
    // Defaults returns to "keep", and Ok then writes "keep" as a value instead of removing the
    // key.
    dialog_.Defaults();
    EXPECT_EQ(dialog_.Hdr().Text, "keep");
    dialog_.Ok();
    EXPECT_EQ(Read(604, "paraHdr"), "keep");

    // A profile without the choice neither takes nor stores one.
    Choose(family, "Phone and Tablet H.264 1080p (*.mp4)");
    dialog_.SelectHdr(1);
    EXPECT_EQ(dialog_.Hdr().Text, "keep");
    dialog_.Ok();
    EXPECT_EQ(Read(600, "paraHdr"), "<none>");
}

// A catalog written here holds only profile 500, with an empty volume list and no video lists, so
// Ok must store the lists the profile has and skip the others.
TEST(SettingsDialogModel, OkOnAProfileWithoutAVolumeListStoresTheRest) {
    QTemporaryDir dir;
    QFile catalog(dir.filePath("catalog.ini"));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    // Adjacent literals join into one ini text.
    catalog.write(
        "[formatInfo500]\nVideoEncoder=null\nAudioEncoder=MP3\nAudioBitRate=128,64\n"
        "SampleRate=44100\nChannel=stereo 2 channels,mono 1 channel\nVolume=\n"
        "iChannel=1\n");
    catalog.close();
    AppSettings settings(dir.filePath("settings.ini"));
    settings.SetFormat("500", "");
    // Stored before the dialog opens; with no volume list to show, Ok must leave it as it is and
    // add no iVolume.
    settings.Ini().WriteString(ProfileSection(500), "paraVolume", "640");
    test::ScriptedPrompter prompter;
    SettingsDialogModel dialog(settings.Ini().path(), catalog.fileName(), prompter, "Converter");
    dialog.Show();
    // Item 1 of "128,64" is 64, stored as that text.
    dialog.SelectItem(EditorCombo::AudioBitRate, 1);
    dialog.Ok();
    const IniFile& ini = settings.Ini();
    const QString section = ProfileSection(500);
    EXPECT_EQ(ini.ReadString(section, "paraVolume", ""), "640");
    EXPECT_FALSE(ini.ValueExists(section, "iVolume"));
    EXPECT_EQ(ini.ReadString(section, "paraAudioBitRate", ""), "64");
    EXPECT_EQ(ini.ReadString(section, "paraAudioEncoder", ""), "libmp3lame");
    EXPECT_EQ(ini.ReadString(section, "paraChannel", ""), "2");
    // A video list the profile does not have is not written either.
    EXPECT_FALSE(ini.ValueExists(section, "paraVideoSize"));
    // The format name, stored empty by SetFormat, is filled in by Ok.
    EXPECT_EQ(settings.FormatName(), "MP3 MPEG Layer-3 Audio (*.mp3)");
    EXPECT_TRUE(prompter.messages.isEmpty());
}

}  // namespace
