#pragma once

#include "editing/FilesRecord.h"

#include <QObject>
#include <QRect>
#include <QString>

namespace kavel {

// The margins a crop cuts off, up, down, left and right.
struct CropMargins {
    int Up = 0;
    int Down = 0;
    int Left = 0;
    int Right = 0;
    bool operator==(const CropMargins&) const = default;
};

// What the crop editor decides, without a screen: the picture area (where the video's picture
// lies in the preview, fitted into it), the tracker rectangle over it and the four margins in
// preview pixels, kept in step whichever of them the user moves and never outside the area;
// and OK's conversion of the margins into even video pixels. Each window has its own model, so
// each takes its own file's area; a file without video has no area and stores no crop.
// Changes are announced by Changed. Main thread only.
class CropModel : public QObject {
    Q_OBJECT

public:
    // The tracker is never made smaller than this, in preview pixels, by the spin edits.
    static constexpr int SmallestTracker = 10;
    // An edge dragged this close to the area's edge snaps onto it.
    static constexpr int SnapDistance = 3;
    // The preview's size.
    static constexpr int PreviewWidth = 370;
    static constexpr int PreviewHeight = 253;

    // The file opened with a video of this size: the area is the picture fitted into the
    // preview and the margins are the record's entered ones.
    void Open(int videoWidth, int videoHeight, const FilesRecord& record);
    // The file opened without video, or did not open: no area, no tracker, margins 0, and OK
    // leaves the stored crop alone (Accept says so).
    void OpenWithoutVideo();

    bool HasVideo() const { return area_.width() > 0 && area_.height() > 0; }
    QRect Area() const { return area_; }
    QRect Tracker() const;
    CropMargins Margins() const { return margins_; }
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }

    // A spin edit stepped to value (negative counts as 0). Refused, keeping the old value, when
    // the tracker would get narrower or lower than SmallestTracker or leave the area. True when
    // taken.
    bool SetUp(int value);
    bool SetDown(int value);
    bool SetLeft(int value);
    bool SetRight(int value);
    void SetMargins(const CropMargins& margins);
    // The tracker was dragged (moved or resized) to proposed, in preview coordinates: it is
    // kept inside the area (a moved tracker keeps its size), edges within SnapDistance of the
    // area's snap onto it, and the margins follow.
    void TrackerDragged(const QRect& proposed, bool moving);
    // Margins 0, the tracker over the whole area.
    void Reset();
    // Black bars were found, in video pixels (even): the tracker shows them as near as the
    // preview's pixels allow, and OK stores them exactly as long as the margins are not moved
    // again. False, nothing changed, without a video area or when they leave no tracker.
    bool SetDetected(const CropMargins& videoMargins);
    // Preview pixels to the nearest of a video size fitted into areaSize.
    static int ToPreview(int videoPixels, int videoSize, int areaSize);
    // The user chose the row's zoom ("full" or "lbox"): OK stores it as the row's own, which
    // converts whatever the profile says.
    void ChooseZoom(const QString& zoom);

    // The record fields OK sets: the entered margins, the video margins (even numbers) and the
    // zoom (the one chosen; else "full", "lbox", "orig" and "cent" are kept and anything else
    // becomes "full"). False, record untouched,
    // when there is no video area.
    bool Accept(FilesRecord& record) const;

    // Preview pixels to even video pixels: scaled, rounded to the nearest (halves to even),
    // then halved and doubled.
    static int ToVideo(int previewPixels, int videoSize, int areaSize);

signals:
    void Changed();

private:
    bool Take(const CropMargins& wanted);

    QRect area_;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
    CropMargins margins_;
    // What Detect found, in video pixels, and the preview margins it showed them as.
    bool detected_ = false;
    CropMargins detectedVideo_;
    CropMargins detectedPreview_;
    QString chosenZoom_;
};

}  // namespace kavel
