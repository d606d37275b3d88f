#pragma once

// What a user notices first in a window: texts cut short by the room their control was given.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace kavel::test {

// The texts of the controls of window shown now (a hidden page's are not) that do not fit
// their controls, each as "objectName: text".
inline QStringList CutTexts(const QWidget& window) {
    QStringList cut;
    const auto report = [&](const QWidget& control, const QString& text) {
        cut << control.objectName() + QStringLiteral(": ") + text;
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QString text = QString(label->text()).remove(QLatin1Char('&'));
        if (!label->isVisibleTo(&window) || label->wordWrap() || text.isEmpty())
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics = label->fontMetrics();
        if (metrics.horizontalAdvance(text) > room.width() || metrics.height() > room.height())
            report(*label, text);
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty())
            continue;
        if (button->sizeHint().width() > button->width() ||
            button->fontMetrics().height() > button->height())
            report(*button, button->text());
    }
    for (const QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(&window) || combo->currentText().isEmpty())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->isEditable() ? combo->lineEdit()->geometry()
                                                : combo->style()->subControlRect(
                                                      QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, combo);
        // The edit's own frame and margins take a few pixels on either side of the text.
        if (combo->fontMetrics().horizontalAdvance(combo->currentText()) > field.width() - 4)
            report(*combo, combo->currentText());
    }
    return cut;
}

}  // namespace kavel::test
