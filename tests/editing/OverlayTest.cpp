/*
 * Tests the watermark overlays: text and a picture drawn onto 24-bit Bitmaps, the overlay sequence
 * that mixes them with colour effects, the picture cache and file loaders, per-task
 * ConversionOverlay, CopyPreview, and a FramePainter that draws straight onto a YUV frame. Every
 * test shares one process-wide QGuiApplication so fonts can be rendered, and the fixture gives
 * each test a fresh temporary directory for picture files. Small helpers build single-colour
 * bitmaps and compare pixels as three-channel triples in the order the Bitmap stores them, which
 * the colour checks show to be blue, green, red. Pixel checks are written as worked levels, so
 * changing a blend or rounding rule shows up as a changed number here.
 */
#include "editing/ConversionOverlay.h"
#include "editing/Overlay.h"
#include "engine/base/LibraryHandles.h"
#include "engine/picture/FrameConverter.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

using namespace kavel;

namespace {

using Bgr = std::array<int, 3>;

// Fonts need a GUI application; one for the whole test process, never destroyed, on the
// offscreen platform unless the caller chose another.
void EnsureGuiApplication() {
    // The lambda runs only on the first call; a function-local static is initialised once even if
    // tests run on several threads.
    static QGuiApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because QGuiApplication keeps references to them for its whole
        // lifetime, so locals would dangle.
        static int argc = 1;
        static char name[] = "tests_editing";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Channel c of the colour goes to byte c of each pixel, so the Bgr order is the Bitmap's own byte
// order.
Bitmap Filled(int width, int height, Bgr color) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) bitmap.Pixel(x, y)[c] = static_cast<uint8_t>(color[c]);
    return bitmap;
}

Bgr PixelOf(const Bitmap& bitmap, int x, int y) {
    const uint8_t* p = bitmap.Pixel(x, y);
    return {p[0], p[1], p[2]};
}

// Size is compared first because PixelOf would read out of range on a smaller bitmap.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (PixelOf(a, x, y) != PixelOf(b, x, y))
                return false;
    return true;
}

// Walks only a's dimensions, so callers must pass bitmaps of equal size.
int CountDiffering(const Bitmap& a, const Bitmap& b) {
    int count = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) count += PixelOf(a, x, y) != PixelOf(b, x, y);
    return count;
}

// Qt stores the colour as RGB, and the saved BMP is read back by the code under test in its own
// channel order, which is how the tests check the red/blue swap.
void WriteBmp(const QString& path, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "BMP"));
}

// The cache test needs exact, repeatable modification times, including two writes that share a
// time, which real write timing cannot promise.
void SetModified(const QString& path, std::chrono::seconds sinceEpoch) {
    namespace fs = std::filesystem;
    // from_sys turns a system-clock time into the file clock that last_write_time expects.
    const auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(sinceEpoch));
    fs::last_write_time(fs::path(QFile::encodeName(path).toStdString()), when);
}

// Each test gets a new QTemporaryDir, which removes its files when the fixture is destroyed.
class OverlayTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ASSERT_TRUE(dir_.isValid());
    }
    // Gives a path inside the test's temporary directory for a file name.
    QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
};

}  // namespace

