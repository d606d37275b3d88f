/*
 * Pure checks behind the output folder row and its chooser: whether a chosen folder replaces the
 * shown one, whether Open may run and what it reports instead, and whether a folder sits on an ISO
 * 9660 or UDF file system, which the chooser's Ok refuses.
 */
#include "app/OutputFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/statfs.h>

namespace kavel {

namespace {

// File system magic numbers of statfs(2).
constexpr unsigned long Iso9660Magic = 0x9660;
constexpr unsigned long UdfMagic = 0x15013346;

}  // namespace

std::optional<QString> FolderToStore(const QString& shown, const QString& chosen) {
    if (chosen.isEmpty() || chosen == shown)
        return std::nullopt;
    return chosen;
}

bool ShouldOpenFolder(const QString& fieldText) {
    // Counts characters and does not check the path: "/a" (two) keeps Open idle, "/tmp" (four)
    // lets it run.
    return fieldText.size() > 2;
}

QString FolderOpenProblem(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return {};
    if (info.exists())
        return QCoreApplication::translate("kavel::OutputFolderRow", "%1 is not a folder.")
            .arg(folder);
    return QCoreApplication::translate("kavel::OutputFolderRow", "The folder %1 does not exist.")
        .arg(folder);
}

bool IsOnOpticalDisc(const QString& folder) {
    struct statfs info {};
    // A path statfs cannot examine, such as a missing one, counts as not on a disc, so the default
    // check in AcceptChosenFolder accepts it.
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == Iso9660Magic || type == UdfMagic;
}

ChooserResult AcceptChosenFolder(const QString& folder,
                                 const std::function<bool(const QString&)>& onDisc) {
    if (folder.isEmpty())
        return {};
    if (onDisc(folder))
        return {QString(), CdRomRefusal};
    return {folder, QString()};
}

bool ChooserOkEnabled(const QString& nodePath) {
    return !nodePath.isEmpty() && QFileInfo(nodePath).isDir();
}

}  // namespace kavel
