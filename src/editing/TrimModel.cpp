/*
 * Keeps the trim editor's start, end and file length in microseconds, and turns them into the
 * texts, seek bar positions and row fields the window shows and OK stores. FileOpened or
 * OpenFailed resets the state, Load then takes the row's stored trim, and the set and typed times
 * change it; each change is followed by Changed. Accept turns a range that is invalid, or so short
 * or so long that it means nothing, into a stored length of 0: from the start to the end of the
 * file.
 */
#include "editing/TrimModel.h"

#include "common/TimeText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kavel {

namespace {

// A start or length this close to nothing or to the whole file means "the whole file".
constexpr int64_t NegligibleUs = 1000;
constexpr int64_t UsPerSecond = 1000000;
// Shown for each time text while no file is open.
const QString kZeroTime = QStringLiteral("00:00:00.000");

}  // namespace

void TrimModel::FileOpened(int64_t durationUs) {
    opened_ = true;
    previewEnded_ = false;
    // An unknown (negative) duration is kept as 0, so every later durationUs_ > 0 test treats
    // unknown and zero alike.
    durationUs_ = durationUs > 0 ? durationUs : 0;
    startUs_ = 0;
    endUs_ = 0;
    lengthShown_ = false;
    emit Changed();
}

void TrimModel::OpenFailed() {
    opened_ = false;
    durationUs_ = 0;
    startUs_ = 0;
    endUs_ = 0;
    lengthShown_ = false;
    emit Changed();
}

void TrimModel::Load(const FilesRecord& record) {
    startUs_ = record.TrimStart > 0 ? record.TrimStart : 0;
    // A stored length of 0 means up to the end of the file, so the end becomes the duration; for
    // an unknown length that is 0, which leaves no range and no length text. Example: TrimStart
    // 2,000,000 with TrimLength 5,000,000 gives an end of 7,000,000.
    if (record.TrimLength > 0)
        endUs_ = startUs_ + record.TrimLength;
    else
        endUs_ = durationUs_;
    lengthShown_ = endUs_ > startUs_;
    emit Changed();
}

void TrimModel::Shown() {
    previewEnded_ = false;
    emit Changed();
}

bool TrimModel::SetStart(int64_t positionUs) {
    // A position of 0 or below means the player has not reported one yet, so it is refused rather
    // than taken as the start of the file.
    if (positionUs <= 0)
        return false;
    startUs_ = positionUs;
    // The start is not checked against the end here; a start at or past the end only hides the
    // length text.
    lengthShown_ = endUs_ > startUs_;
    emit Changed();
    return true;
}

bool TrimModel::SetEnd(int64_t positionUs) {
    if (positionUs <= 0)
        return false;
    endUs_ = positionUs;
    lengthShown_ = endUs_ > startUs_;
    emit Changed();
    return true;
}

