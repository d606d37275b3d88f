/*
 * Checks SnapshotWriter, which writes a full and a small picture as BMP and JPEG files, with four
 * settings keys choosing which of the four files are made. The fixture keeps its settings file and
 * the snapshot folder in a temporary directory, and a ScriptedPrompter collects every message the
 * writer shows. The tests cover which files are written, their pixels and BMP layout, the JPEG
 * quality key, the fallback folder under HOME, missing pictures, and numbered names that never
 * replace an existing file. The writer holds the fixture's settings and prompter, so they are
 * declared before it.
 */
#include "common/SnapshotWriter.h"

#include "common/Settings.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace kavel;

namespace {

// A picture with detail for the JPEG coder: a gradient with a red top-left pixel, so that a
// file stored upside down or with red and blue swapped shows.
Bitmap Picture(int width, int height) {
    // Channel 0 ramps with x, channel 1 with y, and channel 2 mixes both, so no two nearby pixels
    // look alike.
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = bitmap.Pixel(x, y);
            // For x below width this stays under 255: with width 101, x 100 gives 252.
            pixel[0] = uint8_t(x * 255 / width);
            pixel[1] = uint8_t(y * 255 / height);
            pixel[2] = uint8_t((x * 7 + y * 13) % 256);
        }
    // Channel 0 is blue, as the BMP check below reads the bytes reversed, so this corner is pure
    // red.
    uint8_t* corner = bitmap.Pixel(0, 0);
    corner[0] = corner[1] = 0;
    corner[2] = 255;
    return bitmap;
}

class SnapshotWriterTest : public testing::Test {
protected:
    // The "snaps" folder does not exist yet, so the writer has to create it.
    void SetUp() override { settings_.SetSnapOutPutDir(dir_.filePath("snaps")); }

