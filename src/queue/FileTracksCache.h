#pragma once

#include "engine/probe/MediaTracks.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kavel {

// What a file holds, as a row's tooltip needs it: its tracks, those of the subtitle files
// beside it included (ListTracksWithSideCars).
struct FileTracks {
    bool Opened = false;  // false: the file did not open as media; Tracks is empty
    std::vector<TrackInfo> Tracks;
};

// The tracks of the list's files, read on a worker thread of its own the first time they are
// asked for, so that showing a tooltip never waits for a probe. A file read again when its size
// or time changes. Used on the main thread; results arrive there as events.
class FileTracksCache : public QObject {
    Q_OBJECT

public:
    explicit FileTracksCache(QObject* parent = nullptr);
    // Waits for the read in flight; results not delivered yet are dropped.
    ~FileTracksCache() override;

    // The file's tracks when they have been read since it last changed (none, not opened, for a
    // file that is not there); otherwise null, and a read is started unless one is under way
    // (Read says when it is done).
    const FileTracks* Find(const QString& path);
    // Blocks until the reads started are done; their results still arrive as events.
    void WaitForReads();

signals:
    void Read(const QString& path);

private slots:
    // Main thread: takes the reads the worker finished into the entries they were started for.
    void DeliverReads();

private:
    struct Finished {
        QString Path;
        uint64_t Generation = 0;
        FileTracks Tracks;
    };
    struct Entry {
        qint64 Size = -1;
        QDateTime Modified;
        uint64_t Generation = 0;
        bool Done = false;
        FileTracks Tracks;
    };

    QHash<QString, Entry> entries_;
    uint64_t generation_ = 0;
    // The worker's results wait here under our own lock rather than inside a queued functor,
    // so that the hand-over to the main thread is ordered by a lock every tool can see.
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
    QThreadPool pool_;
};

}  // namespace kavel
