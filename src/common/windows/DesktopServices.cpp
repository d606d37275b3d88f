/*
 * Carries out the desktop requests of DesktopServices: each goes to the function a test filled in,
 * if any, and otherwise to Qt's desktop services or logind; ReportUnopened words the warning for a
 * failed open.
 */
#include "common/windows/DesktopServices.h"

#include "common/Prompter.h"
#include "common/windows/ShutdownCountdown.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kavel {

bool DesktopServices::OpenFolder(const QString& folder) const {
    if (OpenLocation)
        return OpenLocation(folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool DesktopServices::OpenFile(const QString& path) const {
    if (OpenLocation)
        return OpenLocation(path);
    // Without a hook, only an existing regular file is handed over, so a folder or a missing path
    // gives false without asking the desktop.
    return QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopServices::OpenAddress(const QString& address) const {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased, so "HTTPS:" counts as web; any other address stops here, before
    // the hook is asked.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return true;
    if (OpenLocation)
        return OpenLocation(address);
    return QDesktopServices::openUrl(url);
}

void ReportUnopened(Prompter& prompter, const QString& what) {
    prompter.ShowMessage(
        QCoreApplication::translate("kavel::DesktopServices", "Warning"),
        QCoreApplication::translate("kavel::DesktopServices", "The desktop could not open %1")
            .arg(what));
}

bool DesktopServices::PowerOffNow(QString* error) const {
    return PowerOff ? PowerOff(error) : PowerOffThroughLogind(error);
}

}  // namespace kavel
