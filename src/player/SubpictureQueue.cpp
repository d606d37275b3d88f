/*
 * Holds a small ring of decoded subtitles with their times, shared by the subtitle thread, which
 * waits for room and pushes, and the display side, which drops entries that are over and blends
 * the current one onto a picture. One mutex guards the ring; DropFirst takes no lock and is only
 * called from DropExpired with the lock held, and its notification wakes WaitForRoom. Stop wakes
 * every waiter and makes DropExpired empty the ring; Start clears that state.
 */
#include "player/SubpictureQueue.h"

#include "player/PictureDrawing.h"

namespace kavel {

void SubpictureQueue::Start() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void SubpictureQueue::Stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

bool SubpictureQueue::WaitForRoom() {
    std::unique_lock lock(mutex_);
    // waiting_ counts the threads blocked here, which Waiting reports.
    ++waiting_;
    changed_.wait(lock, [this] { return count_ < Capacity || stopping_; });
    --waiting_;
    return !stopping_;
}

int SubpictureQueue::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void SubpictureQueue::Push(SubtitlePtr subtitle, double pts) {
    std::lock_guard lock(mutex_);
    // Push checks for no room itself: it relies on a WaitForRoom call just before it from the
    // single producing thread.
    Slot& slot = slots_[writeIndex_];
    slot.Subtitle = std::move(subtitle);
    slot.Pts = pts;
    writeIndex_ = (writeIndex_ + 1) % Capacity;
    ++count_;
}

int SubpictureQueue::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void SubpictureQueue::DropFirst() {
    slots_[readIndex_].Subtitle.reset();
    readIndex_ = (readIndex_ + 1) % Capacity;
    --count_;
    changed_.notify_all();
}

void SubpictureQueue::DropExpired(double picturePts) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        while (count_ > 0) {
            DropFirst();
        }
        return;
    }
    if (count_ == 0) {
        return;
    }
    const Slot& first = slots_[readIndex_];
    // Display times are milliseconds after Pts: with Pts 5.0 and end_display_time 2000, the entry
    // is over once the picture passes 7.0.
    const bool expired = picturePts > first.Pts + first.Subtitle->end_display_time / 1000.0;
    bool overtaken = false;
    // A second entry whose start has already come also pushes out the first; at most one entry
    // goes per call.
    if (count_ > 1) {
        const Slot& second = slots_[(readIndex_ + 1) % Capacity];
        overtaken = picturePts > second.Pts + second.Subtitle->start_display_time / 1000.0;
    }
    if (expired || overtaken) {
        DropFirst();
    }
}

const AVFrame& SubpictureQueue::WithCurrent(const AVFrame& overlay, double pts) {
    std::lock_guard lock(mutex_);
    if (count_ == 0) {
        return overlay;
    }
    const Slot& current = slots_[readIndex_];
    // Only a bitmap subtitle whose start has come is blended; otherwise the overlay comes back
    // unchanged.
    if (!current.Subtitle || current.Subtitle->format != 0 ||
        pts < current.Pts + current.Subtitle->start_display_time / 1000.0) {
        return overlay;
    }
    if (!blended_) {
        blended_.reset(av_frame_alloc());
        if (!blended_) {
            return overlay;
        }
    }
    // The blend goes into a fresh copy so the overlay itself stays clean; the returned frame is
    // rebuilt on the next call.
    av_frame_unref(blended_.get());
    blended_->format = overlay.format;
    blended_->width = overlay.width;
    blended_->height = overlay.height;
    if (av_frame_get_buffer(blended_.get(), 0) < 0 || av_frame_copy(blended_.get(), &overlay) < 0) {
        return overlay;
    }
    for (unsigned i = 0; i < current.Subtitle->num_rects; ++i) {
        BlendSubtitleRect(*blended_, *current.Subtitle->rects[i]);
    }
    return *blended_;
}

}  // namespace kavel
