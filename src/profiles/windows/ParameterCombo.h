#pragma once

#include "profiles/ParameterCombos.h"

#include <QComboBox>
#include <QStyledItemDelegate>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;

namespace kavel {

// Draws a combo's items: the focused item filled and framed, the others on white, the text on
// one line, vertically centred, 3 pixels in from both sides and cut with an ellipsis.
class ComboItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A combo of the parameter editor (and the picker's hidden legacy combo): owner-drawn items, a
// key filter for typed characters, and a signal when the focus leaves it for another control.
class ParameterCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ParameterCombo(QWidget* parent = nullptr);

    // Asked for every typed character; anything but Accept swallows the key with a beep.
    std::function<KeyVerdict(QChar key)> KeyFilter;

    // Shows a combo state without raising any change signal.
    void ShowState(const ComboState& state);

signals:
    void Left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The ten combos with their labels, laid out in the two option groups.
struct ParameterControls {
    std::array<ParameterCombo*, 10> Combos{};
    std::array<QLabel*, 10> Labels{};
    QGroupBox* VideoGroup = nullptr;
    QGroupBox* AudioGroup = nullptr;

    ParameterCombo* operator[](EditorCombo combo) const { return Combos[size_t(combo)]; }
    // Mirrors what the model decided: items, selection, text, enabling (labels greyed along).
    void Show(const EditorCombos& combos) const;
};

// Creates the combos inside the two group boxes (captions "Video Options", "Audio Options"),
// each combo named as the editor calls it and labelled.
ParameterControls BuildParameterControls(QGroupBox* video, QGroupBox* audio);

}  // namespace kavel
