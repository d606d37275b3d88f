#include "profiles/JobBuilder.h"

#include "common/IniFile.h"
#include "common/Prompter.h"
#include "common/TimeText.h"
#include "editing/CropModel.h"
#include "editing/FilesRecord.h"
#include "engine/base/EngineLogger.h"
#include "engine/options/CodecNames.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/StreamJob.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

using namespace profile;

// Video encoder choices that name a kind of file rather than an encoder: they leave the
// container's default encoder in charge. Every other stored name is the encoder to use, and one
// the libraries lack is an error, never a silent substitute.
const QSet<QString>& ContainerDefaultNames() {
    static const QSet<QString> names = {"3gp", "3g2", "mov", "flv", "swf", "wmv3"};
    return names;
}

// An encoder the engine will find, through the successors of older names ("libfaac" is "aac").
bool EncoderAvailable(const QString& name) {
    return FindEncoder(name.toStdString()) != nullptr;
}

const QSet<QString>& ForcedMuxers() {
    static const QSet<QString> muxers = {"ipod", "3gp", "3g2", "avi",    "psp",
                                         "mov",  "vcd", "flv", "mpegts", "vob"};
    return muxers;
}

// Profile families whose profiles are made for one device: their lists hold what the device
// plays, so the largest size and bit rate listed are the device's limits.
constexpr int kDeviceFamilies[] = {0, 1, 2};

// The family for today's phones, tablets, televisions and browsers.
constexpr int kTodayFamily = 6;

// Options of the encoders that family brings in: 8-bit 4:2:0 (H.264 High, HEVC Main, VP9
// profile 0, AV1 main) and speeds a two-core machine converts 1080p with in reasonable time.
struct EncoderExtras {
    const char* Encoder;
    const char* Options;  // extended option lines
};

constexpr EncoderExtras kTodayEncoders[] = {
    // The 8x8 transform is what makes the profile High; the shared preset leaves it off.
    {"libx264", "flags2=+dct8x8"},
    {"libx265", "pix_fmt=yuv420p\npreset=superfast\nx265-params=log-level=error"},
    {"libvpx-vp9", "pix_fmt=yuv420p\ndeadline=good\ncpu-used=5\nrow-mt=1"},
    {"libsvtav1", "pix_fmt=yuv420p\npreset=8"},
};

// The engine's video sync method that keeps every picture once at its own time.
constexpr int kVariableRateSync = 2;

// Picture sizes that encoders refuse outright, which the engine would only find when it opens
// the encoder: the HEVC encoder takes 16x16 at least, the AV1 encoder 64x64 to 16384x8704, and
// the MPEG-1 and MPEG-4 headers hold no larger size than 4095 and 8191. 0: no limit.
struct EncoderSizeLimit {
    const char* Encoder;
    const char* Kind;
    int MinWidth, MinHeight;
    int MaxWidth, MaxHeight;
};

constexpr EncoderSizeLimit kEncoderSizeLimits[] = {
    {"libx265", "HEVC", 16, 16, 0, 0},
    {"libsvtav1", "AV1", 64, 64, 16384, 8704},
    {"mpeg4", "MPEG-4", 0, 0, 8191, 8191},
    {"mpeg1video", "MPEG-1", 0, 0, 4095, 4095},
};

// Four-character tags that players look for in an AVI: the profile and the encoder decide.
struct VideoTagRule {
    int Code;  // -1: any profile
    const char* Encoder;
    const char* Tag;
};

constexpr VideoTagRule kVideoTags[] = {
    {406, "mpeg4", "DIVX"},
    {407, "mpeg4", "XVID"},
    {-1, "libxvid", "XVID"},
};

// The H.264 levels from 3.0 up with their frame size (macroblocks), macroblock rate, bit rate
// and buffer limits (kbit/s and kbit, the Main profile's, which High also meets).
struct H264Level {
    int Level;
    long MaxFrameSize;
    long MaxMacroblockRate;
    long MaxKbps;
    long MaxBufferKbit;
};

constexpr H264Level kH264Levels[] = {
    {30, 1620, 40500, 10000, 10000},      {31, 3600, 108000, 14000, 14000},
    {32, 5120, 216000, 20000, 20000},     {40, 8192, 245760, 20000, 25000},
    {41, 8192, 245760, 50000, 62500},     {42, 8704, 522240, 50000, 62500},
    {50, 22080, 589824, 135000, 135000},  {51, 36864, 983040, 240000, 240000},
    {52, 36864, 2073600, 240000, 240000},
};

// The lowest level from 3.0 up that a width x height picture at this rate and peak bit rate
// (0: none) fits, the highest when none does.
const H264Level& H264LevelFor(int width, int height, double frameRate, long peakKbps) {
    const long macroblocks = long((width + 15) / 16) * long((height + 15) / 16);
    for (const H264Level& level : kH264Levels)
        if (macroblocks <= level.MaxFrameSize &&
            macroblocks * frameRate <= level.MaxMacroblockRate && peakKbps <= level.MaxKbps)
            return level;
    return std::end(kH264Levels)[-1];
}

}  // namespace

