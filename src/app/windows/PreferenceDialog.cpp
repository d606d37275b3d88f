/*
 * Builds the fixed-size preference dialog as absolutely placed child controls and links them to a
 * PreferenceModel that holds every value. A control's user signal calls the model's setter, the
 * model's Changed signal calls ShowModel, and ShowModel writes all the values back into the
 * controls while showing_ is set, so signals that code-made changes emit are not passed back to
 * the model. Each non-spontaneous show loads the model from the settings; "Ok" saves the model and
 * accepts, while "Cancel" rejects without saving. The folder buttons go through the desktop
 * services, the settings and the prompter.
 */
#include "app/windows/PreferenceDialog.h"

#include "app/OutputFolder.h"
#include "app/windows/DirectoryChooser.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>

namespace kavel {

namespace {

constexpr int PreferenceDialogWidth = 480;
constexpr int PreferenceDialogHeight = 476;

// Sets the object name and, when one is given, the accessible name, and returns the control itself
// so a new control can be made, named and stored in one expression.
template <typename Control>
Control* Named(Control* control, const char* name, const QString& accessible = {}) {
    control->setObjectName(QLatin1String(name));
    if (!accessible.isEmpty())
        control->setAccessibleName(accessible);
    return control;
}

// The label is a child of parent and placed at geometry; the pointer is returned so a buddy can be
// set on it.
QLabel* Caption(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

PreferenceDialog::PreferenceDialog(AppSettings& settings, Prompter& prompter,
                                   const DesktopServices& desktop, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter), desktop_(desktop) {
    setObjectName(QStringLiteral("frmPreference"));
    setWindowTitle(tr("Preference"));
    setFixedSize(PreferenceDialogWidth, PreferenceDialogHeight);
    // Build runs before the Changed connection; the controls are first filled by the load in
    // showEvent.
    Build();
    connect(&model_, &PreferenceModel::Changed, this, &PreferenceDialog::ShowModel);
}

void PreferenceDialog::Build() {
    auto* folderLabel = Caption(this, tr("Sna&pshot folder:"), QRect(16, 16, 448, 20));
    edtSnapDirectory = Named(new QLineEdit(this), "edtSnapDirectory", tr("Snapshot folder"));
    edtSnapDirectory->setGeometry(16, 38, 292, 26);
    QPalette light = edtSnapDirectory->palette();
    // The field's background takes the palette's Midlight colour, so it stands out from an
    // ordinary editable field.
    light.setColor(QPalette::Base, light.color(QPalette::Midlight));
    edtSnapDirectory->setPalette(light);
    folderLabel->setBuddy(edtSnapDirectory);
    btnOpen = Named(new QPushButton(tr("&Open"), this), "btnOpen");
    btnOpen->setGeometry(316, 37, 70, 28);
    btnBrows = Named(new QPushButton(tr("&Browse"), this), "btnBrows");
    btnBrows->setGeometry(394, 37, 70, 28);

    Caption(this, tr("Snapshot size:"), QRect(16, 80, 130, 22));
    ckFullSize = Named(new QCheckBox(tr("&Full Size"), this), "ckFullSize");
    ckFullSize->setGeometry(150, 80, 130, 22);
    ckSmallSize = Named(new QCheckBox(tr("&Small Size"), this), "ckSmallSize");
    ckSmallSize->setGeometry(290, 80, 130, 22);
    Caption(this, tr("Snapshot format:"), QRect(16, 110, 130, 22));
    ckBmp = Named(new QCheckBox(tr("B&MP"), this), "ckBmp");
    ckBmp->setGeometry(150, 110, 130, 22);
    ckJpg = Named(new QCheckBox(tr("&JPG"), this), "ckJpg");
    ckJpg->setGeometry(290, 110, 130, 22);

    auto* qualityLabel = Caption(this, tr("Jpg Compression &Quality:"), QRect(16, 144, 448, 20));
    trcCmp = Named(new QSlider(Qt::Horizontal, this), "trcCmp", tr("Jpg compression quality"));
    trcCmp->setGeometry(16, 168, 370, 26);
    // Slider and spin box share the model's quality range, so either can show any value the other
    // sets.
    trcCmp->setRange(PreferenceModel::MinQuality, PreferenceModel::MaxQuality);
    trcCmp->setPageStep(10);
    spedCmp = Named(new QSpinBox(this), "spedCmp", tr("Jpg compression quality"));
    spedCmp->setGeometry(394, 168, 70, 26);
    spedCmp->setRange(PreferenceModel::MinQuality, PreferenceModel::MaxQuality);
    // The arrows and keys change it; typing does not.
    spedCmp->findChild<QLineEdit*>()->setReadOnly(true);
    qualityLabel->setBuddy(spedCmp);
    auto* note = Caption(this, tr("(The higher the value, the better the image quality.)"),
                         QRect(16, 196, 448, 20));
    note->setWordWrap(true);

    rdGrpPriority = Named(new QGroupBox(tr("Work priority"), this), "rdGrpPriority");
    rdGrpPriority->setGeometry(16, 224, 448, 56);
    priorityGroup_ = new QButtonGroup(this);
    const QString names[] = {tr("&Idle"), tr("&Normal"), tr("&Lower"), tr("Lo&west")};
    // Each radio button's id in the group is its index 0 to 3, and idClicked passes that id to
    // SetPriority.
    for (int i = 0; i < 4; ++i) {
        rdPriority[i] = new QRadioButton(names[i], rdGrpPriority);
        rdPriority[i]->setObjectName(QStringLiteral("rdPriority%1").arg(i));
        rdPriority[i]->setGeometry(12 + i * 108, 24, 104, 22);
        // Clicks count on the mark and caption only: the button is as wide as they are.
        rdPriority[i]->resize(rdPriority[i]->sizeHint().width(), 22);
        priorityGroup_->addButton(rdPriority[i], i);
    }

    auto* filesLabel = Caption(this, tr("Files con&verted at once:"), QRect(16, 292, 200, 26));
    cbFilesAtOnce = Named(new QComboBox(this), "cbFilesAtOnce", tr("Files converted at once"));
    cbFilesAtOnce->setGeometry(220, 292, 120, 26);
    cbFilesAtOnce->setToolTip(
        tr("Automatic: as many as keep every processor busy, within the memory"));
    filesLabel->setBuddy(cbFilesAtOnce);

    ckNews = Named(new QCheckBox(tr("Chec&k for news and new versions at start"), this), "ckNews");
    ckNews->setGeometry(16, 326, 448, 22);
    lblNewsNote = Named(new QLabel(this), "lblNewsNote");
    lblNewsNote->setGeometry(36, 348, 428, 20);
    lblNewsNote->setWordWrap(true);

    btnDefault = Named(new QPushButton(tr("&Default"), this), "btnDefault");
    btnDefault->setGeometry(16, 374, 90, 30);
    btnOk = Named(new QPushButton(tr("&Ok"), this), "btnOk");
    btnOk->setGeometry(276, 374, 90, 30);
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(tr("&Cancel"), this), "btnCancel");
    btnCancel->setGeometry(374, 374, 90, 30);

    // A box reacts to clicks on its mark and caption only: it is as wide as they are.
    for (QCheckBox* box : {ckFullSize, ckSmallSize, ckBmp, ckJpg, ckNews})
        box->resize(box->sizeHint().width(), box->height());

    // Return is "&Ok" (the default button) and Escape "&Cancel" (QDialog's reject).
    for (QPushButton* button : {btnOpen, btnBrows, btnDefault, btnCancel})
        button->setAutoDefault(false);
    QWidget* order[] = {edtSnapDirectory,
                        btnOpen,
                        btnBrows,
                        ckFullSize,
                        ckSmallSize,
                        ckBmp,
                        ckJpg,
                        trcCmp,
                        spedCmp,
                        rdPriority[0],
                        rdPriority[1],
                        rdPriority[2],
                        rdPriority[3],
                        cbFilesAtOnce,
                        ckNews,
                        btnDefault,
                        btnOk,
                        btnCancel};
    // Each pair links one control to the next, giving a Tab cycle in the order listed;
    // BuildRunBoxes later puts its two boxes between the news box and "&Default".
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // textEdited fires only on the user's typing, not on setText in ShowModel, so filling the
    // field from the model does not set the folder again.
    connect(edtSnapDirectory, &QLineEdit::textEdited, &model_, &PreferenceModel::SetFolder);
    connect(btnOpen, &QPushButton::clicked, this, &PreferenceDialog::OpenFolder);
    connect(btnBrows, &QPushButton::clicked, this, &PreferenceDialog::Browse);
    // clicked, unlike toggled, is not emitted by setChecked, so the check boxes need no showing_
    // guard.
    connect(ckFullSize, &QCheckBox::clicked, &model_, &PreferenceModel::SetFullSize);
    connect(ckSmallSize, &QCheckBox::clicked, &model_, &PreferenceModel::SetSmallSize);
    connect(ckBmp, &QCheckBox::clicked, &model_, &PreferenceModel::SetBmp);
    connect(ckJpg, &QCheckBox::clicked, &model_, &PreferenceModel::SetJpg);
    connect(ckNews, &QCheckBox::clicked, &model_, &PreferenceModel::SetCheckNews);
    // valueChanged also fires when ShowModel sets the value, e.g. moving the slider to 70 sets the
    // spin box to 70; the guard keeps that second change from reaching SetQuality again.
    connect(trcCmp, &QSlider::valueChanged, this, [this](int value) {
        if (!showing_)
            model_.SetQuality(value);
    });
    connect(spedCmp, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_)
            model_.SetQuality(value);
    });
    connect(priorityGroup_, &QButtonGroup::idClicked, &model_, &PreferenceModel::SetPriority);
    // Item k is k files at once; item 0 is "Automatic".
    connect(cbFilesAtOnce, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            model_.SetFilesAtOnce(index);
    });
    connect(btnDefault, &QPushButton::clicked, this, &PreferenceDialog::Default);
    connect(btnOk, &QPushButton::clicked, this, &PreferenceDialog::Ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the creation of the three lower buttons, which it moves down and links into the
    // tab order.
    BuildRunBoxes();
}

