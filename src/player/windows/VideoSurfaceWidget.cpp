#include "player/windows/VideoSurfaceWidget.h"

#include <QPaintEvent>
#include <QPainter>

namespace kavel {

namespace {

// Often enough for any frame rate a preview shows; a tick without a new picture costs one
// locked comparison.
constexpr int PictureCheckMs = 10;

}  // namespace

VideoSurfaceWidget::VideoSurfaceWidget(QWidget* parent) : QWidget(parent) {
    // The widget paints every pixel itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    timer_.setInterval(PictureCheckMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VideoSurfaceWidget::TakeNewPicture);
}

void VideoSurfaceWidget::ClientSize(int& width, int& height) const {
    width = this->width();
    height = this->height();
}

void VideoSurfaceWidget::ShowPicture(const Bitmap& picture) {
    latest_.Store(picture);
}

void VideoSurfaceWidget::Clear() {
    latest_.Clear();
    shown_ = QImage();
    update();
}

void VideoSurfaceWidget::SetBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void VideoSurfaceWidget::TakeNewPicture() {
    const bool fresh = latest_.ReadIfNewer(&seen_, [this](const Bitmap& picture) {
        const QImage view(picture.Data(), picture.Width(), picture.Height(), picture.Stride(),
                          QImage::Format_BGR888);
        shown_ = view.copy();
    });
    if (!fresh)
        return;
    repaint();
    ++painted_;
    emit PicturePainted();
}

void VideoSurfaceWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor background = background_;
    if (shown_.isNull()) {
        painter.fillRect(event->rect(), background);
        return;
    }
    // The player draws at the widget's size; until it follows a resize the picture is centred.
    const QPoint at((width() - shown_.width()) / 2, (height() - shown_.height()) / 2);
    const QRect picture(at, shown_.size());
    if (!picture.contains(rect())) {
        const QRegion around = QRegion(rect()).subtracted(QRegion(picture));
        for (const QRect& part : around) painter.fillRect(part, background);
    }
    painter.drawImage(at, shown_);
}

void VideoSurfaceWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit Resized(width(), height());
}

void VideoSurfaceWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
    emit Exposed();
}

void VideoSurfaceWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

}  // namespace kavel
