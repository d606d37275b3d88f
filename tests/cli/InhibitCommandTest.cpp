// kavel-convert keeps the computer awake while it converts: a logind lock on the system bus,
// here a daemon of the test's own (given to the program as its system bus) with a fake logind.
#include "support/MediaFixtures.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kavel {
namespace {

// A private dbus-daemon stands in as the system bus, and each case decides whether a fake logind
// answers on it. The conversion must succeed in all three cases, whether or not a lock is taken.
TEST(InhibitCommandTest, TheLockHoldsUntilTheLastFileEndsUnlessNoInhibitIsGiven) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon did not start";
    const std::string folder = fixtures::TempPath("inhibit-command");
    // Clears the folder so that settings and outputs from an earlier run cannot change this one.
    std::filesystem::remove_all(folder);
    const std::string source = fixtures::MakeMedia({.FileStem = "inhibit", .Seconds = 0.5});
    struct Case {
        const char* name;
        bool logind;
        std::vector<std::string> options;
        size_t calls;
        const char* logged;
    } cases[] = {
        {"held", true, {}, 1, ""},
        {"--no-inhibit", true, {"--no-inhibit"}, 0, ""},
        {"no logind", false, {"--loglevel", "warning"}, 0, "sleep inhibitor: logind gave no lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake logind for each case, so its recorded calls do not carry over. In the
        // no-logind case nothing is on the bus, so the program only logs that it got no lock.
        std::unique_ptr<test::FakeLogind> logind;
        if (c.logind)
            logind = std::make_unique<test::FakeLogind>(bus.Connect());
        std::vector<std::string> arguments = {"--settings",   folder + "/settings.ini",
                                              "--output-dir", folder + "/out",
                                              "--profile",    "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(source);
        const RunResult result = RunProgram(
            arguments, {"env", "DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address().toStdString()});
        EXPECT_EQ(result.Status, 0) << result.Out << result.Errors;
        EXPECT_NE(result.Out.find("1 of 1 files converted"), std::string::npos) << result.Out;
        // For cases with an empty logged text, find returns 0 and this check always passes.
        EXPECT_NE(result.Errors.find(c.logged), std::string::npos) << result.Errors;
        if (!logind)
            continue;
        const std::vector<test::FakeLogind::Call> calls = logind->Calls();
        ASSERT_EQ(calls.size(), c.calls);
        for (const test::FakeLogind::Call& call : calls) {
            EXPECT_EQ(call.Arguments, QStringList({"sleep:idle", "Kavel Video Converter",
                                                   "Converting 1 file", "block"}));
            // The read end seeing end of file means the program's end of the lock was closed by
            // the time the run finished.
            EXPECT_TRUE(test::SeesEndOfFile(call.ReadEnd, 0)) << "the lock went with the run";
        }
    }
}

}  // namespace
}  // namespace kavel
