#pragma once

#include <array>
#include <condition_variable>
#include <mutex>

#include "engine/base/LibraryHandles.h"

namespace kavel {

// The decoded subtitles waiting for the pictures they belong to: the subtitle thread adds them,
// the display shows the first one and drops it once it has expired. Every member may be called
// from any thread.
class SubpictureQueue {
public:
    static constexpr int Capacity = 4;

    // Ready for a stream's subtitles (before its thread starts).
    void Start();
    // Wakes a waiting writer; WaitForRoom answers false and the display drops every subtitle
    // from now on.
    void Stop();

    // Writer: waits until a subtitle fits. False once stopped.
    bool WaitForRoom();
    // Writer, after WaitForRoom: adds a subtitle with its time in seconds.
    void Push(SubtitlePtr subtitle, double pts);

    int Count() const;
    // Writers held inside WaitForRoom right now (tests watch a writer block).
    int Waiting() const;

    // Display: once stopped drops them all; otherwise drops the first subtitle when picturePts is
    // past its end or past the start of the next one.
    void DropExpired(double picturePts);
    // Display: overlay (YUV 4:2:0) with the first subtitle blended in when it is a bitmap
    // subtitle due at pts; the copy lives until the next call. Otherwise (or when the copy
    // cannot be made) overlay itself.
    const AVFrame& WithCurrent(const AVFrame& overlay, double pts);

private:
    struct Slot {
        SubtitlePtr Subtitle;  // null while the slot is free
        double Pts = 0;
    };

    void DropFirst();

    mutable std::mutex mutex_;  // guards everything below but blended_
    std::condition_variable changed_;
    std::array<Slot, Capacity> slots_;
    int readIndex_ = 0;
    int writeIndex_ = 0;
    int count_ = 0;
    int waiting_ = 0;
    bool stopping_ = false;

    FramePtr blended_;  // the display's own
};

}  // namespace kavel
