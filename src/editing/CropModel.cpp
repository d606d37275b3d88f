/*
 * Holds the crop of the crop window: margins in video pixels, the area of the preview the video is
 * fitted into, and a chosen zoom. Every margin change goes through Take, which rounds down to even
 * and refuses margins that leave the tracker under SmallestTracker preview pixels or the video
 * under 2 pixels either way. The setters emit Changed whether or not Take agreed, so the view
 * always redraws from the kept margins. Open sets the video size first, since without it every
 * setter refuses, and Accept writes margins and zoom into the record.
 */
#include "editing/CropModel.h"

#include "common/FitPreview.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Negative values become 0 and odd ones drop to the even number below: 7 gives 6.
int EvenMargin(int value) {
    return std::max(0, value) / 2 * 2;
}

}  // namespace

QString CropRefusal(const CropMargins& margins, int videoWidth, int videoHeight) {
    const int up = std::max(0, margins.Up), down = std::max(0, margins.Down);
    const int left = std::max(0, margins.Left), right = std::max(0, margins.Right);
    // Negative margins count as 0. On a width of 1920, 960 left and 958 right leave 2 columns and
    // pass; 960 and 960 leave none and are refused.
    if (videoWidth - left - right >= 2 && videoHeight - up - down >= 2)
        return {};
    return QCoreApplication::translate(
               "kavel::CropWindow",
               "the crop (%1 up, %2 down, %3 left, %4 right) leaves no picture of %5x%6")
        .arg(up)
        .arg(down)
        .arg(left)
        .arg(right)
        .arg(videoWidth)
        .arg(videoHeight);
}

void CropModel::Open(int videoWidth, int videoHeight, const FilesRecord& record) {
    if (videoWidth <= 0 || videoHeight <= 0) {
        OpenWithoutVideo();
        return;
    }
    // The size is set before FitArea, and FitArea runs before Take, since Take checks the margins
    // against the fitted area.
    videoWidth_ = videoWidth;
    videoHeight_ = videoHeight;
    fileWithoutVideo_ = false;
    FitArea();
    // Cleared here and again after a refused Take, so the margins of a previous file never remain.
    margins_ = {};
    // Entered margins that no longer fit (a row edited against another file) give way.
    if (!Take({record.CropTopEntered, record.CropBottomEntered, record.CropLeftEntered,
               record.CropRightEntered}))
        margins_ = {};
    emit Changed();
}

void CropModel::FitArea() {
    const EdgeRect fitted =
        FitPreview(videoWidth_, videoHeight_, {0, 0, previewSize_.width(), previewSize_.height()});
    area_ = QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height());
}

void CropModel::SetPreviewSize(QSize size) {
    // An unchanged or collapsed size is ignored, so the area keeps its last fit.
    if (size == previewSize_ || size.width() <= 0 || size.height() <= 0)
        return;
    previewSize_ = size;
    if (!HasVideo())
        return;
    // The margins are the video's and stay; the tracker is drawn from them over the new area.
    FitArea();
    emit Changed();
}

void CropModel::OpenWithoutVideo(bool fileOpened) {
    area_ = QRect();
    videoWidth_ = videoHeight_ = 0;
    // True marks an opened file without pictures, which Notice reports; false means nothing is
    // open.
    fileWithoutVideo_ = fileOpened;
    margins_ = {};
    emit Changed();
}

QString CropModel::Notice() const {
    if (!fileWithoutVideo_)
        return {};
    return QCoreApplication::translate("kavel::CropWindow",
                                       "The file has no pictures: there is nothing to crop.");
}

CropMargins CropModel::PreviewMargins(const CropMargins& video) const {
    // Scales by area over video: 100 of 1920 columns in a 480-wide area is 25 preview pixels.
    return {ToPreview(video.Up, videoHeight_, area_.height()),
            ToPreview(video.Down, videoHeight_, area_.height()),
            ToPreview(video.Left, videoWidth_, area_.width()),
            ToPreview(video.Right, videoWidth_, area_.width())};
}

QRect CropModel::Tracker() const {
    if (!HasVideo())
        return {};
    const CropMargins m = PreviewMargins(margins_);
    return QRect(area_.left() + m.Left, area_.top() + m.Up, area_.width() - m.Left - m.Right,
                 area_.height() - m.Up - m.Down);
}

bool CropModel::Take(const CropMargins& wanted) {
    if (!HasVideo())
        return false;
    const CropMargins m{EvenMargin(wanted.Up), EvenMargin(wanted.Down), EvenMargin(wanted.Left),
                        EvenMargin(wanted.Right)};
    const CropMargins preview = PreviewMargins(m);
    // Refused when the tracker would fall under SmallestTracker preview pixels either way, or the
    // video under 2 pixels.
    if (area_.width() - preview.Left - preview.Right < SmallestTracker ||
        area_.height() - preview.Up - preview.Down < SmallestTracker ||
        !CropRefusal(m, videoWidth_, videoHeight_).isEmpty())
        return false;
    margins_ = m;
    return true;
}

bool CropModel::SetUp(int value) {
    CropMargins m = margins_;
    m.Up = value;
    const bool taken = Take(m);
    emit Changed();  // a refused step puts the spin edit back
    return taken;
}

