/*
 * Provides drawing helpers that need no player state. DisplayAspect chooses an aspect, and
 * FitPicture turns it into a centred rectangle with even sides. RgbToYuv601 serves PaletteToYuva,
 * which rewrites a subtitle palette in place into the layout BlendSubtitleRect reads.
 * WaveformStart picks an index into an interleaved ring of samples, and DrawWaveform draws the
 * bands from that index.
 */
#include "player/PictureDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace kavel {

namespace {

constexpr int FractionBits = 10;
// Half is 512; adding it before the shift rounds to nearest instead of truncating.
constexpr int Half = 1 << (FractionBits - 1);

// For example, 0.5 * 224 / 255 * 1024 = 449.76, and adding 0.5 gives 450.
constexpr int Fixed(double value) {
    return static_cast<int>(value * (1 << FractionBits) + 0.5);
}

// Luma spans 219 steps and chroma 224 of the 255 that RGB spans.
constexpr int YR = Fixed(0.299 * 219.0 / 255.0);
constexpr int YG = Fixed(0.587 * 219.0 / 255.0);
constexpr int YB = Fixed(0.114 * 219.0 / 255.0);
constexpr int CbR = Fixed(0.168736 * 224.0 / 255.0);
constexpr int CbG = Fixed(0.331264 * 224.0 / 255.0);
constexpr int CbB = Fixed(0.5 * 224.0 / 255.0);
constexpr int CrR = Fixed(0.5 * 224.0 / 255.0);
constexpr int CrG = Fixed(0.418688 * 224.0 / 255.0);
constexpr int CrB = Fixed(0.081312 * 224.0 / 255.0);

// Clears the low bit after rounding, so odd values go down: 641.3 becomes 641, then 640.
int RoundEven(double value) {
    return static_cast<int>(std::lround(value)) & ~1;
}

// Alpha 0 keeps old and 255 gives value; the division truncates. For old 16, value 235 and alpha
// 128, the result is 32112 / 255 = 125.
uint8_t Mix(int old, int value, int alpha) {
    return static_cast<uint8_t>(((255 - alpha) * old + alpha * value) / 255);
}

}  // namespace

double DisplayAspect(float setting, int pictureWidth, int pictureHeight, int sampleAspectNum,
                     int sampleAspectDen, int areaWidth, int areaHeight) {
    // A positive setting wins; a negative one uses the area only when its size is known, otherwise
    // it falls through to the picture's own aspect.
    if (setting > 0) {
        return setting;
    }
    if (setting < 0 && areaWidth > 0 && areaHeight > 0) {
        return static_cast<double>(areaWidth) / areaHeight;
    }
    // A zero denominator or a non-positive ratio counts as square samples.
    double sampleAspect =
        sampleAspectDen != 0 ? static_cast<double>(sampleAspectNum) / sampleAspectDen : 0.0;
    if (sampleAspect <= 0) {
        sampleAspect = 1.0;
    }
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        return 1.0;
    }
    // For 720x576 with a 16/15 sample aspect: 1.0667 * 720 / 576 = 1.333.
    return sampleAspect * pictureWidth / pictureHeight;
}

PictureRect FitPicture(int areaWidth, int areaHeight, double aspect) {
    PictureRect rect;
    // Returns an all-zero rectangle; the negated test also rejects a NaN aspect.
    if (areaWidth <= 0 || areaHeight <= 0 || !(aspect > 0)) {
        return rect;
    }
    rect.Height = areaHeight;
    // For a 1280x1080 area at 16/9, the width 1920 is too wide, so width becomes 1280, height 720,
    // and y = (1080 - 720) / 2 = 180.
    rect.Width = RoundEven(rect.Height * aspect);
    if (rect.Width > areaWidth) {
        rect.Width = areaWidth;
        rect.Height = RoundEven(rect.Width / aspect);
    }
    rect.X = (areaWidth - rect.Width) / 2;
    rect.Y = (areaHeight - rect.Height) / 2;
    return rect;
}

YuvColor RgbToYuv601(int red, int green, int blue) {
    YuvColor color;
    // The 16 offset is added in fixed point before the shift. Black gives 16; white gives (879 *
    // 255 + 16384 + 512) >> 10 = 235.
    color.Y = (YR * red + YG * green + YB * blue + (16 << FractionBits) + Half) >> FractionBits;
    // The three Cb coefficients, and likewise the Cr ones, sum to 0 (450 - 152 - 298), so any grey
    // gives 128.
    color.Cb = ((-CbR * red - CbG * green + CbB * blue + Half) >> FractionBits) + 128;
    color.Cr = ((CrR * red - CrG * green - CrB * blue + Half) >> FractionBits) + 128;
    return color;
}

