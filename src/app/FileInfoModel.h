#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kavel {

class MediaProbe;

// The texts of the file information dialog for one file that opens, whatever it holds: its
// name, duration and container (the format's long name); for its first video stream the codec,
// the picture size as it is shown (a recording turned by its display matrix, or with pixels
// that are not square, says so), the bit rate with its unit, the frame rate and the number of
// pictures and its colours (ColourSummary); for its first audio stream the codec, the bit rate
// with its unit, the sample rate in Hz and the channels (the file's bit rate for a stream alone
// in its file that knows none). A group whose stream the file lacks says "none" in its format
// field. Every other field is empty when the fact is unknown; all are empty for no file or a
// file that cannot be opened.
struct FileInfoTexts {
    QString SourceName;
    bool ShortenedName = false;  // the label is then 270 pixels wide
    QString FileLength;
    QString Container;
    bool HasVideo = false;
    bool HasAudio = false;
    QString Format;
    QString Resolution;
    QString BitRate;
    QString FrameRate;
    QString TotalFrame;
    // "HDR (HLG), 10-bit, colours bt2020/arib-std-b67/bt2020nc, tv range" (ColourSummary).
    QString Colour;
    QString AudioFormat;
    QString AudioBitRate;
    QString SampleRate;
    QString Channel;
    // Every video, audio and subtitle track with its language and title, one line each
    // ("audio track 2 (spa, \"Doblaje\", aac, 2 channels, default)").
    QStringList Tracks;

    bool operator==(const FileInfoTexts&) const = default;
};

// The file name as the dialog shows it: whole below 46 characters, else its first 40, "..",
// the extension with its dot and two blanks.
QString ShortFileName(const QString& fileName);
// Microseconds as "%d.%.3d Second" (whole seconds, then milliseconds); empty when negative.
QString DurationSecondsText(int64_t microseconds);
// The codec name of the first "Audio: " of a probe's description, up to the next ",".
QString AudioFormatFromDescription(const QString& description);
// A bit rate in bit/s with its unit: "96 kbit/s" (rounded to the nearest kbit/s from 1000 up),
// "800 bit/s" below; empty when not above 0.
QString BitRateText(int64_t bitsPerSecond);
// The picture size as it is shown: "WxH" of the picture turned upright and with its pixels'
// shape applied, followed by how it is stored when that differs: " (turned 90°)" for a
// recording turned by its display matrix, " (720x576 stored)" for pixels that are not square.
// Empty for an unknown size.
QString ShownSizeText(int width, int height, int rotation, double displayAspectRatio);
// The number of pictures: duration times frame rate, rounded; -1 when either is unknown.
int64_t PictureCount(int64_t durationUs, int rateNum, int rateDen);

// Opens path with a probe of its own (nothing is converted) and fills the texts. Main thread
// only; the engine's libraries must be loaded.
FileInfoTexts DescribeFile(const QString& path);
// The same for a file that probe already holds.
FileInfoTexts DescribeProbedFile(MediaProbe& probe);

}  // namespace kavel
