// The application object of the window tests: one for the whole program, made before the first
// test and without a screen.
#include "app/windows/Application.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

class GuiTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Whatever a window keeps in the cache (the news feed's copies) stays out of the user's.
        qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
        // And a list kept without a settings file of its own, out of the user's list.
        qputenv("XDG_STATE_HOME", cache_.path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "tests_gui";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<kavel::Application>(argc, argv);
        kavel::Application::UseFixedLook();
    }
    void TearDown() override { application_.reset(); }

private:
    QTemporaryDir cache_;
    std::unique_ptr<kavel::Application> application_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace
