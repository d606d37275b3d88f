#include "queue/FileTracksCache.h"

#include "engine/probe/MediaProbe.h"

#include <QFileInfo>

#include <utility>

namespace kavel {

FileTracksCache::FileTracksCache(QObject* parent) : QObject(parent) {
    // One file at a time: the tooltip asks for one row at once, and a probe reads from disk.
    pool_.setMaxThreadCount(1);
}

FileTracksCache::~FileTracksCache() {
    pool_.clear();
    pool_.waitForDone();
    // Reads never delivered go with the cache; taken under the lock the worker wrote them under.
    const std::lock_guard<std::mutex> lock(finishedMutex_);
    finished_.clear();
}

const FileTracks* FileTracksCache::Find(const QString& path) {
    const QFileInfo info(path);
    // A file that is not there has nothing to read.
    static const FileTracks none;
    if (!info.exists())
        return &none;
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    const auto found = entries_.find(path);
    if (found != entries_.end() && found->Size == size && found->Modified == modified)
        return found->Done ? &found->Tracks : nullptr;

    Entry& entry = entries_[path];
    entry = Entry();
    entry.Size = size;
    entry.Modified = modified;
    entry.Generation = ++generation_;
    const uint64_t generation = entry.Generation;
    pool_.start([this, path, generation] {
        FileTracks read;
        MediaProbe probe;
        if (probe.LoadFile(path.toStdString())) {
            read.Opened = true;
            read.Tracks = ListTracksWithSideCars(probe);
        }
        {
            const std::lock_guard<std::mutex> lock(finishedMutex_);
            finished_.push_back({path, generation, std::move(read)});
        }
        // Dropped on the main thread when the file changed again meanwhile, and with the cache
        // when it is gone.
        QMetaObject::invokeMethod(this, "DeliverReads", Qt::QueuedConnection);
    });
    return nullptr;
}

void FileTracksCache::DeliverReads() {
    std::vector<Finished> finished;
    {
        const std::lock_guard<std::mutex> lock(finishedMutex_);
        finished.swap(finished_);
    }
    for (Finished& read : finished) {
        const auto entry = entries_.find(read.Path);
        if (entry == entries_.end() || entry->Generation != read.Generation)
            continue;
        entry->Tracks = std::move(read.Tracks);
        entry->Done = true;
        emit Read(read.Path);
    }
}

void FileTracksCache::WaitForReads() {
    pool_.waitForDone();
}

}  // namespace kavel
