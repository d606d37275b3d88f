/*
 * Drives ParameterEditorModel against a temporary settings INI and the catalog data file. Each
 * test checks three things: what the combos show after a profile is loaded, what every choice,
 * keystroke or frame-size exit writes to the settings file, and which messages reach the scripted
 * prompter. Most tests Touch a profile first, so that loading writes nothing of its own and only
 * the edit under test changes the file. The frame-size and custom-catalog tests build their own
 * directory, settings file, prompter and editor, so messages and stored keys never carry over
 * between cases.
 */
#include "profiles/ParameterEditorModel.h"

#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileSeed.h"

#include "profiles/QtPrinters.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace kavel;

namespace {

// The path is built from the KAVEL_SOURCE_DIR macro, and the tests rely on that file's real lists.
// For example, profile 407 offers Xvid and MPEG-4, and profile 500 is audio only.
const QString kCatalog = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");
// Passed to every editor as its title; the invalid-value messages below begin with it, as in
// "Converter: Frame Size is not a valid value!".
const QString kTitle = QStringLiteral("Converter");

// Seeds the catalog defaults from a freshly read ProfileCatalog and then adds a Description key to
// the same section.
void TouchProfile(IniFile& settings, int code) {
    SeedProfileDefaults(settings, ProfileCatalog(kCatalog), code);
    settings.WriteString(ProfileSection(code), "Description", "x");
}

// An unopenable file yields an empty array, so a before/after comparison of a missing file still
// compares equal.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The members are declared in dependency order: dir_ must exist before settings_ takes a path
// inside it, and settings_ and prompter_ are built before editor_, which is given both.
class ParameterEditorModelTest : public testing::Test {
protected:
    // The value of a key in the profile's settings section, std::nullopt when never written.
    std::optional<QString> Stored(int code, const QString& key) const {
        if (!settings_.ValueExists(ProfileSection(code), key))
            return std::nullopt;
        return settings_.ReadString(ProfileSection(code), key, QString());
    }
    // Marks a profile as edited before: its section is complete, so loading it stores nothing.
    void Touch(int code) { TouchProfile(settings_, code); }

    // Reads the state the editor currently holds for one combo, as a reference into
    // editor_.Combos().
    const ComboState& Combo(EditorCombo combo) const { return editor_.Combos()[combo]; }

    QTemporaryDir dir_;
    IniFile settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    ParameterEditorModel editor_{settings_.path(), kCatalog, prompter_, kTitle};
};

// Writes stored values for an already seeded profile and checks how each one is shown after
// loading.
TEST_F(ParameterEditorModelTest, LoadShowsTheCatalogListsAndTheStoredValues) {
    Touch(407);
    settings_.WriteString(ProfileSection(407), "paraVideoSize", "720X480");
    settings_.WriteString(ProfileSection(407), "paraVideoBitRate", "4321");
    settings_.WriteInteger(ProfileSection(407), "iAudioEncoder", 1);
    settings_.WriteString(ProfileSection(407), "paraZoom", "center");
    // The file bytes are taken after the writes and before loading, so that any write by
    // LoadProfileParameters would show up as a difference.
    const QByteArray before = FileBytes(settings_.path());
    editor_.LoadProfileParameters(407);

    EXPECT_EQ(Combo(EditorCombo::VideoEncoder).Items, (QStringList{"Xvid", "MPEG-4"}));
    EXPECT_EQ(Combo(EditorCombo::VideoEncoder).Text, "Xvid");
    // Texts select the item equal to them without regard to case, or stand as typed text.
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Index, 1);
    // "4321" is not in the bit-rate list, so no item is selected and the text stays as stored.
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Index, -1);
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "4321");
    // iAudioEncoder=1 picks item 1 of the catalog list, which reads "AC-3".
    EXPECT_EQ(Combo(EditorCombo::AudioEncoder).Text, "AC-3");
    // "center" has no item of its own.
    EXPECT_EQ(Combo(EditorCombo::Zoom).Items, editor::LoadedZoomItems());
    EXPECT_EQ(Combo(EditorCombo::Zoom).Index, -1);
    EXPECT_TRUE(editor_.Combos().VideoGroupEnabled);
    EXPECT_TRUE(editor_.Combos().AudioGroupEnabled);
    // Loading an edited profile stores nothing.
    EXPECT_EQ(FileBytes(settings_.path()), before);
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

