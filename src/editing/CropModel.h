#pragma once

#include "editing/FilesRecord.h"

#include <QObject>
#include <QRect>
#include <QSize>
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

// Why these margins (video pixels, negative ones counting as 0) cannot be cut off a picture of
// videoWidth x videoHeight: "the crop (U up, D down, L left, R right) leaves no picture of WxH"
// when less than 2 pixels would be left across or down; empty when the crop can be taken.
QString CropRefusal(const CropMargins& margins, int videoWidth, int videoHeight);

// What the crop editor decides, without a screen: the picture area (where the video's picture
// lies in the preview, fitted into it), the four margins in video pixels (even numbers, the
// unit of the spin edits, of Detect's result and of what OK stores) and the tracker rectangle
// that shows them over the area in preview pixels. The margins are kept in step whichever the
// user moves, and never leave less than SmallestTracker preview pixels of the area. Each window
// has its own model, so each takes its own file's area; a file without video has no area and
// stores no crop. Changes are announced by Changed. Main thread only.
class CropModel : public QObject {
    Q_OBJECT

public:
    // The tracker is never made smaller than this, in preview pixels.
    static constexpr int SmallestTracker = 10;
    // An edge dragged this close to the area's edge snaps onto it.
    static constexpr int SnapDistance = 3;
    // The preview's size as the editor opens; it grows with the editor's window.
    static constexpr int PreviewWidth = 370;
    static constexpr int PreviewHeight = 253;

    // The preview was resized: the area is fitted into the new size and the tracker follows,
    // the margins (video pixels) staying as they were.
    void SetPreviewSize(QSize size);
    QSize PreviewSize() const { return previewSize_; }

    // The file opened with a video of this size: the area is the picture fitted into the
    // preview and the margins are the record's entered ones (video pixels).
    void Open(int videoWidth, int videoHeight, const FilesRecord& record);
    // No video: no area, no tracker, margins 0, and OK leaves the stored crop alone (Accept
    // says so). fileOpened: the file opened but holds no pictures, which Notice then says.
    void OpenWithoutVideo(bool fileOpened = false);

    bool HasVideo() const { return area_.width() > 0 && area_.height() > 0; }
    QRect Area() const { return area_; }
    QRect Tracker() const;
    // In video pixels.
    CropMargins Margins() const { return margins_; }
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }
    // What the editor tells instead of a picture: "The file has no pictures: there is nothing
    // to crop." for a file without video; empty otherwise.
    QString Notice() const;

    // A spin edit stepped to value, in video pixels (negative counts as 0, odd goes down to
    // even). Refused, keeping the old value, when the tracker would get narrower or lower than
    // SmallestTracker. True when taken.
    bool SetUp(int value);
    bool SetDown(int value);
    bool SetLeft(int value);
    bool SetRight(int value);
    void SetMargins(const CropMargins& margins);
    // The tracker was dragged (moved or resized) to proposed, in preview coordinates: it is
    // kept inside the area (a moved tracker keeps its size), edges within SnapDistance of the
    // area's snap onto it, and the margins follow, converted with ToVideo.
    void TrackerDragged(const QRect& proposed, bool moving);
    // Margins 0, the tracker over the whole area.
    void Reset();
    // Black bars were found, in video pixels (even): the margins become exactly these. False,
    // nothing changed, without a video area or when they leave no tracker.
    bool SetDetected(const CropMargins& videoMargins);
    // Video pixels to the nearest preview pixel of a video size fitted into areaSize.
    static int ToPreview(int videoPixels, int videoSize, int areaSize);
    // The user chose the row's zoom ("full" or "lbox"): OK stores it as the row's own, which
    // converts whatever the profile says.
    void ChooseZoom(const QString& zoom);

    // The record fields OK sets: the margins, both as the crop (CropTop...) and as entered
    // (CropTopEntered...), and the zoom (the one chosen; else "full", "lbox", "orig" and "cent"
    // are kept and anything else becomes "full"). False, record untouched, when there is no
    // video area.
    bool Accept(FilesRecord& record) const;

    // Preview pixels to even video pixels: scaled, rounded to the nearest (halves to even),
    // then halved and doubled.
    static int ToVideo(int previewPixels, int videoSize, int areaSize);

signals:
    void Changed();

private:
    bool Take(const CropMargins& wanted);
    void FitArea();
    // The margins in preview pixels of the area.
    CropMargins PreviewMargins(const CropMargins& video) const;

    QSize previewSize_{PreviewWidth, PreviewHeight};
    QRect area_;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
    bool fileWithoutVideo_ = false;
    CropMargins margins_;
    QString chosenZoom_;
};

}  // namespace kavel