bool CropModel::SetDown(int value) {
    CropMargins m = margins_;
    m.Down = value;
    const bool taken = Take(m);
    emit Changed();
    return taken;
}

bool CropModel::SetLeft(int value) {
    CropMargins m = margins_;
    m.Left = value;
    const bool taken = Take(m);
    emit Changed();
    return taken;
}

bool CropModel::SetRight(int value) {
    CropMargins m = margins_;
    m.Right = value;
    const bool taken = Take(m);
    emit Changed();
    return taken;
}

void CropModel::SetMargins(const CropMargins& margins) {
    // A refused set is ignored; Changed still redraws the kept margins.
    Take(margins);
    emit Changed();
}

void CropModel::TrackerDragged(const QRect& proposed, bool moving) {
    if (!HasVideo())
        return;
    int left = proposed.left();
    int top = proposed.top();
    int right = proposed.left() + proposed.width();
    int bottom = proposed.top() + proposed.height();
    const int areaRight = area_.left() + area_.width();
    const int areaBottom = area_.top() + area_.height();
    // A move keeps the tracker's size, no larger than the area, and shifts it inside; a resize
    // clamps each edge on its own.
    if (moving) {
        const int width = std::min(proposed.width(), area_.width());
        const int height = std::min(proposed.height(), area_.height());
        left = std::clamp(left, area_.left(), areaRight - width);
        top = std::clamp(top, area_.top(), areaBottom - height);
        right = left + width;
        bottom = top + height;
    } else {
        left = std::clamp(left, area_.left(), areaRight);
        top = std::clamp(top, area_.top(), areaBottom);
        right = std::clamp(right, area_.left(), areaRight);
        bottom = std::clamp(bottom, area_.top(), areaBottom);
    }
    // An edge within SnapDistance of the area's edge snaps to it, giving a margin of 0.
    if (left - area_.left() < SnapDistance)
        left = area_.left();
    if (top - area_.top() < SnapDistance)
        top = area_.top();
    if (areaRight - right < SnapDistance)
        right = areaRight;
    if (areaBottom - bottom < SnapDistance)
        bottom = areaBottom;
    // An edge the drag left where it was keeps its margin to the video pixel.
    const CropMargins shown = PreviewMargins(margins_);
    // The round trip loses precision: with 1920 video pixels over a 480-pixel area, a margin of
    // 102 shows as 26 preview pixels, which ToVideo turns back into 104.
    const auto margin = [](int previewNow, int previewShown, int videoNow, int videoSize,
                           int areaSize) {
        return previewNow == previewShown ? videoNow : ToVideo(previewNow, videoSize, areaSize);
    };
    // A tracker too small for SmallestTracker is not taken, and the redraw puts it back.
    if (right - left >= SmallestTracker && bottom - top >= SmallestTracker)
        Take({margin(top - area_.top(), shown.Up, margins_.Up, videoHeight_, area_.height()),
              margin(areaBottom - bottom, shown.Down, margins_.Down, videoHeight_, area_.height()),
              margin(left - area_.left(), shown.Left, margins_.Left, videoWidth_, area_.width()),
              margin(areaRight - right, shown.Right, margins_.Right, videoWidth_, area_.width())});
    emit Changed();
}

void CropModel::ChooseZoom(const QString& zoom) {
    chosenZoom_ = zoom;
    emit Changed();
}

void CropModel::Reset() {
    margins_ = {};
    emit Changed();
}

bool CropModel::SetDetected(const CropMargins& videoMargins) {
    if (!HasVideo())
        return false;
    const bool taken = Take(videoMargins);
    emit Changed();
    return taken;
}

int CropModel::ToPreview(int videoPixels, int videoSize, int areaSize) {
    // A zero or negative size or pixel count gives 0.
    if (videoSize <= 0 || videoPixels <= 0)
        return 0;
    return int(std::lround(double(videoPixels) * areaSize / videoSize));
}

int CropModel::ToVideo(int previewPixels, int videoSize, int areaSize) {
    if (areaSize <= 0 || previewPixels <= 0)
        return 0;
    const double scaled = double(previewPixels) * videoSize / areaSize;
    // Rounds to nearest, then down to even: 13 preview pixels at 1080 over 480 give 29.25, then
    // 29, then 28.
    const int rounded = int(std::nearbyint(scaled));
    return rounded / 2 * 2;
}

bool CropModel::Accept(FilesRecord& record) const {
    if (!HasVideo())
        return false;
    // Both the applied and the entered margins take the kept values.
    record.CropTop = record.CropTopEntered = margins_.Up;
    record.CropLeft = record.CropLeftEntered = margins_.Left;
    record.CropBottom = record.CropBottomEntered = margins_.Down;
    record.CropRight = record.CropRightEntered = margins_.Right;
    // Without a chosen zoom, any zoom other than full, lbox, orig or cent is replaced by full.
    if (!chosenZoom_.isEmpty()) {
        record.Zoom = chosenZoom_;
        record.ZoomChosen = true;
    } else if (record.Zoom != QLatin1String("full") && record.Zoom != QLatin1String("lbox") &&
               record.Zoom != QLatin1String("orig") && record.Zoom != QLatin1String("cent"))
        record.Zoom = QStringLiteral("full");
    return true;
}

}  // namespace kavel