void PreferenceDialog::BuildRunBoxes() {
    // top is where Build put the lower buttons; the two boxes take that place and the buttons move
    // down by rows, from y 374 to 426, ending at 456 inside the 476-pixel dialog.
    constexpr int top = 374;
    constexpr int rows = 52;
    ckKeepAwake =
        Named(new QCheckBox(tr("Keep the computer &awake while converting"), this), "ckKeepAwake");
    ckKeepAwake->setGeometry(16, top, 448, 22);
    ckNotifyAtEnd = Named(
        new QCheckBox(tr("No&tify me when a run ends while the window is in the background"), this),
        "ckNotifyAtEnd");
    ckNotifyAtEnd->setGeometry(16, top + 24, 448, 22);
    for (QCheckBox* box : {ckKeepAwake, ckNotifyAtEnd}) {
        // The accessible name is the caption without its mnemonic ampersand, e.g. "Keep the
        // computer awake while converting".
        box->setAccessibleName(box->text().remove(QLatin1Char('&')));
        box->resize(box->sizeHint().width(), box->height());
    }
    for (QPushButton* button : {btnDefault, btnOk, btnCancel})
        button->move(button->x(), button->y() + rows);
    // These three calls replace the news box to "&Default" step set in Build, so Tab passes
    // through both new boxes.
    setTabOrder(ckNews, ckKeepAwake);
    setTabOrder(ckKeepAwake, ckNotifyAtEnd);
    setTabOrder(ckNotifyAtEnd, btnDefault);
    connect(ckKeepAwake, &QCheckBox::clicked, &model_, &PreferenceModel::SetKeepAwake);
    connect(ckNotifyAtEnd, &QCheckBox::clicked, &model_, &PreferenceModel::SetNotifyAtEnd);
}

void PreferenceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore; skipping it keeps values
    // changed but not yet saved.
    if (event->spontaneous())
        return;
    // The size is set again on each show so the dialog reopens at its fixed size.
    setFixedSize(PreferenceDialogWidth, PreferenceDialogHeight);
    model_.Load(settings_);
    edtSnapDirectory->setFocus();
}

void PreferenceDialog::ShowModel() {
    showing_ = true;
    // While typing, textEdited leads through the model back here; setting the same text again
    // would move the caret to the end, so unchanged text is left alone.
    if (edtSnapDirectory->text() != model_.Folder())
        edtSnapDirectory->setText(model_.Folder());
    ckFullSize->setChecked(model_.FullSize());
    ckSmallSize->setChecked(model_.SmallSize());
    ckBmp->setChecked(model_.Bmp());
    ckJpg->setChecked(model_.Jpg());
    trcCmp->setValue(model_.Quality());
    spedCmp->setValue(model_.Quality());
    trcCmp->setEnabled(model_.QualityEnabled());
    spedCmp->setEnabled(model_.QualityEnabled());
    // PriorityIndex indexes the four-button array, so it must be 0 to 3.
    rdPriority[model_.PriorityIndex()]->setChecked(true);
    const QStringList choices = model_.FilesAtOnceChoices();
    // The items are rebuilt only when their count differs, so an unchanged list keeps its items
    // and only the current index is set.
    if (cbFilesAtOnce->count() != choices.size()) {
        cbFilesAtOnce->clear();
        cbFilesAtOnce->addItems(choices);
    }
    cbFilesAtOnce->setCurrentIndex(model_.FilesAtOnce());
    ckNews->setChecked(model_.CheckNews());
    ckNews->setEnabled(model_.NewsAvailable());
    ckNews->setToolTip(model_.NewsNote());
    ckNews->setAccessibleDescription(model_.NewsNote());
    lblNewsNote->setText(model_.NewsNote());
    lblNewsNote->setVisible(!model_.NewsAvailable());
    ckKeepAwake->setChecked(model_.KeepAwake());
    ckNotifyAtEnd->setChecked(model_.NotifyAtEnd());
    // Cleared before returning, so later user changes reach the model again.
    showing_ = false;
}

