// The application object of the feed tests: the network classes and the timers need an event
// loop, and this program has no window.
#include "app/EventLoopSynchronizer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

class UpdateTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tests_update";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QCoreApplication>(argc, argv);
        synchronizer_ = std::make_unique<kavel::EventLoopSynchronizer>();
        kavel::SetCurrentSynchronizer(synchronizer_.get());
    }
    void TearDown() override {
        kavel::SetCurrentSynchronizer(nullptr);
        synchronizer_.reset();
        application_.reset();
    }

private:
    std::unique_ptr<QCoreApplication> application_;
    std::unique_ptr<kavel::EventLoopSynchronizer> synchronizer_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new UpdateTestEnvironment);

}  // namespace
