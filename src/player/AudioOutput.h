#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/base/LibraryHandles.h"
#include "engine/picture/Bitmap.h"
#include "player/PacketQueue.h"
#include "player/PlaybackHost.h"

namespace kavel {

// An opened SDL audio device (its SDL_AudioDeviceID). Closing it stops the callback, waiting for
// a running one to return; the owner closes it on every path.
class AudioDevice {
public:
    AudioDevice() = default;
    explicit AudioDevice(uint32_t id) : id_(id) {}
    ~AudioDevice() { Close(); }
    AudioDevice(AudioDevice&& other) noexcept;
    AudioDevice& operator=(AudioDevice&& other) noexcept;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    uint32_t Id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void Close();

private:
    uint32_t id_ = 0;
};

// The sound of one opened file. SDL's audio thread asks for bytes; the output then takes packets
// from the audio queue (never waiting for one), decodes them, converts them to 16-bit samples of
// at most two channels, mixes them in at the host's volume, and keeps the samples it plays for
// the waveform of a sound-only file. While paused, or when no packet is waiting, it plays
// silence.
//
// Open and Close run on the read thread; Clock, Channels and DrawWaveform on any thread.
class AudioOutput {
public:
    // paused and waveform belong to the playback and are read live.
    AudioOutput(PlaybackHost& host, PacketQueue& queue, const std::atomic<bool>& paused,
                const std::atomic<bool>& waveform);
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device for the decoder's sample rate and channel count (more than two
    // channels are mixed down to two), still paused. The decoder must stay open until Close;
    // timeBase is its stream's. False, logged, when SDL cannot open a device.
    bool Open(AVCodecContext& decoder, AVRational timeBase);
    // Lets the callback run.
    void Start();
    // Closes the device (a running callback first returns) and frees the converter.
    void Close();

    // Seconds: the time of the decoded sound less what is still waiting in the buffer.
    double Clock() const;
    int Channels() const { return channels_; }
    int Rate() const { return rate_; }

    // From the next flush in the queue on (a seek), the sound decoded before Seconds (stream
    // time) is dropped, so that it starts where the seek asked rather than at the key picture
    // the input went back to. Any thread; a negative time drops nothing.
    void DropBeforeAfterFlush(double seconds) { pendingDropBefore_ = seconds; }

    // Draws the last samples played, steadied on a rising edge, over area. False when no device
    // was ever opened.
    bool DrawWaveform(Bitmap& area) const;

private:
    static void Callback(void* opaque, uint8_t* stream, int length);
    void Fill(uint8_t* stream, int length);
    // Bytes of converted sound now in buffer_, or -1 when there are none to play.
    int DecodeChunk();
    int ConvertFrame(const AVFrame& frame);
    void AppendToHistory(const uint8_t* data, int bytes);

    PlaybackHost& host_;
    PacketQueue& queue_;
    const std::atomic<bool>& paused_;
    const std::atomic<bool>& waveform_;

    AVCodecContext* decoder_ = nullptr;
    AVRational timeBase_{0, 1};
    int channels_ = 0;  // of the output
    int rate_ = 0;

    // The callback's own state.
    std::vector<uint8_t> buffer_;  // converted 16-bit samples
    int bufferSize_ = 0;
    int bufferIndex_ = 0;
    FramePtr frame_;
    bool packetPending_ = false;  // a packet was sent and its frames are not all received
    SwrContextPtr resampler_;
    int resamplerFormat_ = -1;
    int resamplerChannels_ = 0;
    int resamplerRate_ = 0;
    double dropBefore_ = -1.0;  // seconds; frames that end before it are not played

    std::atomic<double> pendingDropBefore_{-1.0};

    // Read by the clocks and the waveform.
    std::atomic<double> clock_{0.0};
    std::atomic<int64_t> lastCallback_{0};
    std::atomic<int> bytesBuffered_{0};
    mutable std::mutex historyMutex_;
    std::vector<int16_t> history_;
    int historyIndex_ = 0;

    // Last, so that it closes first and no callback outlives what it uses.
    AudioDevice device_;
};

}  // namespace kavel
