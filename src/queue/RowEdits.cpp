/*
 * Builds the edit markers and descriptions shown for a list row, and copies chosen kinds of edits
 * from one FilesRecord into many rows. EditMarkers tests each kind with a Has* predicate and pairs
 * it with its *Description text, and EditsText joins those texts. PasteEdits gets each target
 * file's facts through the caller's factsOf, of which ProbeMediaFacts is the probe-based source,
 * but only when a trim or crop is asked. It checks trim and crop against those facts with the
 * *Misfit helpers, copies the fitting kinds with the Take* helpers, and collects refusals for
 * RefusalsText to turn into one message.
 */
#include "queue/RowEdits.h"

#include "common/TimeText.h"
#include "engine/probe/MediaProbe.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace kavel {

namespace {

// A trim exists when its start or its length is positive; a zero length means the trim runs to the
// file's end.
bool HasTrim(const FilesRecord& r) {
    return r.TrimStart > 0 || r.TrimLength > 0;
}
bool HasCrop(const FilesRecord& r) {
    return r.CropTop != 0 || r.CropLeft != 0 || r.CropBottom != 0 || r.CropRight != 0;
}
bool HasWatermark(const FilesRecord& r) {
    return !r.WatermarkText.isEmpty() || !r.WatermarkImage.isEmpty();
}
// Brightness and saturation at 255 with contrast and exposure at 0 count as no effect; any other
// value raises an effects marker.
bool HasEffects(const FilesRecord& r) {
    return r.Brightness != 255 || r.Contrast != 0 || r.Saturation != 255 || r.Exposure != 0;
}

// A positive length gives a start and a duration; with length 0 only the start is described, since
// the trim then runs to the end.
QString TrimDescription(const FilesRecord& r) {
    if (r.TrimLength > 0)
        return QCoreApplication::translate("kavel::RowEdits", "Trim: from %1 for %2")
            .arg(FormatDuration(r.TrimStart), FormatDuration(r.TrimLength));
    return QCoreApplication::translate("kavel::RowEdits", "Trim: from %1 to the end")
        .arg(FormatDuration(r.TrimStart));
}

QString CropDescription(const FilesRecord& r) {
    QString text = QCoreApplication::translate("kavel::RowEdits", "Crop: ");
    // The crop marker also appears for a zoom alone, so zero margins must still give a text,
    // "none".
    if (HasCrop(r))
        text +=
            QCoreApplication::translate("kavel::RowEdits", "top %1, left %2, bottom %3, right %4")
                .arg(r.CropTop)
                .arg(r.CropLeft)
                .arg(r.CropBottom)
                .arg(r.CropRight);
    else
        text += QStringLiteral("none");
    // The zoom is named inside the crop text because EditMarkers folds a chosen zoom into the crop
    // marker.
    if (r.ZoomChosen)
        text += QStringLiteral("; zoom \"%1\"").arg(r.Zoom);
    return text;
}

// Called only when at least one watermark is set, so the parts list is never empty here; with both
// set they are joined by "; ".
QString WatermarkDescription(const FilesRecord& r) {
    QStringList parts;
    if (!r.WatermarkText.isEmpty())
        parts << QCoreApplication::translate("kavel::RowEdits", "text \"%1\" at %2, %3")
                     .arg(r.WatermarkText)
                     .arg(r.TextX)
                     .arg(r.TextY);
    if (!r.WatermarkImage.isEmpty())
        parts << QCoreApplication::translate("kavel::RowEdits", "picture %1 at %2, %3")
                     .arg(r.WatermarkImage)
                     .arg(r.ImageX)
                     .arg(r.ImageY);
    return QCoreApplication::translate("kavel::RowEdits", "Watermark: %1")
        .arg(parts.join(QStringLiteral("; ")));
}

QString EffectsDescription(const FilesRecord& r) {
    return QCoreApplication::translate(
               "kavel::RowEdits", "Effects: brightness %1, contrast %2, saturation %3, exposure %4")
        .arg(r.Brightness)
        .arg(r.Contrast)
        .arg(r.Saturation)
        .arg(r.Exposure);
}

// Why the trim of from does not fit a file of these facts; empty when it does.
QString TrimMisfit(const FilesRecord& from, const MediaFacts& facts) {
    // An unknown duration (0 or less, including an unreadable file) leaves nothing to check
    // against, so the trim is accepted, as is an absent trim.
    if (facts.DurationUs <= 0 || !HasTrim(from))
        return {};
    // A start at or past the end is refused, e.g. a 10 s start on a 5 s file.
    if (from.TrimStart >= facts.DurationUs)
        return QCoreApplication::translate("kavel::RowEdits",
                                           "it starts at %1, not before the file's end at %2")
            .arg(FormatDuration(from.TrimStart), FormatDuration(facts.DurationUs));
    // The end matters only with a length, because length 0 runs to the end and fits once the start
    // does. Example: start 3 s with length 5 s on a 5 s file ends at 8 s and is refused.
    const int64_t end = from.TrimStart + from.TrimLength;
    if (from.TrimLength > 0 && end > facts.DurationUs)
        return QCoreApplication::translate("kavel::RowEdits",
                                           "it ends at %1, beyond the file's length %2")
            .arg(FormatDuration(end), FormatDuration(facts.DurationUs));
    return {};
}

// Why the crop of from does not fit; empty when it does.
QString CropMisfit(const FilesRecord& from, const MediaFacts& facts) {
    if (!HasCrop(from))
        return {};
    // An empty frame size means a file without video or one that could not be read, so any crop on
    // it is refused.
    if (facts.FrameSize.isEmpty())
        return QCoreApplication::translate("kavel::RowEdits", "the file has no pictures to crop");
    // Opposite margins must leave at least one pixel. For example, left 960 plus right 960 on a
    // 1920-wide frame sums to 1920 and is refused.
    if (from.CropLeft + from.CropRight >= facts.FrameSize.width() ||
        from.CropTop + from.CropBottom >= facts.FrameSize.height())
        return QCoreApplication::translate("kavel::RowEdits", "it leaves no picture of %1x%2")
            .arg(facts.FrameSize.width())
            .arg(facts.FrameSize.height());
    return {};
}

// Besides start and length, recomputes the row's TrimmedLength column in whole seconds by integer
// division. Example: length 0, start 2 s, duration 10.5 s gives (10500000 - 2000000) / 1000000 =
// 8. With an unknown duration the column falls back to the row's Length text.
void TakeTrim(ListRow& row, const FilesRecord& from, const MediaFacts& facts) {
    row.Record.TrimStart = from.TrimStart;
    row.Record.TrimLength = from.TrimLength;
    // The column shows what converts, as the trim editor sets it.
    if (from.TrimLength > 0)
        row.TrimmedLength = QString::number(from.TrimLength / 1000000);
    else if (facts.DurationUs > 0)
        row.TrimmedLength =
            QString::number(std::max<int64_t>(0, facts.DurationUs - from.TrimStart) / 1000000);
    else
        row.TrimmedLength = row.Length;
}

// The margins and their Entered flags are copied together so the two stay in step on the target.
void TakeCrop(FilesRecord& to, const FilesRecord& from) {
    to.CropTop = from.CropTop;
    to.CropLeft = from.CropLeft;
    to.CropBottom = from.CropBottom;
    to.CropRight = from.CropRight;
    to.CropTopEntered = from.CropTopEntered;
    to.CropLeftEntered = from.CropLeftEntered;
    to.CropBottomEntered = from.CropBottomEntered;
    to.CropRightEntered = from.CropRightEntered;
}

// Every watermark field is copied, so empty values in the source clear the target's watermark.
void TakeWatermarks(FilesRecord& to, const FilesRecord& from) {
    to.WatermarkText = from.WatermarkText;
    to.WatermarkFont = from.WatermarkFont;
    to.TextX = from.TextX;
    to.TextY = from.TextY;
    to.TextHorizPos = from.TextHorizPos;
    to.TextVertPos = from.TextVertPos;
    to.WatermarkImage = from.WatermarkImage;
    to.ImageX = from.ImageX;
    to.ImageY = from.ImageY;
    to.ImageHorizPos = from.ImageHorizPos;
    to.ImageVertPos = from.ImageVertPos;
    to.ImageAlpha = from.ImageAlpha;
    to.TransparentStyle = from.TransparentStyle;
}

// Besides the four values, the ProcessText and ProcessImage flags travel with the effects.
void TakeEffects(FilesRecord& to, const FilesRecord& from) {
    to.Brightness = from.Brightness;
    to.Contrast = from.Contrast;
    to.Saturation = from.Saturation;
    to.Exposure = from.Exposure;
    to.ProcessText = from.ProcessText;
    to.ProcessImage = from.ProcessImage;
}

}  // namespace

