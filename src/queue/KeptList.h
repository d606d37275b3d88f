#pragma once

// The conversion list kept across exit, crash and power loss.
//
// The file is JSON (UTF-8, read through QJsonDocument): one object
//
//   { "format": "kavel-list", "version": 1, "rows": [ { ...one row... }, ... ] }
//
// Each row is an object of named values: "Source", "Checked", the column texts ("Length",
// "TrimmedLength", "Destination", "Progress", "FailReason") and the record's fields under the
// record's own names ("TrimStart", "CropTop", "WatermarkText", "WatermarkFont" as an object of
// its own, ...). A value that is missing keeps the row's default, and a key this version does
// not know is left alone, so a new field is one more key: an older program reads a newer
// program's list of the same version, and a newer one reads an older one. A change that an
// older program would misread takes the next version; a list of a version above KeptListVersion
// is refused whole rather than half understood.
//
// JSON rather than the settings' INI style: a thousand rows of thirty values are one small
// document that is read in one pass, nesting (the font) needs no naming scheme, and there is no
// line length or section-name limit to meet.

#include "queue/ConversionList.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace kavel {

inline constexpr int KeptListVersion = 1;
// A list file larger than this is not ours to read (a thousand rows take about 1.5 MB).
inline constexpr qint64 KeptListMaxBytes = qint64(64) * 1024 * 1024;
// What a row that was being converted when the program died shows in "Progress".
inline const QString InterruptedProgress = QStringLiteral("Interrupted");

// The list's rows as the file holds them.
QByteArray SerializeRows(const std::vector<ListRow>& rows);
// The rows of a list file's bytes; false with *error saying why when the bytes are no list this
// version can read (not JSON, not a list, a newer version). A row without a source is left out.
bool ParseRows(const QByteArray& bytes, std::vector<ListRow>* rows, QString* error);

// Where the window keeps its list: beside settingsFile ("<settings file>.list.json") when the
// program was given one, else $XDG_STATE_HOME/kavel/list.json (~/.local/state/kavel when unset).
QString KeptListPath(const QString& givenSettingsFile);

// Where a fault is injected into a write (tests): the write stops, as a kill at that point
// would stop it, and leaves what a killed process leaves.
enum class ListWriteFault {
    None,
    PartialWrite,  // half of the bytes in the temporary file, no rename
    BeforeRename,  // the whole temporary file, no rename
};

// One list file: read it whole, write it whole. Each write goes to a temporary file of this
// process beside it (named as engine outputs are, so a killed writer's file is recognised and
// removed), synced, then renamed over the list, and the folder synced: a kill or a power loss
// at any moment leaves the old list or the new one. Two programs writing the same list never
// mix their rows: each renames a whole file of its own, and the later rename wins. Main thread.
class KeptListFile {
public:
    explicit KeptListFile(QString path);

    const QString& Path() const { return path_; }

    // Writes the rows; false with *error naming the file and the reason when it could not.
    bool Write(const std::vector<ListRow>& rows, QString* error);

    // What Load found.
    struct Loaded {
        std::vector<ListRow> Rows;
        QString Unreadable;  // not empty: why the file could not be read
        QString SetAsideAs;  // where it was moved ("" when it could not be moved)
    };
    // Reads the list. No file gives no rows. A file that cannot be read (not a regular file,
    // over KeptListMaxBytes, not a list, a newer version) is renamed to
    // "<name>.unreadable-YYYYMMDD-HHMMSS" beside it and gives no rows; it is never removed.
    // Temporary files of writers that no longer run are removed first.
    Loaded Load();

    // Reads without moving anything (the command line reads a list it does not own).
    static bool ReadOnly(const QString& path, std::vector<ListRow>* rows, QString* error);

    ListWriteFault Fault = ListWriteFault::None;  // tests only
    int WriteCount() const { return writes_; }

private:
    QString path_;
    int writes_ = 0;
};

// A restored list: what came back and what the user is told.
struct RestoreReport {
    int Restored = 0;
    QStringList Gone;    // sources that no longer exist, left out
    QString Unreadable;  // the file could not be read: why
    QString SetAsideAs;
    // One message for all of it; empty when there is nothing to say.
    QString Message(const QString& listPath) const;
};

// Keeps a ConversionList in a KeptListFile: restores it once, then writes it after every
// change, gathering the changes of one moment (an add of 500 files, a run's progress reports)
// into one write at most every CoalesceMs (or three times as long as the last write took, on a
// slow disk). A row that starts or ends converting is written at once. Main thread only; the
// list outlives it.
class ListKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int CoalesceMs = 300;

    ListKeeper(ConversionList& list, QString path);
    ~ListKeeper() override;

    // Puts the kept rows into the (empty) list: rows whose source has gone are left out, a row
    // that was being converted comes back checked with "Interrupted". Call once, before the
    // first change is to be kept.
    RestoreReport Restore();
    // Writes now when a change is waiting (at exit).
    void Flush();

    KeptListFile& File() { return file_; }
    // The last write's failure, empty after a good one.
    const QString& LastError() const { return lastError_; }

signals:
    // A write failed after the last one had not (a full disk, a folder that cannot be made):
    // the list is no longer kept until a write succeeds again.
    void WriteFailed(const QString& reason);

private:
    void Changed();
    void WriteNow();
    // The sources of the rows a run is converting, one a line.
    QString ConvertingRows() const;

    ConversionList& list_;
    KeptListFile file_;
    QTimer timer_;
    bool pending_ = false;
    QString lastError_;
    QString writtenConverting_;  // ConvertingRows() at the last write
    QElapsedTimer sinceWrite_;
    qint64 lastWriteMs_ = 0;
};

}  // namespace kavel