// Frame level 64, text and picture level 128, brightness 384 (1.5 x): the text reads 191 when
// the effects ran after it and 128 otherwise; the picture (alpha 128) reads 143 when blended
// before the effects and 111 when blended onto the brightened frame.
TEST_F(OverlayTest, SequenceOrders) {
    // Saturation 256 is treated as the neutral level, so only brightness changes the grey levels
    // checked below.
    FilesRecord record;
    record.Brightness = 384;
    record.Saturation = 256;
    record.WatermarkText = QStringLiteral("MM");
    record.WatermarkFont.Name = QStringLiteral("DejaVu Sans");
    record.WatermarkFont.Size = 20;
    record.WatermarkFont.Bold = true;
    record.WatermarkFont.Color = QColor(128, 128, 128);
    record.TextX = 2;
    record.TextY = 2;
    record.ImageX = 120;
    record.ImageY = 20;
    record.ImageAlpha = 128;
    // A 20 by 20 mid-grey picture with empty Opacity, placed at 120,20, so it covers x 120 to 139
    // and y 20 to 39.
    const OverlayPicture picture{Filled(20, 20, {128, 128, 128}), {}};

    // The text is drawn alone onto a plain frame to find the pixels it fully covers; edge pixels
    // of the glyphs, which mix with the background, are left out.
    Bitmap reference = Filled(160, 60, {64, 64, 64});
    ASSERT_TRUE(DrawOverlayText(reference, record.WatermarkText, record.WatermarkFont, 2, 2));
    // Only x below 110 is searched, so the picture's area starting at x 120 cannot add pixels.
    std::vector<std::pair<int, int>> solidText;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 110; ++x)
            if (PixelOf(reference, x, y) == (Bgr{128, 128, 128}))
                solidText.emplace_back(x, y);
    // Fewer than 21 solid pixels would mean the font did not render, and the order checks below
    // would prove nothing.
    ASSERT_GT(solidText.size(), 20u);

    // ProcessText on puts the text under the effects (191), off leaves it at its own 128;
    // ProcessImage on gives 143, off gives 111.
    struct Case {
        bool processText, processImage;
        int text, picture;
    } cases[] = {{false, false, 128, 111},
                 {true, false, 191, 111},
                 {false, true, 128, 143},
                 {true, true, 191, 143}};
    for (const Case& c : cases) {
        record.ProcessText = c.processText;
        record.ProcessImage = c.processImage;
        Bitmap frame = Filled(160, 60, {64, 64, 64});
        // Every case starts from a fresh frame, because OverlaySequence changes the frame in
        // place.
        OverlaySequence(frame, record, &picture);
        const std::string name = std::string("ProcessText ") + (c.processText ? "on" : "off") +
                                 ", ProcessImage " + (c.processImage ? "on" : "off");
        for (auto [x, y] : solidText)
            ASSERT_EQ(PixelOf(frame, x, y)[1], c.text) << name << " text at " << x << "," << y;
        // Pixel 130,30 is near the middle of the picture, away from its edges.
        EXPECT_EQ(PixelOf(frame, 130, 30), (Bgr{c.picture, c.picture, c.picture})) << name;
        // Pixel 80,55 lies outside the picture and below the text at this size, so it shows only
        // the effects: 95 in all four orders.
        EXPECT_EQ(PixelOf(frame, 80, 55), (Bgr{95, 95, 95})) << name << " background";
    }
}

// Red text is drawn on black at 40,30; every changed pixel must lie right of and below that point
// and have no blue or green.
TEST_F(OverlayTest, TextKeepsPositionColorAndStyles) {
    FontSpec font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Size = 16;
    // QColor takes red first, so in the stored order red is byte 2 and bytes 0 and 1 stay 0.
    font.Color = QColor(255, 0, 0);
    const Bitmap black = Filled(200, 80, {0, 0, 0});

    Bitmap plain = black;
    ASSERT_TRUE(DrawOverlayText(plain, QStringLiteral("Hello"), font, 40, 30));
    int drawn = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            const Bgr p = PixelOf(plain, x, y);
            if (p == Bgr{0, 0, 0})
                continue;
            ++drawn;
            // 39 rather than 40 allows one column of anti-aliasing left of the text origin.
            EXPECT_GE(x, 39);
            EXPECT_GE(y, 30);
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
        }
    EXPECT_GT(drawn, 30);

    // Each style is set on its own copy of the base font, so every picture differs from plain in
    // one property only.
    auto withStyle = [&](auto set) {
        FontSpec styled = font;
        set(styled);
        Bitmap frame = black;
        EXPECT_TRUE(DrawOverlayText(frame, QStringLiteral("Hello"), styled, 40, 30));
        return frame;
    };
    const Bitmap styles[] = {withStyle([](FontSpec& f) { f.Bold = true; }),
                             withStyle([](FontSpec& f) { f.Italic = true; }),
                             withStyle([](FontSpec& f) { f.Underline = true; }),
                             withStyle([](FontSpec& f) { f.StrikeOut = true; }),
                             withStyle([](FontSpec& f) { f.Size = 24; })};
    // More than 10 differing pixels shows that the style really changed the glyphs and was not
    // dropped.
    for (const Bitmap& styled : styles) EXPECT_GT(CountDiffering(plain, styled), 10);

    // An empty string still reports success but must leave every pixel as it was.
    Bitmap untouched = black;
    EXPECT_TRUE(DrawOverlayText(untouched, QString(), font, 40, 30));
    EXPECT_TRUE(SamePixels(untouched, black));
}