bool TrimModel::ParseTime(const QString& text, int64_t* us) {
    // Hours take one to six digits, minutes and seconds 0..59, and the fraction follows a dot or a
    // comma.
    static const QRegularExpression time(
        QStringLiteral(R"(^\s*(\d{1,6}):([0-5]?\d):([0-5]?\d)(?:[.,](\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return false;
    // Zeros are padded on the right, so the fraction reads as milliseconds: "5" is 500, "05" is
    // 50, none is 0. Example: "00:01:30.5" gives 90 * 1,000,000 + 500 * 1000 = 90,500,000.
    const QString fraction = (match.captured(4) + QStringLiteral("00")).left(3);
    const int64_t seconds = match.captured(1).toLongLong() * 3600 +
                            match.captured(2).toLongLong() * 60 + match.captured(3).toLongLong();
    *us = seconds * UsPerSecond + fraction.toLongLong() * 1000;
    return true;
}

QString TrimModel::TypeStart(const QString& text) {
    int64_t us = 0;
    if (!ParseTime(text, &us))
        return BadTimeText();
    // The file's length is checked only when it is known, and the end only once one has been set
    // (above 0).
    if (durationUs_ > 0 && us >= durationUs_)
        return QCoreApplication::translate("kavel::TrimWindow",
                                           "The start must lie before the end of the file (%1).")
            .arg(FormatDuration(durationUs_));
    if (endUs_ > 0 && us >= endUs_)
        return QCoreApplication::translate("kavel::TrimWindow",
                                           "The start must come before the end (%1).")
            .arg(FormatDuration(endUs_));
    startUs_ = us;
    lengthShown_ = endUs_ > startUs_;
    emit Changed();
    return {};
}

QString TrimModel::TypeEnd(const QString& text) {
    int64_t us = 0;
    if (!ParseTime(text, &us))
        return BadTimeText();
    if (durationUs_ > 0 && us > durationUs_)
        return QCoreApplication::translate("kavel::TrimWindow",
                                           "The end must lie within the file, which is %1 long.")
            .arg(FormatDuration(durationUs_));
    // The end must follow the start even when the file's length is unknown.
    if (us <= startUs_)
        return QCoreApplication::translate("kavel::TrimWindow",
                                           "The end must come after the start (%1).")
            .arg(FormatDuration(startUs_));
    endUs_ = us;
    // The checks above guarantee end > start, so the length can be shown without comparing again.
    lengthShown_ = true;
    emit Changed();
    return {};
}

QString TrimModel::BadTimeText() {
    return QCoreApplication::translate("kavel::TrimWindow",
                                       "Type the time as HH:MM:SS.mmm, for example 00:01:30.500.");
}

void TrimModel::Reset() {
    startUs_ = 0;
    endUs_ = durationUs_;
    // With an unknown length the end becomes 0, so no length is shown.
    lengthShown_ = durationUs_ > 0;
    emit Changed();
}

void TrimModel::EndReached() {
    previewEnded_ = true;
    emit Changed();
}

TrimModel::Result TrimModel::Accept() const {
    Result result;
    const int64_t start = startUs_ > 0 ? startUs_ : 0;
    if (durationUs_ <= 0) {
        // Unknown length: what was set is stored as it stands; a range cut short at its start
        // runs to the end, whose length nobody knows.
        result.TrimStart = start;
        if (endUs_ > start) {
            result.TrimLength = endUs_ - start;
            result.TouchColumn = true;
            // Whole seconds, truncated: 90,500,000 gives "90".
            result.TrimmedLength = QString::number(result.TrimLength / UsPerSecond);
        }
        return result;
    }
    // A range the model kept while the file's length was unknown, or one whose start was set past
    // its end, fails here and falls back to the whole file.
    const bool valid = startUs_ >= 0 && endUs_ > 0 && startUs_ < endUs_ && endUs_ <= durationUs_;
    const int64_t length = valid ? endUs_ - startUs_ : durationUs_;
    result.TrimStart = start;
    // Example with a 60,000,000 duration: start 0 and end 59,999,500 leave 500 uncut, under
    // NegligibleUs, so 0 is stored; start 10,000,000 and end 20,000,000 store 10,000,000.
    if (length < NegligibleUs || durationUs_ - length < NegligibleUs || length == durationUs_ ||
        !valid)
        result.TrimLength = 0;
    else
        result.TrimLength = length;
    // The column shows what converts: from the start to the end of the file when no length is
    // kept, whatever the end was set to.
    const int64_t converts =
        result.TrimLength > 0 ? result.TrimLength : std::max<int64_t>(0, durationUs_ - start);
    result.TouchColumn = true;
    // Example: TrimLength 0 with start 15,000,000 in a 60,000,000 file gives "45".
    result.TrimmedLength = QString::number(converts / UsPerSecond);
    return result;
}

QString TrimModel::StartText() const {
    return opened_ ? FormatDuration(startUs_) : kZeroTime;
}

QString TrimModel::EndText() const {
    return opened_ ? FormatDuration(endUs_) : kZeroTime;
}

QString TrimModel::LengthText() const {
    return opened_ && lengthShown_ ? FormatDuration(endUs_ - startUs_) : kZeroTime;
}

QString TrimModel::PlayTimeText(int64_t positionUs) {
    return QCoreApplication::translate("kavel::TrimWindow", "Time:    %1")
        .arg(FormatDuration(std::max<int64_t>(positionUs, 0)));
}

QString TrimModel::DurationText() const {
    return QCoreApplication::translate("kavel::TrimWindow", "Duration:    %1")
        .arg(FormatDuration(durationUs_));
}

int TrimModel::Scale(int64_t us, int maximum) const {
    if (durationUs_ <= 0 || maximum <= 0)
        return 0;
    // The position is clamped to 0..duration, and the 64-bit product keeps large maximums from
    // overflowing before the truncating division. Example: 30,000,000 of 120,000,000 on a
    // 1000-step bar gives 250.
    const int64_t value = int64_t(maximum) * std::clamp<int64_t>(us, 0, durationUs_) / durationUs_;
    return int(value);
}

int TrimModel::SelectionStart(int maximum) const {
    return Scale(startUs_, maximum);
}

int TrimModel::SelectionEnd(int maximum) const {
    // Without an end past the start, the selection collapses onto the start and shows as empty.
    return endUs_ > startUs_ ? Scale(endUs_, maximum) : Scale(startUs_, maximum);
}

int64_t TrimModel::SeekTarget(int value, int maximum) const {
    if (durationUs_ <= 0 || maximum <= 0)
        return -1;
    // The value is not clamped to the bar. Example: 250 of 1000 steps in a 120,000,000 file gives
    // 30,000,000.
    return int64_t(double(value) / maximum * double(durationUs_));
}

QString TrimModel::ShortSourceName(const QString& path) {
    if (path.size() <= LongestShownName)
        return path;
    const QString suffix = QFileInfo(path).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    // Example: a 60-character path ending in ".mp4" gives its first 44 characters, "..", ".mp4"
    // and two spaces; a name without a suffix gets no extension.
    return path.left(44) + QStringLiteral("..") + extension + QStringLiteral("  ");
}

}  // namespace kavel
