#pragma once

#include "common/Prompter.h"

#include <QMessageBox>
#include <QPointer>

#include <vector>

class QWidget;

namespace kavel {

// The icon a message of the model is shown with: a "Warning" caption gets the warning sign,
// "Input Error!" the error sign, the application title (and anything else) the information sign.
QMessageBox::Icon MessageIcon(const QString& caption);

// The window application's answers to the model's questions: modal message boxes over the
// active window, with the exact captions and texts the model passes.
class MessageBoxPrompter : public Prompter {
public:
    void ShowMessage(const QString& caption, const QString& text) override;
    bool AskYesNo(const QString& caption, const QString& text) override;
    bool AskYesNoDefaultNo(const QString& caption, const QString& text) override;
    void WithdrawQuestions() override;

private:
    bool Ask(QMessageBox& box);

    std::vector<QPointer<QMessageBox>> open_;  // the questions on screen, innermost last
};

}  // namespace kavel
