#pragma once

#include <QString>
#include <QStringList>

namespace kavel {

// The window application's command line: "--settings FILE" and the files to add.
struct StartOptions {
    QString SettingsFile;
    QStringList Files;  // absolute paths, in the order given
    QString Error;      // not empty: the command line cannot be used; the text says why
};

// arguments without the program name. "--" ends the options; "--settings=FILE" works as well.
StartOptions ParseStartOptions(const QStringList& arguments);

// The cover picture beside the program: "skin/iphonecover.jpg" when present, else
// "skin/videocover.jpg" when present, else empty (the built-in picture).
QString CoverPicturePath(const QString& programFolder);

}  // namespace kavel
