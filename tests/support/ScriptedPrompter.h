/*
 * A Prompter for tests: each message and question is kept as "caption: text" in public lists, and
 * every question returns the reply last given to the constructor or SetAnswer.
 */
#pragma once

#include "common/Prompter.h"

#include <QStringList>

namespace kavel::test {

// Records every message and question and answers questions with a fixed reply.
class ScriptedPrompter : public Prompter {
public:
    explicit ScriptedPrompter(bool answer = true) : answer_(answer) {}

    void ShowMessage(const QString& caption, const QString& text) override {
        messages.append(caption + QStringLiteral(": ") + text);
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        questions.append(caption + QStringLiteral(": ") + text);
        return answer_;
    }
    // Recorded in questions like any other, and its default of no never applies.
    bool AskYesNoDefaultNo(const QString& caption, const QString& text) override {
        return AskYesNo(caption, text);
    }
    void SetAnswer(bool answer) { answer_ = answer; }

    QStringList messages;
    QStringList questions;

private:
    bool answer_;
};

}  // namespace kavel::test