// Produces at most four markers, in a fixed order, with no separate zoom marker.
std::vector<EditMarker> EditMarkers(const FilesRecord& record) {
    std::vector<EditMarker> markers;
    if (HasTrim(record))
        markers.push_back({EditKind::Trim, QLatin1Char('T'),
                           QCoreApplication::translate("kavel::RowEdits", "Trim"),
                           TrimDescription(record)});
    if (HasCrop(record) || record.ZoomChosen)
        markers.push_back({EditKind::Crop, QLatin1Char('C'),
                           QCoreApplication::translate("kavel::RowEdits", "Crop"),
                           CropDescription(record)});
    if (HasWatermark(record))
        markers.push_back({EditKind::Watermarks, QLatin1Char('W'),
                           QCoreApplication::translate("kavel::RowEdits", "Watermark"),
                           WatermarkDescription(record)});
    if (HasEffects(record))
        markers.push_back({EditKind::Effects, QLatin1Char('E'),
                           QCoreApplication::translate("kavel::RowEdits", "Effects"),
                           EffectsDescription(record)});
    return markers;
}

// Returns one description per line, and an empty string when the record has no markers.
QString EditsText(const FilesRecord& record) {
    QStringList lines;
    for (const EditMarker& marker : EditMarkers(record)) lines << marker.Description;
    return lines.join(QLatin1Char('\n'));
}

