/*
 * Plays one decoded audio stream through an SDL device. SDL's audio thread calls Callback, which
 * hands over to Fill; Fill mixes bytes out of buffer_ and refills it through DecodeChunk, which
 * reads packets from the queue, decodes them, drops frames before a seek target after a flush and
 * converts them with ConvertFrame. Every chunk produced is interleaved signed 16-bit at the
 * device's channels and rate, and each one moves clock_ forward. Clock and DrawWaveform subtract
 * what is still unplayed, and the waveform ring history_ is shared between threads under
 * historyMutex_. Open has to succeed before Start.
 */
#include "player/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "player/PictureDrawing.h"
#include "player/PlayerLog.h"

extern "C" {
#include <libavutil/time.h>
}

namespace kavel {

namespace {

// Initial size of buffer_; ConvertFrame grows it when a frame needs more room.
constexpr int BufferBytes = 288000;
// Length of the waveform ring, counted in interleaved samples.
constexpr int HistorySamples = 131072;
// Sample frames per channel that SDL requests per callback.
constexpr int SamplesPerCallback = 1024;

}  // namespace

// The moved-from device is left with id 0, so its Close does nothing and each device is closed
// only once.
AudioDevice::AudioDevice(AudioDevice&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

AudioDevice& AudioDevice::operator=(AudioDevice&& other) noexcept {
    // Without this check, a self-move would close the device it is about to keep.
    if (this != &other) {
        Close();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void AudioDevice::Close() {
    if (id_ != 0) {
        SDL_CloseAudioDevice(id_);
        id_ = 0;
    }
}

AudioOutput::AudioOutput(PlaybackHost& host, PacketQueue& queue, const std::atomic<bool>& paused,
                         const std::atomic<bool>& waveform)
    : host_(host), queue_(queue), paused_(paused), waveform_(waveform), frame_(AllocFrame()) {
    buffer_.resize(BufferBytes);
    history_.assign(HistorySamples, 0);
}

// One or two channels are kept as they are; any other count, 0 or 6 for example, asks for 2.
bool AudioOutput::Open(AVCodecContext& decoder, AVRational timeBase) {
    const int channels = decoder.ch_layout.nb_channels;
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = decoder.sample_rate;
    wanted.format = AUDIO_S16SYS;
    // More than two channels are mixed down to two.
    wanted.channels = static_cast<Uint8>(channels >= 1 && channels <= 2 ? channels : 2);
    wanted.silence = 0;
    wanted.samples = SamplesPerCallback;
    wanted.callback = &AudioOutput::Callback;
    wanted.userdata = this;
    // A rate of zero or below skips SDL and leaves id 0, so it fails through the same branch as a
    // refused open.
    AudioDevice device(wanted.freq > 0 ? SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0)
                                       : 0);
    if (!device) {
        PlayerLogText(host_, llError, std::string("SDL_OpenAudio() failed: ") + SDL_GetError());
        return false;
    }
    // State changes only after the device opens, so a failed Open leaves the previous setup as it
    // was. No changes are allowed, so SDL converts to the wanted values, and those values describe
    // the bytes written.
    decoder_ = &decoder;
    timeBase_ = timeBase;
    channels_ = wanted.channels;
    rate_ = wanted.freq;
    bufferSize_ = 0;
    bufferIndex_ = 0;
    packetPending_ = false;
    device_ = std::move(device);
    return true;
}

void AudioOutput::Start() {
    if (device_) {
        // SDL opens devices paused; nothing plays until this call.
        SDL_PauseAudioDevice(device_.Id(), 0);
    }
}

void AudioOutput::Close() {
    // The device closes first, so the callback has stopped before the resampler and decoder
    // pointer are dropped.
    device_.Close();
    resampler_.reset();
    decoder_ = nullptr;
}

double AudioOutput::Clock() const {
    // clock_ marks the end of the last decoded chunk. Example: stereo at 48000 Hz is 192000
    // bytes/s, so 19200 unplayed bytes put the clock 0.1 s earlier.
    const int bytesPerSecond = 2 * channels_ * rate_;
    const double buffered =
        bytesPerSecond > 0 ? static_cast<double>(bytesBuffered_) / bytesPerSecond : 0.0;
    return clock_ - buffered;
}

void AudioOutput::Callback(void* opaque, uint8_t* stream, int length) {
    // opaque is the userdata that Open set to this.
    static_cast<AudioOutput*>(opaque)->Fill(stream, length);
}

// Runs on SDL's audio thread. SDL_MixAudioFormat adds onto what is in the stream, so it is zeroed
// first; while muted the buffer is still consumed, so the clock keeps moving.
void AudioOutput::Fill(uint8_t* stream, int length) {
    lastCallback_ = av_gettime_relative();
    std::memset(stream, 0, static_cast<size_t>(length));
    const bool mute = host_.CurrentMute();
    const int volume = std::clamp(host_.CurrentAudioVolume(), 0, SDL_MIX_MAXVOLUME);
    while (length > 0) {
        if (bufferIndex_ >= bufferSize_) {
            const int size = DecodeChunk();
            if (queue_.Aborted()) {
                break;
            }
            if (size < 0) {
                // A decode failure or a pause plays up to 1024 bytes of silence rather than
                // stalling the callback.
                bufferSize_ = std::min<int>(1024, static_cast<int>(buffer_.size()));
                std::memset(buffer_.data(), 0, static_cast<size_t>(bufferSize_));
            } else {
                bufferSize_ = size;
                if (waveform_) {
                    AppendToHistory(buffer_.data(), size);
                }
            }
            bufferIndex_ = 0;
        }
        const int count = std::min(bufferSize_ - bufferIndex_, length);
        if (!mute) {
            SDL_MixAudioFormat(stream, buffer_.data() + bufferIndex_, AUDIO_S16SYS,
                               static_cast<Uint32>(count), volume);
        }
        length -= count;
        stream += count;
        bufferIndex_ += count;
        // Clock and DrawWaveform read this as the bytes not yet handed to SDL.
        bytesBuffered_ = bufferSize_ - bufferIndex_;
    }
}

// Writes at the ring index and wraps around, overwriting the oldest samples: at 131070, four
// samples go to 131070, 131071, 0 and 1, leaving the index at 2.
void AudioOutput::AppendToHistory(const uint8_t* data, int bytes) {
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    const int count = bytes / 2;
    std::lock_guard lock(historyMutex_);
    for (int i = 0; i < count; ++i) {
        history_[historyIndex_] = samples[i];
        historyIndex_ = (historyIndex_ + 1) % HistorySamples;
    }
}

bool AudioOutput::DrawWaveform(Bitmap& area) const {
    if (channels_ <= 0) {
        return false;
    }
    const int width = area.Width();
    // Sample frames still unplayed, minus those SDL has likely played since its last callback.
    // Example: 4800 bytes of stereo is 1200 frames, and 10 ms at 48000 Hz removes 480; with a
    // width of 400, adding 800 gives 1520.
    int wanted = bytesBuffered_ / (2 * channels_);
    const int64_t sinceCallback = av_gettime_relative() - lastCallback_;
    if (lastCallback_ != 0) {
        wanted -= static_cast<int>(sinceCallback * rate_ / 1000000);
    }
    wanted += 2 * width;
    wanted = std::max(wanted, width);
    std::lock_guard lock(historyMutex_);
    const int start =
        WaveformStart(history_.data(), HistorySamples, historyIndex_, channels_, wanted);
    kavel::DrawWaveform(area, history_.data(), HistorySamples, start, channels_);
    return true;
}

int AudioOutput::ConvertFrame(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    // Packed S16 keeps every channel in data[0], so a frame with matching channels and rate is
    // copied as it is: 1024 stereo samples make 4096 bytes.
    const bool direct =
        frame.format == AV_SAMPLE_FMT_S16 && channels == channels_ && frame.sample_rate == rate_;
    if (direct) {
        resampler_.reset();
        resamplerFormat_ = -1;
        const int bytes = frame.nb_samples * channels * 2;
        if (static_cast<size_t>(bytes) > buffer_.size()) {
            buffer_.resize(static_cast<size_t>(bytes));
        }
        std::memcpy(buffer_.data(), frame.data[0], static_cast<size_t>(bytes));
        return bytes;
    }
    // The resampler is rebuilt only when the input's format, channel count or rate changes.
    if (!resampler_ || resamplerFormat_ != frame.format || resamplerChannels_ != channels ||
        resamplerRate_ != frame.sample_rate) {
        resampler_.reset();
        AVChannelLayout output{};
        AVChannelLayout input{};
        av_channel_layout_default(&output, channels_);
        av_channel_layout_copy(&input, &frame.ch_layout);
        SwrContext* allocated = nullptr;
        const int made = swr_alloc_set_opts2(&allocated, &output, AV_SAMPLE_FMT_S16, rate_, &input,
                                             static_cast<AVSampleFormat>(frame.format),
                                             frame.sample_rate, 0, nullptr);
        SwrContextPtr context(allocated);
        av_channel_layout_uninit(&output);
        av_channel_layout_uninit(&input);
        // On failure the frame yields -1, and DecodeChunk skips it and moves on to the next.
        if (made < 0 || swr_init(context.get()) < 0) {
            const char* from = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
            PlayerLog(host_, llError, "Cannot convert %s sample format to %s sample format",
                      from ? from : "unknown", av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
            resamplerFormat_ = -1;
            return -1;
        }
        resampler_ = std::move(context);
        resamplerFormat_ = frame.format;
        resamplerChannels_ = channels;
        resamplerRate_ = frame.sample_rate;
    }
    // Upper bound on the output, counting samples the resampler still holds; buffer_ grows to fit
    // that many interleaved 16-bit frames.
    const int capacity = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    const size_t needed = static_cast<size_t>(std::max(capacity, 0)) * channels_ * 2;
    if (needed > buffer_.size()) {
        buffer_.resize(needed);
    }
    uint8_t* output[1] = {buffer_.data()};
    const int converted =
        swr_convert(resampler_.get(), output, capacity,
                    const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        PlayerLogText(host_, llError, "av_audio_convert() failed");
        return -1;
    }
    // Per-channel samples become bytes: 1000 converted samples in stereo give 4000.
    return converted * channels_ * 2;
}

// Drains the frames of the packet last sent before taking another from the queue. It returns -1
// when paused, aborted or given no packet, and otherwise the byte count of one converted frame.
int AudioOutput::DecodeChunk() {
    for (;;) {
        while (packetPending_) {
            const int result = avcodec_receive_frame(decoder_, frame_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                packetPending_ = false;
                break;
            }
            if (result < 0) {
                PlayerLogText(host_, llInfo, "avcodec_decode_audio2() failed");
                packetPending_ = false;
                break;
            }
            // After a flush, frames ending at or before dropBefore_ seconds are discarded, and the
            // first frame past it ends the dropping. Example: time base 1/48000 and pts 96000
            // start at 2.0 s; 1024 samples end at about 2.021 s, so with a target of 2.5 the frame
            // is dropped.
            if (dropBefore_ >= 0) {
                int64_t start = frame_->pts;
                if (start == AV_NOPTS_VALUE)
                    start = frame_->best_effort_timestamp;
                const double end = start == AV_NOPTS_VALUE || frame_->sample_rate <= 0
                                       ? -1.0
                                       : start * av_q2d(timeBase_) +
                                             double(frame_->nb_samples) / frame_->sample_rate;
                if (end >= 0 && end <= dropBefore_) {
                    av_frame_unref(frame_.get());
                    continue;
                }
                dropBefore_ = -1.0;
            }
            const int size = ConvertFrame(*frame_);
            av_frame_unref(frame_.get());
            if (size <= 0) {
                continue;
            }
            const int bytesPerSecond = 2 * channels_ * rate_;
            // Example: 4096 bytes at 192000 bytes/s add about 0.021 s.
            clock_ = clock_ + static_cast<double>(size) / bytesPerSecond;
            return size;
        }
        if (paused_ || queue_.Aborted()) {
            return -1;
        }
        QueuedPacket entry;
        if (queue_.Get(entry, false) != 1) {
            return -1;
        }
        if (entry.Kind == PacketKind::Flush) {
            // Stale decoder state from before the seek is discarded, and dropping is armed with
            // the pending target.
            avcodec_flush_buffers(decoder_);
            dropBefore_ = pendingDropBefore_;
            continue;
        }
        if (entry.Kind != PacketKind::Data) {
            continue;
        }
        if (entry.Packet->pts != AV_NOPTS_VALUE) {
            // A packet's pts resets the clock to the packet's start, and its frames then add their
            // durations.
            clock_ = entry.Packet->pts * av_q2d(timeBase_);
        }
        // A rejected packet is skipped without marking a packet pending.
        if (avcodec_send_packet(decoder_, entry.Packet.get()) < 0) {
            PlayerLogText(host_, llInfo, "avcodec_decode_audio2() failed");
            continue;
        }
        packetPending_ = true;
    }
}

}  // namespace kavel
