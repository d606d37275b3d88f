// The application object of the window tests: one for the whole program, made before the first
// test and without a screen.
#include "app/windows/Application.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tests_gui";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<kavel::Application>(argc, argv);
        kavel::Application::UseFixedLook();
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<kavel::Application> application_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace
