/*
 * Chooses where converted files are written and clears what interrupted runs left behind.
 * OutputFileName first resolves the folder through OutputFolder, which creates it or, for a stored
 * setting, warns and switches to the default folder; FreeOutputName then builds base + "_(new)" +
 * suffix and tries numbered variants until neither the disk nor the caller's taken set holds the
 * name, each candidate shortened to the file system's name limit. RemoveLeftoverOutputs gathers
 * the names the engine's cleanup removed from the pass-log parent folder and from the output
 * folder, and logs each one.
 */
#include "queue/OutputNaming.h"

#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/TemporaryOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kavel {

namespace {

QString OutputFolder(AppSettings& settings, Prompter& prompter) {
    QString folder = settings.OutPutDir();
    QString reason;
    if (!MakeOutputFolder(folder, &reason)) {
        // A folder given for this run only is never replaced: the failure is thrown and the
        // settings stay as they were.
        if (settings.OutPutDirOverridden())
            throw OutputFolderError(
                QCoreApplication::translate("kavel::OutputNaming",
                                            "Cannot create output directory %1: %2")
                    .arg(folder, reason)
                    .toStdString());
        const QString fallback = DefaultOutputFolder();
        prompter.ShowMessage(
            QCoreApplication::translate("kavel::OutputNaming", "Warning"),
            QCoreApplication::translate(
                "kavel::OutputNaming",
                "Cannot create output directory: %1. It will create default directory %2!")
                .arg(folder, fallback));
        MakeOutputFolder(fallback, &reason);
        // The fallback is stored, so later calls start from the default folder instead of retrying
        // the one that failed.
        settings.SetOutPutDir(fallback);
        folder = fallback;
    }
    // The result always ends with "/", since FreeOutputName forms paths by plain concatenation of
    // folder and file name.
    if (RightStr(folder, 1) != QLatin1String("/"))
        folder += QLatin1Char('/');
    return folder;
}

QString BaseName(const QString& sourcePath) {
    const QString name = QFileInfo(sourcePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot splits: "clip.part.mp4" gives "clip.part", a name without a dot stays
    // whole, and ".hidden" gives an empty base.
    return dot < 0 ? name : name.left(dot);
}

// The longest file name the folder's file system takes, in bytes.
long NameMax(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on error or when there is no fixed limit; 255 bytes is used then.
    return limit > 0 ? limit : 255;
}

// base + tail, the base cut by whole characters until the name fits the file system's limit: a
// long source name still gives an output with its number and extension.
QString FittedName(QString base, const QString& tail, long limit) {
    // Lengths are compared in encoded bytes, not characters. Example: limit 255 and tail
    // "_(new).mp4" (10 bytes) cut the base to at most 245 bytes; a tail that alone exceeds the
    // limit empties the base and the tail is returned by itself.
    while (!base.isEmpty() && QFile::encodeName(base + tail).size() > limit) {
        base.chop(1);
        // Chopping a low surrogate leaves its high half behind; removing it as well keeps the name
        // to whole characters.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

}  // namespace

bool MakeOutputFolder(const QString& folder, QString* reason) {
    // A name read with bytes that are not UTF-8 would be made as another folder.
    if (folder.contains(QChar::ReplacementCharacter)) {
        *reason =
            QCoreApplication::translate("kavel::OutputNaming", "the name is not valid UTF-8 text");
        return false;
    }
    if (folder.isEmpty()) {
        *reason = QCoreApplication::translate("kavel::OutputNaming", "no folder given");
        return false;
    }
    // The folder is created under the same encoded bytes that EntryExists and NameMax pass to the
    // system.
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories reports no error when the path already exists, so an existing plain file
    // of that name is caught here.
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        *reason = QString::fromStdString(error.message());
        return false;
    }
    return true;
}

bool EntryExists(const QString& path) {
    struct stat info {};
    // lstat does not follow symbolic links, so a link that points nowhere still counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString OutputFileName(AppSettings& settings, Prompter& prompter, const QString& sourcePath,
                       const QString& suffix, QSet<QString>* taken) {
    return FreeOutputName(OutputFolder(settings, prompter), sourcePath, suffix, taken);
}

QString FreeOutputName(const QString& folder, const QString& sourcePath, const QString& suffix,
                       QSet<QString>* taken) {
    const QString base = BaseName(sourcePath);
    const long limit = NameMax(folder);
    const auto isFree = [taken](const QString& candidate) {
        // Without a taken set only the disk decides.
        return !EntryExists(candidate) && !(taken && taken->contains(candidate));
    };
    QString candidate = folder + FittedName(base, QStringLiteral("_(new)") + suffix, limit);
    // Example: with "a_(new).mp4" present, "a_(new_1).mp4", "a_(new_2).mp4" and so on are tried,
    // the first free one winning.
    for (int n = 1; !isFree(candidate); ++n)
        candidate = folder + FittedName(base, QStringLiteral("_(new_%1)").arg(n) + suffix, limit);
    // The choice is recorded before any file exists, so a later call with the same set skips it.
    if (taken)
        taken->insert(candidate);
    return candidate;
}

int RemoveLeftoverOutputs(const QString& folder) {
    std::vector<std::string> removed =
        kavel::RemoveAbandonedPassLogFolders(kavel::PassLogParentFolder());
    // An empty folder limits the cleanup to the pass-log folders.
    if (!folder.isEmpty()) {
        const std::vector<std::string> outputs =
            kavel::RemoveAbandonedOutputs(QFile::encodeName(folder).toStdString());
        removed.insert(removed.end(), outputs.begin(), outputs.end());
    }
    for (const std::string& name : removed)
        LogText(llInfo, "Removed " + name + ", left by a program that ended while writing it");
    // The count covers both removed pass-log folders and removed output files.
    return int(removed.size());
}

}  // namespace kavel
