/*
 * Checks that SleepInhibitor asks a fake logind on a private D-Bus for a lock against sleep, keeps
 * it, and lets it go on Release, on destruction or on a fresh Take, and that it only logs when no
 * lock comes. The fixture collects EngineLogger lines in a list guarded by a mutex, so tests can
 * search the log. Settled polls an inhibitor until it stops asking. FakeLogind records each
 * Inhibit call with the read end of the descriptor it handed out, so a closed lock shows as end of
 * file there.
 */
#include "common/SleepInhibitor.h"

#include "engine/base/EngineLogger.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <mutex>

using namespace kavel;

namespace {

class SleepInhibitorTest : public testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before any body runs if the private daemon is down.
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start";
        EngineLogger& logger = EngineLogger::Instance();
        // Switched off for the test and back on in TearDown, so the OnLog callback is not left to
        // the main thread.
        logger.SetTriggerEventInMainThread(false);
        logger.SetLogLevel(llInfo);
        // The callback may be called from another thread than the test's, hence the lock around
        // log_.
        logger.SetOnLog([this](const void*, uint32_t, LogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_ << QString::fromStdString(line);
        });
    }
    void TearDown() override {
        // The callback captures this, so it is cleared before the fixture's log_ and mutex_ go
        // away.
        EngineLogger::Instance().SetOnLog(nullptr);
        EngineLogger::Instance().SetTriggerEventInMainThread(true);
    }

    QString Log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_.join('\n');
    }
    // Whether the answer came, and it was a lock.
    static bool Settled(SleepInhibitor& inhibitor) {
        // Each try polls first, so an answer that has arrived is taken in before Asking is
        // checked.
        return test::WaitFor([&] {
            inhibitor.Poll();
            return !inhibitor.Asking();
        });
    }

    test::PrivateBus bus_;
    std::mutex mutex_;  // guards log_
    QStringList log_;
};

// The lock is asked for as logind lists it and holds until it is let go: by Release, by the
// inhibitor's end and by the next Take, which holds a lock of its own.
TEST_F(SleepInhibitorTest, TheLockHoldsUntilItIsLetGo) {
    test::FakeLogind logind(bus_.Connect());
    // Three ways to end a lock, tried in turn; the third is a second Take of its own.
    const std::function<void(std::unique_ptr<SleepInhibitor>&)> ends[] = {
        [](auto& inhibitor) { inhibitor->Release(); },
        [](auto& inhibitor) { inhibitor.reset(); },
        [](auto& inhibitor) { inhibitor->Take(SleepInhibitor::WhyText(1)); },
    };
    for (size_t end = 0; end < std::size(ends); ++end) {
        SCOPED_TRACE(end);
        // The fake lives through all rounds, so calls are counted from what earlier rounds left.
        const size_t before = logind.Calls().size();
        auto inhibitor = std::make_unique<SleepInhibitor>(bus_.Bus());
        inhibitor->Take(SleepInhibitor::WhyText(3));
        ASSERT_TRUE(Settled(*inhibitor));
        EXPECT_TRUE(inhibitor->Held());
        const std::vector<test::FakeLogind::Call> calls = logind.Calls();
        ASSERT_EQ(calls.size(), before + 1);
        // What, who, why and mode, as handed to logind's Inhibit.
        EXPECT_EQ(calls.back().Arguments, QStringList({"sleep:idle", "Kavel Video Converter",
                                                       "Converting 3 files", "block"}));
        // A timeout of 0 only looks: the first lock must still be open now.
        EXPECT_FALSE(test::SeesEndOfFile(calls.back().ReadEnd, 0)) << "held while converting";
        ends[end](inhibitor);
        // Every way of ending closes the first lock, the second Take included.
        EXPECT_TRUE(test::SeesEndOfFile(calls.back().ReadEnd));
        // After reset the pointer is null; only the Take round is still asking and gets a second
        // lock.
        if (inhibitor && inhibitor->Asking()) {
            ASSERT_TRUE(Settled(*inhibitor));
            EXPECT_TRUE(inhibitor->Held()) << "the next Take holds a lock of its own";
            EXPECT_EQ(logind.Calls().back().Arguments[2], "Converting 1 file");
        }
    }
    EXPECT_TRUE(Log().contains("sleep inhibitor: holding a lock against sleep: Converting 3 files"))
        << Log().toStdString();
}

// A lock that comes after the run no longer wants it is closed at once.
TEST_F(SleepInhibitorTest, ALockThatComesAfterReleaseIsClosedAtOnce) {
    test::FakeLogind logind(bus_.Connect());
    logind.Hold = true;
    SleepInhibitor inhibitor(bus_.Bus());
    inhibitor.Take(SleepInhibitor::WhyText(2));
    // Waits for the request to reach the fake without polling the inhibitor, so the answer is
    // still pending.
    ASSERT_TRUE(test::WaitFor([&] { return logind.Calls().size() == 1; }));
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Asking());
    // The reply with its lock arrives only after Release, and that lock must be closed at once.
    logind.Answer();
    EXPECT_TRUE(test::SeesEndOfFile(logind.Calls()[0].ReadEnd));
    EXPECT_FALSE(inhibitor.Held());
}

// No logind on the bus, a refusal, or no bus at all: a line in the log says why, nothing is
// held, and nothing throws.
TEST_F(SleepInhibitorTest, NoLogindARefusalOrNoBusIsLoggedAndHoldsNothing) {
    struct Case {
        const char* name;
        bool logind;
        bool refuse;
        bool bus;
        const char* logged;
    } cases[] = {
        {"no logind", false, false, true, "sleep inhibitor: logind gave no lock"},
        {"refused", true, true, true, "org.freedesktop.DBus.Error.AccessDenied"},
        {"no bus", false, false, false, "sleep inhibitor: no system bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        // Made only when the case wants logind on the bus, and gone at the end of each case.
        std::unique_ptr<test::FakeLogind> logind;
        if (c.logind) {
            logind = std::make_unique<test::FakeLogind>(bus_.Connect());
            logind->Refuse = c.refuse;
        }
        // A connection name that was never opened gives a connection that is not connected,
        // standing for no system bus.
        SleepInhibitor inhibitor(c.bus ? bus_.Bus() : [] {
            return QDBusConnection(QStringLiteral("kavel-test-no-such-connection"));
        });
        inhibitor.Take(SleepInhibitor::WhyText(1));
        ASSERT_TRUE(Settled(inhibitor));
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(Log().contains(c.logged)) << Log().toStdString();
        // Every way of getting no lock ends in the same warning.
        EXPECT_TRUE(Log().contains("the computer may sleep during the run"));
    }
}

}  // namespace
