/*
 * Builds the output folder row on a given area (a caption, a read-only field and two buttons) and
 * ties the field to the stored "OutPutDir": any change of the field's text is written to the
 * settings file, ShowStoredFolder copies the stored value into the field, "Browse" may replace the
 * field's text with a chosen folder, and "Open" hands the stored folder to the desktop services.
 * The field is therefore the single path by which this row changes the stored value.
 */
#include "app/windows/OutputFolderRow.h"

#include "app/OutputFolder.h"
#include "app/windows/DirectoryChooser.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kavel {

OutputFolderRow::OutputFolderRow(QWidget* area, QString settingsFile, Prompter& prompter,
                                 const DesktopServices& desktop)
    : settingsFile_(std::move(settingsFile)), prompter_(prompter), desktop_(desktop) {
    lblOutputDirectory_ = new QLabel(tr("Output Directory:"), area);
    lblOutputDirectory_->setObjectName(QStringLiteral("lblOutputDirectory"));
    lblOutputDirectory_->setGeometry(6, 460, 112, 26);
    edDirectory_ = new QLineEdit(area);
    edDirectory_->setObjectName(QStringLiteral("edDirectory"));
    edDirectory_->setReadOnly(true);
    edDirectory_->setGeometry(118, 460, 404, 26);
    edDirectory_->setAccessibleName(tr("Output Directory"));
    QPalette field = edDirectory_->palette();
    field.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
    edDirectory_->setPalette(field);
    btnBrows_ = new QPushButton(tr("Browse"), area);
    btnBrows_->setObjectName(QStringLiteral("btnBrows"));
    btnBrows_->setGeometry(530, 459, 66, 28);
    btnOpen_ = new QPushButton(tr("Open"), area);
    btnOpen_->setObjectName(QStringLiteral("btnOpen"));
    btnOpen_->setGeometry(600, 459, 66, 28);

    // A fresh AppSettings is made on the settings file for each change, so the value is written
    // whenever ShowStoredFolder or ChooseFolder sets new text.
    connect(edDirectory_, &QLineEdit::textChanged, this,
            [this](const QString& text) { AppSettings(settingsFile_).SetOutPutDir(text); });
    connect(btnBrows_, &QPushButton::clicked, this, &OutputFolderRow::ChooseFolder);
    connect(btnOpen_, &QPushButton::clicked, this, &OutputFolderRow::OpenFolder);
}

void OutputFolderRow::ShowStoredFolder() {
    const QString folder = AppSettings(settingsFile_).OutPutDir();
    // setText with the text already shown emits no textChanged, so the equal case writes the value
    // itself; either way the key ends up written.
    if (edDirectory_->text() == folder)
        AppSettings(settingsFile_).SetOutPutDir(folder);
    else
        edDirectory_->setText(folder);  // the change writes "OutPutDir"
}

void OutputFolderRow::ChooseFolder() {
    QString chosen;
    // A chooser supplied by the desktop services is used first; otherwise one DirectoryChooser is
    // made on the field's window at the first click and reused after that.
    if (desktop_.ChooseFolder) {
        chosen = desktop_.ChooseFolder();
    } else {
        if (!directoryChooser_)
            directoryChooser_ = new DirectoryChooser(prompter_, edDirectory_->window());
        directoryChooser_->exec();
        chosen = directoryChooser_->ChosenFolder();
    }
    // An empty optional from FolderToStore leaves both the field and the stored value unchanged.
    if (const auto folder = FolderToStore(edDirectory_->text(), chosen))
        edDirectory_->setText(*folder);  // the change writes "OutPutDir"
}

void OutputFolderRow::OpenFolder() {
    if (ShouldOpenFolder(edDirectory_->text())) {
        // The field's text only decides whether to open; the folder opened is the stored value,
        // which the textChanged connection keeps equal to it.
        const QString folder = AppSettings(settingsFile_).OutPutDir();
        if (!desktop_.OpenFolder(folder))
            ReportUnopened(prompter_, folder);
    }
}

QList<QWidget*> OutputFolderRow::TabChain() const {
    return {edDirectory_, btnBrows_, btnOpen_};
}

}  // namespace kavel
