#pragma once

#include <cstdint>
#include <string>

#include "player/ManualResetEvent.h"
#include "player/PlayState.h"

struct AVFrame;

namespace kavel {

class PlaybackContext;
class VideoSurface;

// What a playback context needs from the player that owns it. The player outlives its contexts.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;

    // Read live by the audio output (any thread).
    virtual int CurrentAudioVolume() const = 0;
    virtual bool CurrentMute() const = 0;
    // Read by the display loop.
    virtual float CurrentAspectRatio() const = 0;
    virtual void CurrentScreenSize(int& width, int& height) const = 0;
    virtual void SetScreenSize(int width, int height) = 0;
    virtual VideoSurface* Surface() const = 0;

    // Video thread: the picture was copied into overlay; the hook may draw into overlay.
    // ptsUS is the picture's time from the file's start.
    virtual void PictureHook(const AVFrame& picture, AVFrame& overlay, int64_t ptsUS) = 0;
    // Play thread after displayed pictures, video thread at the end of the video stream.
    virtual void UpdatePosition(PlaybackContext& context) = 0;
    virtual void SetState(PlayState state) = 0;
    virtual void SetLastErrorMessage(const std::string& message) = 0;
    virtual void ClearSeeking() = 0;
    // Read thread, before the demuxer context goes away.
    virtual void DetachProbe() = 0;
    virtual ManualResetEvent& SeekDoneEvent() = 0;
    virtual ManualResetEvent& PictureQueuedEvent() = 0;
};

struct PlaybackSettings {
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool OpenPaused = false;
};

}  // namespace kavel