// The sequence draws its text from a mask made once; on any background, in any style and
// colour, at the frame's edges and partly outside it, that is the text the painter draws
// directly, within one level per channel.
TEST_F(OverlayTest, SequenceTextIsTheDirectText) {
    // Odd sizes, so no row length is a round number and the edge handling on both axes is covered.
    Bitmap noise(181, 67);
    uint32_t seed = 7;
    for (int y = 0; y < noise.Height(); ++y)
        for (int i = 0; i < noise.Width() * Bitmap::BytesPerPixel; ++i) {
            // A linear congruential generator with a fixed seed gives the same noise on every run;
            // only the top byte is used because its low bits repeat quickly.
            seed = seed * 1664525u + 1013904223u;
            noise.Row(y)[i] = static_cast<uint8_t>(seed >> 24);
        }
    // The cases cover a light and a dark colour, a half-transparent colour, a position above and
    // left of the frame, one near the bottom right, and one at x 400, wholly outside.
    struct Case {
        int x, y, size;
        bool italic, underline;
        QColor color;
    } cases[] = {{10, 10, 24, false, false, QColor(255, 255, 0)},
                 {-13, -9, 30, true, true, QColor(20, 200, 90)},
                 {120, 40, 18, false, true, QColor(0, 0, 0)},
                 {60, 20, 14, true, false, QColor(255, 40, 40, 128)},
                 {400, 10, 20, false, false, QColor(255, 255, 255)}};
    for (const Case& c : cases) {
        FilesRecord record;
        record.WatermarkText = QStringLiteral("Wgjy|Å 2026");
        record.WatermarkFont.Name = QStringLiteral("DejaVu Sans");
        record.WatermarkFont.Size = c.size;
        record.WatermarkFont.Bold = true;
        record.WatermarkFont.Italic = c.italic;
        record.WatermarkFont.Underline = c.underline;
        record.WatermarkFont.Color = c.color;
        record.TextX = c.x;
        record.TextY = c.y;
        // The direct drawing goes onto its own copy of the noise, so both paths start from the
        // same bytes.
        Bitmap direct = noise;
        ASSERT_TRUE(DrawOverlayText(direct, record.WatermarkText, record.WatermarkFont, c.x, c.y));
        for (int repeat = 0; repeat < 2; ++repeat) {  // the mask is made, then reused
            Bitmap masked = noise;
            // A null picture means the sequence draws only the text.
            OverlaySequence(masked, record, nullptr);
            for (int y = 0; y < noise.Height(); ++y)
                for (int i = 0; i < noise.Width() * Bitmap::BytesPerPixel; ++i)
                    ASSERT_LE(std::abs(masked.Row(y)[i] - direct.Row(y)[i]), 1)
                        << "text at " << c.x << "," << c.y << ", byte " << i << " of row " << y;
        }
    }
}

