/*
 * Shows a frameless splash picture centred on the primary screen. The picture comes from a file,
 * or is drawn built in when no file is given or it cannot be loaded. A repeating timer closes the
 * cover once a watched window becomes visible.
 */
#include "app/windows/CoverWindow.h"

#include "app/windows/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace kavel {

CoverWindow::CoverWindow(const QString& picturePath, const QString& productName)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmCover"));
    // close only hides it, so the object stays valid after the timer closes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!picturePath.isEmpty())
        picture_.load(picturePath);
    if (picture_.isNull())
        picture_ = BuiltInCover(productName, devicePixelRatio());
    setFixedSize(picture_.deviceIndependentSize().toSize());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    timer_.setInterval(1000);
}

void CoverWindow::CloseWhenShowing(QWidget* window) {
    // A window destroyed before it shows also closes the cover, since the guarded pointer turns
    // null.
    QPointer<QWidget> watched(window);
    connect(&timer_, &QTimer::timeout, this, [this, watched] {
        if (!watched || watched->isVisible()) {
            timer_.stop();
            close();
        } else {
            ++hiddenChecks_;
        }
    });
    timer_.start();
}

void CoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace kavel
