#include "app/FileInfoModel.h"

#include "probe/MediaProbe.h"

#include <QFileInfo>

#include <cmath>

namespace kavel {

namespace {

constexpr int WholeNameLimit = 46;
constexpr int ShortNameHead = 40;

QString Number(int64_t value) {
    return value > 0 ? QString::number(value) : QString();
}

QString RateText(int num, int den) {
    if (num <= 0 || den <= 0)
        return {};
    if (num % den == 0)
        return QString::number(num / den);
    return QString::number(double(num) / den, 'f', 2);
}

}  // namespace

QString ShortFileName(const QString& fileName) {
    if (fileName.size() < WholeNameLimit)
        return fileName;
    const QString suffix = QFileInfo(fileName).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    return fileName.left(ShortNameHead) + QStringLiteral("..") + extension + QStringLiteral("  ");
}

QString DurationSecondsText(int64_t microseconds) {
    if (microseconds < 0)
        return {};
    const int64_t milliseconds = microseconds / 1000;
    return QString::asprintf("%lld.%.3d", static_cast<long long>(milliseconds / 1000),
                             int(milliseconds % 1000)) +
           QStringLiteral(" Second");
}

QString AudioFormatFromDescription(const QString& description) {
    static const QString marker = QStringLiteral("Audio:");
    const int at = description.indexOf(marker);
    if (at < 0)
        return {};
    int start = at + marker.size();
    if (start < description.size() && description[start] == QLatin1Char(' '))
        ++start;
    int end = description.indexOf(QLatin1Char(','), start);
    const int lineEnd = description.indexOf(QLatin1Char('\n'), start);
    if (end < 0 || (lineEnd >= 0 && lineEnd < end))
        end = lineEnd;
    return description.mid(start, end < 0 ? -1 : end - start).trimmed();
}

int64_t PictureCount(int64_t durationUs, int rateNum, int rateDen) {
    if (durationUs < 0 || rateNum <= 0 || rateDen <= 0)
        return -1;
    return std::llround(double(durationUs) / 1e6 * rateNum / rateDen);
}

FileInfoTexts DescribeFile(const QString& path) {
    if (path.isEmpty())
        return {};
    MediaProbe probe;
    if (!probe.LoadFile(path.toStdString()))
        return {};
    return DescribeProbedFile(probe);
}

FileInfoTexts DescribeProbedFile(MediaProbe& probe) {
    FileInfoTexts texts;
    if (probe.VideoStreamCount() <= 0)
        return texts;
    const QString name = QFileInfo(QString::fromStdString(probe.FileName())).fileName();
    texts.SourceName = ShortFileName(name);
    texts.ShortenedName = texts.SourceName != name;
    FileStreamInfo file;
    probe.GetFileStreamInfo(file);
    texts.FileLength = DurationSecondsText(file.Duration);
    texts.Format = QString::fromStdString(probe.FormatShortName());

    VideoStreamInfo video;
    if (probe.GetVideoStreamInfo(probe.FirstVideoStream(), video)) {
        if (video.Width > 0 && video.Height > 0)
            texts.Resolution = QStringLiteral("%1x%2").arg(video.Width).arg(video.Height);
        texts.BitRate = Number(video.BitRate);
        texts.FrameRate = RateText(video.FrameRateNum, video.FrameRateDen);
        const int64_t duration = video.DurationUS > 0 ? video.DurationUS : file.Duration;
        texts.TotalFrame = Number(
            video.AttachedPicture ? 1
                                  : PictureCount(duration, video.FrameRateNum, video.FrameRateDen));
    }

    AudioStreamInfo audio;
    if (probe.FirstAudioStream() >= 0 &&
        probe.GetAudioStreamInfo(probe.FirstAudioStream(), audio)) {
        texts.AudioBitRate = Number(audio.BitRate);
        texts.SampleRate = Number(audio.SampleRate);
        texts.Channel = Number(audio.Channels);
        texts.AudioFormat = AudioFormatFromDescription(QString::fromStdString(probe.Description()));
    }
    return texts;
}

}  // namespace kavel
