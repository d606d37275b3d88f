// What the editors leave in a row's record and how a batch run honours it: a watermark picture
// that cannot be read refuses the row with the reason (instead of converting without the
// picture and reporting success), and a zoom chosen in the crop editor wins over the profile's.

#include "queue/BatchRun.h"

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kavel;

namespace {

class EditorRecordRunTest : public testing::Test, protected test::ProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    void ConvertRows() {
        BatchRun run(engine_, list_, settings_, catalog_, prompter_);
        if (run.Start()) {
            WaitPumping([&] { return !run.Running(); });
            run.Finish();
        }
    }
};

TEST_F(EditorRecordRunTest, AnUnreadableWatermarkPictureRefusesTheRowWithItsReason) {
    const QString notABitmap = dir_.filePath("logo.bmp");
    {
        QFile file(notABitmap);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a bitmap");
    }
    for (const QString& picture : {notABitmap, dir_.filePath("missing.bmp")}) {
        SCOPED_TRACE(picture.toStdString());
        list_.Clear();
        prompter_.messages.clear();
        list_.Add({QString::fromStdString(fixtures::MakeMedia({.Seconds = 0.5}))});
        list_.Row(0).Record.WatermarkImage = picture;
        ConvertRows();
        EXPECT_EQ(list_.Row(0).Progress, "Failed");
        EXPECT_TRUE(list_.Row(0).FailReason.contains("watermark picture"))
            << list_.Row(0).FailReason.toStdString();
        ASSERT_FALSE(prompter_.messages.isEmpty());
        EXPECT_TRUE(prompter_.messages[0].contains(picture)) << prompter_.messages[0].toStdString();
        EXPECT_TRUE(QDir(dir_.filePath("out")).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(EditorRecordRunTest, AZoomChosenForTheRowConvertsInsteadOfTheProfiles) {
    const QString source = QString::fromStdString(fixtures::MakeMedia({.Seconds = 0.5}));
    list_.Add({source});
    FilesRecord& record = list_.Row(0).Record;
    // The profile letterboxes; the row keeps "full" only when it was chosen.
    settings_.Ini().WriteString(ProfileSection(settings_.OutPutFormat()), profile::paraZoom,
                                "lbox");
    record.Zoom = "full";
    ConvertRows();
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    EXPECT_EQ(record.Zoom, "lbox");
    record.Zoom = "full";
    record.ZoomChosen = true;
    ConvertRows();
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    EXPECT_EQ(record.Zoom, "full");
}

}  // namespace
