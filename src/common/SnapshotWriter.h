#pragma once

#include "engine/picture/Bitmap.h"

#include <QString>
#include <QStringList>

namespace kavel {

class AppSettings;
class Prompter;

// The four files of a snapshot, in the order they are written. A name already taken in the
// folder is never written over: the next free "Snapshot_full_1.bmp", "Snapshot_full_2.bmp", ...
// is used instead.
inline const QString SnapshotFullBmp = QStringLiteral("Snapshot_full.bmp");
inline const QString SnapshotSmallBmp = QStringLiteral("Snapshot_small.bmp");
inline const QString SnapshotFullJpg = QStringLiteral("Snapshot_full.jpg");
inline const QString SnapshotSmallJpg = QStringLiteral("Snapshot_small.jpg");

// Writes a 24-bit BMP (bottom-up rows padded to four bytes) into a new file. False with the
// reason in error, also when an entry of that name exists (it is left alone).
bool WriteBmpFile(const Bitmap& picture, const QString& path, QString* error);
// Writes a baseline JPEG of the given quality (clamped to 1..100) through TurboJPEG; as above.
bool WriteJpegFile(const Bitmap& picture, const QString& path, int quality, QString* error);
// folder (ending in "/") + name, or + name numbered "_1", "_2", ... before its extension: the
// first path that no directory entry holds yet.
QString FreeSnapshotName(const QString& folder, const QString& name);

// Saves a snapshot by the settings: the folder "SnapOutPutDir" (created with its parents, or
// replaced by the default folder with a warning that names it, which is then stored), the
// full-size and the small picture each as BMP and/or JPEG as "snapFullSize", "snapSmallSize",
// "snapBmp" and "snapJpg" say, JPEG at the quality "jpgCmp". Used by the progress window and the
// preview pane; main thread only.
class SnapshotWriter {
public:
    SnapshotWriter(AppSettings& settings, Prompter& prompter);

    // Writes the files and returns true when every file that was due was written. A full
    // picture without area writes nothing and returns false. Files that cannot be written are
    // named in one message with their reasons; the others are still written.
    bool Save(const Bitmap& full, const Bitmap& small);

    // The folder of the last snapshot, ending in "/", and the files it wrote.
    const QString& Folder() const { return folder_; }
    const QStringList& Written() const { return written_; }

private:
    QString SnapshotFolder();

    AppSettings& settings_;
    Prompter& prompter_;
    QString folder_;
    QStringList written_;
};

}  // namespace kavel
