#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kavel {

// A label that shows a value (a name, a time, a result), named for tests. Assistive tools read
// what it shows as its name, which Qt takes from the text only while the label has no name of
// its own, and what the value is as its description.
inline QLabel* EditorLabel(QWidget* parent, const char* name, const QString& description,
                           const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleDescription(description);
    return label;
}

// One row of an editor's grid: in column 0 the caption, whose mnemonic focuses control; control
// from column 1 over span columns; then the value it shows (a spin edit or a read-only edit)
// and a unit ("%"), each in a column of its own when given. Returns the next row.
inline int AddEditorRow(QGridLayout* grid, int row, const QString& caption, QWidget* control,
                        int span = 1, QWidget* value = nullptr, const QString& unit = {}) {
    QWidget* parent = grid->parentWidget();
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1, 1, span);
    int column = 1 + span;
    if (value)
        grid->addWidget(value, row, column++);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit, parent), row, column);
    return row + 1;
}

}  // namespace kavel