// No Touch here, so loading both fills the combos and writes the converted engine values into the
// empty section.
TEST_F(ParameterEditorModelTest, ANeverStoredProfileShowsAndStoresWhatItConvertsWith) {
    editor_.LoadProfileParameters(407);
    // The shown display name "Xvid" is stored as the engine value libxvid.
    EXPECT_EQ(Stored(407, "paraVideoEncoder"), "libxvid");
    // Catalog default index 5 of the video bit rates is 1200.
    EXPECT_EQ(Stored(407, "paraVideoBitRate"), "1200");
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "1200");
    // Volume is shown as a percentage, while the stored value is an engine number (see the Maps
    // test in the catalog tests).
    EXPECT_EQ(Combo(EditorCombo::Volume).Text, "100%");
}

// Profile 500 has no video lists in the catalog data file.
TEST_F(ParameterEditorModelTest, AudioProfileDisablesTheWholeVideoGroup) {
    editor_.LoadProfileParameters(500);
    EXPECT_FALSE(editor_.Combos().VideoGroupEnabled);
    EXPECT_TRUE(editor_.Combos().AudioGroupEnabled);
    // Every combo's Enabled flag is the opposite of IsVideoCombo, checked one by one; the streamed
    // name identifies a failing combo.
    for (EditorCombo combo : AllEditorCombos)
        EXPECT_EQ(Combo(combo).Enabled, !IsVideoCombo(combo)) << ComboName(combo).toStdString();
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "");
    EXPECT_EQ(Combo(EditorCombo::AudioEncoder).Text, "MP3");
    // The batch start's frame-size check has nothing to check for an audio profile.
    EXPECT_TRUE(editor_.LeaveFrameSize());
    EXPECT_TRUE(prompter_.messages.isEmpty());
    EXPECT_EQ(Stored(500, "paraVideoSize"), std::nullopt);
}

