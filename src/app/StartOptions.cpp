/*
 * Turns the command line into a settings file, files to open and an error text, with paths made
 * absolute against the current folder. It splits raw argv at the first "--" so Qt sees only what
 * comes before it, and picks the cover picture from the skin folder.
 */
#include "app/StartOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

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
            // sizeof counts the terminating null, so sizeof("--settings=") - 1 is 11, the prefix
            // length; "--settings=a.ini" yields "a.ini".
            options.SettingsFile =
                QFileInfo(argument.mid(int(sizeof("--settings=")) - 1)).absoluteFilePath();
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            // The known options are tested first, so only other "--" words reach here; after "--"
            // a name like "--x" is taken as a file.
            options.Error = QStringLiteral("unknown option ") + argument;
            return options;
        } else {
            // A file manager may hand over file:// addresses; anything else is the name of a
            // local file, even when it looks like an address ("http:x.mp4", "file:y.mp4").
            const QString path = argument.startsWith(QLatin1String("file://"))
                                     ? QUrl(argument).toLocalFile()
                                     : argument;
            options.Files << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
    }
    return options;
}

SplitArguments SplitAtDoubleDash(int argc, char** argv) {
    SplitArguments split;
    int i = 0;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) split.ForQt.push_back(argv[i]);
    // ++i steps over the "--" itself; without one, i is already argc and no file is taken.
    for (++i; i < argc; ++i) split.Files << QString::fromLocal8Bit(argv[i]);
    split.ForQt.push_back(nullptr);
    return split;
}

QString CoverPicturePath(const QString& programFolder) {
    QString chosen;
    // Both names are tried in order and a later hit replaces an earlier one, so iphonecover wins
    // when both exist.
    for (const char* name : {"skin/videocover.jpg", "skin/iphonecover.jpg"}) {
        // programFolder is joined without a separator, so it has to end in one.
        const QString path = programFolder + QLatin1String(name);
        if (QFileInfo(path).isFile())
            chosen = path;
    }
    return chosen;
}

}  // namespace kavel