// Returns the default facts (duration -1, empty size) when the file cannot be loaded. Each part is
// filled only when its own query succeeds, so a file without a usable video stream keeps an empty
// frame size.
MediaFacts ProbeMediaFacts(const QString& path) {
    MediaFacts facts;
    MediaProbe probe;
    if (!probe.LoadFile(QFile::encodeName(path).toStdString()))
        return facts;
    FileStreamInfo file;
    if (probe.GetFileStreamInfo(file))
        facts.DurationUs = file.Duration;
    VideoStreamInfo video;
    if (probe.GetVideoStreamInfo(-1, video) && video.Width > 0 && video.Height > 0)
        facts.FrameSize = QSize(video.Width, video.Height);
    return facts;
}

std::vector<PasteRefusal> PasteEdits(ConversionList& list, const std::vector<int>& rows,
                                     const FilesRecord& from, const EditKinds& kinds,
                                     const MediaFactsOf& factsOf) {
    std::vector<PasteRefusal> refusals;
    for (int index : rows) {
        // Out-of-range indexes are skipped silently: no refusal and no change announcement.
        if (index < 0 || index >= list.Count())
            continue;
        ListRow& row = list.Row(index);
        // Only trim and crop need facts, so other kinds never touch the file; the default facts
        // stand in when neither is asked.
        const MediaFacts facts = (kinds.Trim || kinds.Crop) ? factsOf(row.Caption) : MediaFacts{};
        if (kinds.Trim) {
            // Trim and crop are judged separately: a file may refuse one and still take the other,
            // as well as every unchecked kind.
            const QString misfit = TrimMisfit(from, facts);
            if (misfit.isEmpty())
                TakeTrim(row, from, facts);
            else
                refusals.push_back({index, row.Caption, QStringLiteral("trim"), misfit});
        }
        if (kinds.Crop) {
            const QString misfit = CropMisfit(from, facts);
            if (misfit.isEmpty())
                TakeCrop(row.Record, from);
            else
                refusals.push_back({index, row.Caption, QStringLiteral("crop"), misfit});
        }
        // A zoom is copied without any check, independently of whether the crop fitted.
        if (kinds.Zoom) {
            row.Record.Zoom = from.Zoom;
            row.Record.ZoomChosen = from.ZoomChosen;
        }
        if (kinds.Watermarks)
            TakeWatermarks(row.Record, from);
        if (kinds.Effects)
            TakeEffects(row.Record, from);
        // Tracks copies the whole StreamChoices, including subtitle mode and quality.
        if (kinds.Tracks)
            row.Record.Streams = from.Streams;
        // Each in-range row is announced as changed even when every asked kind was refused.
        list.MarkRowChanged(index);
    }
    return refusals;
}

QString RefusalsText(const std::vector<PasteRefusal>& refusals) {
    if (refusals.empty())
        return {};
    // Singular and plural headers are chosen here; each refusal then adds its path and an indented
    // "the trim: reason" line.
    QString text =
        refusals.size() == 1
            ? QCoreApplication::translate("kavel::RowEdits", "1 edit was not applied:\n")
            : QCoreApplication::translate("kavel::RowEdits", "%1 edits were not applied:\n")
                  .arg(refusals.size());
    for (const PasteRefusal& refusal : refusals)
        text += QCoreApplication::translate("kavel::RowEdits", "\n%1\n    the %2: %3")
                    .arg(refusal.Path, refusal.What, refusal.Reason);
    return text;
}

}  // namespace kavel