void PaletteToYuva(AVSubtitleRect& rect) {
    // Only bitmap rectangles that have a palette are touched, and at most 256 entries are
    // converted.
    if (rect.type != SUBTITLE_BITMAP || rect.data[1] == nullptr) {
        return;
    }
    auto* palette = reinterpret_cast<uint32_t*>(rect.data[1]);
    for (int i = 0; i < rect.nb_colors && i < 256; ++i) {
        const uint32_t argb = palette[i];
        const YuvColor color = RgbToYuv601((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
        // The alpha byte stays on top; Y, Cb and Cr take the places of red, green and blue.
        palette[i] = (argb & 0xFF000000u) | (static_cast<uint32_t>(color.Y) << 16) |
                     (static_cast<uint32_t>(color.Cb) << 8) | static_cast<uint32_t>(color.Cr);
    }
}

void BlendSubtitleRect(AVFrame& picture, const AVSubtitleRect& rect) {
    if (rect.type != SUBTITLE_BITMAP || rect.data[0] == nullptr || rect.data[1] == nullptr) {
        return;
    }
    // Clips the rectangle to the picture; an empty overlap draws nothing.
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.w, picture.width);
    const int bottom = std::min(rect.y + rect.h, picture.height);
    if (left >= right || top >= bottom) {
        return;
    }
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // Maps picture coordinates back into the rectangle's own rows and looks up that pixel's
    // palette entry.
    auto entry = [&](int x, int y) {
        return palette[rect.data[0][(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
    };

    for (int y = top; y < bottom; ++y) {
        uint8_t* luma = picture.data[0] + y * picture.linesize[0];
        for (int x = left; x < right; ++x) {
            const uint32_t yuva = entry(x, y);
            luma[x] = Mix(luma[x], (yuva >> 16) & 0xFF, yuva >> 24);
        }
    }
    // Each chroma sample covers a 2 x 2 block; pixels of the block outside the rectangle count as
    // transparent, so that the rectangle's edges do not tint their neighbours fully.
    for (int cy = top / 2; cy <= (bottom - 1) / 2; ++cy) {
        uint8_t* cb = picture.data[1] + cy * picture.linesize[1];
        uint8_t* cr = picture.data[2] + cy * picture.linesize[2];
        // The range covers every chroma sample that touches a clipped pixel: left 3 and right 6
        // give cx 1 to 2, covering pixels 2 to 5.
        for (int cx = left / 2; cx <= (right - 1) / 2; ++cx) {
            int alphaSum = 0;
            int cbSum = 0;
            int crSum = 0;
            int covered = 0;
            for (int y = cy * 2; y < cy * 2 + 2; ++y) {
                for (int x = cx * 2; x < cx * 2 + 2; ++x) {
                    if (x < left || x >= right || y < top || y >= bottom) {
                        continue;
                    }
                    const uint32_t yuva = entry(x, y);
                    alphaSum += yuva >> 24;
                    cbSum += (yuva >> 8) & 0xFF;
                    crSum += yuva & 0xFF;
                    ++covered;
                }
            }
            if (covered == 0) {
                continue;
            }
            // Divides by 4, not by covered, so a block with two opaque pixels gets alpha 127,
            // while the colours are averaged over the covered pixels only.
            const int alpha = alphaSum / 4;
            cb[cx] = Mix(cb[cx], cbSum / covered, alpha);
            cr[cx] = Mix(cr[cx], crSum / covered, alpha);
        }
    }
}

int WaveformStart(const int16_t* history, int size, int writeIndex, int channels, int wanted) {
    if (channels <= 0 || size <= 0) {
        return 0;
    }
    // Keeps negative indexes in range: with size 100, -30 becomes 70.
    auto wrap = [size](int64_t index) { return static_cast<int>(((index % size) + size) % size); };
    // The product is taken in 64 bits so that a large wanted cannot overflow.
    int start = wrap(static_cast<int64_t>(writeIndex) - static_cast<int64_t>(wanted) * channels);
    int best = start;
    int bestScore = -0x10000;
    // Steps by channels, so every candidate stays on the same channel as start.
    for (int i = 0; i < 1000; i += channels) {
        const int index = wrap(static_cast<int64_t>(start) - i);
        const int a = history[wrap(index + 4 * channels)];
        const int b = history[wrap(index + 5 * channels)];
        // Only a candidate whose samples 4 and 5 frames later differ in sign is scored; with no
        // such candidate, start is returned.
        if ((a < 0) == (b < 0)) {
            continue;
        }
        // The score is the fall over 9 frames. Its lowest value, -65535, is above the initial
        // bestScore, so the first crossing found is always taken.
        const int score = history[index] - history[wrap(index + 9 * channels)];
        if (score > bestScore) {
            bestScore = score;
            best = index;
        }
    }
    return best;
}

void DrawWaveform(Bitmap& area, const int16_t* history, int size, int start, int channels) {
    // The area is cleared before the checks, so invalid input still leaves it black.
    std::memset(area.Data(), 0, static_cast<size_t>(area.Stride()) * area.Height());
    if (channels <= 0 || area.Empty() || size <= 0) {
        return;
    }
    auto white = [&area](int x, int y) {
        if (x >= 0 && x < area.Width() && y >= 0 && y < area.Height()) {
            std::memset(area.Pixel(x, y), 0xFF, Bitmap::BytesPerPixel);
        }
    };
    const int bandHeight = area.Height() / channels;
    // Each half swing takes 45% of its band: a 200-row band allows 90 rows.
    const int halfAmplitude = bandHeight * 9 / 20;
    for (int channel = 0; channel < channels; ++channel) {
        const int centre = channel * bandHeight + bandHeight / 2;
        int index = (start + channel) % size;
        for (int x = 0; x < area.Width(); ++x) {
            // With halfAmplitude 90, 32767 gives 89. Positive samples draw downward from the
            // centre and negative ones upward.
            int length = (history[index] * halfAmplitude) >> 15;
            int top = centre;
            if (length < 0) {
                length = -length;
                top = centre - length;
            }
            for (int y = top; y < top + length; ++y) {
                white(x, y);
            }
            index = (index + channels) % size;
        }
    }
    // Draws the top row of each band after the first; white ignores points outside the area.
    for (int channel = 1; channel < channels; ++channel) {
        for (int x = 0; x < area.Width(); ++x) {
            white(x, channel * bandHeight);
        }
    }
}

}  // namespace kavel
