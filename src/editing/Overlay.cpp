#include "editing/Overlay.h"

#include "editing/FrameEffects.h"
#include "engine/base/EngineLogger.h"
#include "engine/picture/BytePermutes.h"
#include "engine/picture/FrameConverter.h"
#include "engine/picture/RowBands.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <sys/stat.h>

#if defined(KAVEL_SSE2)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace kavel {

namespace {

constexpr int PositionDpi = 96;
constexpr int64_t MaxFontPoints = 4096;
// Far beyond any watermark; a larger file is refused before it is read into memory.
constexpr qint64 MaxPictureFileBytes = 256 * 1024 * 1024;

bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void WarnNoGuiApplicationOnce() {
    static std::once_flag warned;
    std::call_once(warned, [] {
        Log(llWarning, "Watermark text is not drawn: the process has no GUI application");
    });
}

struct FileStamp {
    int64_t size = -1;
    int64_t modifiedNs = 0;
};

bool StatFile(const QString& path, FileStamp* stamp) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp->size = info.st_size;
    stamp->modifiedNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The decoder fills the missing rows of a cut-off file with whatever it likes instead of
// failing, so an uncompressed file must hold every row its header promises. Compressed rows
// have no fixed length and are left to the decoder.
bool BitmapDataComplete(const QByteArray& bytes) {
    constexpr qsizetype FileHeaderSize = 14;
    if (bytes.size() < FileHeaderSize + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint32_t dataOffset = LittleEndian(bytes, 10, 4);
    const uint32_t infoSize = LittleEndian(bytes, 14, 4);
    int64_t width = 0, height = 0, bitCount = 0, compression = 0;
    if (infoSize == 12) {  // the old core header: 16-bit sizes, never compressed
        width = LittleEndian(bytes, 18, 2);
        height = LittleEndian(bytes, 20, 2);
        bitCount = LittleEndian(bytes, 24, 2);
    } else {
        if (bytes.size() < FileHeaderSize + 40)
            return false;
        width = static_cast<int32_t>(LittleEndian(bytes, 18, 4));
        height = std::abs(int64_t{static_cast<int32_t>(LittleEndian(bytes, 22, 4))});
        bitCount = LittleEndian(bytes, 28, 2);
        compression = LittleEndian(bytes, 30, 4);
    }
    constexpr int64_t Uncompressed = 0, BitFields = 3, AlphaBitFields = 6;
    if (compression != Uncompressed && compression != BitFields && compression != AlphaBitFields)
        return true;
    if (width <= 0 || height <= 0 || bitCount <= 0)
        return false;
    const int64_t rowBytes = (width * bitCount + 31) / 32 * 4;
    return int64_t{dataOffset} + rowBytes * height <= bytes.size();
}

// The format a picture file is read as, by its name's ending.
QByteArray PictureFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpeg";
    return "bmp";
}

// Whether bytes hold a whole file of format. The decoders show a file cut short with made-up
// rows rather than fail: a bitmap must hold every row its header promises, and a JPEG or a PNG
// must end in its end marker (after which some writers leave a few bytes).
bool PictureDataComplete(const QByteArray& bytes, const QByteArray& format) {
    if (format == "bmp")
        return BitmapDataComplete(bytes);
    if (format == "jpeg") {
        constexpr qsizetype TrailingBytes = 64;
        return bytes.startsWith("\xFF\xD8") &&
               bytes.right(TrailingBytes).contains(QByteArrayLiteral("\xFF\xD9"));
    }
    constexpr qsizetype TrailingBytes = 64;
    return bytes.startsWith("\x89PNG\r\n\x1A\n") && bytes.right(TrailingBytes).contains("IEND");
}

// The colour effects of a record. A row keeps its values for a whole conversion: the tables are
// built once per thread and set of values, not for every frame.
const ColorEffects& EffectsOf(const FilesRecord& record) {
    struct Cached {
        int brightness, contrast, saturation, exposure;
        ColorEffects effects;
    };
    thread_local std::unique_ptr<Cached> cached;
    if (!cached || cached->brightness != record.Brightness || cached->contrast != record.Contrast ||
        cached->saturation != record.Saturation || cached->exposure != record.Exposure) {
        cached.reset(new Cached{record.Brightness, record.Contrast, record.Saturation,
                                record.Exposure,
                                ColorEffects(record.Brightness, record.Contrast, record.Saturation,
                                             static_cast<float>(record.Exposure))});
    }
    return cached->effects;
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// frame = (ink + frame * keep) / 255 for bytes bytes, the division rounded as the painter
// rounds its blends ((t + (t >> 8) + 128) >> 8, which every t up to 255 * 255 allows in 16
// bits); 16 bytes at a time where SSE2 is there.
void BlendInk(uint8_t* frame, const uint16_t* ink, const uint8_t* keep, int bytes) {
    int i = 0;
#if defined(KAVEL_SSE2)
    if (ActiveWideLoops() >= WideLoops::Sse2) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        auto blended = [&](__m128i f, __m128i k, const uint16_t* n) {
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(f, k),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(n)));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        for (; i + 16 <= bytes; i += 16) {
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + i));
            const __m128i low =
                blended(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(k, zero), ink + i);
            const __m128i high =
                blended(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(k, zero), ink + i + 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; i < bytes; ++i) {
        const int t = ink[i] + frame[i] * keep[i];
        frame[i] = static_cast<uint8_t>((t + (t >> 8) + 128) >> 8);
    }
}