bool H264LevelCeiling(int level, long& maxKbps, long& maxBufferKbit) {
    for (const H264Level& entry : kH264Levels)
        if (entry.Level == level) {
            maxKbps = entry.MaxKbps;
            maxBufferKbit = entry.MaxBufferKbit;
            return true;
        }
    return false;
}

namespace {

// The peak an H.264 stream of this average rate may reach, so that players can buffer it; the
// profiles' own 1500 kbit/s preset ceiling is the least.
constexpr long kH264LeastPeak = 1500000;

// "30000/1001", "29.97" or "25" as a rate; 0 for anything else.
double RateValue(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return IsNumberText(text) ? text.toDouble() : 0.0;
    const double num = text.left(slash).toDouble();
    const double den = text.mid(slash + 1).toDouble();
    return den > 0 ? num / den : 0.0;
}

std::string Std(const QString& text) {
    return text.toStdString();
}

QString Number(long long value) {
    return QString::number(value);
}

int Even(int value) {
    return (value / 2) * 2;
}

// Trunc into an int; sizes of 0 make the ratios infinite, which must not become undefined.
int TruncInt(long double value) {
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp<long double>(std::trunc(value), INT_MIN, INT_MAX));
}

class Builder {
public:
    Builder(const JobSources& sources, const FilesRecord& record, int code, OutputOptions& output,
            MediaProbe& probe, InputOptions& input)
        : sources_(sources),
          record_(record),
          code_(code),
          section_(ProfileSection(code)),
          output_(output),
          probe_(probe),
          input_(input) {}

    void Run() {
        ApplyDiscTarget();
        if (Para(paraVideoEncoder, QString()).trimmed().isEmpty()) {
            BuildAudioOnly();
            return;
        }
        const QString encoder = Para(paraVideoEncoder, QString());
        ChooseVideoCodec(encoder);
        QString filter;
        if (probe_.VideoStreamCount() <= 0) {
            output_.DisableVideo = true;
        } else {
            ReadSource();
            ChooseVideoBitrate();
            ChooseFrameRate();
            ChooseContainer();
            ChooseOutputSize();
            ClearUnsetCrop();
            filter = ApplyZoom();
            FitDevice(encoder);
        }
        AppendFilter(filter);
        ChooseVideoJobAudio();
    }

    // The size of the pictures the job encodes (the padding's frame when it has one), found as
    // Run finds it but without asking: false when the source has no pictures, or when the
    // stored size is no size (Run then asks what to use).
    bool PlannedPictureSize(int& width, int& height) {
        if (probe_.VideoStreamCount() <= 0)
            return false;
        ReadSource();
        if (!ChooseOutputSize(false))
            return false;
        width = outWidth_;
        height = outHeight_;
        return true;
    }

private:
    QString Para(const QString& key, const QString& def) const {
        return sources_.Settings.ReadString(section_, key, def);
    }
    QString CatalogFormat() const { return sources_.Catalog.Format(code_).toLower(); }

    void ApplyDiscTarget() {
        struct Target {
            const char* Keyword;
            int Type;
            int Norm;
            const char* WideSize;  // the size that makes a DVD 16:9; null for the fixed 4:3 ones
        };
        static const Target targets[] = {
            {"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"},
            {"ntsc-vcd", 1, 2, nullptr},   {"pal-vcd", 1, 1, nullptr},
            {"ntsc-svcd", 2, 2, nullptr},  {"pal-svcd", 2, 1, nullptr},
        };
        const QString format = CatalogFormat();
        for (const Target& target : targets) {
            if (format != QLatin1String(target.Keyword))
                continue;
            output_.TargetType = target.Type;
            output_.TargetNorm = target.Norm;
            output_.AspectRatio = "4:3";
            if (target.WideSize && Para(paraVideoSize, NoChoices) == QLatin1String(target.WideSize))
                output_.AspectRatio = "16:9";
        }
    }

    // The audio parameters shared by both kinds of job.
    void ChooseSampleRate() {
        const QString rate = Para(paraSampleRate, QStringLiteral("44100"));
        if (!IsAsSource(rate) && IsIntegerText(rate) && rate.toInt() > 0)
            output_.AudioSampleRate = rate.toInt();
    }

    void ChooseVolume() {
        const QString volume = Para(paraVolume, QStringLiteral("3"));
        if (volume == QLatin1String("256"))
            return;
        if (!IsIntegerText(volume))
            throw InvalidIntegerError(volume);
        output_.AudioVolume = volume.toInt();
    }

