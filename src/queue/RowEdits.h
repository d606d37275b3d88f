#pragma once

// The edits a row carries, by kind: what the list marks on each row, and what "Copy edits" and
// "Paste edits" (and an editor's "Apply to the N selected files") carry from one row to others.

#include "queue/ConversionList.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace kavel {

enum class EditKind { Trim, Crop, Zoom, Watermarks, Effects };

// Which kinds a copy carries; all of them unless the user unticks some.
struct EditKinds {
    bool Trim = true;
    bool Crop = true;
    bool Zoom = true;
    bool Watermarks = true;
    bool Effects = true;
    bool Tracks = true;  // the audio tracks, the subtitles and the quality

    bool Any() const { return Trim || Crop || Zoom || Watermarks || Effects || Tracks; }
    static EditKinds None() { return {false, false, false, false, false, false}; }
};

// One marker of a row: a letter drawn in its source column, and the edit in words.
struct EditMarker {
    EditKind Kind;
    QChar Letter;         // T, C, W, E
    QString Name;         // "Trim", "Crop", "Watermark", "Effects"
    QString Description;  // "Trim: from 00:00:01.000 for 00:00:04.000"
};

// The row's markers in a fixed order (trim, crop, watermark, effects); none for a row without
// edits. A zoom chosen for the row counts with its crop.
std::vector<EditMarker> EditMarkers(const FilesRecord& record);
// The descriptions, one a line; empty without edits.
QString EditsText(const FilesRecord& record);

// What the paste needs to know of a file: its duration (microseconds, negative when unknown)
// and its picture size (empty for a file without pictures or one that cannot be read).
struct MediaFacts {
    int64_t DurationUs = -1;
    QSize FrameSize;
};
using MediaFactsOf = std::function<MediaFacts(const QString& path)>;
// The facts as the probe reads them.
MediaFacts ProbeMediaFacts(const QString& path);

// A kind of edit one file did not take, and why.
struct PasteRefusal {
    int Row;
    QString Path;
    QString What;    // "trim", "crop"
    QString Reason;  // "it ends at 00:00:08.000, beyond the file's length 00:00:05.000"
};

// Copies the kinds of from into every row of rows. A trim that starts or ends beyond a file's
// length, or a crop that leaves no picture of a file (or is asked of a file without pictures), is
// refused for that file, which still takes the other kinds; each refusal is returned. Each changed
// row is announced.
std::vector<PasteRefusal> PasteEdits(ConversionList& list, const std::vector<int>& rows,
                                     const FilesRecord& from, const EditKinds& kinds,
                                     const MediaFactsOf& factsOf);
// The refusals in one message; empty when there are none.
QString RefusalsText(const std::vector<PasteRefusal>& refusals);

}  // namespace kavel
