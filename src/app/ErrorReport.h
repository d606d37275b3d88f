#pragma once

#include <QString>

#include <exception>

namespace kavel {

// How the application's error handler shows an error that reached the event loop.
enum class ErrorIcon {
    Warning,  // the engine's own FFmpegException
    Error,    // every other error
};

struct ErrorReport {
    QString Text;
    ErrorIcon Icon = ErrorIcon::Error;
};

// The message as shown: "." is appended when the last character sorts after "." (so a text
// ending in a letter gets one, while ".", "!", ")" and the like end it as they are).
QString ErrorMessageText(const QString& message);

// The report of a caught error. Anything that is not a std::exception is shown as an unknown
// error rather than lost.
ErrorReport ReportOfError(std::exception_ptr error);

}  // namespace kavel
