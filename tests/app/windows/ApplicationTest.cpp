// The application object's error handler and the main-thread synchroniser on its event loop.
#include "app/EventLoopSynchronizer.h"
#include "app/windows/Application.h"
#include "engine/base/FFmpegException.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace kavel;

namespace {

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
public:
    // Set before each event is sent, so each delivery throws a different exception type.
    std::function<void()> raise;
    // Throws only for the user event type; every other event goes on to QObject as usual.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            raise();
        return QObject::event(event);
    }
};

TEST(ApplicationTest, ErrorsThrownWhileAnEventIsHandledReachTheErrorHandler) {
    // The global test environment makes the one application object as kavel::Application, which
    // the static_cast relies on.
    auto* application = static_cast<Application*>(QCoreApplication::instance());
    std::vector<ErrorReport> shown;
    // The old handler is put back before the assertions, so a failed ASSERT cannot leave a handler
    // that points at the local vector.
    const auto previous = application->ShowError;
    application->ShowError = [&](const ErrorReport& report) { shown.push_back(report); };

    Thrower thrower;
    thrower.raise = [] { throw FFmpegException("Could not open codec"); };
    // The first error goes through the posted-event queue and the second through a direct
    // sendEvent; both routes must reach the handler.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    thrower.raise = [] { throw std::runtime_error("Unable to write to /s.ini"); };
    QEvent direct(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &direct);

    application->ShowError = previous;
    ASSERT_EQ(shown.size(), 2u);
    // A full stop is added to the message. The FFmpeg error is shown as a warning and the plain
    // runtime error as an error.
    EXPECT_EQ(shown[0].Text, "Could not open codec.");
    EXPECT_EQ(shown[0].Icon, ErrorIcon::Warning);
    EXPECT_EQ(shown[1].Text, "Unable to write to /s.ini.");
    EXPECT_EQ(shown[1].Icon, ErrorIcon::Error);
}

// Four workers each make two calls into the main thread. The main thread serves them through
// DeliverPending in 20 ms slices until all four finish or 20 seconds pass.
TEST(EventLoopSynchronizerTest, WorkerCallsRunOnTheMainThreadWhileItWaitsPumping) {
    EventLoopSynchronizer synchronizer;
    const std::thread::id mainThread = std::this_thread::get_id();
    // A timer of the main thread: it can only fire while the waiting code keeps pumping.
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);

    std::atomic<int> ranOnMain{0};
    std::atomic<int> rethrown{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            // Ticks only increase while the main thread pumps events, so no worker calls before
            // delivery has begun.
            while (ticks == 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            synchronizer.RunInMainThread([&] {
                if (std::this_thread::get_id() == mainThread)
                    ++ranOnMain;
            });
            try {
                // An exception thrown by the call on the main thread must come back out in the
                // worker that asked for it.
                synchronizer.RunInMainThread([] { throw std::runtime_error("in main"); });
            } catch (const std::runtime_error&) {
                ++rethrown;
            }
            ++finished;
        });
    }
    while (finished < 4 && std::chrono::steady_clock::now() < giveUp)
        synchronizer.DeliverPending(std::chrono::milliseconds(20));
    for (std::thread& worker : workers) worker.join();
    // A tick proves that DeliverPending let the timer run while it waited.
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(ranOnMain, 4);
    EXPECT_EQ(rethrown, 4);
    // The synchronizer was made on this thread, which counts as its main thread.
    EXPECT_TRUE(synchronizer.IsMainThread());
}

// No DeliverPending here: only a plain QEventLoop runs, and the worker's call, which quits the
// loop, must still run.
TEST(EventLoopSynchronizerTest, TheEventLoopItselfRunsAWorkersCall) {
    EventLoopSynchronizer synchronizer;
    std::atomic<bool> ran{false};
    QEventLoop loop;
    std::thread worker([&] {
        synchronizer.RunInMainThread([&] {
            ran = true;
            loop.quit();
        });
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // never hangs the suite
    loop.exec();
    worker.join();
    EXPECT_TRUE(ran);
}

}  // namespace