// Each row types a frame size, leaves the field, and then checks the verdict, the prompt, the
// shown text and the two stored keys. For example, "321x240" is rounded down to 320x240 with a
// message but still accepted, and "0x0" is raised to 2x2. Every rejected text puts the stored
// "640x480" back and stores nothing. "480X320" is rejected because only a lower-case x separates
// the sides here.
TEST_F(ParameterEditorModelTest, FrameSizeExitCheck) {
    const struct {
        const char* typed;
        const char* message;  // empty: none
        bool accepted;
        const char* shown;
        std::optional<QString> storedSize;  // nullopt: left as it was
        // Same rule as storedSize, for the iVideoSize index key. An accepted typed size stores 0,
        // except "480x320", which stores 2.
        std::optional<QString> storedIndex;
    } cases[] = {
        {"321x240", "Input Error!: Frame Size must be a multiple of 2.\nThe correct value:320x240",
         true, "320x240", "320x240", "0"},
        {"0x0", "Input Error!: Frame Size must be a multiple of 2.\nThe correct value:2x2", true,
         "2x2", "2x2", "0"},
        {"-3x240", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
        {"320x240x2", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
        {"320240", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
        {"400x300", "", true, "400x300", "400x300", "0"},
        {"480x320", "", true, "480x320", "480x320", "2"},
        {"480X320", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
        {"Keep AS SOURCE", "", true, "Keep AS SOURCE", std::nullopt, std::nullopt},
        // A box to fit into is stored as typed; odd sides are fine, the fitted picture is even.
        {"fit 1281x721", "", true, "fit 1281x721", "fit 1281x721", "0"},
        {"fit 0x720", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
        {"fit 1280", "Converter: Frame Size is not a valid value!", false, "640x480", std::nullopt,
         std::nullopt},
    };
    // Each case builds its own directory, settings file, prompter and editor, so earlier cases
    // leave no messages or keys behind.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        IniFile settings(dir.filePath("settings.ini"));
        TouchProfile(settings, 1);
        test::ScriptedPrompter prompter;
        ParameterEditorModel editor(settings.path(), kCatalog, prompter, kTitle);
        editor.LoadProfileParameters(1);
        const auto stored = [&](const char* key) {
            // "(none)" stands for a missing key, so an absent key still compares equal before and
            // after.
            return settings.ReadString(ProfileSection(1), key, "(none)");
        };
        // The values are read after loading and before editing; they are the expectations for rows
        // whose stored fields are nullopt.
        const QString sizeBefore = stored("paraVideoSize");
        const QString indexBefore = stored("iVideoSize");
        // EditText only changes the text; the size check and its message come from LeaveFrameSize.
        editor.EditText(EditorCombo::VideoSize, c.typed);
        EXPECT_EQ(editor.LeaveFrameSize(), c.accepted) << c.typed;
        // An empty message string means the prompter must have received nothing.
        EXPECT_EQ(prompter.messages, c.message[0] ? QStringList{c.message} : QStringList{})
            << c.typed;
        EXPECT_EQ(editor.Combos()[EditorCombo::VideoSize].Text, c.shown) << c.typed;
        EXPECT_EQ(stored("paraVideoSize"), c.storedSize.value_or(sizeBefore)) << c.typed;
        EXPECT_EQ(stored("iVideoSize"), c.storedIndex.value_or(indexBefore)) << c.typed;
    }
}

// Each SelectItem writes its keys immediately, with no separate save step.
TEST_F(ParameterEditorModelTest, EachChoiceStoresItsKeysAtOnce) {
    Touch(1);
    editor_.LoadProfileParameters(1);

    editor_.SelectItem(EditorCombo::Channel, 1);  // "mono 1 channel"
    EXPECT_EQ(Stored(1, "paraChannel"), "1");
    EXPECT_EQ(Stored(1, "iChannel"), "1");

    // Planted directly in the settings file to show that choosing MPEG-4 leaves the H264 extras
    // untouched.
    settings_.WriteString(ProfileSection(1), "paraGop", "99");
    editor_.SelectItem(EditorCombo::VideoEncoder, 1);  // "MPEG-4"
    EXPECT_EQ(Stored(1, "paraVideoEncoder"), "mpeg4");
    EXPECT_EQ(Stored(1, "paraGop"), "99");             // the extras come only with H264
    editor_.SelectItem(EditorCombo::VideoEncoder, 0);  // "H264" brings the extras along
    EXPECT_EQ(Stored(1, "paraVideoEncoder"), "libx264");
    // Choosing H264 overwrites the planted 99 with the extras that the catalog holds for profile
    // 1: Gop 250, Level 13 and Coder 0.
    EXPECT_EQ(Stored(1, "paraGop"), "250");
    EXPECT_EQ(Stored(1, "paraLevel"), "13");
    EXPECT_EQ(Stored(1, "paraCoder"), "0");

    editor_.SelectItem(EditorCombo::Zoom, 2);
    EXPECT_EQ(Stored(1, "paraZoom"), "pan");
    editor_.SelectItem(EditorCombo::Volume, 1);
    // Volume item 1 stores its engine number, not the percentage text.
    EXPECT_EQ(Stored(1, "paraVolume"), "128");
    editor_.SelectItem(EditorCombo::FrameRate, 2);
    EXPECT_EQ(Stored(1, "paraFrameRate"), "25");
    // Item 4 of the size list is stored under its value "as source" together with index 4.
    editor_.SelectItem(EditorCombo::VideoSize, 4);
    EXPECT_EQ(Stored(1, "paraVideoSize"), "as source");
    EXPECT_EQ(Stored(1, "iVideoSize"), "4");
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

// Rate combos are checked and stored on every EditText call, not only when the field is left.
TEST_F(ParameterEditorModelTest, RatesAreCheckedAndStoredOnEveryKeystroke) {
    Touch(1);
    editor_.LoadProfileParameters(1);

    editor_.EditText(EditorCombo::VideoBitRate, "1");
    editor_.EditText(EditorCombo::VideoBitRate, "12");
    EXPECT_EQ(Stored(1, "paraVideoBitRate"), "12");
    // A typed rate that matches no item is stored with index -1.
    EXPECT_EQ(Stored(1, "iVideoBitRate"), "-1");
    // The audio bit rate accepts a decimal value, which the video bit rate would not.
    editor_.EditText(EditorCombo::AudioBitRate, "96.5");
    EXPECT_EQ(Stored(1, "paraAudioBitRate"), "96.5");

    // Deleting the last digit fails the check: message, item 1 shown, nothing stored.
    editor_.EditText(EditorCombo::VideoBitRate, "");
    EXPECT_EQ(prompter_.messages, QStringList{"Converter: Video BitRate is not a valid value!"});
    // After the failed check the combo shows item 1 of the list, and the earlier "12" stays
    // stored.
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "640");
    EXPECT_EQ(Stored(1, "paraVideoBitRate"), "12");

    // The sample rate rejects a decimal value, and the combo falls back to its item "48000".
    editor_.EditText(EditorCombo::SampleRate, "44.1");
    EXPECT_EQ(prompter_.messages.last(), "Converter: Audio SampleRate is not a valid value!");
    EXPECT_EQ(Combo(EditorCombo::SampleRate).Text, "48000");
}

// FilterKey is checked as a free function of combo, key and current text, and then once through
// the editor's PressKey. Frame size takes any first character, a single lower-case x after digits,
// a case-free "fit " prefix and then digits. Rate combos answer Numerical for a letter, and for a
// "." on the audio bit rate too. Channel takes anything.
TEST_F(ParameterEditorModelTest, KeyFilters) {
    // Backspace is accepted even where a digit or letter would not be.
    const QChar backspace(0x08);
    const struct {
        EditorCombo combo;
        const char* text;
        QChar key;
        KeyVerdict verdict;
    } cases[] = {
        {EditorCombo::VideoSize, "", QChar('q'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "320", QChar('x'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "320x", QChar('x'), KeyVerdict::Beep},
        {EditorCombo::VideoSize, "320x", QChar('2'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "320", QChar('X'), KeyVerdict::Beep},
        {EditorCombo::VideoSize, "320", backspace, KeyVerdict::Accept},
        {EditorCombo::VideoSize, "f", QChar('i'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "Fi", QChar('T'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "fit", QChar(' '), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "fit 1280", QChar('x'), KeyVerdict::Accept},
        {EditorCombo::VideoSize, "fit ", QChar('q'), KeyVerdict::Beep},
        {EditorCombo::VideoSize, "fit 12", QChar(' '), KeyVerdict::Beep},
        {EditorCombo::VideoBitRate, "", QChar('a'), KeyVerdict::Numerical},
        {EditorCombo::AudioBitRate, "96", QChar('.'), KeyVerdict::Numerical},
        {EditorCombo::SampleRate, "4", QChar('4'), KeyVerdict::Accept},
        {EditorCombo::SampleRate, "4", backspace, KeyVerdict::Accept},
        // Enter and Tab are no text: they pass to the dialog.
        {EditorCombo::VideoBitRate, "4", QChar('\r'), KeyVerdict::Accept},
        {EditorCombo::Channel, "", QChar('a'), KeyVerdict::Accept},
    };
    // The streamed message shows the combo, the text and the key's code so that a failing row can
    // be found.
    for (const auto& c : cases)
        EXPECT_EQ(FilterKey(c.combo, c.key, c.text), c.verdict)
            << ComboName(c.combo).toStdString() << " '" << c.text << "' + " << int(c.key.unicode());

    Touch(1);
    editor_.LoadProfileParameters(1);
    // Through the editor a refused key also prompts, and the combo then shows "768".
    EXPECT_EQ(editor_.PressKey(EditorCombo::VideoBitRate, QChar('a')), KeyVerdict::Numerical);
    EXPECT_EQ(prompter_.messages, QStringList{"Converter: Please enter numerical."});
    EXPECT_EQ(Combo(EditorCombo::VideoBitRate).Text, "768");
}

// Planted values, and a choice made after loading, must all give way to the catalog defaults.
TEST_F(ParameterEditorModelTest, DefaultShowsAndStoresTheCatalogChoices) {
    Touch(407);
    settings_.WriteString(ProfileSection(407), "paraVideoSize", "400x300");
    settings_.WriteString(ProfileSection(407), "paraZoom", "full");
    editor_.LoadProfileParameters(407);
    // Changes the audio encoder after loading so that RestoreDefaults has a choice to undo.
    editor_.SelectItem(EditorCombo::AudioEncoder, 1);

    editor_.RestoreDefaults();
    EXPECT_EQ(Combo(EditorCombo::VideoSize).Text, "640x480");
    // The default zoom keeps the picture's shape.
    EXPECT_EQ(Combo(EditorCombo::Zoom).Index, 1);
    EXPECT_EQ(Stored(407, "paraVideoSize"), "640x480");
    EXPECT_EQ(Stored(407, "paraVideoBitRate"), "1200");
    // "lbox" is the value of zoom item 1, which matches the Index check above.
    EXPECT_EQ(Stored(407, "paraZoom"), "lbox");
    EXPECT_EQ(Stored(407, "paraAudioEncoder"), "libmp3lame");
    // 256 is what VolumeValue gives for "100%".
    EXPECT_EQ(Stored(407, "paraVolume"), "256");
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

// A hand-written profile 9 has no video encoder and a null volume list, so RestoreDefaults can
// only touch the audio lists it does have.
TEST(ParameterEditorModel, DefaultOnAProfileWithoutSomeListsLeavesTheirKeysAlone) {
    QTemporaryDir dir;
    QFile catalog(dir.filePath("catalog.ini"));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    // iAudioBitRate=1 makes "64", the second item, the default bit rate.
    catalog.write(
        "[formatInfo9]\nVideoEncoder=null\nAudioEncoder=MP3\nAudioBitRate=128,64\n"
        "SampleRate=44100\nChannel=stereo 2 channels\nVolume=null\niAudioBitRate=1\n");
    catalog.close();
    IniFile settings(dir.filePath("settings.ini"));
    // Stored before loading; it must survive because the Volume list is null.
    settings.WriteString(ProfileSection(9), "paraVolume", "512");
    test::ScriptedPrompter prompter;
    ParameterEditorModel editor(settings.path(), catalog.fileName(), prompter, kTitle);
    editor.LoadProfileParameters(9);
    editor.RestoreDefaults();
    // The prompter's messages are joined so that any unexpected text appears in the failure
    // output.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
    EXPECT_EQ(settings.ReadString(ProfileSection(9), "paraAudioBitRate", ""), "64");
    EXPECT_EQ(settings.ReadString(ProfileSection(9), "paraVolume", ""), "512");
    // No volume list means no index key is written either.
    EXPECT_FALSE(settings.ValueExists(ProfileSection(9), "iVolume"));
    EXPECT_FALSE(settings.ValueExists(ProfileSection(9), "paraVideoBitRate"));
}

// The video rate combo's caption names what it holds; the other combos keep theirs.
TEST(ParameterCombos, CaptionOfAQualityOrABitRate) {
    // One row per caption check: the combo, the text set on it, and the expected caption and
    // accessible name.
    struct Case {
        EditorCombo Combo;
        const char* Text;
        const char* Caption;
        const char* Name;
    };
    const Case cases[] = {
        {EditorCombo::VideoBitRate, "quality 23 (balanced)", "Quality:", "Quality"},
        {EditorCombo::VideoBitRate, "quality 20", "Quality:", "Quality"},
        {EditorCombo::VideoBitRate, "6000", "BitRate (Kbps):", "BitRate (Kbps)"},
        {EditorCombo::VideoBitRate, "as source", "BitRate (Kbps):", "BitRate (Kbps)"},
        {EditorCombo::AudioBitRate, "quality 23", "BitRate (Kbps):", "BitRate (Kbps)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Text);
        // A default ComboState with only its text set is enough, since the caption depends on the
        // combo and that text.
        ComboState state;
        state.SetText(test.Text);
        // Only the video rate combo whose text starts with "quality" switches to the Quality
        // caption; "as source" and the audio combo keep BitRate.
        EXPECT_EQ(ComboCaption(test.Combo, state), test.Caption);
        EXPECT_EQ(ComboAccessibleName(test.Combo, state), test.Name);
    }
}

}  // namespace
