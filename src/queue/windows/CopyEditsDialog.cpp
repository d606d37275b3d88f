/*
 * Builds the "Copy edits" dialog: a line naming the row's file, one check box per kind of edit,
 * all ticked, and Ok and Cancel. Each box's toggle reads all six again through Kinds and enables
 * Ok only while its Any holds, so unticking every box disables Ok until one is ticked again.
 */
#include "queue/windows/CopyEditsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

CopyEditsDialog::CopyEditsDialog(const QString& fileName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgCopyEdits"));
    setWindowTitle(tr("Copy edits"));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel(tr("Copy these edits of %1:").arg(QFileInfo(fileName).fileName()), this);
    text->setObjectName(QStringLiteral("lblCopyEdits"));
    layout->addWidget(text);
    // Creates, names, ticks and appends each box in call order, which is the order on screen.
    const auto box = [&](const char* name, const QString& caption) {
        auto* check = new QCheckBox(caption, this);
        check->setObjectName(QLatin1String(name));
        check->setChecked(true);
        layout->addWidget(check);
        return check;
    };
    chkTrim = box("chkTrim", tr("&Trim"));
    chkCrop = box("chkCrop", tr("&Crop"));
    chkZoom = box("chkZoom", tr("&Zoom"));
    chkWatermarks = box("chkWatermarks", tr("&Watermarks"));
    chkEffects = box("chkEffects", tr("&Effects"));
    chkTracks = box("chkTracks", tr("T&racks, subtitles and quality"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that the toggle handler can enable and disable it.
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ok starts enabled because every box starts ticked.
    for (QCheckBox* check : {chkTrim, chkCrop, chkZoom, chkWatermarks, chkEffects, chkTracks})
        connect(check, &QCheckBox::toggled, this, [this] { btnOk->setEnabled(Kinds().Any()); });
}

EditKinds CopyEditsDialog::Kinds() const {
    // The values fill EditKinds in its member order, so this order must follow that declaration.
    return {chkTrim->isChecked(),       chkCrop->isChecked(),    chkZoom->isChecked(),
            chkWatermarks->isChecked(), chkEffects->isChecked(), chkTracks->isChecked()};
}

}  // namespace kavel