    QStringList Files() const {
        return QDir(dir_.filePath("snaps")).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir_;
    // Built from dir_, which is declared first and so already exists.
    AppSettings settings_{dir_.filePath("settings.ini")};
    test::ScriptedPrompter prompter_;
    SnapshotWriter writer_{settings_, prompter_};
    const Bitmap full_ = Picture(101, 67);  // odd sizes: rows need padding in a BMP
    // A size unlike the full picture's, so a file holding the wrong picture shows in its
    // dimensions.
    const Bitmap small_ = Picture(389, 210);
};

TEST_F(SnapshotWriterTest, TheFourKeysChooseTheFiles) {
    struct Case {
        const char* name;
        bool fullSize, smallSize, bmp, jpg;
        QStringList files;
    } cases[] = {
        {"all four",
         true,
         true,
         true,
         true,
         {"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp", "Snapshot_small.jpg"}},
        {"no small, no JPEG", true, false, true, false, {"Snapshot_full.bmp"}},
        {"small JPEG only", false, true, false, true, {"Snapshot_small.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared between cases so earlier files do not count and names start without a number
        // again.
        QDir(dir_.filePath("snaps")).removeRecursively();
        settings_.SetSnapFullSize(c.fullSize);
        settings_.SetSnapSmallSize(c.smallSize);
        settings_.SetSnapBmp(c.bmp);
        settings_.SetSnapJpg(c.jpg);
        EXPECT_TRUE(writer_.Save(full_, small_));
        EXPECT_EQ(Files(), c.files);
        // Written holds one path per file made by the last Save.
        EXPECT_EQ(writer_.Written().size(), c.files.size());
    }
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

TEST_F(SnapshotWriterTest, FilesHoldThePicturesAtTheirSizes) {
    ASSERT_TRUE(writer_.Save(full_, small_));
    const QString folder = dir_.filePath("snaps/");
    EXPECT_EQ(writer_.Folder(), folder);
    const QImage bmp(folder + "Snapshot_full.bmp");
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), QSize(101, 67));
    // The red corner, the right end of the top row and a pixel of the bottom row: a flipped or
    // mirrored file fails here.
    for (const QPoint at : {QPoint(0, 0), QPoint(100, 0), QPoint(37, 66)}) {
        const uint8_t* pixel = full_.Pixel(at.x(), at.y());
        // BMP is lossless, so the colours must match exactly, with the blue, green, red bytes
        // turned into a QColor's red, green, blue.
        EXPECT_EQ(bmp.pixelColor(at), QColor(pixel[2], pixel[1], pixel[0])) << at.x() << at.y();
    }
    const QImage jpg(folder + "Snapshot_small.jpg");
    ASSERT_FALSE(jpg.isNull());
    EXPECT_EQ(jpg.size(), QSize(389, 210));
    EXPECT_EQ(QImage(folder + "Snapshot_small.bmp").size(), QSize(389, 210));
    // 24 bits per pixel in the header (offset 28), whatever QImage makes of it.
    QFile file(folder + "Snapshot_full.bmp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Thirty bytes reach the bit count field at offset 28.
    const QByteArray header = file.read(30);
    EXPECT_EQ(uint8_t(header[28]), 24);
    // 101 pixels of 3 bytes make 303 bytes, padded to a multiple of 4, 304; 67 such rows follow a
    // 54-byte header.
    EXPECT_EQ(file.size(), 54 + 67 * 304);  // rows of 303 bytes padded to 304
}

TEST_F(SnapshotWriterTest, JpegQualityKeyChangesTheFileSize) {
    // With BMP off, the last file written must be a JPEG.
    settings_.SetSnapBmp(false);
    qint64 sizes[2] = {};
    const int qualities[2] = {10, 90};
    for (int i = 0; i < 2; ++i) {
        settings_.SetJpgCmp(qualities[i]);
        ASSERT_TRUE(writer_.Save(full_, small_));
        ASSERT_TRUE(writer_.Written().last().endsWith(".jpg"));
        sizes[i] = QFileInfo(writer_.Written().last()).size();
    }
    // The same picture at quality 10 must give a smaller file than at 90.
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(SnapshotWriterTest, UnusableFolderFallsBackToTheDefaultOnceAndIsStored) {
    const QByteArray home = qgetenv("HOME");
    // HOME is pointed into the temporary directory so the fallback folder is made there; it is set
    // back at the end.
    qputenv("HOME", dir_.filePath("home").toUtf8());
    // An ordinary file named "file" makes the folder "file/snaps" impossible to create.
    QFile blocker(dir_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unusable = dir_.filePath("file/snaps");
    settings_.SetSnapOutPutDir(unusable);
    settings_.SetSnapJpg(false);

    EXPECT_TRUE(writer_.Save(full_, small_));
    const QString fallback = dir_.filePath("home/videoconverter");
    // Exactly one warning, naming both the folder that failed and the one used instead.
    EXPECT_EQ(prompter_.messages,
              QStringList{"Warning: Cannot create output directory: " + unusable +
                          ". It will create default directory " + fallback + "!"});
    // The fallback is stored in the settings, so the next Save does not warn again.
    EXPECT_EQ(settings_.SnapOutPutDir(), fallback);
    EXPECT_TRUE(QFileInfo::exists(fallback + "/Snapshot_full.bmp"));
    EXPECT_TRUE(QFileInfo::exists(fallback + "/Snapshot_small.bmp"));
    qputenv("HOME", home);
}

TEST_F(SnapshotWriterTest, NoFrameWritesNothing) {
    // An empty full picture makes Save fail before the folder is created or any message shown.
    EXPECT_FALSE(writer_.Save(Bitmap(), small_));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("snaps")));
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

TEST_F(SnapshotWriterTest, AFileThatCannotBeWrittenIsNamedAndTheOthersAreStillWritten) {
    settings_.SetSnapJpg(false);
    // Only the small BMP fails; its name is in the single message and the full BMP is still
    // written.
    EXPECT_FALSE(writer_.Save(full_, Bitmap()));  // no small picture to write
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains("Snapshot_small.bmp"));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("snaps/Snapshot_small.bmp")));
    EXPECT_TRUE(QFileInfo(dir_.filePath("snaps/Snapshot_full.bmp")).isFile());
}

// A later snapshot never replaces an earlier one, nor writes through whatever holds a name
// (a folder, a link pointing nowhere): the next number is taken, as for converted files.
TEST_F(SnapshotWriterTest, ASecondSnapshotKeepsTheFirst) {
    // Only the full BMP is written, so each Save makes one file.
    settings_.SetSnapSmallSize(false);
    settings_.SetSnapJpg(false);
    ASSERT_TRUE(writer_.Save(full_, small_));
    const QString first = dir_.filePath("snaps/Snapshot_full.bmp");
    // Time and bytes are kept to prove the first file is not touched.
    const QDateTime written = QFileInfo(first).lastModified();
    const QByteArray before = [&] {
        QFile file(first);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    // A different picture, so any overwrite would change the bytes.
    ASSERT_TRUE(writer_.Save(Picture(50, 40), small_));
    EXPECT_EQ(writer_.Written(), QStringList{dir_.filePath("snaps/Snapshot_full_1.bmp")});
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(QFileInfo(first).lastModified(), written);

    // A folder named _2 and a link named _3 pointing nowhere take those names, so the next file
    // must be _4.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("snaps/Snapshot_full_2.bmp")));
    ASSERT_TRUE(
        QFile::link(dir_.filePath("nowhere/target"), dir_.filePath("snaps/Snapshot_full_3.bmp")));
    ASSERT_TRUE(writer_.Save(full_, small_));
    EXPECT_EQ(writer_.Written(), QStringList{dir_.filePath("snaps/Snapshot_full_4.bmp")});
    // Writing through the link would have made its target.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("nowhere/target")));
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

}  // namespace
