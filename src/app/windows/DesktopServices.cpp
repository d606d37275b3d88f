/*
 * Opens folders and web addresses and powers the machine off, through replaceable hooks when they
 * are set and the desktop's own services otherwise.
 */
#include "app/windows/DesktopServices.h"

#include "queue/windows/ShutdownCountdown.h"

#include <QDesktopServices>
#include <QUrl>

namespace kavel {

void DesktopServices::OpenFolder(const QString& folder) const {
    if (OpenLocation)
        OpenLocation(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void DesktopServices::OpenAddress(const QString& address) const {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Anything other than http or https is ignored, e.g. "file:/etc" opens nothing.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (OpenLocation)
        OpenLocation(address);
    else
        QDesktopServices::openUrl(url);
}

bool DesktopServices::PowerOffNow(QString* error) const {
    // With no PowerOff hook, logind does the work.
    return PowerOff ? PowerOff(error) : PowerOffThroughLogind(error);
}

}  // namespace kavel