    void ChooseAudioBitrate() {
        const QString rate = Para(paraAudioBitRate, QStringLiteral("128"));
        if (IsAsSource(rate) || !IsNumberText(rate))
            return;
        const auto bitrate = static_cast<long long>(std::trunc(rate.toDouble() * 1000.0));
        if (bitrate > 0)
            output_.AudioBitrate = int(bitrate);
    }

    void BuildAudioOnly() {
        output_.AudioCodec = Std(Para(paraAudioEncoder, QStringLiteral("libfaac")));
        const QString channels = Para(paraChannel, QStringLiteral("2"));
        if (!IsAsSource(channels) && IsIntegerText(channels) && channels.toInt() > 0)
            output_.AudioChannels = channels.toInt();
        ChooseSampleRate();
        ChooseAudioBitrate();
        ChooseVolume();
        input_.ExtOptions = "vn=1";
        output_.DisableVideo = true;
        output_.DisableSubtitle = true;
    }

    void ChooseVideoCodec(const QString& encoder) {
        if (!ContainerDefaultNames().contains(encoder))
            output_.VideoCodec = Std(encoder);
        if (encoder == QLatin1String("mpeg2video"))
            output_.TargetType = 3;
        if (encoder == H264Encoder) {
            const QString format = CatalogFormat();
            if (format == QLatin1String("psp"))
                output_.VideoPreset = "libx264-psp";
            else if (format == QLatin1String("ipod"))
                output_.VideoPreset = "libx264-ipod";
            else if (format == QLatin1String("ps3"))
                output_.VideoPreset = "libx264-ps3";
            else
                output_.VideoPreset = "libx264-mp4";
        }
    }

    void ReadSource() {
        VideoStreamInfo info;
        if (probe_.GetVideoStreamInfo(probe_.FirstVideoStream(), info)) {
            // A recording turned by its display matrix is converted upright: the zoom fits
            // the picture as it is shown.
            const bool sideways = info.Rotation == 90 || info.Rotation == 270;
            sourceWidth_ = sideways ? info.Height : info.Width;
            sourceHeight_ = sideways ? info.Width : info.Height;
            sourceBitrate_ = info.BitRate;
            if (info.DisplayAspectRatio > 0 && sourceHeight_ > 0) {
                const double aspect =
                    sideways ? 1.0 / info.DisplayAspectRatio : double(info.DisplayAspectRatio);
                displayWidth_ = std::max(2, int(std::lround(sourceHeight_ * aspect)));
            } else {
                displayWidth_ = sourceWidth_;
            }
            if (!info.AttachedPicture) {
                sourceFrameRate_ = SourceRateText(info);
                sourceTimeGrid_ = TimeGridText(info);
            }
        }
    }

    // The source's picture rate as the engine takes it: the stream's own rate, exact
    // (30000/1001), or its average where the pictures come at a variable rate, so that no
    // picture is dropped or doubled beyond what the average asks for. Empty when unknown.
    static QString SourceRateText(const VideoStreamInfo& info) {
        const bool real = info.FrameRateNum > 0 && info.FrameRateDen > 0;
        const bool average = info.AverageFrameRateNum > 0 && info.AverageFrameRateDen > 0;
        const auto text = [](int num, int den) {
            return QStringLiteral("%1/%2").arg(num).arg(den);
        };
        if (!average)
            return real ? text(info.FrameRateNum, info.FrameRateDen) : QString();
        const double averageRate = double(info.AverageFrameRateNum) / info.AverageFrameRateDen;
        if (real) {
            const double realRate = double(info.FrameRateNum) / info.FrameRateDen;
            // Timestamp ticks are no picture rate; within half a percent the rate is constant.
            if (realRate <= 240 && std::abs(realRate - averageRate) <= realRate * 0.005)
                return text(info.FrameRateNum, info.FrameRateDen);
        }
        return text(info.AverageFrameRateNum, info.AverageFrameRateDen);
    }

    // The stream's real rate (the finest rate all its times fit) when it is a picture rate, not
    // timestamp ticks; empty otherwise.
    static QString TimeGridText(const VideoStreamInfo& info) {
        if (info.FrameRateNum <= 0 || info.FrameRateDen <= 0 ||
            double(info.FrameRateNum) / info.FrameRateDen > 240)
            return {};
        return QStringLiteral("%1/%2").arg(info.FrameRateNum).arg(info.FrameRateDen);
    }

    void ChooseVideoBitrate() {
        const QString rate = Para(paraVideoBitRate, QStringLiteral("512"));
        // A constant quality takes the place of the bit rate (ApplyConstantQuality).
        if (ParseQualityText(rate) && OffersConstantQuality(sources_, code_))
            return;
        if (!IsAsSource(rate) && IsIntegerText(rate)) {
            if (rate.toInt() > 0)
                output_.VideoBitrate = rate.toInt() * 1000;
        } else {
            output_.VideoBitrate = sourceBitrate_;
        }
    }

