/*
 * Turns a caught exception into the text and icon the error handler shows, ending each message
 * with a full stop unless its last character sorts at or below ".".
 */
#include "app/ErrorReport.h"

#include "engine/base/FFmpegException.h"

#include <QCoreApplication>

namespace kavel {

QString ErrorMessageText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

ErrorReport ReportOfError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FFmpegException& e) {
        // Matched before the std::exception handler, so this error keeps the Warning icon.
        return {ErrorMessageText(QString::fromUtf8(e.what())), ErrorIcon::Warning};
    } catch (const std::exception& e) {
        return {ErrorMessageText(QString::fromUtf8(e.what())), ErrorIcon::Error};
    } catch (...) {
        return {
            ErrorMessageText(QCoreApplication::translate("kavel::Application", "Unknown error")),
            ErrorIcon::Error};
    }
}

}  // namespace kavel
