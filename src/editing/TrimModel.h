#pragma once

#include "editing/FilesRecord.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kavel {

// What the trim editor decides, without a screen or a player: the chosen start and end of one
// file, their texts, the seek bar's selection, the preview-ended mark and the record fields OK
// stores. The window forwards the player's events and its buttons here and shows the answers;
// every change is announced by Changed. Main thread only.
//
// A file of unknown length (duration 0 or negative) has no selection on the seek bar: the
// start and end are taken from the playing position only, and OK stores them as they stand.
class TrimModel : public QObject {
    Q_OBJECT

public:
    // What OK writes into the row.
    struct Result {
        int64_t TrimStart = 0;
        int64_t TrimLength = 0;
        // The row's "Trimmed Length" column; untouched when TouchColumn is false.
        bool TouchColumn = false;
        QString TrimmedLength;
    };

    // A source path of more than this many characters is shortened for its label.
    static constexpr int LongestShownName = 50;

    // The player opened the file (duration in microseconds as the player reports it, negative
    // when unknown): the times start empty, the preview-ended mark is cleared and OK is enabled.
    void FileOpened(int64_t durationUs);
    // The file could not be opened: OK stays disabled, so nothing of another file is stored.
    void OpenFailed();
    // Takes the start and end stored in the row (after FileOpened).
    void Load(const FilesRecord& record);
    // The window is shown again: whatever the last showing left, the preview draws the overlays.
    void Shown();

    // Set start / set end from the playing position; nothing before a position above 0 was
    // reported. True when the value was taken.
    bool SetStart(int64_t positionUs);
    bool SetEnd(int64_t positionUs);
    // A start or end typed as HH:MM:SS.mmm (the fraction may have one to three digits or be left
    // out). Taken only when it lies within the file's length (when known) and keeps the start
    // before the end; otherwise nothing changes and the answer says why. Empty when taken.
    QString TypeStart(const QString& text);
    QString TypeEnd(const QString& text);
    // text as HH:MM:SS.mmm in microseconds; false when it is not such a time.
    static bool ParseTime(const QString& text, int64_t* us);
    // The whole file.
    void Reset();
    // The preview played to the end: the player rests on the first picture, the overlays stop.
    void EndReached();

    // What OK stores; only meaningful while OkEnabled.
    Result Accept() const;

    bool Opened() const { return opened_; }
    bool OkEnabled() const { return opened_; }
    bool PreviewEnded() const { return previewEnded_; }
    bool KnownDuration() const { return durationUs_ > 0; }
    int64_t DurationUs() const { return durationUs_; }
    int64_t StartUs() const { return startUs_; }
    int64_t EndUs() const { return endUs_; }
    QString StartText() const;
    QString EndText() const;
    QString LengthText() const;
    // The play time and length labels: the position reported, and the file's length, which
    // stays when the preview has played to its end.
    static QString PlayTimeText(int64_t positionUs);
    QString DurationText() const;
    // The seek bar's value for the playing position on a bar of maximum steps.
    int SeekBarValue(int64_t positionUs, int maximum) const { return Scale(positionUs, maximum); }
    // The seek bar's selection for a bar of maximum steps: empty (0, 0) for an unknown length.
    int SelectionStart(int maximum) const;
    int SelectionEnd(int maximum) const;
    // The position in microseconds that a seek bar value stands for; -1 when it stands for none.
    int64_t SeekTarget(int value, int maximum) const;

    // The source path as its label shows it: long paths keep their first 44 characters, "..",
    // the extension and two spaces.
    static QString ShortSourceName(const QString& path);

signals:
    void Changed();

private:
    int Scale(int64_t us, int maximum) const;
    static QString BadTimeText();

    bool opened_ = false;
    bool previewEnded_ = false;
    int64_t durationUs_ = 0;
    int64_t startUs_ = 0;
    int64_t endUs_ = 0;
    bool lengthShown_ = false;  // "Trim Length" shows end - start only for a valid range
};

}  // namespace kavel
