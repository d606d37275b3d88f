#include "editing/CropModel.h"

#include "queue/ProgressModel.h"

#include <algorithm>
#include <cmath>

namespace kavel {

void CropModel::Open(int videoWidth, int videoHeight, const FilesRecord& record) {
    if (videoWidth <= 0 || videoHeight <= 0) {
        OpenWithoutVideo();
        return;
    }
    videoWidth_ = videoWidth;
    videoHeight_ = videoHeight;
    detected_ = false;
    const EdgeRect fitted =
        FitPreview(videoWidth, videoHeight, {0, 0, PreviewWidth, PreviewHeight});
    area_ = QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height());
    margins_ = {};
    // Entered margins that no longer fit (a row edited against another preview) give way.
    if (!Take({std::max(0, record.CropTopEntered), std::max(0, record.CropBottomEntered),
               std::max(0, record.CropLeftEntered), std::max(0, record.CropRightEntered)}))
        margins_ = {};
    emit Changed();
}

void CropModel::OpenWithoutVideo() {
    area_ = QRect();
    videoWidth_ = videoHeight_ = 0;
    detected_ = false;
    margins_ = {};
    emit Changed();
}

QRect CropModel::Tracker() const {
    if (!HasVideo())
        return {};
    return QRect(area_.left() + margins_.Left, area_.top() + margins_.Up,
                 area_.width() - margins_.Left - margins_.Right,
                 area_.height() - margins_.Up - margins_.Down);
}

bool CropModel::Take(const CropMargins& wanted) {
    if (!HasVideo())
        return false;
    CropMargins m = wanted;
    m.Up = std::max(0, m.Up);
    m.Down = std::max(0, m.Down);
    m.Left = std::max(0, m.Left);
    m.Right = std::max(0, m.Right);
    if (area_.width() - m.Left - m.Right < SmallestTracker ||
        area_.height() - m.Up - m.Down < SmallestTracker)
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
    if (left - area_.left() < SnapDistance)
        left = area_.left();
    if (top - area_.top() < SnapDistance)
        top = area_.top();
    if (areaRight - right < SnapDistance)
        right = areaRight;
    if (areaBottom - bottom < SnapDistance)
        bottom = areaBottom;
    Take({top - area_.top(), areaBottom - bottom, left - area_.left(), areaRight - right});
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
    const CropMargins preview{ToPreview(videoMargins.Up, videoHeight_, area_.height()),
                              ToPreview(videoMargins.Down, videoHeight_, area_.height()),
                              ToPreview(videoMargins.Left, videoWidth_, area_.width()),
                              ToPreview(videoMargins.Right, videoWidth_, area_.width())};
    if (!Take(preview)) {
        emit Changed();
        return false;
    }
    detected_ = true;
    detectedVideo_ = videoMargins;
    detectedPreview_ = margins_;
    emit Changed();
    return true;
}

int CropModel::ToPreview(int videoPixels, int videoSize, int areaSize) {
    if (videoSize <= 0 || videoPixels <= 0)
        return 0;
    return int(std::lround(double(videoPixels) * areaSize / videoSize));
}

int CropModel::ToVideo(int previewPixels, int videoSize, int areaSize) {
    if (areaSize <= 0 || previewPixels <= 0)
        return 0;
    const double scaled = double(previewPixels) * videoSize / areaSize;
    const int rounded = int(std::nearbyint(scaled));
    return rounded / 2 * 2;
}

bool CropModel::Accept(FilesRecord& record) const {
    if (!HasVideo())
        return false;
    record.CropTopEntered = margins_.Up;
    record.CropLeftEntered = margins_.Left;
    record.CropBottomEntered = margins_.Down;
    record.CropRightEntered = margins_.Right;
    if (detected_ && margins_ == detectedPreview_) {
        record.CropTop = detectedVideo_.Up;
        record.CropBottom = detectedVideo_.Down;
        record.CropLeft = detectedVideo_.Left;
        record.CropRight = detectedVideo_.Right;
    } else {
        record.CropTop = ToVideo(margins_.Up, videoHeight_, area_.height());
        record.CropBottom = ToVideo(margins_.Down, videoHeight_, area_.height());
        record.CropLeft = ToVideo(margins_.Left, videoWidth_, area_.width());
        record.CropRight = ToVideo(margins_.Right, videoWidth_, area_.width());
    }
    if (!chosenZoom_.isEmpty()) {
        record.Zoom = chosenZoom_;
        record.ZoomChosen = true;
    } else if (record.Zoom != QLatin1String("full") && record.Zoom != QLatin1String("lbox") &&
               record.Zoom != QLatin1String("orig") && record.Zoom != QLatin1String("cent"))
        record.Zoom = QStringLiteral("full");
    return true;
}

}  // namespace kavel