// The cache must return the same pointer while a file's time and size stay the same, and a new
// decode when either changes.
TEST_F(OverlayTest, PictureCacheReusesUntilTheFileChanges) {
    const QString path = PathOf("mark.bmp");
    // An arbitrary fixed number of seconds; only the differences between the times set below
    // matter.
    const std::chrono::seconds start(1700000000);
    WriteBmp(path, 4, 4, QColor(255, 0, 0));
    SetModified(path, start);

    PictureCache cache;
    // A 4 by 4 BMP of QColor(255,0,0) reads back as {0,0,255}, red in byte 2.
    const std::shared_ptr<const OverlayPicture> first = cache.Picture(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(PixelOf(first->Pixels, 3, 3), (Bgr{0, 0, 255}));
    // Pointer equality shows the second call returned the cached object and did not decode again.
    EXPECT_EQ(cache.Picture(path), first) << "an unchanged file is not decoded again";

    // Same size, later time.
    WriteBmp(path, 4, 4, QColor(0, 0, 255));
    // The size stays 4 by 4, so only the 10-second later time can make the cache see a change.
    SetModified(path, start + std::chrono::seconds(10));
    const std::shared_ptr<const OverlayPicture> second = cache.Picture(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(PixelOf(second->Pixels, 0, 0), (Bgr{255, 0, 0}));
    // The first shared_ptr still holds its old blue pixels, so replacing a cache entry does not
    // touch a picture already handed out.
    EXPECT_EQ(PixelOf(first->Pixels, 0, 0), (Bgr{0, 0, 255})) << "a handed-out picture stays valid";

    // Other size, same time.
    WriteBmp(path, 8, 6, QColor(0, 255, 0));
    // The time is set back to the second write's value, so here only the new size can be what the
    // cache notices.
    SetModified(path, start + std::chrono::seconds(10));
    const std::shared_ptr<const OverlayPicture> third = cache.Picture(path);
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->Pixels.Width(), 8);
    EXPECT_EQ(third->Pixels.Height(), 6);
    EXPECT_EQ(PixelOf(third->Pixels, 7, 5), (Bgr{0, 255, 0}));
    // Once reloaded, the new picture is itself cached and returned unchanged.
    EXPECT_EQ(cache.Picture(path), third);

    // With the file gone the cache returns null and does not keep handing out the last picture.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(cache.Picture(path));
}

// An 8-bit indexed BMP must be expanded to three bytes a pixel through its colour table.
TEST_F(OverlayTest, PalettePictureBecomes24Bit) {
    QImage indexed(3, 2, QImage::Format_Indexed8);
    // Index 0 is qRgb(10,20,30) and index 1 is qRgb(200,100,50); stored in blue, green, red order
    // they read {30,20,10} and {50,100,200}.
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    indexed.fill(0);
    indexed.setPixel(2, 1, 1);
    const QString path = PathOf("palette.bmp");
    ASSERT_TRUE(indexed.save(path, "BMP"));

    Bitmap picture;
    ASSERT_TRUE(LoadBitmapFile(path, &picture));
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    EXPECT_EQ(PixelOf(picture, 0, 0), (Bgr{30, 20, 10}));
    EXPECT_EQ(PixelOf(picture, 2, 1), (Bgr{50, 100, 200}));
}

// A watermark picture may be a bitmap, a PNG, whose alpha lets the frame show through, or a
// JPEG. Four pixels over a grey frame: clear, half clear and opaque red, and opaque green.
TEST_F(OverlayTest, PicturesMayBeBitmapsPngsWithTheirAlphaAndJpegs) {
    // ARGB32 keeps each pixel's alpha so the PNG saved from it carries that alpha.
    QImage marks(4, 1, QImage::Format_ARGB32);
    marks.setPixelColor(0, 0, QColor(255, 0, 0, 0));
    marks.setPixelColor(1, 0, QColor(255, 0, 0, 128));
    marks.setPixelColor(2, 0, QColor(255, 0, 0, 255));
    marks.setPixelColor(3, 0, QColor(0, 255, 0, 255));
    ASSERT_TRUE(marks.save(PathOf("marks.png"), "PNG"));
    // The same pixels saved as a 24-bit BMP lose their alpha, so pixel 2 is plain opaque red.
    ASSERT_TRUE(marks.convertToFormat(QImage::Format_RGB888).save(PathOf("marks.bmp"), "BMP"));
    // A JPEG's pixels are not kept exactly: one picture of a colour each, read in its middle.
    QImage red(16, 16, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    // Two extensions, .jpg and upper-case .JPEG, both as JPEG at quality 100.
    ASSERT_TRUE(red.save(PathOf("red.jpg"), "JPEG", 100));
    ASSERT_TRUE(red.save(PathOf("red.JPEG"), "JPEG", 100));

    // Style 1 blends the picture's colour over the frame by its alpha; style 2 multiplies the
    // frame by the picture, so opaque red over grey 100 keeps red at 100 and clears blue and
    // green.
    struct Case {
        const char* file;
        int style;
        int x;  // the pixel looked at
        Bgr expected;
        int tolerance;
    } cases[] = {
        {"marks.png", 1, 0, {100, 100, 100}, 0},  // clear: the frame
        {"marks.png", 1, 1, {50, 50, 177}, 0},
        {"marks.png", 1, 2, {0, 0, 254}, 0},
        {"marks.png", 1, 3, {0, 254, 0}, 0},
        {"marks.png", 2, 0, {100, 100, 100}, 0},  // multiplied by white
        {"marks.png", 2, 1, {49, 49, 100}, 0},
        {"marks.png", 2, 2, {0, 0, 100}, 0},
        {"marks.bmp", 1, 2, {0, 0, 254}, 0},
        {"red.jpg", 1, 8, {0, 0, 254}, 3},
        {"red.JPEG", 2, 8, {0, 0, 100}, 3},
    };
    // One cache is shared by every case; each case names a different file or reads a different
    // pixel, so reuse cannot hide a wrong result.
    PictureCache cache;
    for (const Case& c : cases) {
        FilesRecord record;
        record.WatermarkImage = PathOf(c.file);
        record.TransparentStyle = c.style;
        record.ImageAlpha = 255;
        Bitmap frame = Filled(16, 16, {100, 100, 100});
        DrawRecordOverlays(frame, record, cache);
        // The JPEG is 16 by 16 and is read at 8,8, away from compression effects at the edges; the
        // PNG and BMP are one row high, so their pixels are read in row 0.
        const Bgr got = PixelOf(frame, c.x, c.x == 8 ? 8 : 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], c.tolerance)
                << c.file << " style " << c.style << " pixel " << c.x;
    }
    // A JPEG has no alpha channel, so the loaded picture gets no Opacity entries.
    OverlayPicture opaque;
    ASSERT_TRUE(LoadOverlayPicture(PathOf("red.jpg"), &opaque));
    EXPECT_TRUE(opaque.Opacity.empty());
}

// Each bad path must fail to load, give no cached picture and, when drawn, leave the frame exactly
// as it was.
TEST_F(OverlayTest, UnreadablePictureDrawsNothing) {
    const QString good = PathOf("good.bmp");
    WriteBmp(good, 64, 64, QColor(255, 255, 255));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    // The bytes of a good BMP are kept so cut-down copies of it can be written below.
    const QByteArray goodBytes = goodFile.readAll();

    // Writes the bytes under the given name in the temporary directory and returns the full path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return PathOf(name);
    };
    QImage png(8, 8, QImage::Format_RGB888);
    png.fill(Qt::white);
    ASSERT_TRUE(png.save(PathOf("png.png"), "PNG"));
    // PNG bytes under .bmp and .jpg names: the list below expects these to fail too, so a file
    // whose contents do not match its extension is not loaded.
    QFile::copy(PathOf("png.png"), PathOf("png.bmp"));
    QFile::copy(PathOf("png.png"), PathOf("png.jpg"));
    QImage photo(64, 64, QImage::Format_RGB888);
    photo.fill(Qt::white);
    ASSERT_TRUE(photo.save(PathOf("photo.jpg"), "JPEG"));
    ASSERT_TRUE(photo.save(PathOf("big.png"), "PNG"));
    QFile jpeg(PathOf("photo.jpg")), bigPng(PathOf("big.png"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly) && bigPng.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = jpeg.readAll(), pngBytes = bigPng.readAll();

    // The first 54 bytes of a BMP are its 14-byte file header and 40-byte info header, so
    // header-only.bmp has headers but no pixels.
    const QString paths[] = {
        PathOf("missing.bmp"),
        dir_.path(),
        write("empty.bmp", QByteArray()),
        write("garbage.bmp", QByteArray(500, 'x')),
        write("header-only.bmp", goodBytes.left(54)),
        write("truncated.bmp", goodBytes.left(goodBytes.size() / 2)),
        PathOf("png.bmp"),
        PathOf("png.jpg"),
        write("truncated.jpg", jpegBytes.left(jpegBytes.size() * 2 / 3)),
        write("truncated.png", pngBytes.left(pngBytes.size() - 20)),
    };
    // The cache is shared across paths, so each failure must not leave an entry that breaks the
    // next path.
    PictureCache cache;
    for (const QString& path : paths) {
        Bitmap loaded;
        EXPECT_FALSE(LoadBitmapFile(path, &loaded)) << path.toStdString();
        EXPECT_FALSE(cache.Picture(path)) << path.toStdString();

        FilesRecord record;
        record.WatermarkImage = path;
        record.TransparentStyle = 1;
        record.ImageAlpha = 255;
        const Bitmap before = Filled(32, 32, {0, 0, 0});
        Bitmap frame = before;
        DrawRecordOverlays(frame, record, cache);
        // A black frame that stays black shows nothing was blended from a half-read or wrong
        // picture.
        EXPECT_TRUE(SamePixels(frame, before)) << path.toStdString();
    }
}

// The first list maps task numbers to record rows: task 0 uses row 2 (dimmed), task 1 row 1
// (untouched), and task 2 row 7, which does not exist.
TEST_F(OverlayTest, ConversionDrawsTheRowOfTheTask) {
    FilesRecord doubled, untouched, dimmed;
    doubled.Brightness = 512;
    doubled.Saturation = 256;
    dimmed.Brightness = 0;
    // Brightness 512 doubles the level and 0 takes it almost to black; untouched keeps the
    // record's defaults.
    ConversionOverlay overlay({2, 1, 7}, {doubled, untouched, dimmed});

    // Task 0 reads 1 through dimmed; a missing row, a task past the list and a negative task all
    // leave the frame at 64.
    struct Case {
        int task;
        int level;
    } cases[] = {{0, 1}, {1, 64}, {2, 64}, {3, 64}, {-1, 64}};
    for (const Case& c : cases) {
        Bitmap frame = Filled(8, 8, {64, 64, 64});
        overlay.Draw(c.task, frame);
        EXPECT_EQ(PixelOf(frame, 5, 5), (Bgr{c.level, c.level, c.level})) << "task " << c.task;
    }

    // With a function, the overlay asks for a record per task; null means nothing is drawn, and
    // task 4 gets doubled, which turns 64 into 127.
    ConversionOverlay byFunction([&](int task) { return task == 4 ? &doubled : nullptr; });
    Bitmap frame = Filled(8, 8, {64, 64, 64});
    byFunction.Draw(4, frame);
    EXPECT_EQ(PixelOf(frame, 0, 0), (Bgr{127, 127, 127}));
}

// A 4 by 4 grey BMP at 2,3 covers x 2 to 5 and y 3 to 6.
TEST_F(OverlayTest, ConversionDrawsPictureFromFile) {
    const QString path = PathOf("grey.bmp");
    WriteBmp(path, 4, 4, QColor(128, 128, 128));
    FilesRecord record;
    record.WatermarkImage = path;
    record.ImageX = 2;
    record.ImageY = 3;
    // Style 2 multiplies: 200 times 128 over 255 is about 100.4, which reads as 100.
    record.TransparentStyle = 2;
    ConversionOverlay overlay({0}, {record});
    Bitmap frame = Filled(10, 10, {200, 200, 200});
    overlay.Draw(0, frame);
    // 2,3 and 5,6 are the picture's first and last pixels; 6,6 and 1,3 lie just outside it and
    // keep the frame's 200.
    EXPECT_EQ(PixelOf(frame, 2, 3), (Bgr{100, 100, 100}));
    EXPECT_EQ(PixelOf(frame, 5, 6), (Bgr{100, 100, 100}));
    EXPECT_EQ(PixelOf(frame, 6, 6), (Bgr{200, 200, 200}));
    EXPECT_EQ(PixelOf(frame, 1, 3), (Bgr{200, 200, 200}));
}

// A preview with no pixels, or a null target, returns false; a failed copy leaves the target's old
// 2 by 2 picture in place.
TEST(PreviewCopyTest, CopiesOnlyPicturesWithPixels) {
    const Bitmap preview = Filled(6, 4, {1, 2, 3});
    Bitmap latest = Filled(2, 2, {9, 9, 9});
    EXPECT_FALSE(CopyPreview(Bitmap(), &latest));
    EXPECT_EQ(latest.Width(), 2);
    EXPECT_FALSE(CopyPreview(preview, nullptr));
    EXPECT_TRUE(CopyPreview(preview, &latest));
    EXPECT_TRUE(SamePixels(latest, preview));
}

namespace {

// A 4:2:0 frame whose colours RGB can hold (a smooth gradient away from black and white), made
// from a 24-bit picture, so that a trip through 24-bit moves no sample by more than a level or
// two.
FramePtr GradientFrame(int width, int height) {
    // Blue runs 40 to 189 across x, green 60 to 179 down y, and red from 200 falling by up to 150
    // along the diagonal, so no channel nears 0 or 255.
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = static_cast<uint8_t>(40 + x * 150 / width);
            p[1] = static_cast<uint8_t>(60 + y * 120 / height);
            p[2] = static_cast<uint8_t>(200 - (x + y) * 150 / (width + height));
        }
    // The frame is 4:2:0 with chroma planes half size, rounded up on odd sizes.
    FramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    // Alignment 0 lets FFmpeg choose, so each plane's linesize may be larger than its width.
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    FrameConverter converter;
    EXPECT_TRUE(converter.FromBitmap(picture, *frame));
    return frame;
}

// Rows are indexed by linesize, not width, because planes may be padded.
int SampleAt(const AVFrame& frame, int plane, int x, int y) {
    return frame.data[plane][y * frame.linesize[plane] + x];
}

}  // namespace

