// The road of a profile from the window to the output file: chosen in the picker, edited in the
// parameter editor, converted by the batch run, read back from the file.
#include "app/Program.h"
#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/windows/FormatPicker.h"
#include "profiles/windows/ParameterEditor.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kavel;

namespace {

// The shipped catalog, its path joined to KAVEL_SOURCE_DIR by string-literal concatenation.
const QString kCatalog = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");

// Clicks x pixels from the list viewport's left edge at the row's vertical middle; the test uses 5
// on a family line and 100 on a profile line. An ASSERT here returns only from this helper.
void PressLine(FormatPicker& picker, const QString& text, int x) {
    const int row = picker.Model().FindLine(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QRect rect = picker.List()->visualItemRect(picker.List()->item(row));
    QTest::mouseClick(picker.List()->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
}

// Picks the item with this text from a combo's list as the user does.
void Choose(QWidget& host, const char* combo, const QString& item) {
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is raised by hand to reach the handlers a real pick reaches.
    auto* widget = host.findChild<ParameterCombo*>(QLatin1String(combo));
    ASSERT_NE(widget, nullptr) << combo;
    const int index = widget->findText(item);
    ASSERT_GE(index, 0) << combo << " " << item.toStdString();
    widget->setCurrentIndex(index);
    emit widget->activated(index);
}

// Types into an editable combo key by key, replacing what it shows.
void Type(QWidget& host, const char* combo, const QString& text) {
    // Selecting all first makes the key clicks replace the shown text; the final assert fails if
    // the combo refused any key.
    auto* widget = host.findChild<ParameterCombo*>(QLatin1String(combo));
    ASSERT_NE(widget, nullptr) << combo;
    widget->setFocus();
    widget->lineEdit()->selectAll();
    QTest::keyClicks(widget, text);
    ASSERT_EQ(widget->currentText(), text) << combo;
}

// Builds a window from its parts: two group boxes for the editor, the picker under them, and a
// connection that reloads the editor for the picker's current code whenever the name changes. The
// profile is set through mouse and keys, one short clip is converted, and the output file is
// probed for each chosen value.
TEST(ProfileRoadTest, WhatTheWindowShowsIsWhatConverts) {
    // The engine's libraries must load before anything converts or probes.
    ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    settings.SetOutPutDir(dir.filePath("out"));
    const ProfileCatalog catalog(kCatalog);
    test::ScriptedPrompter prompter;

    QWidget host;
    host.resize(560, 520);
    auto* video = new QGroupBox(&host);
    video->setGeometry(0, 300, 256, 166);
    auto* audio = new QGroupBox(&host);
    audio->setGeometry(260, 300, 256, 166);
    auto* picker = new FormatPicker(settings.Ini().path(), &host);
    picker->setGeometry(10, 480, 400, 26);
    ParameterEditor editor(video, audio, &host, settings.Ini().path(), kCatalog, prompter,
                           "Converter");
    QObject::connect(picker, &FormatPicker::FormatNameChanged, &editor,
                     [&] { editor.LoadProfileParameters(picker->Model().CurrentCode()); });
    host.show();
    picker->FillFormatList();

    // The arrow opens the list; the press at 5 expands the family and the press at 100 picks the
    // profile, stored as code 402.
    QTest::mouseClick(picker->ArrowButton(), Qt::LeftButton);
    PressLine(*picker, "General Video formats", 5);
    PressLine(*picker, "MPEG-4 Video (*.mp4)", 100);
    ASSERT_EQ(settings.ProfileCode(), 402);

    Choose(host, "cmbVideoEncoder", "MPEG-4");
    Choose(host, "cmbFrameRate", "25");
    Choose(host, "cmbZoom", "Full Screen");
    Choose(host, "cmbAudioEncoder", "MP3");
    Choose(host, "cmbChannel", "mono 1 channel");
    Choose(host, "cmbSamplerate", "22050");
    Type(host, "cmbVideoBitRate", "600");
    Type(host, "cmbAudioBitRate", "64");
    // Typed and not left: the batch start's check stores it.
    Type(host, "cmbVideoSize", "352x288");

    ConvertEngine engine;
    // Added files are probed through the same engine the run uses.
    ConversionList list(settings, catalog, prompter, [&engine](const QString& path, int64_t* us) {
        return OpenMediaThroughEngine(engine, path, us);
    });
    fixtures::MediaParams params;
    params.Seconds = 1.0;
    params.AudioStreams = 1;
    // A one-second generated clip with one audio stream.
    list.Add({QString::fromStdString(fixtures::MakeMedia(params))});
    ASSERT_EQ(list.Count(), 1);

    BatchRun run(engine, list, settings, catalog, prompter);
    // The window commits what it holds before it starts the run.
    editor.CommitFrameSize();
    ASSERT_TRUE(run.Start());
    // Pumps events until the run reports it has stopped; Finish is called only after that.
    WaitPumping([&] { return !run.Running(); });
    run.Finish();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
    // "100%" marks the row as fully converted.
    ASSERT_EQ(list.Row(0).Progress, "100%");

    MediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(list.Row(0).Record.DestFile.toStdString()));
    VideoStreamInfo outVideo;
    ASSERT_TRUE(probe.GetVideoStreamInfo(probe.FirstVideoStream(), outVideo));
    EXPECT_EQ(outVideo.Codec.substr(0, 5), "mpeg4");
    EXPECT_EQ(outVideo.Width, 352);
    EXPECT_EQ(outVideo.Height, 288);
    // The frame rate is compared as the quotient of the stored fraction.
    EXPECT_EQ(double(outVideo.FrameRateNum) / outVideo.FrameRateDen, 25.0);
    // 600 kbit/s asked for a second of plain test pictures: well below what 5000 would give.
    EXPECT_LT(QFileInfo(list.Row(0).Record.DestFile).size(), 400 * 1024);
    ASSERT_EQ(probe.AudioStreamCount(), 1);
    AudioStreamInfo outAudio;
    ASSERT_TRUE(probe.GetAudioStreamInfo(probe.FirstAudioStream(), outAudio));
    EXPECT_EQ(outAudio.Codec.substr(0, 3), "mp3");
    EXPECT_EQ(outAudio.Channels, 1);
    EXPECT_EQ(outAudio.SampleRate, 22050);
    // The measured rate may lie up to 8000 either side of the 64000 typed.
    EXPECT_NEAR(outAudio.BitRate, 64000, 8000);
}

}  // namespace
