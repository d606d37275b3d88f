#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace kavel {

// The borderless picture shown while the program starts. Its one-second timer closes it as
// soon as the window it waits for is showing.
class CoverWindow : public QWidget {
public:
    // picturePath: a picture file to show instead of the built-in one (empty: built-in).
    CoverWindow(const QString& picturePath, const QString& productName);

    // Closes the cover at the first timer tick at which window is visible.
    void CloseWhenShowing(QWidget* window);
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QTimer timer_;
};

}  // namespace kavel