    void ChooseFrameRate() {
        const QString rate = Para(paraFrameRate, QStringLiteral("29.97"));
        if (!IsAsSource(rate) && IsNumberText(rate) && rate.toDouble() > 0) {
            output_.FrameRate = Std(rate);
        } else if (IsAsSource(rate) && HoldsPictureTimes()) {
            // Every picture once at its own time: a recording whose rate varies keeps its
            // pictures (and so its average rate), where a fixed rate would copy some and drop
            // others. The time grid is the finest rate the source's times fit, which no two
            // pictures share a step of; a steady source gives the same pictures either way.
            output_.VideoSyncMethod = kVariableRateSync;
            if (!sourceTimeGrid_.isEmpty())
                output_.FrameRate = Std(sourceTimeGrid_);
            else if (!sourceFrameRate_.isEmpty())
                output_.FrameRate = Std(sourceFrameRate_);
        } else if (IsAsSource(rate) && !sourceFrameRate_.isEmpty()) {
            output_.FrameRate = Std(sourceFrameRate_);
        }
    }

    // The output's container gives each picture a time of its own (ISO media, Matroska).
    bool HoldsPictureTimes() const {
        static const QSet<QString> containers = {"mp4", "m4v", "mov", "3gp", "3g2", "mkv", "webm"};
        return containers.contains(sources_.Catalog.FileExt(code_).toLower());
    }

    void ChooseContainer() {
        const QString format = sources_.Catalog.Format(code_);
        if (ForcedMuxers().contains(format.toLower()))
            output_.FileFormat = Std(format);
    }

    // False, without a size, where only the question could tell and mayAsk is false.
    bool ChooseOutputSize(bool mayAsk = true) {
        QString size = Para(paraVideoSize, NoChoices);
        if (const std::optional<FitBox> box = ParseFitFrameSize(size)) {
            FitIntoBox(*box);
            return true;
        }
        bool asSource = IsFrameSizeAsSource(size);
        const qsizetype p = size.indexOf(QLatin1Char('x')) + 1;  // from 1; 0 when absent
        if (!asSource && p >= 2 && p < size.size()) {
            const QString width = size.left(p - 1);
            const QString height = size.mid(p);
            outWidth_ = IsIntegerText(width) ? width.toInt() : sourceWidth_;
            outHeight_ = IsIntegerText(height) ? height.toInt() : sourceHeight_;
            FitH263Size(size);
            return true;
        }
        if (!asSource) {
            if (!mayAsk)
                return false;
            asSource = !sources_.Prompt.AskYesNo(
                ConfirmCaption,
                QCoreApplication::translate(
                    "kavel::JobBuilder", "Error output Video Size.Use the default size 320x240?"));
            if (!asSource) {
                outWidth_ = 320;
                outHeight_ = 240;
                return true;
            }
        }
        outWidth_ = sourceWidth_;
        outHeight_ = sourceHeight_;
        return true;
    }

    // The picture as it is shown, less the row's crop margins (pan and scan shows a 4:3 part of
    // it), keeps its shape and its size when it fits the box, and shrinks to fit when it does
    // not; it never grows. A portrait picture fits the box turned upright. Sides are even.
    void FitIntoBox(const FitBox& box) {
        const double pixelAspect = sourceWidth_ > 0 ? double(displayWidth_) / sourceWidth_ : 1.0;
        double width =
            (sourceWidth_ - std::max(0, record_.CropLeft) - std::max(0, record_.CropRight)) *
            pixelAspect;
        double height =
            sourceHeight_ - std::max(0, record_.CropTop) - std::max(0, record_.CropBottom);
        if (record_.Zoom == ZoomPanScan)
            width = std::min(width, height * 4.0 / 3.0);
        if (width <= 0 || height <= 0) {  // unknown, or cropped away: the engine says why
            outWidth_ = sourceWidth_;
            outHeight_ = sourceHeight_;
            return;
        }
        shapeWidth_ = width;
        shapeHeight_ = height;
        int boxWidth = box.Width, boxHeight = box.Height;
        if ((height > width) != (boxHeight > boxWidth))
            std::swap(boxWidth, boxHeight);
        const double scale = std::min({1.0, boxWidth / width, boxHeight / height});
        outWidth_ = std::max(2, Even(int(std::lround(width * scale))));
        outHeight_ = std::max(2, Even(int(std::lround(height * scale))));
    }

    // H.263 accepts only its picture formats: other sizes move up to the next one.
    void FitH263Size(const QString& size) {
        static const QString allowed = QStringLiteral("704x576,352x288,176x144,160x120,128x96");
        if (QString::fromStdString(output_.VideoCodec).toLower() != QLatin1String("h263") ||
            allowed.contains(size))
            return;
        if (outWidth_ > 176 && outWidth_ <= 352) {
            outWidth_ = 352;
            outHeight_ = 288;
        } else if (outWidth_ > 352) {
            outWidth_ = 704;
            outHeight_ = 576;
        }
    }

