/*
 * Wraps every event delivery so that an exception thrown by a handler is caught, described and
 * shown in a message box instead of ending the program. The display step can be replaced through
 * ShowError.
 */
#include "app/windows/Application.h"

#include "common/GlobalObject.h"

#include <QFont>
#include <QMessageBox>
#include <QStyleFactory>

namespace kavel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    ShowError = [](const ErrorReport& report) {
        QMessageBox box(
            report.Icon == ErrorIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical,
            Global().ProductName(), report.Text, QMessageBox::Ok, activeWindow());
        box.exec();
    };
}

void Application::UseFixedLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    std::exception_ptr error;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Only the exception is kept here; showing it inside the catch block would run the message
        // box's event loop while the exception is still being handled.
        error = std::current_exception();
    }
    // Shown outside the handler: the message box runs an event loop of its own.
    HandleError(error);
    return false;
}

void Application::HandleError(std::exception_ptr error) {
    const ErrorReport report = ReportOfError(error);
    if (ShowError)
        ShowError(report);
}

}  // namespace kavel
