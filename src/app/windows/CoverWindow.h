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
    // Milliseconds between the timer's looks at the window (1000; tests look faster), and how
    // many looks found it hidden so far.
    void SetCheckInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    int HiddenChecks() const { return hiddenChecks_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QTimer timer_;
    int hiddenChecks_ = 0;
};

}  // namespace kavel