    void ClearUnsetCrop() {
        for (int* crop :
             {&output_.CropTop, &output_.CropBottom, &output_.CropLeft, &output_.CropRight})
            if (*crop == -1)
                *crop = 0;
    }

    bool RecordCrops() const {
        return record_.CropTop > 0 || record_.CropLeft > 0 || record_.CropBottom > 0 ||
               record_.CropRight > 0;
    }

    // The part of the source the row keeps, in source pixels of the upright picture.
    int CroppedWidth() const {
        return sourceWidth_ - std::max(0, record_.CropLeft) - std::max(0, record_.CropRight);
    }
    int CroppedHeight() const {
        return sourceHeight_ - std::max(0, record_.CropTop) - std::max(0, record_.CropBottom);
    }

    // The engine cuts the row's margins off before it scales: every zoom then frames the kept
    // part, whichever sides are cut.
    void CropAsRecorded() {
        if (!RecordCrops())
            return;
        output_.CropTop = std::max(0, record_.CropTop);
        output_.CropBottom = std::max(0, record_.CropBottom);
        output_.CropLeft = std::max(0, record_.CropLeft);
        output_.CropRight = std::max(0, record_.CropRight);
    }

    struct Margins {
        int Top = 0, Bottom = 0, Left = 0, Right = 0;
    };

    // Fits the kept part of the source into the output frame: the scaled picture rounded down
    // to even, and what is left split in two halves, each rounded down to even.
    Margins MarginRule() const {
        Margins m;
        const double width = shapeWidth_ > 0 ? shapeWidth_ : CroppedWidth();
        const double height = shapeHeight_ > 0 ? shapeHeight_ : CroppedHeight();
        const double t = width / outWidth_;
        const double u = height / outHeight_;
        if (t > u) {
            const int scaled = TruncInt(static_cast<long double>(height) / t);
            m.Top = m.Bottom = 2 * ((outHeight_ - 2 * (scaled / 2)) / 4);
        } else if (t < u) {
            const int scaled = TruncInt(static_cast<long double>(width) / u);
            m.Left = m.Right = 2 * ((outWidth_ - 2 * (scaled / 2)) / 4);
        }
        return m;
    }

    QString FrameSize(int w, int h) const { return Number(w) + 'x' + Number(h); }
    QString Aspect(int w, int h) const { return Number(w) + ':' + Number(h); }

    void SetSizeAndAspect(int w, int h) {
        output_.FrameSize = Std(FrameSize(w, h));
        output_.AspectRatio = Std(Aspect(w, h));
    }

    QString ApplyZoom() {
        const QString& zoom = record_.Zoom;
        if (zoom == ZoomFull)
            return ZoomStretch();
        if (zoom == ZoomLetterBox)
            return ZoomLetterBoxed();
        if (zoom == ZoomPanScan)
            return ZoomPanAndScan();
        if (zoom == ZoomCenter)
            return ZoomCentered();
        return {};
    }

    QString ZoomStretch() {
        CropAsRecorded();
        SetSizeAndAspect(outWidth_, outHeight_);
        return {};
    }

    // The kept part keeps its shape inside the frame, with black bands where it leaves room.
    QString ZoomLetterBoxed() {
        const Margins m = MarginRule();
        CropAsRecorded();
        SetSizeAndAspect(outWidth_ - m.Left - m.Right, outHeight_ - m.Top - m.Bottom);
        return QStringLiteral("pad=%1:%2:%3:%4")
            .arg(outWidth_)
            .arg(outHeight_)
            .arg(m.Left)
            .arg(m.Top);
    }

    // The middle of the kept part, as much of it as has the frame's shape, fills the frame:
    // the rest of the wider side is cut off, half on each end (even numbers of pixels).
    QString ZoomPanAndScan() {
        CropAsRecorded();
        SetSizeAndAspect(outWidth_, outHeight_);
        const int width = CroppedWidth(), height = CroppedHeight();
        if (width <= 0 || height <= 0 || outWidth_ <= 0 || outHeight_ <= 0)
            return {};
        const long double pixelAspect =
            sourceWidth_ > 0 && displayWidth_ > 0 ? (long double)displayWidth_ / sourceWidth_ : 1;
        const long double frame = (long double)outWidth_ / outHeight_;
        const long double shown = width * pixelAspect / height;
        if (shown > frame) {
            const int cut = Even(TruncInt((width - height * frame / pixelAspect) / 2));
            output_.CropLeft = std::max(0, record_.CropLeft) + cut;
            output_.CropRight = std::max(0, record_.CropRight) + cut;
        } else if (shown < frame) {
            const int cut = Even(TruncInt((height - width * pixelAspect / frame) / 2));
            output_.CropTop = std::max(0, record_.CropTop) + cut;
            output_.CropBottom = std::max(0, record_.CropBottom) + cut;
        }
        return {};
    }

