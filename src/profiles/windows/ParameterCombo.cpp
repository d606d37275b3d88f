/*
 * Builds and draws the parameter editor's combos. BuildParameterControls creates one
 * ParameterCombo and one label per kPlaces entry in the grid of the video or audio group, and
 * ComboItemDelegate paints every item. ParameterControls::Show pushes a model's EditorCombos into
 * combos and labels through ShowState, which runs under a signal blocker so mirroring never feeds
 * activated or textEdited back to the model. Typed characters pass KeyFilter before the base class
 * sees them, and focusOutEvent emits Left only when the focus really moves to another control.
 */
#include "profiles/windows/ParameterCombo.h"

#include "profiles/windows/ProfileIcons.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace kavel {

namespace {

constexpr int kComboTextInset = 3;

// Where each combo sits in its group: one labelled combo per row.
struct Place {
    EditorCombo Combo;
    int Row;
};

// Rows restart at 0 for the audio combos because they go into the audio group's own grid, so each
// group fills rows 0 to 4.
constexpr Place kPlaces[] = {
    {EditorCombo::VideoSize, 0},    {EditorCombo::VideoEncoder, 1}, {EditorCombo::VideoBitRate, 2},
    {EditorCombo::FrameRate, 3},    {EditorCombo::Zoom, 4},         {EditorCombo::SampleRate, 0},
    {EditorCombo::AudioEncoder, 1}, {EditorCombo::Channel, 2},      {EditorCombo::Volume, 3},
    {EditorCombo::AudioBitRate, 4},
};

// A widget holds only one layout, so a group that already has a non-grid layout gets a new page
// widget added to that layout, and the grid is built on the page; a group with no layout gets the
// grid directly.
QGridLayout* GridOf(QGroupBox* group) {
    if (auto* grid = qobject_cast<QGridLayout*>(group->layout()))
        return grid;
    // A group that came with another layout gets the grid on a page of its own.
    if (group->layout()) {
        auto* page = new QWidget(group);
        group->layout()->addWidget(page);
        return new QGridLayout(page);
    }
    return new QGridLayout(group);
}

}  // namespace

void ComboItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect rect = option.rect;
    painter->save();
    painter->fillRect(rect, Qt::white);
    // The fill sits 2 pixels inside the item and the frame 1 pixel inside it on the top and left,
    // so the frame rings the fill.
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        painter->fillRect(rect.adjusted(2, 2, -2, -2), pickercolors::FocusFill);
        painter->setPen(pickercolors::FocusFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
    }
    // The text box is the item less 3 pixels on each side, so a 100-pixel item elides its text to
    // 94 pixels.
    const QRect text = rect.adjusted(kComboTextInset, 0, -kComboTextInset, 0);
    const QString shown = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, text.width());
    painter->setPen((option.state & QStyle::State_Enabled) ? Qt::black : Qt::gray);
    painter->setFont(option.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize ComboItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height is never below the font height plus 6, so a 16-pixel font gives items at least 22
    // pixels high.
    size.setHeight(qMax(size.height(), option.fontMetrics.height() + 6));
    return size;
}

ParameterCombo::ParameterCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ComboItemDelegate(this));
    // A disabled combo is greyed whatever the theme gives the enabled ones: only the disabled
    // colours are set here, the rest still comes from the window.
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Base, QColor(0xE8, 0xE8, 0xE8));
    colours.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    setPalette(colours);
}

// The items are rebuilt only when their texts differ from state.Items, so a mirror during typing
// keeps the list, the edit text and the cursor; setMaxVisibleItems lets the whole list show
// without scrolling, and qMax keeps it at 1 for an empty list.
void ParameterCombo::ShowState(const ComboState& state) {
    const QSignalBlocker blocker(this);
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << itemText(i);
    const bool reloaded = shown != state.Items;
    if (reloaded) {
        clear();
        addItems(state.Items);
        setMaxVisibleItems(qMax(1, int(state.Items.size())));
    }
    if (currentIndex() != state.Index)
        setCurrentIndex(state.Index);
    if (isEditable() && currentText() != state.Text)
        setEditText(state.Text);
    // A new list's text wider than the box ("quality 26 (balanced)") shows its start, not its
    // end. While the user types the list stays, and so does the cursor.
    if (reloaded && isEditable())
        lineEdit()->setCursorPosition(0);
    setEnabled(state.Enabled);
}

void ParameterCombo::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys without text, such as arrows or Tab, skip the filter; only the first character of the
    // text is judged, and accepting a refused key keeps it from reaching the parent.
    if (KeyFilter && !text.isEmpty() && KeyFilter(text.front()) != KeyVerdict::Accept) {
        QApplication::beep();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ParameterCombo::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first so the combo has finished its own focus-out handling before Left
    // reaches the editor.
    QComboBox::focusOutEvent(event);
    // Opening the own list, another application or a message box is no leaving of the field.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit Left();
}

void ParameterControls::Show(const EditorCombos& combos) const {
    for (EditorCombo combo : AllEditorCombos) {
        const ComboState& state = combos[combo];
        (*this)[combo]->ShowState(state);
        // Labels are indexed by the same enum value as the combos, so each label greys with its
        // combo.
        Labels[size_t(combo)]->setEnabled(state.Enabled);
        // The video rate combo may hold a quality instead of a bit rate: its caption says which.
        Labels[size_t(combo)]->setText(ComboCaption(combo, state));
        (*this)[combo]->setAccessibleName(ComboAccessibleName(combo, state));
    }
}

ParameterControls BuildParameterControls(QGroupBox* video, QGroupBox* audio) {
    ParameterControls controls;
    controls.VideoGroup = video;
    controls.AudioGroup = audio;
    video->setTitle(QCoreApplication::translate("kavel::ParameterEditor", "Video Options"));
    audio->setTitle(QCoreApplication::translate("kavel::ParameterEditor", "Audio Options"));
    QGridLayout* videoGrid = GridOf(video);
    QGridLayout* audioGrid = GridOf(audio);
    for (QGridLayout* grid : {videoGrid, audioGrid}) {
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(3);
        // Column 1 holds the combos, so they take the extra width while the labels keep theirs.
        grid->setColumnStretch(1, 1);
    }
    for (const Place& place : kPlaces) {
        QGroupBox* group = IsVideoCombo(place.Combo) ? video : audio;
        QGridLayout* grid = IsVideoCombo(place.Combo) ? videoGrid : audioGrid;
        auto* combo = new ParameterCombo(group);
        combo->setObjectName(ComboName(place.Combo));
        if (IsEditableCombo(place.Combo)) {
            combo->setEditable(true);
            // NoInsert keeps Enter from adding the typed text as a new item, and without a
            // completer the text is never completed from the items.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
        }
        // Six characters is the least width the combo asks for, whatever its items hold.
        combo->setMinimumContentsLength(6);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        auto* label = new QLabel(ComboLabel(place.Combo), group);
        // The buddy lets the label's mnemonic move the focus to its combo.
        label->setBuddy(combo);
        grid->addWidget(label, place.Row, 0);
        grid->addWidget(combo, place.Row, 1);
        controls.Combos[size_t(place.Combo)] = combo;
        controls.Labels[size_t(place.Combo)] = label;
    }
    return controls;
}

}  // namespace kavel