// A row's text drawn once into the part of its area that lies in the frame, as what drawing it
// onto any background gives: the painter mixes the pen's colour and the background by the
// ink's cover of each channel, which the text drawn over black and over white tells (over
// white each channel reads its black value plus the share of the background it keeps). Drawing
// it onto a frame is then (pen * (255 - keep) + frame * keep) / 255 per byte, in the painter's
// own rounding. Laying the text out and rasterising it costs several times that blend, and the
// text stays the same for a whole conversion or preview.
struct TextMask {
    QString text;
    FontSpec font;
    int x = 0, y = 0, frameWidth = 0, frameHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the mask's place in the frame
    std::vector<uint16_t> ink;                     // pen * (255 - keep), width * 3 a row
    std::vector<uint8_t> keep;                     // width * 3 bytes a row
    std::vector<uint8_t> rowDrawn;                 // per row: any byte with keep below 255
    // The same as one plane per channel (width a row), for rows held as channels.
    std::vector<uint16_t> inkChannels[3];
    std::vector<uint8_t> keepChannels[3];
};

// The text drawn over one level (0 or 255) into a bitmap of the mask's size.
Bitmap TextOver(const TextMask& mask, uint8_t level) {
    Bitmap bitmap(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        std::memset(bitmap.Row(y), level, static_cast<size_t>(mask.width) * Bitmap::BytesPerPixel);
    DrawOverlayText(bitmap, mask.text, mask.font, mask.x - mask.left, mask.y - mask.top);
    return bitmap;
}

const TextMask& TextMaskOf(const FilesRecord& record, int frameWidth, int frameHeight) {
    thread_local std::unique_ptr<TextMask> last;
    if (last && last->x == record.TextX && last->y == record.TextY &&
        last->frameWidth == frameWidth && last->frameHeight == frameHeight &&
        last->text == record.WatermarkText && last->font == record.WatermarkFont)
        return *last;
    auto mask = std::make_unique<TextMask>();
    mask->text = record.WatermarkText;
    mask->font = record.WatermarkFont;
    mask->x = record.TextX;
    mask->y = record.TextY;
    mask->frameWidth = frameWidth;
    mask->frameHeight = frameHeight;
    const PictureArea area =
        OverlayTextArea(record.WatermarkText, record.WatermarkFont, record.TextX, record.TextY);
    mask->left = std::max(area.Left, 0);
    mask->top = std::max(area.Top, 0);
    const int width = std::min(area.Right, frameWidth) - mask->left;
    const int height = std::min(area.Bottom, frameHeight) - mask->top;
    if (width > 0 && height > 0) {
        mask->width = width;
        mask->height = height;
        const Bitmap black = TextOver(*mask, 0);
        const Bitmap white = TextOver(*mask, 255);
        // An opaque pen is mixed with the background by the cover; a translucent one is laid
        // over it, the black value plus the background's kept share (rounded on its own, which
        // the sum here matches within a level).
        const QColor pen = record.WatermarkFont.Color;
        const bool opaque = pen.alpha() == 255;
        const int penBytes[3] = {pen.blue(), pen.green(), pen.red()};
        const size_t rowBytes = static_cast<size_t>(width) * Bitmap::BytesPerPixel;
        mask->ink.resize(rowBytes * height);
        mask->keep.resize(rowBytes * height);
        mask->rowDrawn.assign(height, 0);
        for (int y = 0; y < height; ++y) {
            uint16_t* ink = mask->ink.data() + rowBytes * y;
            uint8_t* keep = mask->keep.data() + rowBytes * y;
            for (size_t i = 0; i < rowBytes; ++i) {
                const int k = std::clamp(white.Row(y)[i] - black.Row(y)[i], 0, 255);
                keep[i] = static_cast<uint8_t>(k);
                ink[i] = static_cast<uint16_t>(
                    opaque ? penBytes[i % 3] * (255 - k)
                           : std::min(black.Row(y)[i] * 255, 65535 - 255 * k));
                mask->rowDrawn[y] |= k != 255;
            }
        }
        const size_t pixels = static_cast<size_t>(width) * height;
        for (int c = 0; c < 3; ++c) {
            mask->inkChannels[c].resize(pixels);
            mask->keepChannels[c].resize(pixels);
            for (size_t i = 0; i < pixels; ++i) {
                mask->inkChannels[c][i] = mask->ink[3 * i + c];
                mask->keepChannels[c][i] = mask->keep[3 * i + c];
            }
        }
    }
    last = std::move(mask);
    return *last;
}

// Row y of the mask's text drawn into a row of the frame held as channels.
void DrawTextRow(const TextMask& mask, int y, const ChannelRow& row) {
    const int maskRow = y - mask.top;
    if (maskRow < 0 || maskRow >= mask.height || !mask.rowDrawn[maskRow])
        return;
    const size_t at = static_cast<size_t>(mask.width) * maskRow;
    for (int c = 0; c < 3; ++c)
        BlendInk(row.Channel[c] + mask.left, mask.inkChannels[c].data() + at,
                 mask.keepChannels[c].data() + at, mask.width);
}

// The part of a picture watermark that lies in the frame, one plane per channel, for rows held
// as channels.
struct PictureChannels {
    int left = 0, top = 0, width = 0, height = 0;  // its place in the frame
    int style = 1, alpha = 0;
    std::vector<uint8_t> channels[3];  // width a row
    std::vector<uint8_t> opacity;      // width a row; empty when the picture is opaque

    bool Set(const OverlayPicture& overlay, int x, int y, int frameWidth, int frameHeight) {
        const Bitmap& picture = overlay.Pixels;
        // 64-bit so that positions near the limits of int cannot overflow the edge sums.
        const int64_t right = std::min<int64_t>(int64_t{x} + picture.Width(), frameWidth);
        const int64_t bottom = std::min<int64_t>(int64_t{y} + picture.Height(), frameHeight);
        left = std::max(x, 0);
        top = std::max(y, 0);
        width = static_cast<int>(std::max<int64_t>(right - left, 0));
        height = static_cast<int>(std::max<int64_t>(bottom - top, 0));
        if (width == 0 || height == 0)
            return false;
        const size_t pixels = static_cast<size_t>(width) * height;
        ChannelRow row;
        row.Count = width;
        for (int c = 0; c < 3; ++c) channels[c].resize(pixels);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < 3; ++c)
                row.Channel[c] = channels[c].data() + static_cast<size_t>(width) * r;
            SplitPixels(picture.Pixel(left - x, top - y + r), row, 0, width);
        }
        opacity.clear();
        if (!overlay.Opacity.empty()) {
            opacity.resize(pixels);
            for (int r = 0; r < height; ++r)
                std::memcpy(opacity.data() + static_cast<size_t>(width) * r,
                            overlay.Opacity.data() +
                                static_cast<size_t>(top - y + r) * picture.Width() + (left - x),
                            static_cast<size_t>(width));
        }
        return true;
    }

    void DrawRow(int y, const ChannelRow& row) const {
        if (y < top || y >= top + height)
            return;
        const size_t at = static_cast<size_t>(width) * (y - top);
        for (int c = 0; c < 3; ++c) {
            if (opacity.empty())
                BlendPictureBytes(row.Channel[c] + left, channels[c].data() + at, width, style,
                                  alpha);
            else
                BlendPictureBytes(row.Channel[c] + left, channels[c].data() + at,
                                  opacity.data() + at, width, 1, style, alpha);
        }
    }
};