// The painter's road against the whole 24-bit copy: with colour effects the same frame to the
// sample; without, every sample the drawing changed is the copy's and the rest is within the
// copy's own rounding. Text and picture sit at each edge of an odd-sized frame and partly
// outside it, in every order of the sequence, with the fonts whose ink reaches furthest and with
// both ways of laying the picture on.
TEST_F(OverlayTest, PainterDrawsWhatTheWholeCopyDraws) {
    // Odd width and height make the chroma planes 81 by 51, so the last chroma column and row
    // cover only one luma column or row.
    const int width = 161, height = 101;
    const FramePtr source = GradientFrame(width, height);
    // Blue grows across x, green down y and red stays 230; the empty Opacity marks the picture as
    // having no alpha of its own.
    OverlayPicture opaque{Bitmap(40, 30), {}};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = opaque.Pixels.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 6), p[1] = static_cast<uint8_t>(y * 8), p[2] = 230;
        }
    // A picture with an alpha of its own: clear at its left edge to opaque at its right.
    OverlayPicture translucent = opaque;
    // Opacity holds one byte per pixel row by row, 1200 in all, running from 0 at x 0 to 255 at x
    // 39 (x 20 gives 130).
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            translucent.Opacity.push_back(static_cast<uint8_t>(x * 255 / 39));
    // Each place sets text and picture positions together so that both edges and both corners are
    // crossed.
    struct Place {
        const char* name;
        int textX, textY, imageX, imageY;
    } places[] = {
        {"top left, partly outside", -12, -9, -15, -11},
        {"bottom right, partly outside", width - 40, height - 14, width - 25, height - 17},
        {"top right and bottom left", width - 30, -6, -20, height - 12},
        {"odd positions inside", 33, 41, 71, 37},
        {"wholly outside", width + 5, -200, -100, height + 3},
    };
    // Each font row also picks the picture's blend style and alpha, so every place is tried with
    // both styles and both pictures.
    struct Font {
        int size;
        bool italic, underline, strikeOut;
        int pictureStyle;  // the picture's blend beside it
        bool translucent;  // the picture's own alpha
    } fonts[] = {{14, false, false, false, 1, false},
                 {36, true, true, true, 2, false},
                 {20, false, false, false, 1, true},
                 {28, true, false, false, 2, true}};
    // The converter and bitmap are reused across all runs, so the painter must not depend on what
    // a previous run left in them.
    FrameConverter converter;
    Bitmap bitmap;
    PictureCache unused;
    // Effects on and off, five places, four fonts and four orders give 160 runs.
    for (const bool effects : {true, false})
        for (const Place& place : places)
            for (const Font& font : fonts)
                for (int order = 0; order < 4; ++order) {
                    FilesRecord record;
                    if (effects) {
                        record.Brightness = 300;
                        record.Contrast = 20;
                        record.Saturation = 320;
                        record.Exposure = 40;
                    }
                    record.WatermarkText = QStringLiteral("Wgjy|Å");
                    record.WatermarkFont.Name = QStringLiteral("DejaVu Sans");
                    record.WatermarkFont.Size = font.size;
                    record.WatermarkFont.Bold = true;
                    record.WatermarkFont.Italic = font.italic;
                    record.WatermarkFont.Underline = font.underline;
                    record.WatermarkFont.StrikeOut = font.strikeOut;
                    record.WatermarkFont.Color = QColor(255, 255, 0);
                    record.TextX = place.textX;
                    record.TextY = place.textY;
                    record.ImageX = place.imageX;
                    record.ImageY = place.imageY;
                    record.ImageAlpha = 200;
                    record.TransparentStyle = font.pictureStyle;
                    // Bit 0 of order sets ProcessText and bit 1 sets ProcessImage, so orders 0 to
                    // 3 cover each combination.
                    record.ProcessText = order & 1;
                    record.ProcessImage = order & 2;
                    const std::string name = std::string(place.name) + ", font " +
                                             std::to_string(font.size) + ", order " +
                                             std::to_string(order) +
                                             (effects ? ", effects" : ", no effects");

                    // A clone shares its buffers with source; making it writable gives it its own
                    // copy so converting back cannot change source.
                    FramePtr whole(av_frame_clone(source.get()));
                    av_frame_make_writable(whole.get());
                    Bitmap copy;
                    ASSERT_TRUE(converter.ToBitmap(*whole, copy));
                    const OverlayPicture& picture = font.translucent ? translucent : opaque;
                    OverlaySequence(copy, record, &picture);
                    ASSERT_TRUE(converter.FromBitmap(copy, *whole));

                    // The painter draws onto its own clone of source, so the two results start
                    // from the same samples.
                    FramePtr painted(av_frame_clone(source.get()));
                    FramePainter painter(*painted, converter, bitmap);
                    ASSERT_TRUE(OverlaySequence(painter, record, &picture)) << name;

                    // Counts samples that the whole-copy path moved by more than the 2 levels a
                    // plain 24-bit round trip can shift them.
                    int changed = 0;
                    for (int plane = 0; plane < 3; ++plane) {
                        // Planes 1 and 2 are chroma at half size, rounded up for odd sizes.
                        const int w = plane ? (width + 1) / 2 : width;
                        const int h = plane ? (height + 1) / 2 : height;
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                const int expected = SampleAt(*whole, plane, x, y);
                                const int got = SampleAt(*painted, plane, x, y);
                                // A sample counts as drawn when the whole copy differs from source
                                // by more than 2, the largest error rounding alone can cause.
                                const bool drawn =
                                    std::abs(expected - SampleAt(*source, plane, x, y)) > 2;
                                changed += drawn;
                                // Exact where drawn (or everywhere with effects), else within
                                // the copy's own rounding.
                                const int allowed = effects || drawn ? 0 : 2;
                                ASSERT_LE(std::abs(got - expected), allowed)
                                    << name << ": plane " << plane << " at " << x << "," << y;
                            }
                    }
                    // The wholly-outside place puts the text at width+5, so nothing is drawn there
                    // and no minimum count is required.
                    if (place.textX < width) {
                        EXPECT_GT(changed, 20) << name;
                    }
                }
}
