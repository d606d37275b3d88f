#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace kavel {

// The crop editor's preview: the latest picture stretched over the picture area on a light-blue
// ground, and the rectangle tracker over it. Dragging inside the tracker moves it, dragging near
// one of its edges or corners moves those edges; every drag is reported through TrackerDragged
// and the owner sets the tracker where the model keeps it. Main thread only.
class CropPreview : public QWidget {
    Q_OBJECT

public:
    explicit CropPreview(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    void SetArea(const QRect& area);
    // An empty rectangle hides the tracker.
    void SetTracker(const QRect& tracker);
    // A text shown in the middle instead of a picture (empty: none).
    void SetMessage(const QString& message);
    QString Message() const { return message_; }
    QRect TrackerRect() const { return tracker_; }
    QImage Picture() const { return picture_; }

signals:
    void TrackerDragged(const QRect& proposed, bool moving);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Edge { None = 0, LeftEdge = 1, TopEdge = 2, RightEdge = 4, BottomEdge = 8, Inside = 16 };
    int EdgesAt(const QPoint& point) const;

    QImage picture_;
    QString message_;
    QRect area_;
    QRect tracker_;
    int dragging_ = None;
    QPoint pressedAt_;
    QRect pressedTracker_;
};

}  // namespace kavel
