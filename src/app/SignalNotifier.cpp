/*
 * Installs handlers for SIGINT, SIGTERM and SIGHUP that write the signal number as one byte into
 * one end of a non-blocking socket pair. The other end is read on the Qt event loop, which emits
 * Received for each byte and remembers the first. The previous dispositions are kept and put back
 * on destruction.
 */
#include "app/SignalNotifier.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace kavel {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gWriteEnd = -1;

extern "C" void WriteSignal(int signal) {
    // The handler must not change errno for the code it interrupted.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe only loses a repeat of a signal that is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
    errno = saved;
}

}  // namespace

SignalNotifier::SignalNotifier(QObject* parent) : QObject(parent) {
    // When the pair cannot be made, no handler is installed and no signal is reported.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0)
        return;
    gWriteEnd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalNotifier::Read);
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SignalNotifier::~SignalNotifier() {
    if (fds_[0] < 0)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    gWriteEnd = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void SignalNotifier::Read() {
    unsigned char number = 0;
    while (::read(fds_[1], &number, 1) == 1) {
        if (first_ == 0)
            first_ = number;
        emit Received(number);
    }
}

}  // namespace kavel
