/*
 * Builds the file information dialog's texts from a MediaProbe: DescribeFile opens its own probe
 * and hands it to DescribeProbedFile. DescribeProbedFile reads the file's info, the first video
 * stream, the first audio stream and the track list, and formats each fact through the small
 * helpers here. An empty text stands for an unknown fact, while a group whose stream is missing
 * says "none".
 */
#include "app/FileInfoModel.h"

#include "engine/probe/MediaProbe.h"
#include "engine/probe/MediaTracks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

// A name of 46 characters or more is cut to its first 40.
constexpr int WholeNameLimit = 46;
constexpr int ShortNameHead = 40;

// Zero and negative values are unknown and give an empty text, so the -1 of PictureCount shows
// nothing.
QString Number(int64_t value) {
    return value > 0 ? QString::number(value) : QString();
}

// The codec's short name of a probe's codec text "name(long name)".
QString CodecName(const std::string& codec) {
    const QString text = QString::fromStdString(codec);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    // A "(" that is absent or at position 0 keeps the whole text; "h264(long name)" gives "h264".
    return (open > 0 ? text.left(open) : text).trimmed();
}

QString RateText(int num, int den) {
    if (num <= 0 || den <= 0)
        return {};
    // Whole rates print without decimals: 25/1 gives "25", while 30000/1001 gives "29.97".
    if (num % den == 0)
        return QString::number(num / den);
    return QString::number(double(num) / den, 'f', 2);
}

}  // namespace

QString ShortFileName(const QString& fileName) {
    if (fileName.size() < WholeNameLimit)
        return fileName;
    // A 50-character "….mkv" becomes its first 40 characters, "..", ".mkv" and two blanks, 48
    // characters in all; a name without a suffix gets no extension.
    const QString suffix = QFileInfo(fileName).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    return fileName.left(ShortNameHead) + QStringLiteral("..") + extension + QStringLiteral("  ");
}

QString DurationSecondsText(int64_t microseconds) {
    if (microseconds < 0)
        return {};
    // Truncated to whole milliseconds and padded to three digits: 1234567 µs gives "1.234", 5000
    // µs gives "0.005".
    const int64_t milliseconds = microseconds / 1000;
    return QCoreApplication::translate("kavel::FileInfoDialog", "%1 Second")
        .arg(QString::asprintf("%lld.%.3d", static_cast<long long>(milliseconds / 1000),
                               int(milliseconds % 1000)));
}

QString AudioFormatFromDescription(const QString& description) {
    static const QString marker = QStringLiteral("Audio:");
    const int at = description.indexOf(marker);
    if (at < 0)
        return {};
    int start = at + marker.size();
    // Only one blank after the marker is skipped; trimmed() removes any others.
    if (start < description.size() && description[start] == QLatin1Char(' '))
        ++start;
    int end = description.indexOf(QLatin1Char(','), start);
    const int lineEnd = description.indexOf(QLatin1Char('\n'), start);
    // The codec ends at the first "," or newline, whichever comes first; with neither, the rest of
    // the text is taken.
    if (end < 0 || (lineEnd >= 0 && lineEnd < end))
        end = lineEnd;
    return description.mid(start, end < 0 ? -1 : end - start).trimmed();
}

QString BitRateText(int64_t bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return {};
    if (bitsPerSecond < 1000)
        return QStringLiteral("%1 bit/s").arg(bitsPerSecond);
    // Adding 500 rounds half up: 95500 bit/s gives 96 kbit/s, 95499 gives 95.
    return QStringLiteral("%1 kbit/s").arg((bitsPerSecond + 500) / 1000);
}

QString ShownSizeText(int width, int height, int rotation, double displayAspectRatio) {
    if (width <= 0 || height <= 0)
        return {};
    const bool sideways = rotation == 90 || rotation == 270;
    int shownWidth = sideways ? height : width;
    const int shownHeight = sideways ? width : height;
    bool square = true;
    if (displayAspectRatio > 0) {
        // A sideways picture is shown with the inverse of the stored ratio, since its width and
        // height have swapped.
        const double aspect = sideways ? 1.0 / displayAspectRatio : displayAspectRatio;
        const int widthAsShown = int(std::lround(shownHeight * aspect));
        // A difference of one pixel is taken as rounding, so square pixels keep the stored width;
        // 720x576 at 16/9 gives 1024, shown as "1024x576 (720x576 stored)".
        if (std::abs(widthAsShown - shownWidth) > 1) {
            shownWidth = widthAsShown;
            square = false;
        }
    }
    QString text = QStringLiteral("%1x%2").arg(shownWidth).arg(shownHeight);
    // Only one note is added: a turned picture says how it is turned, even when its pixels are not
    // square.
    if (rotation != 0)
        text += QCoreApplication::translate("kavel::FileInfoDialog", " (turned %1°)").arg(rotation);
    else if (!square)
        text += QCoreApplication::translate("kavel::FileInfoDialog", " (%1x%2 stored)")
                    .arg(width)
                    .arg(height);
    return text;
}