void DrawText(Bitmap& frame, const FilesRecord& record) {
    if (record.WatermarkText.isEmpty() || frame.Empty())
        return;
    if (!HaveGuiApplication()) {
        WarnNoGuiApplicationOnce();
        return;
    }
    const TextMask& mask = TextMaskOf(record, frame.Width(), frame.Height());
    const int rowBytes = mask.width * Bitmap::BytesPerPixel;
    for (int y = 0; y < mask.height; ++y) {
        if (!mask.rowDrawn[y])
            continue;
        const size_t at = static_cast<size_t>(rowBytes) * y;
        BlendInk(frame.Pixel(mask.left, mask.top + y), mask.ink.data() + at, mask.keep.data() + at,
                 rowBytes);
    }
}

void DrawPicture(Bitmap& frame, const FilesRecord& record, const OverlayPicture* picture) {
    if (picture)
        BlendPicture(frame, picture->Pixels, record.ImageX, record.ImageY, record.TransparentStyle,
                     record.ImageAlpha, picture->OpacityData());
}

}  // namespace

QFont OverlayFont(const FontSpec& font) {
    QFont result(font.Name);
    // A size of 0 would give no text at all; such a record keeps the default size. Sizes
    // beyond any frame are limited so the conversion to pixels cannot overflow.
    const int64_t points = font.Size != 0
                               ? std::min<int64_t>(std::abs(int64_t{font.Size}), MaxFontPoints)
                               : FontSpec{}.Size;
    result.setPixelSize(static_cast<int>(std::max<int64_t>(1, (points * PositionDpi + 36) / 72)));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

bool DrawOverlayText(Bitmap& frame, const QString& text, const FontSpec& font, int x, int y) {
    if (text.isEmpty() || frame.Empty())
        return true;
    if (!HaveGuiApplication()) {
        WarnNoGuiApplicationOnce();
        return false;
    }
    QImage image(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                 QImage::Format_BGR888);
    QPainter painter(&image);
    const QFont qfont = OverlayFont(font);
    painter.setFont(qfont);
    painter.setPen(font.Color);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The position is the top of the line; the painter places text on its base line.
    painter.drawText(QPointF(x, y + QFontMetrics(qfont).ascent()), text);
    return true;
}

PictureArea OverlayTextArea(const QString& text, const FontSpec& font, int x, int y) {
    if (text.isEmpty() || !HaveGuiApplication())
        return {};
    // A row's text stays the same for a whole conversion, and laying it out costs about as much
    // as converting its area: the last one of each thread is kept.
    struct Last {
        QString text;
        FontSpec font;
        int x = 0, y = 0;
        PictureArea area;
    };
    thread_local std::unique_ptr<Last> last;
    if (last && last->x == x && last->y == y && last->text == text && last->font == font)
        return last->area;
    const QFont qfont = OverlayFont(font);
    const QFontMetrics metrics(qfont);
    const int baseline = metrics.ascent();
    // The ink as the metrics see it, and the whole line the underline and strike-out run along.
    QRect ink = metrics.boundingRect(text).translated(0, baseline);
    ink = ink.united(QRect(0, 0, std::max(1, metrics.horizontalAdvance(text)), metrics.height()));
    const int margin = 4 + qfont.pixelSize() / 4;
    ink.adjust(-margin, -margin, margin, margin);
    const PictureArea area{ClampToInt(int64_t{x} + ink.left()), ClampToInt(int64_t{y} + ink.top()),
                           ClampToInt(int64_t{x} + ink.right() + 1),
                           ClampToInt(int64_t{y} + ink.bottom() + 1)};
    last.reset(new Last{text, font, x, y, area});
    return area;
}

bool LoadOverlayPicture(const QString& path, OverlayPicture* picture) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        file.size() > MaxPictureFileBytes)
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray format = PictureFormatOf(path);
    if (!PictureDataComplete(bytes, format))
        return false;

    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    // A photo whose file says it was taken turned shows upright, as picture viewers show it.
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return false;
    // Only a PNG's alpha counts: bitmaps have always been drawn opaque.
    const bool alpha = format == "png" && image.hasAlphaChannel();
    // Straight (not premultiplied) alpha, so the colours are the file's own.
    if (alpha)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const QImage colours = image.convertToFormat(QImage::Format_BGR888);
    const QImage opacities = alpha ? image.convertToFormat(QImage::Format_Alpha8) : QImage();
    if (colours.isNull() || (alpha && opacities.isNull()))
        return false;

    OverlayPicture loaded;
    loaded.Pixels = Bitmap(colours.width(), colours.height());
    const size_t rowBytes = static_cast<size_t>(colours.width()) * Bitmap::BytesPerPixel;
    for (int y = 0; y < colours.height(); ++y)
        std::memcpy(loaded.Pixels.Row(y), colours.constScanLine(y), rowBytes);
    if (alpha) {
        const size_t width = static_cast<size_t>(opacities.width());
        loaded.Opacity.resize(width * opacities.height());
        for (int y = 0; y < opacities.height(); ++y)
            std::memcpy(loaded.Opacity.data() + width * y, opacities.constScanLine(y), width);
        if (std::all_of(loaded.Opacity.begin(), loaded.Opacity.end(),
                        [](uint8_t o) { return o == 255; }))
            loaded.Opacity.clear();
    }
    *picture = std::move(loaded);
    return true;
}

