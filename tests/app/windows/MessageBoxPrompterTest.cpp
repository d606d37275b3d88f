#include "app/windows/MessageBoxPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace kavel;

namespace {

// Presses key on the question box once it shows.
void PressOnBox(Qt::Key key) {
    QTimer::singleShot(0, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, key);
    });
}

// A question whose Yes does harm answers No to Return and to Escape; the ordinary question keeps
// Yes on Return.
TEST(MessageBoxPrompterTest, ReturnAnswersNoWhereYesDoesHarm) {
    MessageBoxPrompter prompter;
    PressOnBox(Qt::Key_Return);
    EXPECT_FALSE(prompter.AskYesNoDefaultNo("Warning", "Stop converting?"));
    PressOnBox(Qt::Key_Escape);
    EXPECT_FALSE(prompter.AskYesNoDefaultNo("Warning", "Stop converting?"));
    PressOnBox(Qt::Key_Y);
    EXPECT_TRUE(prompter.AskYesNoDefaultNo("Warning", "Stop converting?"));
    PressOnBox(Qt::Key_Return);
    EXPECT_TRUE(prompter.AskYesNo("Warning", "Exit?"));
}

}  // namespace
