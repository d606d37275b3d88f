#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kavel {

// The rules of the main window's output folder row and of its folder chooser.

inline const QString CdRomRefusal =
    QStringLiteral("Output folder cannot be located in CD-ROM.Please select another folder.");

// The folder to store and show after the chooser closed: nothing when the chooser gave no
// folder or the folder already shown.
std::optional<QString> FolderToStore(const QString& shown, const QString& chosen);

// "Open" starts the file browser only when the field holds more than two characters; what it
// opens is the stored "OutPutDir", which an output-name fallback may have changed meanwhile.
bool ShouldOpenFolder(const QString& fieldText);

// What "Open" says instead of opening folder when there is nothing there to open: a missing
// folder, or a file in its place. Empty when folder is a folder.
QString FolderOpenProblem(const QString& folder);

// Whether a folder lies on an optical disc: the file system holding it is ISO 9660 or UDF.
bool IsOnOpticalDisc(const QString& folder);

// The chooser's "Ok": the folder chosen, or an empty text and the refusal message when the
// folder is on an optical disc. onDisc is injectable for tests.
struct ChooserResult {
    QString Folder;   // empty: nothing chosen, the chooser stays open
    QString Message;  // shown with the application title as caption when not empty
};
ChooserResult AcceptChosenFolder(
    const QString& folder, const std::function<bool(const QString&)>& onDisc = IsOnOpticalDisc);

// The chooser's "Ok" is enabled for a node that is a folder of the file system.
bool ChooserOkEnabled(const QString& nodePath);

}  // namespace kavel