bool LoadBitmapFile(const QString& path, Bitmap* picture) {
    OverlayPicture loaded;
    if (!LoadOverlayPicture(path, &loaded))
        return false;
    *picture = std::move(loaded.Pixels);
    return true;
}

std::shared_ptr<const OverlayPicture> PictureCache::Picture(const QString& path) {
    FileStamp stamp;
    if (path.isEmpty() || !StatFile(path, &stamp))
        return nullptr;

    std::lock_guard lock(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.size == stamp.size &&
        found->second.modifiedNs == stamp.modifiedNs)
        return found->second.picture;

    // Decoding under the lock keeps two threads from decoding the same file twice; pictures
    // change rarely, so the wait is the exception.
    std::shared_ptr<OverlayPicture> decoded = std::make_shared<OverlayPicture>();
    if (!LoadOverlayPicture(path, decoded.get()))
        decoded.reset();
    if (found == entries_.end() && entries_.size() >= MaxEntries)
        entries_.clear();
    entries_[path] = Entry{stamp.size, stamp.modifiedNs, decoded};
    return decoded;
}

void PictureCache::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void ApplyFrameEffects(Bitmap& frame, const FilesRecord& record) {
    if (frame.Empty())
        return;
    const ColorEffects& effects = EffectsOf(record);
    if (effects.Empty())
        return;
    RunInRowBands(frame.Height(), 1, frame.Width(),
                  [&](int first, int end) { effects.Apply(frame, first, end); });
}

