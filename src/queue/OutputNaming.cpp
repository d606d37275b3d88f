#include "queue/OutputNaming.h"

#include "app/GlobalObject.h"
#include "app/Prompter.h"
#include "app/Settings.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kavel {

namespace {

QString OutputFolder(AppSettings& settings, Prompter& prompter) {
    QString folder = settings.OutPutDir();
    QString reason;
    if (!MakeOutputFolder(folder, &reason)) {
        if (settings.OutPutDirOverridden())
            throw OutputFolderError(QStringLiteral("Cannot create output directory %1: %2")
                                        .arg(folder, reason)
                                        .toStdString());
        const QString fallback = DefaultOutputFolder();
        prompter.ShowMessage(QStringLiteral("Warning"),
                             QStringLiteral("Cannot create output directory: ") + folder +
                                 QStringLiteral(". It will create default directory ") + fallback +
                                 QStringLiteral("!"));
        MakeOutputFolder(fallback, &reason);
        settings.SetOutPutDir(fallback);
        folder = fallback;
    }
    if (RightStr(folder, 1) != QLatin1String("/"))
        folder += QLatin1Char('/');
    return folder;
}

QString BaseName(const QString& sourcePath) {
    const QString name = QFileInfo(sourcePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

}  // namespace

bool MakeOutputFolder(const QString& folder, QString* reason) {
    if (folder.isEmpty()) {
        *reason = QStringLiteral("no folder given");
        return false;
    }
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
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
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString OutputFileName(AppSettings& settings, Prompter& prompter, const QString& sourcePath,
                       const QString& suffix, QSet<QString>* taken) {
    const QString stem = OutputFolder(settings, prompter) + BaseName(sourcePath);
    const auto isFree = [taken](const QString& candidate) {
        return !EntryExists(candidate) && !(taken && taken->contains(candidate));
    };
    QString candidate = stem + QStringLiteral("_(new)") + suffix;
    for (int n = 1; !isFree(candidate); ++n)
        candidate = stem + QStringLiteral("_(new_%1)").arg(n) + suffix;
    if (taken)
        taken->insert(candidate);
    return candidate;
}

}  // namespace kavel
