#include "app/windows/MessageBoxPrompter.h"

#include <QApplication>

namespace kavel {

QMessageBox::Icon MessageIcon(const QString& caption) {
    if (caption == QLatin1String("Warning"))
        return QMessageBox::Warning;
    if (caption == QLatin1String("Input Error!"))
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
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxPrompter::AskYesNoDefaultNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace kavel