    // The kept part at its own size in the middle of the output frame, with black borders; one
    // larger than the frame in either direction is first shrunk to fit it, as the letterbox
    // does. The inner size is what gets encoded before the padding, so the picture keeps its
    // shape.
    QString ZoomCentered() {
        const int width = CroppedWidth(), height = CroppedHeight();
        int innerWidth = Even(width);
        int innerHeight = Even(height);
        int left = 0, top = 0;
        if (width <= outWidth_ && height <= outHeight_) {
            left = Even((outWidth_ - innerWidth) / 2);
            top = Even((outHeight_ - innerHeight) / 2);
        } else {
            const Margins m = MarginRule();
            innerWidth = outWidth_ - m.Left - m.Right;
            innerHeight = outHeight_ - m.Top - m.Bottom;
            left = m.Left;
            top = m.Top;
        }
        CropAsRecorded();
        SetSizeAndAspect(innerWidth, innerHeight);
        return QStringLiteral("pad=%1:%2:%3:%4:black")
            .arg(outWidth_)
            .arg(outHeight_)
            .arg(left)
            .arg(top);
    }

    // What players of the profile's kind decode, whatever the source and the library's
    // defaults: today's encoders keep a 4:4:4 source's sampling, DV has one sampling per norm,
    // Motion JPEG is full-range 4:2:0 (its encoder refuses the video range), AVI players find
    // MPEG-4 by its tag, and an H.264 level must cover the frame.
    void FitDevice(const QString& encoder) {
        if (encoder == QLatin1String("mpeg4") || encoder == QLatin1String("libxvid") ||
            encoder == H264Encoder)
            AddExtOption(QStringLiteral("pix_fmt=yuv420p"));
        else if (encoder == QLatin1String("mjpeg"))
            AddExtOption(QStringLiteral("pix_fmt=yuvj420p"));
        else if (encoder == QLatin1String("dvvideo"))
            AddExtOption(outHeight_ == 480 ? QStringLiteral("pix_fmt=yuv411p")
                                           : QStringLiteral("pix_fmt=yuv420p"));
        for (const VideoTagRule& rule : kVideoTags)
            if ((rule.Code == -1 || rule.Code == code_) && encoder == QLatin1String(rule.Encoder)) {
                output_.VideoTag = rule.Tag;
                break;
            }
        const bool deviceFamily = std::find(std::begin(kDeviceFamilies), std::end(kDeviceFamilies),
                                            code_ / 100) != std::end(kDeviceFamilies);
        if (encoder == H264Encoder)
            FitH264Level(deviceFamily);
        if (deviceFamily)
            KeepWithinDeviceLimits(encoder);
        if (code_ / 100 == kTodayFamily)
            FitTodaysPlayers(encoder);
        ChooseHdr(encoder);
    }

    // An HDR source (a phone's HLG or PQ recording): today's HEVC, VP9 and AV1 keep it, in 10
    // bits, unless the profile's HDR choice converts it; everything else is written 8-bit SDR,
    // tone-mapped by the engine.
    void ChooseHdr(const QString& encoder) {
        VideoStreamInfo info;
        if (!probe_.GetVideoStreamInfo(probe_.FirstVideoStream(), info) || !info.Colour.IsHdr())
            return;
        // A choice for this run alone (the command line's --hdr) wins over the stored one.
        const QString choice =
            sources_.HdrChoice.isEmpty() ? Para(paraHdr, HdrKeep) : sources_.HdrChoice;
        const bool keep =
            OffersHdrChoice(code_, encoder) && choice.compare(HdrToSdr, Qt::CaseInsensitive) != 0;
        AddExtOption(keep ? QStringLiteral("pix_fmt=yuv420p10le\nhdr=keep")
                          : QStringLiteral("hdr=sdr"));
    }

    // The level covers the frame, its rate and the rate ceiling. Outside the device families
    // (whose ceiling is their device's) the ceiling follows the bit rate, half as much again
    // and at least the presets' 1500 kbit/s, with a buffer of two seconds of it, so that a
    // profile's higher rates are reached rather than held at the preset's ceiling.
    void FitH264Level(bool deviceFamily) {
        long peak = 0;
        if (!deviceFamily && output_.VideoBitrate > 0)
            peak = std::max<long>(kH264LeastPeak, long(output_.VideoBitrate) * 3 / 2);
        const H264Level& level =
            H264LevelFor(outWidth_, outHeight_, OutputFrameRate(), (peak + 999) / 1000);
        if (level.Level > kH264Levels[0].Level)
            AddExtOption(QStringLiteral("level=%1").arg(level.Level));
        if (peak > 0) {
            peak = std::min(peak, level.MaxKbps * 1000);
            output_.VideoMaxRate = int(peak);
            output_.VideoBufSize = int(std::min(2 * peak, level.MaxBufferKbit * 1000));
        }
    }

