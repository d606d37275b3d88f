/*
 * Keeps a mutex-guarded FIFO of packets and marker entries with a running byte total, shared
 * between threads. Put, PutFlush and PutEndOfInput all go through Append, which adds the entry's
 * charge and wakes waiters. Get removes the oldest entry and subtracts the same charge again
 * through EntrySize. Start must run before use to clear the abort flag. Flush empties the queue
 * and leaves the flag as it is.
 */
#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace kavel {

namespace {

// A 1000-byte packet counts 1072. A marker counts only NodeOverhead, which is what PutFlush and
// PutEndOfInput add, so size_ returns to 0 once every entry has been taken.
int64_t EntrySize(const QueuedPacket& entry) {
    return (entry.Packet ? entry.Packet->size : 0) + PacketQueue::NodeOverhead;
}

}  // namespace

void PacketQueue::Start() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    size_ = 0;
    aborted_ = false;
}

void PacketQueue::Append(QueuedPacket entry, int64_t size) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    size_ += size;
    arrived_.notify_all();
}

void PacketQueue::Put(AVPacket& packet) {
    QueuedPacket entry;
    entry.Packet.reset(av_packet_alloc());
    if (!entry.Packet) {
        // On allocation failure the packet's data is released and nothing is queued, so the
        // caller's packet ends up blank either way.
        av_packet_unref(&packet);
        return;
    }
    av_packet_move_ref(entry.Packet.get(), &packet);
    // Measured before the move, because entry is given away to Append.
    const int64_t size = EntrySize(entry);
    Append(std::move(entry), size);
}

void PacketQueue::PutFlush(int serial) {
    QueuedPacket entry;
    entry.Kind = PacketKind::Flush;
    entry.Serial = serial;
    Append(std::move(entry), NodeOverhead);
}

void PacketQueue::PutEndOfInput() {
    QueuedPacket entry;
    entry.Kind = PacketKind::EndOfInput;
    Append(std::move(entry), NodeOverhead);
}

int PacketQueue::Get(QueuedPacket& entry, bool block) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Checked before the entries, so nothing still queued is handed out after Abort.
        if (aborted_) {
            return -1;
        }
        if (!entries_.empty()) {
            entry = std::move(entries_.front());
            entries_.pop_front();
            size_ -= EntrySize(entry);
            return 1;
        }
        if (!block) {
            return 0;
        }
        // Loops back after waking and checks again, so a spurious wakeup just waits once more.
        arrived_.wait(lock);
    }
}

void PacketQueue::Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    arrived_.notify_all();
}

void PacketQueue::Flush() {
    std::deque<QueuedPacket> dropped;
    {
        std::lock_guard lock(mutex_);
        // The entries are swapped out under the lock. They are freed when dropped leaves scope,
        // after the lock has been released.
        dropped.swap(entries_);
        size_ = 0;
    }
}

bool PacketQueue::Aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

int PacketQueue::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

int64_t PacketQueue::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

}  // namespace kavel
