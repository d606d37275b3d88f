/*
 * Builds a fixed-size about box from absolutely placed labels and an Ok button, and turns the
 * web-site label into a link through an event filter. The text turns red under the pointer and
 * blue again when the pointer leaves. A mouse release asks the desktop services to open the
 * address, and the prompter reports when that fails.
 */
#include "app/windows/AboutDialog.h"

#include "common/GlobalObject.h"
#include "common/windows/DesktopServices.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace kavel {

AboutDialog::AboutDialog(QWidget* parent, const DesktopServices& services, Prompter& prompter)
    : QDialog(parent), services_(services), prompter_(prompter) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About"));
    setFixedSize(360, 190);

    lblProduct = new QLabel(Global().ProductName(), this);
    QFont bold = lblProduct->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    lblProduct->setFont(bold);
    lblProduct->setGeometry(20, 16, 320, 26);

    lblWebSite = new QLabel(Global().WebSiteUrl(), this);
    lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
    // Plain text keeps the address from being read as rich text, so the label's text is exactly
    // the address that is opened.
    lblWebSite->setTextFormat(Qt::PlainText);
    lblWebSite->setGeometry(20, 48, 320, 22);
    lblWebSite->setCursor(Qt::PointingHandCursor);
    QFont underline = lblWebSite->font();
    underline.setUnderline(true);
    lblWebSite->setFont(underline);
    // The dialog handles the label's hover and click events through its own eventFilter.
    lblWebSite->installEventFilter(this);
    SetLinkColour(Qt::blue);

    auto* notice = new QLabel(tr("Copyright (C) The Kavel developers.\n"
                                 "Made with the FFmpeg, SDL and Qt libraries."),
                              this);
    notice->setGeometry(20, 80, 320, 44);

    btnOk = new QPushButton(tr("&Ok"), this);
    btnOk->setGeometry(140, 140, 80, 30);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred over the parent after the base class has shown it, so rect() already has the final
    // size.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
}

void AboutDialog::SetLinkColour(const QColor& colour) {
    QPalette palette = lblWebSite->palette();
    palette.setColor(QPalette::WindowText, colour);
    lblWebSite->setPalette(palette);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblWebSite) {
        if (event->type() == QEvent::Enter)
            SetLinkColour(Qt::red);
        else if (event->type() == QEvent::Leave)
            SetLinkColour(Qt::blue);
        else if (event->type() == QEvent::MouseButtonRelease) {
            if (!services_.OpenAddress(lblWebSite->text()))
                ReportUnopened(prompter_, lblWebSite->text());
            // The release is consumed so the label does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kavel
