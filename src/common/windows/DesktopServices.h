#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavel {

// What the windows ask of the desktop beyond their own controls: the add dialog, the folder
// chooser, opening a folder or a web address, powering the machine off, and the buses of the
// lock against sleep and of the notifications. One object serves the whole window application
// and is handed to each window that needs it. An empty member takes the real thing; tests fill
// the ones they must replace, so that nothing opens, asks or powers off. Main thread only.
struct DesktopServices {
    // The open-file dialog of the add operation: the chosen paths, empty when cancelled.
    std::function<QStringList()> ChooseFiles;
    // The folder chooser of "Browse": the chosen folder, empty when nothing was chosen.
    std::function<QString()> ChooseFolder;
    // The watermark editor's picture chooser: a bitmap file, empty when nothing was chosen.
    std::function<QString()> ChooseBitmap;
    // Opens a folder, a local page or an address in the desktop's file browser or web browser;
    // false when the desktop could not.
    std::function<bool(const QString&)> OpenLocation;
    // Powers the machine off; false with the system's reason when it refused.
    std::function<bool(QString* error)> PowerOff;
    // Seconds of the countdown before the power-off.
    int PowerOffSeconds = 60;
    // Milliseconds each of those seconds lasts on the countdown's clock (tests count faster).
    int PowerOffTickMs = 1000;
    // The buses of the desktop: the system bus, where logind takes a run's lock against sleep,
    // and the session bus, where the notification at a run's end goes. Empty: the real ones
    // (asked for when first needed); tests give buses of their own.
    std::function<QDBusConnection()> SystemBus;
    std::function<QDBusConnection()> SessionBus;

    // Opens the folder in the desktop's file browser; false when the desktop could not.
    bool OpenFolder(const QString& folder) const;
    // Opens a local file (the user guide) with the desktop's program for it; false when the
    // desktop could not.
    bool OpenFile(const QString& path) const;
    // Opens an http or https address in the desktop's web browser; any other address is
    // ignored (true), so nothing but web pages ever leaves the program. False when the desktop
    // could not open it.
    bool OpenAddress(const QString& address) const;
    // Asks the system to power off.
    bool PowerOffNow(QString* error) const;
};

class Prompter;

// Tells the user that the desktop could not open what (a folder, a page, an address), rather
// than letting a click do nothing.
void ReportUnopened(Prompter& prompter, const QString& what);

}  // namespace kavel