void OverlaySequence(Bitmap& frame, const FilesRecord& record, const OverlayPicture* picture) {
    if (!record.ProcessText && !record.ProcessImage) {
        ApplyFrameEffects(frame, record);
        DrawText(frame, record);
        DrawPicture(frame, record, picture);
    } else if (record.ProcessText && !record.ProcessImage) {
        DrawText(frame, record);
        ApplyFrameEffects(frame, record);
        DrawPicture(frame, record, picture);
    } else if (!record.ProcessText && record.ProcessImage) {
        DrawPicture(frame, record, picture);
        ApplyFrameEffects(frame, record);
        DrawText(frame, record);
    } else {
        DrawText(frame, record);
        DrawPicture(frame, record, picture);
        ApplyFrameEffects(frame, record);
    }
}

bool OverlaySequence(FramePainter& painter, const FilesRecord& record,
                     const OverlayPicture* picture) {
    const ColorEffects& effects = EffectsOf(record);
    enum class Step { Text, Picture };
    // The overlays drawn before the colour effects (which then act on them) and after them, in
    // the order of the bitmap sequence.
    std::vector<Step> before, after;
    if (!record.ProcessText && !record.ProcessImage) {
        after = {Step::Text, Step::Picture};
    } else if (record.ProcessText && !record.ProcessImage) {
        before = {Step::Text};
        after = {Step::Picture};
    } else if (!record.ProcessText && record.ProcessImage) {
        before = {Step::Picture};
        after = {Step::Text};
    } else {
        before = {Step::Text, Step::Picture};
    }
    const bool hasText = !record.WatermarkText.isEmpty();
    const bool hasPicture = picture != nullptr && !picture->Pixels.Empty();
    if (effects.Empty() && !hasText && !hasPicture)
        return true;

    auto areas = [&](const std::vector<Step>& steps) {
        std::vector<PictureArea> result;
        for (Step step : steps) {
            if (step == Step::Text && hasText)
                result.push_back(OverlayTextArea(record.WatermarkText, record.WatermarkFont,
                                                 record.TextX, record.TextY));
            if (step == Step::Picture && hasPicture)
                result.push_back({record.ImageX, record.ImageY,
                                  ClampToInt(int64_t{record.ImageX} + picture->Pixels.Width()),
                                  ClampToInt(int64_t{record.ImageY} + picture->Pixels.Height())});
        }
        return result;
    };
    auto draw = [&](const std::vector<Step>& steps) -> std::function<void(Bitmap&)> {
        if (steps.empty())
            return nullptr;
        return [&record, picture, steps](Bitmap& frame) {
            for (Step step : steps) {
                if (step == Step::Text)
                    DrawText(frame, record);
                else
                    DrawPicture(frame, record, picture);
            }
        };
    };
    PictureDrawing drawing;
    drawing.FirstAreas = areas(before);
    drawing.DrawFirst = draw(before);
    drawing.LastAreas = areas(after);
    drawing.DrawLast = draw(after);
    if (effects.Empty())
        return painter.Draw(drawing);

    drawing.EveryRow = [&effects](Bitmap& frame, int first, int end) {
        effects.Apply(frame, first, end);
    };
    drawing.EveryRowChannels = [&effects](const ChannelRow& row) { effects.ApplyChannels(row); };
    // Rows that go through the effects as channels take the text and the picture as channels
    // too, so their areas need no trip through 24-bit pixels of their own. The mask and the
    // picture's planes are made here, on the calling thread, before the bands share them.
    const TextMask* mask = nullptr;
    if (hasText) {
        if (HaveGuiApplication())
            mask = &TextMaskOf(record, painter.Width(), painter.Height());
        else
            WarnNoGuiApplicationOnce();
    }
    thread_local PictureChannels pictureChannels;
    const bool pictureInFrame =
        hasPicture && pictureChannels.Set(*picture, record.ImageX, record.ImageY, painter.Width(),
                                          painter.Height());
    pictureChannels.style = record.TransparentStyle;
    pictureChannels.alpha = record.ImageAlpha;
    const PictureChannels* planes = pictureInFrame ? &pictureChannels : nullptr;
    auto drawRow =
        [&](const std::vector<Step>& steps) -> std::function<void(int, const ChannelRow&)> {
        if (steps.empty())
            return nullptr;
        return [steps, mask, planes](int y, const ChannelRow& row) {
            for (Step step : steps) {
                if (step == Step::Text && mask)
                    DrawTextRow(*mask, y, row);
                if (step == Step::Picture && planes)
                    planes->DrawRow(y, row);
            }
        };
    };
    drawing.FirstRowChannels = drawRow(before);
    drawing.LastRowChannels = drawRow(after);
    return painter.Draw(drawing);
}

bool DrawRecordOverlays(FramePainter& painter, const FilesRecord& record, PictureCache& pictures) {
    std::shared_ptr<const OverlayPicture> picture;
    if (!record.WatermarkImage.isEmpty())
        picture = pictures.Picture(record.WatermarkImage);
    return OverlaySequence(painter, record, picture.get());
}

void DrawRecordOverlays(Bitmap& frame, const FilesRecord& record, PictureCache& pictures) {
    std::shared_ptr<const OverlayPicture> picture;
    if (!record.WatermarkImage.isEmpty())
        picture = pictures.Picture(record.WatermarkImage);
    OverlaySequence(frame, record, picture.get());
}

}  // namespace kavel
