#pragma once

#include <QString>

#include <cstdint>

namespace kavel {

class MediaProbe;

// The texts of the file information dialog for one file. Every field is empty when the fact is
// unknown: no file, a file that cannot be opened, a file without video (nothing is shown for
// it), no audio stream, an unknown duration, bit rate or frame rate.
struct FileInfoTexts {
    QString SourceName;
    bool ShortenedName = false;  // the label is then 270 pixels wide
    QString FileLength;
    QString Format;
    QString Resolution;
    QString BitRate;
    QString FrameRate;
    QString TotalFrame;
    QString AudioFormat;
    QString AudioBitRate;
    QString SampleRate;
    QString Channel;

    bool operator==(const FileInfoTexts&) const = default;
};

// The file name as the dialog shows it: whole below 46 characters, else its first 40, "..",
// the extension with its dot and two blanks.
QString ShortFileName(const QString& fileName);
// Microseconds as "%d.%.3d Second" (whole seconds, then milliseconds); empty when negative.
QString DurationSecondsText(int64_t microseconds);
// The codec name of the first "Audio: " of a probe's description, up to the next ",".
QString AudioFormatFromDescription(const QString& description);
// The number of pictures: duration times frame rate, rounded; -1 when either is unknown.
int64_t PictureCount(int64_t durationUs, int rateNum, int rateDen);

// Opens path with a probe of its own (nothing is converted) and fills the texts. Main thread
// only; the engine's libraries must be loaded.
FileInfoTexts DescribeFile(const QString& path);
// The same for a file that probe already holds.
FileInfoTexts DescribeProbedFile(MediaProbe& probe);

}  // namespace kavel