    // What today's phones, televisions and browsers look for: HEVC under the "hvc1" tag in
    // MP4, the index at the front of an MP4 so that playing starts before the whole file has
    // arrived, and the encoders' 4:2:0 and speed settings.
    void FitTodaysPlayers(const QString& encoder) {
        for (const EncoderExtras& extras : kTodayEncoders)
            if (encoder == QLatin1String(extras.Encoder))
                AddExtOption(QString::fromLatin1(extras.Options));
        if (sources_.Catalog.FileExt(code_).toLower() != QLatin1String("mp4"))
            return;
        if (encoder == QLatin1String("libx265"))
            output_.VideoTag = "hvc1";
        // The muxer is named first: its options are only known once it is chosen.
        AddExtOption(QStringLiteral("f=mp4\nmovflags=+faststart"));
    }

    double OutputFrameRate() const {
        if (!output_.FrameRate.empty())
            return RateValue(QString::fromStdString(output_.FrameRate));
        if (!sourceFrameRate_.isEmpty())
            return RateValue(sourceFrameRate_);
        return 30.0;
    }

    // The largest size and bit rate in the profile's own lists are what its device plays.
    // "As source" choices above them are reported; H.264's rate control is held to the limit.
    void KeepWithinDeviceLimits(const QString& encoder) {
        int maxWidth = 0, maxHeight = 0;
        for (const QString& item :
             sources_.Catalog.Choices(code_, ProfileParameter::VideoSize).Items) {
            const qsizetype x = item.indexOf(QLatin1Char('x'));
            if (x <= 0 || !IsIntegerText(item.left(x)) || !IsIntegerText(item.mid(x + 1)))
                continue;
            maxWidth = std::max(maxWidth, item.left(x).toInt());
            maxHeight = std::max(maxHeight, item.mid(x + 1).toInt());
        }
        int maxKbps = 0;
        for (const QString& item :
             sources_.Catalog.Choices(code_, ProfileParameter::VideoBitRate).Items)
            if (IsIntegerText(item))
                maxKbps = std::max(maxKbps, item.toInt());

        if (maxWidth > 0 && (outWidth_ > maxWidth || outHeight_ > maxHeight))
            Log(llWarning,
                "Profile %d: the frame size %dx%d is larger than the device plays (at most %dx%d)",
                code_, outWidth_, outHeight_, maxWidth, maxHeight);
        if (maxKbps > 0 && output_.VideoBitrate > maxKbps * 1000)
            Log(llWarning,
                "Profile %d: the video bit rate %d kbit/s is above what the device plays (at most "
                "%d kbit/s)",
                code_, output_.VideoBitrate / 1000, maxKbps);
        if (maxKbps > 0 && encoder == H264Encoder)
            output_.VideoMaxRate = maxKbps * 1000;
    }

    void AddExtOption(const QString& line) {
        if (!output_.ExtOptions.empty())
            output_.ExtOptions += '\n';
        output_.ExtOptions += Std(line);
    }

    void AppendFilter(const QString& filter) {
        if (output_.VideoFilters.empty())
            output_.VideoFilters = Std(filter);
        else
            output_.VideoFilters += "," + Std(filter);
    }

    void ChooseVideoJobAudio() {
        QString encoder = Para(paraAudioEncoder, QString());
        if (encoder == QLatin1String("libamr_nb"))
            encoder = QStringLiteral("libopencore_amrnb");
        output_.AudioCodec = Std(encoder);
        if (encoder.trimmed().isEmpty())
            output_.DisableAudio = true;
        const QString channels = Para(paraChannel, QStringLiteral("2"));
        if (!IsAsSource(channels) && IsIntegerText(channels))
            output_.AudioChannels = channels.toInt();
        ChooseVolume();
        ChooseSampleRate();
        ChooseAudioBitrate();
    }

    const JobSources& sources_;
    const FilesRecord& record_;
    const int code_;
    const QString section_;
    OutputOptions& output_;
    MediaProbe& probe_;
    InputOptions& input_;

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int displayWidth_ = 0;  // the width the source is shown at, its pixels' shape applied
    // The shape of the picture a "fit" size was made for (0: the source's own size).
    double shapeWidth_ = 0.0;
    double shapeHeight_ = 0.0;
    int sourceBitrate_ = -1;
    QString sourceFrameRate_;  // "num/den"; empty when unknown
    QString sourceTimeGrid_;   // "num/den" of TimeGridText; empty when unknown
    int outWidth_ = 0;
    int outHeight_ = 0;
};

