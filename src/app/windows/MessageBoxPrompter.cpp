/*
 * Shows the model's messages and questions as modal message boxes over the active window, with the
 * icon chosen by caption. Questions pass through Ask, which keeps each box on a stack while its
 * nested event loop runs, so that WithdrawQuestions can answer No to every box still visible.
 */
#include "app/windows/MessageBoxPrompter.h"

#include "profiles/ParameterCombos.h"

#include <QAbstractButton>
#include <QApplication>

namespace kavel {

// By the caption, in English (the command line's language) or in the user's language.
QMessageBox::Icon MessageIcon(const QString& caption) {
    if (caption == QLatin1String("Warning") ||
        caption == QCoreApplication::translate("kavel::Prompter", "Warning"))
        return QMessageBox::Warning;
    if (caption == QLatin1String("Input Error!") || caption == QString(editor::InputErrorCaption))
        return QMessageBox::Critical;
    return QMessageBox::Information;
}

void MessageBoxPrompter::ShowMessage(const QString& caption, const QString& text) {
    QMessageBox box(MessageIcon(caption), caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool MessageBoxPrompter::AskYesNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return Ask(box);
}

bool MessageBoxPrompter::AskYesNoDefaultNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    // Escape answers No as well, so dismissing this box never counts as Yes.
    box.setEscapeButton(QMessageBox::No);
    return Ask(box);
}

bool MessageBoxPrompter::Ask(QMessageBox& box) {
    open_.emplace_back(&box);
    const bool yes = box.exec() == QMessageBox::Yes;
    // Any question opened during exec has already returned and popped its own entry, so the last
    // entry is this box.
    open_.pop_back();
    return yes;
}

void MessageBoxPrompter::WithdrawQuestions() {
    // Innermost first: each answer only ends its own event loop, which returns once the
    // caller's handler has returned.
    for (auto box = open_.rbegin(); box != open_.rend(); ++box) {
        // Skips a box that is gone or already closed.
        if (!*box || !(*box)->isVisible())
            continue;
        // Clicking No makes that box's exec return No, so its Ask yields false; a box without No
        // is rejected.
        if (QAbstractButton* no = (*box)->button(QMessageBox::No))
            no->click();
        else
            (*box)->reject();
    }
}

}  // namespace kavel
