#include "app/StartOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kavel {

StartOptions ParseStartOptions(const QStringList& arguments) {
    StartOptions options;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--settings")) {
            if (i + 1 >= arguments.size()) {
                options.Error = QStringLiteral("--settings needs a file name");
                return options;
            }
            options.SettingsFile = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--settings="))) {
            options.SettingsFile =
                QFileInfo(argument.mid(int(sizeof("--settings=")) - 1)).absoluteFilePath();
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            options.Error = QStringLiteral("unknown option ") + argument;
            return options;
        } else {
            // A file manager may hand over file:// addresses.
            const QUrl url(argument);
            const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
            options.Files << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
    }
    return options;
}

QString CoverPicturePath(const QString& programFolder) {
    QString chosen;
    for (const char* name : {"skin/videocover.jpg", "skin/iphonecover.jpg"}) {
        const QString path = programFolder + QLatin1String(name);
        if (QFileInfo(path).isFile())
            chosen = path;
    }
    return chosen;
}

}  // namespace kavel
