#pragma once

#include <QCoreApplication>
#include <QString>

namespace kavel {

// A fixed text shown in the user's language: translated each time it is used, so that a
// constant made before the translations were loaded still shows them.
struct TranslatedText {
    const char* Context;
    const char* Source;
    operator QString() const { return QCoreApplication::translate(Context, Source); }
};

// The caption of a Yes/No question: it asks the user to confirm, it does not warn.
inline constexpr TranslatedText ConfirmCaption{"kavel::Prompter",
                                               QT_TRANSLATE_NOOP("kavel::Prompter", "Confirm")};

// The questions and messages that the model shows the user. The window application answers
// with message boxes, the command line on its terminal, tests with a script. Main thread only.
class Prompter {
public:
    virtual ~Prompter() = default;
    // An OK-only message with its caption ("Warning", "Input Error!", the application title).
    virtual void ShowMessage(const QString& caption, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
    // A Yes/No question where Yes does harm (ends a run): Return and Escape answer No there.
    // true for Yes.
    virtual bool AskYesNoDefaultNo(const QString& caption, const QString& text) {
        return AskYesNo(caption, text);
    }
    // Closes every question still open as if No had been answered: what it asked about has
    // gone (the run that "Stop converting?" would stop has ended), so no late Yes can act on
    // whatever came after. Nothing when no question is open.
    virtual void WithdrawQuestions() {}
};

}  // namespace kavel
