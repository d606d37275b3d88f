#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kavel {

// The window application's command line: "--settings FILE" and the files to add.
struct StartOptions {
    QString SettingsFile;
    QStringList Files;  // absolute paths, in the order given
    QString Error;      // not empty: the command line cannot be used; the text says why
};

// arguments without the program name. "--" ends the options; "--settings=FILE" works as well.
StartOptions ParseStartOptions(const QStringList& arguments);

// The program's arguments split at the first "--": Qt takes its own options (-style, -reverse,
// ...) out of what it is given, so it gets only what comes before; what follows are files,
// whatever they look like.
struct SplitArguments {
    std::vector<char*> ForQt;  // argv up to "--", ending with a null pointer
    QStringList Files;         // after "--"
};
SplitArguments SplitAtDoubleDash(int argc, char** argv);

// The cover picture beside the program: "skin/iphonecover.jpg" when present, else
// "skin/videocover.jpg" when present, else empty (the built-in picture).
QString CoverPicturePath(const QString& programFolder);

}  // namespace kavel