// The encoder the profile names for a stream the source has and the libraries lack; empty
// when they have every one.
QString MissingEncoder(const JobSources& sources, int code, MediaProbe& probe) {
    const QString section = ProfileSection(code);
    const QString video = sources.Settings.ReadString(section, paraVideoEncoder, QString());
    const bool videoJob = !video.trimmed().isEmpty();
    if (videoJob && probe.VideoStreamCount() > 0 && !ContainerDefaultNames().contains(video) &&
        !EncoderAvailable(video))
        return video;
    QString audio = sources.Settings.ReadString(section, paraAudioEncoder,
                                                videoJob ? QString() : QStringLiteral("libfaac"));
    if (audio == QLatin1String("libamr_nb"))
        audio = QStringLiteral("libopencore_amrnb");
    if (!audio.trimmed().isEmpty() && probe.AudioStreamCount() > 0 && !EncoderAvailable(audio))
        return audio;
    return {};
}

// Why the profile's video encoder cannot take the pictures the job would make, naming its
// limit; empty when it can, or when the size is not known without asking.
QString PictureSizeObstacle(const JobSources& sources, const FilesRecord& record, int code,
                            MediaProbe& probe) {
    const QString encoder =
        sources.Settings.ReadString(ProfileSection(code), paraVideoEncoder, QString());
    const auto limit = std::find_if(
        std::begin(kEncoderSizeLimits), std::end(kEncoderSizeLimits),
        [&](const EncoderSizeLimit& entry) { return encoder == QLatin1String(entry.Encoder); });
    if (limit == std::end(kEncoderSizeLimits))
        return {};
    OutputOptions output;
    InputOptions input;
    int width = 0, height = 0;
    if (!Builder(sources, record, code, output, probe, input).PlannedPictureSize(width, height) ||
        width <= 0 || height <= 0)
        return {};
    const QString made = QString::number(width) + QLatin1Char('x') + QString::number(height);
    const QString kind = QString::fromLatin1(limit->Kind);
    if (width < limit->MinWidth || height < limit->MinHeight)
        return QCoreApplication::translate(
                   "kavel::JobBuilder",
                   "the %1 encoder (%2) takes pictures of %3x%4 at least; this file's would be %5")
            .arg(kind, encoder)
            .arg(limit->MinWidth)
            .arg(limit->MinHeight)
            .arg(made);
    if ((limit->MaxWidth > 0 && width > limit->MaxWidth) ||
        (limit->MaxHeight > 0 && height > limit->MaxHeight))
        return QCoreApplication::translate(
                   "kavel::JobBuilder",
                   "the %1 encoder (%2) takes pictures of %3x%4 at most; this file's would be %5")
            .arg(kind, encoder)
            .arg(limit->MaxWidth)
            .arg(limit->MaxHeight)
            .arg(made);
    return {};
}

}  // namespace

QString ConversionObstacle(const JobSources& sources, const FilesRecord& record, int code,
                           MediaProbe& probe) {
    const QString section = ProfileSection(code);
    const QString videoEncoder = sources.Settings.ReadString(section, paraVideoEncoder, QString());
    const bool hasSound = probe.AudioStreamCount() > 0;
    const bool hasPictures = probe.VideoStreamCount() > 0;
    if (videoEncoder.trimmed().isEmpty()) {
        if (!hasSound)
            return QCoreApplication::translate("kavel::JobBuilder", "has no sound to convert");
    } else if (!hasPictures) {
        // DV frames are pictures with their sound; other video profiles take the sound alone
        // when they have an audio encoder.
        const QString audioEncoder =
            sources.Settings.ReadString(section, paraAudioEncoder, QString());
        if (videoEncoder == QLatin1String("dvvideo") || audioEncoder.trimmed().isEmpty() ||
            !hasSound)
            return QCoreApplication::translate("kavel::JobBuilder", "has no pictures");
    }
    if (const QString missing = MissingEncoder(sources, code, probe); !missing.isEmpty())
        return QCoreApplication::translate("kavel::JobBuilder",
                                           "the FFmpeg libraries lack the encoder \"%1\"")
            .arg(missing);
    if (hasPictures && !videoEncoder.trimmed().isEmpty()) {
        VideoStreamInfo video;
        if (probe.GetVideoStreamInfo(probe.FirstVideoStream(), video)) {
            const bool sideways = video.Rotation == 90 || video.Rotation == 270;
            const QString refusal = CropRefusal(
                {record.CropTop, record.CropBottom, record.CropLeft, record.CropRight},
                sideways ? video.Height : video.Width, sideways ? video.Width : video.Height);
            if (!refusal.isEmpty())
                return refusal;
        }
    }
    FileStreamInfo file;
    if (record.TrimStart > 0 && probe.GetFileStreamInfo(file) && file.Duration > 0 &&
        record.TrimStart >= file.Duration)
        return QCoreApplication::translate("kavel::JobBuilder",
                                           "the trim starts after the end of the file (%1)")
            .arg(FormatDuration(file.Duration));
    return PictureSizeObstacle(sources, record, code, probe);
}

void BuildConversionJob(const JobSources& sources, const FilesRecord& record, int code,
                        OutputOptions& output, MediaProbe& probe, InputOptions& input) {
    Builder(sources, record, code, output, probe, input).Run();
}

}  // namespace kavel
