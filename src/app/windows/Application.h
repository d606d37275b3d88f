#pragma once

#include "app/ErrorReport.h"

#include <QApplication>

#include <functional>

namespace kavel {

// The window application. Qt does not let an exception pass through its event loop, so every
// event is delivered inside a handler that hands whatever a slot or event handler threw to the
// application's error handler and carries on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The look the fixed window layout is made for: the Fusion style and a 12-pixel sans-serif
    // font, so every caption fits whatever the screen's resolution.
    static void UseFixedLook();

    // Shows a report; by default a message box with the application title as caption.
    std::function<void(const ErrorReport&)> ShowError;

    // The error handler itself: describes the error and shows it.
    void HandleError(std::exception_ptr error);
};

}  // namespace kavel