int64_t PictureCount(int64_t durationUs, int rateNum, int rateDen) {
    if (durationUs < 0 || rateNum <= 0 || rateDen <= 0)
        return -1;
    // Ten seconds at 30000/1001 gives llround(299.7), which is 300.
    return std::llround(double(durationUs) / 1e6 * rateNum / rateDen);
}

FileInfoTexts DescribeFile(const QString& path) {
    if (path.isEmpty())
        return {};
    MediaProbe probe;
    // A file that does not open leaves every field empty.
    if (!probe.LoadFile(path.toStdString()))
        return {};
    return DescribeProbedFile(probe);
}

FileInfoTexts DescribeProbedFile(MediaProbe& probe) {
    FileInfoTexts texts;
    // A negative stream count leaves every field empty.
    if (probe.StreamCount() < 0)
        return texts;
    const QString name = QFileInfo(QString::fromStdString(probe.FileName())).fileName();
    texts.SourceName = ShortFileName(name);
    // True only when ShortFileName actually cut the name.
    texts.ShortenedName = texts.SourceName != name;
    FileStreamInfo file;
    probe.GetFileStreamInfo(file);
    texts.FileLength = DurationSecondsText(file.Duration);
    texts.Container = QString::fromStdString(probe.FormatLongName());
    if (texts.Container.isEmpty())
        texts.Container = QString::fromStdString(probe.FormatShortName());

    const QString none = QStringLiteral("none");
    VideoStreamInfo video;
    // Both a video stream and its readable info are needed, otherwise the video group says "none".
    texts.HasVideo =
        probe.VideoStreamCount() > 0 && probe.GetVideoStreamInfo(probe.FirstVideoStream(), video);
    if (texts.HasVideo) {
        texts.Format = CodecName(video.Codec);
        if (video.AttachedPicture)
            texts.Format +=
                QCoreApplication::translate("kavel::FileInfoDialog", " (cover picture)");
        texts.Resolution =
            ShownSizeText(video.Width, video.Height, video.Rotation, video.DisplayAspectRatio);
        texts.BitRate = BitRateText(video.BitRate);
        // A cover picture has no frame rate, and its picture count is always 1.
        if (!video.AttachedPicture)
            texts.FrameRate = RateText(video.FrameRateNum, video.FrameRateDen);
        // The stream's own duration when it is known, else the file's.
        const int64_t duration = video.DurationUS > 0 ? video.DurationUS : file.Duration;
        texts.TotalFrame = Number(
            video.AttachedPicture ? 1
                                  : PictureCount(duration, video.FrameRateNum, video.FrameRateDen));
        texts.Colour = QString::fromStdString(ColourSummary(video.Colour, video.BitDepth));
    } else {
        texts.Format = none;
    }

    AudioStreamInfo audio;
    texts.HasAudio =
        probe.FirstAudioStream() >= 0 && probe.GetAudioStreamInfo(probe.FirstAudioStream(), audio);
    if (texts.HasAudio) {
        // A lossless stream often knows no rate of its own; alone in its file, the file's is its.
        texts.AudioBitRate = BitRateText(
            audio.BitRate <= 0 && probe.StreamCount() == 1 ? file.BitRate : audio.BitRate);
        if (audio.SampleRate > 0)
            texts.SampleRate = QStringLiteral("%1 Hz").arg(audio.SampleRate);
        texts.Channel = Number(audio.Channels);
        // The codec and its profile; the container's tag for it ("(mp4a / 0x6134706D)") says
        // nothing more.
        static const QRegularExpression tag(QStringLiteral("\\s*\\([^()]* / 0x[0-9A-Fa-f]+\\)"));
        // The codec text comes from the probe's description, not from AudioStreamInfo; "aac (LC)
        // (mp4a / 0x6134706D)" keeps "aac (LC)".
        texts.AudioFormat = AudioFormatFromDescription(QString::fromStdString(probe.Description()))
                                .remove(tag)
                                .trimmed();
    } else {
        texts.AudioFormat = none;
    }
    // Tracks of kind Other are left out of the list.
    for (const TrackInfo& track : ListTracks(probe))
        if (track.Type != TrackInfo::Kind::Other)
            texts.Tracks << QString::fromStdString(TrackText(track));
    return texts;
}

}  // namespace kavel