void PreferenceDialog::OpenFolder() {
    // The stored folder, not what the field holds now.
    if (!ShouldOpenFolder(edtSnapDirectory->text()))
        return;
    // The field may hold typed text not yet saved; the folder opened is the stored one, and a
    // non-empty problem from FolderOpenProblem is shown as a warning instead of opening.
    const QString folder = settings_.SnapOutPutDir();
    if (const QString problem = FolderOpenProblem(folder); !problem.isEmpty())
        prompter_.ShowMessage(tr("Warning"), problem);
    else if (!desktop_.OpenFolder(folder))
        ReportUnopened(prompter_, folder);
}

void PreferenceDialog::Browse() {
    QString chosen;
    // A chooser from the desktop services is used when set; otherwise one DirectoryChooser is made
    // on this dialog at the first "&Browse" and reused.
    if (desktop_.ChooseFolder) {
        chosen = desktop_.ChooseFolder();
    } else {
        if (!chooser_)
            chooser_ = new DirectoryChooser(prompter_, this);
        chooser_->exec();
        chosen = chooser_->ChosenFolder();
    }
    // The model decides what the chosen folder does to the shown folder; the field is updated
    // through Changed.
    model_.Browse(chosen);
}

void PreferenceDialog::Default() {
    // Only the model is reset; the stored settings change only when "&Ok" saves.
    model_.Default();
}

void PreferenceDialog::Ok() {
    // Saved before accept, so the settings hold the new values by the time the dialog's accepted
    // signal is emitted.
    model_.Save(settings_);
    accept();
}

}  // namespace kavel
