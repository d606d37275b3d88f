/*
 * Builds the Tracks dialog and ties its widgets both ways to a TracksModel. A user's edit goes
 * straight to the model: audio check boxes through AudioItemChanged, the two combo boxes through
 * their activated signals. The model's Changed signal then repaints every widget from the model.
 * Fill creates the list items and combo entries, and Paint sets the checks, selections, enabled
 * states and summary. The painting_ flag stops a check that Paint sets in code from being sent
 * back to the model as if the user had made it.
 */
#include "queue/windows/TracksDialog.h"

#include "queue/TracksModel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

TracksDialog::TracksDialog(TracksModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("frmTracks"));
    setWindowTitle(tr("Tracks"));
    auto* layout = new QVBoxLayout(this);

    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setAccessibleName(tr("File"));
    layout->addWidget(lblFile);

    auto* audioCaption = new QLabel(tr("&Audio tracks:"), this);
    layout->addWidget(audioCaption);
    lstAudioTracks = new QListWidget(this);
    lstAudioTracks->setObjectName(QStringLiteral("lstAudioTracks"));
    lstAudioTracks->setAccessibleName(tr("Audio tracks"));
    audioCaption->setBuddy(lstAudioTracks);
    layout->addWidget(lstAudioTracks);

    auto* form = new QFormLayout;
    cmbSubtitles = new QComboBox(this);
    cmbSubtitles->setObjectName(QStringLiteral("cmbSubtitles"));
    cmbSubtitles->setAccessibleName(tr("Subtitles"));
    form->addRow(tr("&Subtitles:"), cmbSubtitles);
    cmbBurnTrack = new QComboBox(this);
    cmbBurnTrack->setObjectName(QStringLiteral("cmbBurnTrack"));
    cmbBurnTrack->setAccessibleName(tr("Subtitle track to burn in"));
    form->addRow(tr("&Burn in:"), cmbBurnTrack);
    layout->addLayout(form);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setAccessibleName(tr("What the row writes"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(tr("&Ok"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    resize(520, 360);

    // Apply runs only here, before accept, so the model's choices reach the row only on Ok; Cancel
    // rejects without calling it.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        model_.Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstAudioTracks, &QListWidget::itemChanged, this, &TracksDialog::AudioItemChanged);
    // activated is emitted only for a choice the user makes, so Paint's setCurrentIndex calls
    // never feed back into the model.
    connect(cmbSubtitles, qOverload<int>(&QComboBox::activated), &model_,
            &TracksModel::SetSubtitleModeIndex);
    connect(cmbBurnTrack, qOverload<int>(&QComboBox::activated), &model_,
            &TracksModel::SetBurnTrackIndex);
    // Only Paint runs on a change; the items are created once, by the Fill call below.
    connect(&model_, &TracksModel::Changed, this, &TracksDialog::Paint);
    Fill();
}

void TracksDialog::Fill() {
    // Adding checkable items can emit itemChanged; the flag makes AudioItemChanged ignore those
    // signals.
    painting_ = true;
    lstAudioTracks->clear();
    for (const QString& line : model_.AudioLines()) {
        auto* item = new QListWidgetItem(line, lstAudioTracks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    cmbSubtitles->clear();
    cmbSubtitles->addItems(model_.SubtitleModeTexts());
    cmbBurnTrack->clear();
    cmbBurnTrack->addItems(model_.SubtitleLines());
    painting_ = false;
    // The new items get no check state until Paint sets one from the model.
    Paint();
}

void TracksDialog::Paint() {
    painting_ = true;
    lblFile->setText(model_.FileName());
    // Row i stands for the model's audio track i, because Fill added the items in AudioLines
    // order.
    for (int i = 0; i < lstAudioTracks->count(); ++i)
        lstAudioTracks->item(i)->setCheckState(model_.AudioChecked(i) ? Qt::Checked
                                                                      : Qt::Unchecked);
    cmbSubtitles->setCurrentIndex(model_.SubtitleModeIndex());
    // With no mode texts from the model, the subtitle box stays disabled.
    cmbSubtitles->setEnabled(cmbSubtitles->count() > 0);
    cmbBurnTrack->setCurrentIndex(model_.BurnTrackIndex());
    cmbBurnTrack->setEnabled(model_.BurnTrackEnabled());
    lblSummary->setText(model_.Summary());
    painting_ = false;
}

void TracksDialog::AudioItemChanged(QListWidgetItem* item) {
    if (painting_)
        return;
    // Checking a box in Paint also emits itemChanged; the painting_ test above keeps that from
    // coming back here.
    model_.SetAudioChecked(lstAudioTracks->row(item), item->checkState() == Qt::Checked);
}

}  // namespace kavel
