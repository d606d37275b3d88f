#pragma once

#include "engine/picture/LatestPicture.h"
#include "player/VideoSurface.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace kavel {

// A widget that shows a player's pictures: the player hands each finished picture (already the
// widget's size, fitted and centred) to ShowPicture on its play thread; the widget keeps the
// newest in a LatestPicture and paints it from its own timer, so the play thread never waits for
// the window. Without a picture the widget shows its background colour.
//
// The owner connects Resized and Exposed to the player (MediaPlayer::SurfaceResized,
// SurfaceExposed) and keeps the widget alive while the player may draw into it. Main thread
// only, except ShowPicture.
class VideoSurfaceWidget : public QWidget, public VideoSurface {
    Q_OBJECT

public:
    explicit VideoSurfaceWidget(QWidget* parent = nullptr);

    // VideoSurface.
    void ClientSize(int& width, int& height) const override;
    void ShowPicture(const Bitmap& picture) override;

    // Forgets the picture on show and repaints the empty background (after a stop).
    void Clear();
    // The colour shown where there is no picture (dark grey unless set).
    void SetBackground(const QColor& colour);
    // The picture painted last, empty when none; for snapshots of what the pane shows.
    QImage ShownPicture() const { return shown_; }
    // How many new pictures have been painted since the widget was made.
    uint64_t PaintedPictures() const { return painted_; }

signals:
    void Resized(int width, int height);
    void Exposed();
    // A new picture reached the screen (the benchmark's and the tests' clock).
    void PicturePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void TakeNewPicture();

    LatestPicture latest_;
    uint64_t seen_ = 0;
    QImage shown_;
    QColor background_{0x40, 0x40, 0x40};
    uint64_t painted_ = 0;
    QTimer timer_;
};

}  // namespace kavel
