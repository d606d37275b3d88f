/*
 * Checks a tracks dialog against a TracksModel loaded from a generated Matroska clip with two
 * audio streams and one subtitle stream: the dialog mirrors the model's choices, edits reach the
 * model at once, and the list row's stream choices change only when Ok is clicked.
 */
#include "queue/windows/TracksDialog.h"

#include "engine/base/FFmpegLoader.h"
#include "queue/ConversionList.h"
#include "queue/TracksModel.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kavel {
namespace {

class TracksDialogTest : public testing::Test, public test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        // Four languages are given, one per stream in order. DefaultAudioStream 1 is what the
        // check on audio row 1 below expects. Add returns how many rows it added, so 1 means the
        // clip was accepted.
        ASSERT_EQ(list_.Add({QString::fromStdString(
                      fixtures::MakeMedia({.Container = "matroska",
                                           .Seconds = 0.4,
                                           .AudioStreams = 2,
                                           .SubtitleStreams = 1,
                                           .StreamLanguages = {"", "eng", "spa", "eng"},
                                           .DefaultAudioStream = 1}))}),
                  1);
    }
};

// The dialog shows what the model decides, forwards the user's changes, and only Ok applies.
TEST_F(TracksDialogTest, ShowsForwardsAndAppliesOnOk) {
    TracksModel model(list_, catalog_, 600);
    ASSERT_TRUE(model.Load(0));
    TracksDialog dialog(model);
    // Each of these controls must carry an accessible name, since none shows a text of its own
    // that a screen reader could use.
    for (QWidget* control :
         std::initializer_list<QWidget*>{dialog.lblFile, dialog.lstAudioTracks, dialog.cmbSubtitles,
                                         dialog.cmbBurnTrack, dialog.lblSummary})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    ASSERT_EQ(dialog.lstAudioTracks->count(), 2);
    EXPECT_EQ(dialog.lstAudioTracks->item(1)->checkState(), Qt::Checked);
    EXPECT_FALSE(dialog.cmbBurnTrack->isEnabled());

    // Checking a box updates the model at once, without waiting for Ok.
    dialog.lstAudioTracks->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(model.AudioChecked(0));
    dialog.cmbSubtitles->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand to reach the dialog's handler.
    emit dialog.cmbSubtitles->activated(1);
    EXPECT_TRUE(dialog.cmbBurnTrack->isEnabled());
    EXPECT_TRUE(dialog.lblSummary->text().contains("burns subtitle track 1"));
    // Until Ok, the row's record still holds its earlier stream choices.
    EXPECT_TRUE(list_.Row(0).Record.Streams.AudioTracks.isEmpty()) << "nothing before Ok";
    dialog.btnOk->click();
    // With both audio rows checked, the record lists them as 1 and 2.
    EXPECT_EQ(list_.Row(0).Record.Streams.AudioTracks, (QStringList{"1", "2"}));
    EXPECT_EQ(list_.Row(0).Record.Streams.Subtitles, StreamChoices::SubtitleMode::Burn);
}

}  // namespace
}  // namespace kavel
