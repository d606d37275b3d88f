/*
 * Builds the profile settings dialog and sends every user action through Apply, which runs one
 * step of the SettingsDialogModel, turns a thrown std::exception into a message box, and then
 * redraws the parameter combos and the HDR row from the model's state. The model holds the values
 * and the widgets only mirror it, so handlers change the model and never write to a combo
 * directly. Reload must run before each showing, as Run does, and the flags leaving_ and
 * reloading_ stop focus and picker signals from starting model steps while another step is under
 * way.
 */
#include "profiles/windows/SettingsDialog.h"

#include "common/Prompter.h"
#include "profiles/windows/FormatPicker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kavel {

namespace {

// Wide enough for the longest choice of a combo ("stereo 2 channels") beside its caption with the
// fonts of a plain desktop; at 475 pixels the audio combos cut their texts short.
constexpr int kWidth = 570;

}  // namespace

// model_ is declared first, so it is built before the picker below asks it for model_.Picker().
SettingsDialog::SettingsDialog(QWidget* parent, const QString& settingsPath,
                               const QString& catalogPath, Prompter& prompter, const QString& title)
    : QDialog(parent),
      model_(settingsPath, catalogPath, prompter, title),
      prompter_(prompter),
      title_(title),
      settingsPath_(settingsPath) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Settings"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new QLabel(tr("Output Format:"), this);
    picker_ = new FormatPicker(model_.Picker(), settingsPath, FormatPicker::Opening::Downward,
                               false, this);
    formatLabel->setBuddy(picker_->NameBox());
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(picker_, 1);
    layout->addLayout(formatRow);

    auto* video = new QGroupBox(this);
    video->setObjectName(QStringLiteral("grpbxVideo"));
    auto* audio = new QGroupBox(this);
    audio->setObjectName(QStringLiteral("grpbxAudio"));
    // The two group boxes get their layouts here; the HDR row below is appended only when the
    // video group's layout is a grid.
    controls_ = BuildParameterControls(video, audio);
    // "HDR:" under the video options, only while the profile offers the choice.
    if (auto* grid = qobject_cast<QGridLayout*>(video->layout())) {
        cmbHdr_ = new ParameterCombo(video);
        cmbHdr_->setObjectName(QStringLiteral("cmbHdr"));
        cmbHdr_->setAccessibleName(tr("HDR"));
        cmbHdr_->setMinimumContentsLength(6);
        cmbHdr_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        lblHdr_ = new QLabel(tr("&HDR:"), video);
        lblHdr_->setBuddy(cmbHdr_);
        // rowCount is taken after the other video rows exist, so HDR lands in the grid's last row.
        const int row = grid->rowCount();
        grid->addWidget(lblHdr_, row, 0);
        grid->addWidget(cmbHdr_, row, 1);
        lblHdr_->hide();  // until a profile that offers it is shown
        cmbHdr_->hide();
        // Without this, the HDR combo, created after the others, would sit at the end of the
        // dialog's tab chain.
        setTabOrder(controls_[EditorCombo::Zoom], cmbHdr_);  // after the other video options
        connect(cmbHdr_, &QComboBox::activated, this,
                [this](int index) { Apply([&] { model_.SelectHdr(index); }); });
    }
    auto* groups = new QHBoxLayout;
    groups->addWidget(video);
    groups->addWidget(audio);
    layout->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    btnDefault_ = new QPushButton(tr("&Default"), this);
    btnDefault_->setObjectName(QStringLiteral("btnDefault"));
    btnOk_ = new QPushButton(tr("&Ok"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(tr("&Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnDefault_);
    buttons->addStretch(1);
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    connect(btnDefault_, &QPushButton::clicked, this,
            [this] { Apply([&] { model_.Defaults(); }); });
    connect(btnOk_, &QPushButton::clicked, this, &SettingsDialog::OkClicked);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Reload sets reloading_ while it updates the picker, so loading a profile does not rebuild
    // the combos and overwrite the typed texts it just loaded.
    connect(picker_, &FormatPicker::FormatNameChanged, this, [this] {
        if (!reloading_)
            Apply([&] { model_.ReloadCombos(); });
    });

    for (EditorCombo combo : AllEditorCombos) {
        ParameterCombo* widget = controls_[combo];
        connect(widget, &QComboBox::activated, this,
                [this, combo](int index) { Apply([&] { model_.SelectItem(combo, index); }); });
        if (!IsEditableCombo(combo))
            continue;
        // The combo asks this filter about each typed key. A Numerical verdict shows the "numbers
        // only" message, and the verdict is returned to the combo.
        widget->KeyFilter = [this, combo](QChar key) {
            const KeyVerdict verdict = FilterKey(combo, key, model_.Combos()[combo].Text);
            if (verdict == KeyVerdict::Numerical)
                prompter_.ShowMessage(title_, editor::EnterNumerical);
            return verdict;
        };
        connect(widget->lineEdit(), &QLineEdit::textEdited, this,
                [this, combo](const QString& t) { Apply([&] { model_.EditText(combo, t); }); });
        // Left starts the model's check of the field's text; the check can refuse and send the
        // focus back.
        connect(widget, &ParameterCombo::Left, this, [this, combo] { LeaveField(combo); });
    }
    FitToControls();
}

void SettingsDialog::FitToControls() {
    // As tall as the controls need, so no empty band opens between the groups and the buttons.
    layout()->activate();
    // activate() first, so the size hint counts a row that was just shown or hidden.
    const QSize needed = sizeHint();
    resize(std::max(kWidth, needed.width()), needed.height());
}

template <typename Operation>
void SettingsDialog::Apply(Operation operation) {
    // Only std::exception is caught; its message reaches the user, and the dialog stays as it was.
    try {
        operation();
    } catch (const std::exception& error) {
        prompter_.ShowMessage(title_, QString::fromStdString(error.what()));
    }
    // Runs after a failure too, so the combos always show what the model now holds, not a
    // half-applied edit.
    controls_.Show(model_.Combos());
    ShowHdr();
}

void SettingsDialog::ShowHdr() {
    // Null when the video group had no grid layout and the HDR row was never built.
    if (!cmbHdr_)
        return;
    const ComboState& hdr = model_.Hdr();
    cmbHdr_->ShowState(hdr);
    // isVisibleTo, not isVisible: before the dialog is shown, isVisible is false for every child.
    // The row and the size change only when offered-ness flips.
    if (cmbHdr_->isVisibleTo(this) == hdr.Enabled)
        return;
    lblHdr_->setVisible(hdr.Enabled);
    cmbHdr_->setVisible(hdr.Enabled);
    FitToControls();  // one row more or less
}

void SettingsDialog::Reload() {
    FitToControls();
    // The model's values are drawn first; the picker and the legacy combo follow from them.
    Apply([&] { model_.Show(); });
    // The name box follows the loaded profile; that is no change of profile, and the typed
    // texts just loaded stay.
    reloading_ = true;
    picker_->ShowModel();
    reloading_ = false;
    // The blocker keeps setting the index from the settings file from firing the combo's change
    // handlers.
    const QSignalBlocker blocker(picker_->LegacyCombo());
    picker_->LegacyCombo()->setCurrentIndex(AppSettings(settingsPath_).OutPutFormat());
}

int SettingsDialog::Run() {
    Reload();
    return exec();
}

void SettingsDialog::LeaveField(EditorCombo combo) {
    // Showing a message or moving focus inside Apply can make a field emit Left again; the flag
    // stops that nested call.
    if (leaving_)
        return;
    leaving_ = true;
    bool accepted = true;
    Apply([&] { accepted = model_.LeaveField(combo); });
    // A refused text keeps the user in its field.
    if (!accepted)
        controls_[combo]->setFocus();
    leaving_ = false;
}

void SettingsDialog::OkClicked() {
    bool stored = false;
    // While Ok's step runs, and any message it shows takes the focus, leaving a field must not
    // start a field check of its own.
    leaving_ = true;
    Apply([&] {
        model_.Ok();
        // Reached only when Ok did not throw; on an error the dialog stays open with nothing
        // emitted.
        stored = true;
    });
    leaving_ = false;
    if (!stored)
        return;
    emit Stored(picker_->LegacyCombo()->currentIndex());
    accept();
}

}  // namespace kavel
