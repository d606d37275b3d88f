/*
 * Runs the read, decode, encode and mux loop of a transcoding run built on the FFmpeg libraries.
 * MainLoop picks the input file whose outputs lag most, reads one packet, moves its timestamps
 * onto the output timeline and hands it to ProcessPacket. ProcessPacket either copies it to
 * stream-copy outputs or decodes it and passes each frame or subtitle on to the output methods.
 * Copied and encoded packets go through WritePacket, the optional bitstream filter chain and
 * MuxPacket. When inputs are joined, EndSegment and StartSegment chain the files on one timeline,
 * sharing segment_, segmentFrames_ and the owner's join records. Finish must follow MainLoop: it
 * drains decoders, encoders and filters, then writes the trailers.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

namespace kavel {

namespace {

// Rescales a timestamp from a stream time base to microseconds and keeps AV_NOPTS_VALUE unchanged,
// so an unknown time stays unknown; for example 90000 in a 1/90000 base gives 1000000.
int64_t ToMicroseconds(int64_t value, AVRational base) {
    return value == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(value, base, AV_TIME_BASE_Q);
}

// Frame limit index of a media kind (video, audio, data), or -1 when the kind has none.
int LimitIndex(AVMediaType kind) {
    // The enum value itself is the index, so MaxFrames is read at 0 for video, 1 for audio and 2
    // for data; subtitles and every other kind get -1 and have no frame limit.
    return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO || kind == AVMEDIA_TYPE_DATA
               ? kind
               : -1;
}

}  // namespace

// The stop flag is latched: once the checkpoint answers true, a later false answer does not clear
// stopRequested_.
bool TranscoderRun::CheckStop() {
    if (owner_.checkpoint_ && owner_.checkpoint_()) {
        owner_.stopRequested_ = true;
    }
    return owner_.stopRequested_;
}

// Walks the outputs and returns the file index of the source of the output that lags most, or -1
// when every output is skipped. The 1e100 starting values make the first candidate always win.
int TranscoderRun::ChooseInput(bool& limitReached) {
    double smallestOutput = 1e100;
    double smallestInput = 1e100;
    int chosen = -1;
    for (const auto& output : outputs_) {
        const InputStream& input = *inputs_[output->SourceIndex];
        const int limit = LimitIndex(output->Kind);
        // This test comes before the skip tests, so one output at its frame cap ends the whole
        // loop even when its file has already ended.
        if (limit >= 0 && output->FrameNumber >= state_.MaxFrames[limit]) {
            limitReached = true;
            return -1;
        }
        const InputFile& file = state_.InputFiles[input.FileIndex];
        if (input.PastRecordingTime || owner_.inputRuns_[input.FileIndex]->NoPacket ||
            file.EndOfFile) {
            continue;
        }
        const double outputTime = output->MuxedTime;
        // An input with no known pts counts as time 0, which favours it when InputSync is set.
        const double inputTime = input.Pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(input.Pts);
        // With InputSync the input pts decides, otherwise the muxed output time does; the strict
        // comparison lets ties keep the earlier output's file. For example, outputs muxed up to
        // 2.0 s and 1.5 s choose the file feeding the 1.5 s output.
        if (state_.InputSync ? inputTime < smallestInput : outputTime < smallestOutput) {
            smallestInput = inputTime;
            smallestOutput = outputTime;
            chosen = input.FileIndex;
        }
    }
    return chosen;
}

// Only the first output file's write position is measured; a FileSizeLimit of zero or less turns
// the check off.
bool TranscoderRun::SizeLimitReached() const {
    if (state_.FileSizeLimit <= 0 || state_.OutputFiles.empty()) {
        return false;
    }
    AVIOContext* io = state_.OutputFiles[0].Get()->pb;
    return io && avio_tell(io) >= state_.FileSizeLimit;
}

void TranscoderRun::MainLoop() {
    // A join keeps one JoinSegment per input file; the first file is active from the start, the
    // others are marked Started by StartSegment.
    if (owner_.join_) {
        owner_.joinSegments_.assign(state_.InputFiles.size(), JoinSegment());
        owner_.joinSegments_.front().Started = true;
    }
    while (!CheckStop()) {
        bool limitReached = false;
        const int fileIndex = ChooseInput(limitReached);
        if (limitReached) {
            break;
        }
        // No file could be chosen. If some file was only waiting for data, all wait flags are
        // cleared and the choice is retried after 10 ms; if none was waiting, every output is
        // finished and the loop ends.
        if (fileIndex < 0) {
            bool anyNoPacket = false;
            for (auto& run : owner_.inputRuns_) {
                anyNoPacket = anyNoPacket || run->NoPacket;
                run->NoPacket = false;
            }
            if (!anyNoPacket) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Tested only once a file has been chosen, before reading, so nothing more is read after
        // the first output file reaches the limit.
        if (SizeLimitReached()) {
            break;
        }
        InputFile& file = state_.InputFiles[fileIndex];
        AVPacket* packet = packet_.get();
        const int read = av_read_frame(file.Context.get(), packet);
        // EAGAIN marks the file as waiting, so ChooseInput skips it until a packet arrives from
        // any file or the idle wait clears the flags.
        if (read == AVERROR(EAGAIN)) {
            owner_.inputRuns_[fileIndex]->NoPacket = true;
            continue;
        }
        // Any other read failure is taken as end of file. A join moves on to the next file or,
        // after the last one, ends the loop; Shortest ends everything at the first ended file;
        // otherwise the other files go on.
        if (read < 0) {
            file.EndOfFile = true;
            if (owner_.join_) {
                if (!EndSegment()) {
                    break;
                }
                continue;
            }
            if (state_.Shortest) {
                break;
            }
            continue;
        }
        // A packet arrived, so every file becomes a candidate again.
        for (auto& run : owner_.inputRuns_) {
            run->NoPacket = false;
        }
        if (state_.PacketDump) {
            av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet, state_.HexDump,
                             file.Context->streams[packet->stream_index]);
        }
        // Streams that were not counted for the file have no InputStream, so their packets are
        // dropped.
        if (packet->stream_index >= file.StreamCount) {
            av_packet_unref(packet);
            continue;
        }
        // FirstStreamIndex plus the file-local index gives the position in the flat inputs_ list.
        InputStream& input = *inputs_[file.FirstStreamIndex + packet->stream_index];
        if (input.Discard || input.PastRecordingTime) {
            av_packet_unref(packet);
            continue;
        }
        // Offsets are applied before the recording-time test, so that test compares times on the
        // output timeline.
        ApplyTimestampOffset(file, input, packet);

        // INT64_MAX means no recording time. Using pts, or dts when pts is missing: with StartTime
        // 10 s and RecordingTime 5 s, a packet at 15000000 µs or later marks its stream past, and
        // ChooseInput then ignores outputs fed by it.
        if (state_.RecordingTime != INT64_MAX) {
            const int64_t time = ToMicroseconds(
                packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, input.Stream->time_base);
            if (time != AV_NOPTS_VALUE && time >= state_.StartTime + state_.RecordingTime) {
                input.PastRecordingTime = true;
                av_packet_unref(packet);
                continue;
            }
        }

        // A failed decode releases the packet, then throws when ExitOnError is set and is
        // otherwise logged, with the loop going on to the next packet.
        if (!ProcessPacket(input, packet)) {
            const std::string text = FormatText(
                "Error while decoding stream #%d.%d (%s)", input.FileIndex, input.StreamIndex,
                MediaTypeName(input.Stream->codecpar->codec_type).c_str());
            av_packet_unref(packet);
            if (state_.ExitOnError) {
                throw FFmpegException(text);
            }
            if (state_.Verbose >= 0) {
                LogText(llVerbose, text);
            }
            continue;
        }
        av_packet_unref(packet);

        // Progress is reported when at least progressInterval_ of wall-clock time has passed since
        // lastReport_.
        if (WallClock() - lastReport_ >= owner_.progressInterval_) {
            Report(false, fileIndex);
        }
    }
}

// Closes the current join segment and returns false when it was the last input file. Otherwise it
// pads the outputs up to the segment end and starts the next file at that end, returning true.
bool TranscoderRun::EndSegment() {
    for (auto& input : inputs_) {
        if (input->FileIndex == segment_ && input->DecodingNeeded && !input->Flushed) {
            // A null packet drains the decoder, so the file's last frames reach the outputs before
            // its end is measured.
            ProcessPacket(*input, nullptr);
        }
    }
    // A file of which nothing arrived would make a join that silently lacks it.
    if (segmentFrames_ == 0) {
        throw FFmpegException(FormatText(
            "Nothing of input #%d could be joined: it gave no picture and no sound", segment_));
    }
    // Microseconds on the joined timeline; it becomes the offset of the next file.
    const int64_t end = SegmentEnd();
    NoteSegmentEnd(end, true);
    if (segment_ + 1 >= static_cast<int>(state_.InputFiles.size())) {
        return false;
    }
    for (auto& output : outputs_) {
        if (!output->EncodingNeeded) {
            continue;
        }
        if (output->Kind == AVMEDIA_TYPE_VIDEO) {
            HoldPicture(*output, end);
        } else if (output->Kind == AVMEDIA_TYPE_AUDIO) {
            // Sound that ends before the pictures is followed by silence up to the next file.
            const int rate = output->Encoder->sample_rate;
            // Converts the end into a sample count. With end 5000000 µs, StartTime 0 and 48000 Hz,
            // target is 240000; have counts samples already encoded plus those waiting in the
            // FIFO. Only gaps above rate/100 samples (10 ms, 480 at 48 kHz) are filled, so small
            // rounding gaps are left alone.
            const int64_t target = av_rescale(end - state_.StartTime, rate, AV_TIME_BASE);
            const int64_t have = output->NextAudioPts + av_audio_fifo_size(output->Fifo.get());
            if (target - have > rate / 100) {
                AppendSilence(*output, static_cast<int>(target - have));
            }
        }
    }
    // StartSegment runs last, after padding, so the next file's frames follow the filled gap.
    StartSegment(segment_ + 1, end);
    return true;
}

// Once end is set the loops skip everything, so the first video output decides; an audio output is
// consulted only when there is no video output, and with neither the end is 0.
int64_t TranscoderRun::SegmentEnd() const {
    // The end of the file's last picture; for sound alone, the end of the sound. A sound a
    // little longer than the pictures (an encoder's padding) is not stretched into an extra
    // picture.
    int64_t end = AV_NOPTS_VALUE;
    for (const AVMediaType kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        for (const auto& output : outputs_) {
            if (output->Kind != kind || end != AV_NOPTS_VALUE) {
                continue;
            }
            // For sound the end is the source's NextPts, the end of its last decoded or predicted
            // frame.
            end = kind == AVMEDIA_TYPE_VIDEO ? PicturesEnd(*output)
                                             : inputs_[output->SourceIndex]->NextPts;
        }
    }
    return end == AV_NOPTS_VALUE ? 0 : end;
}

// Gives where a file starts on the output timeline: its container start time (0 when unknown) plus
// its timestamp offset. Only the first file is held at or after StartTime; later files have no
// lower bound.
int64_t TranscoderRun::SegmentStart(int file) const {
    const InputFile& input = state_.InputFiles[file];
    const int64_t start =
        input.Context->start_time == AV_NOPTS_VALUE ? 0 : input.Context->start_time;
    return std::max(start + input.TimestampOffset, file == 0 ? state_.StartTime : INT64_MIN);
}

// Does nothing when segment_ is outside joinSegments_, which is the case when joining is off and
// the list is empty.
void TranscoderRun::NoteSegmentEnd(int64_t end, bool ended) {
    auto& segments = owner_.joinSegments_;
    if (segment_ < 0 || static_cast<size_t>(segment_) >= segments.size()) {
        return;
    }
    JoinSegment& segment = segments[static_cast<size_t>(segment_)];
    segment.Ended = ended;
    // For example, a segment starting at 5000000 and ending at 12000000 gets Length 7000000; an
    // end before the start gives 0.
    segment.Length = std::max<int64_t>(0, end - SegmentStart(segment_));
}

// Makes a file the active join segment. Its offset must be added before any of its packets are
// read, and each output must find a source stream in it or the join fails. Encoded outputs get
// their new source decoded, with rotation and colours set for video before the decoder opens.
void TranscoderRun::StartSegment(int file, int64_t offset) {
    segment_ = file;
    segmentFrames_ = 0;
    // The file's first moment lands where the one before ended.
    state_.InputFiles[file].TimestampOffset += offset;
    owner_.joinSegments_[static_cast<size_t>(file)].Started = true;
    for (auto& output : outputs_) {
        // SourceIndex and SyncIndex both move to the new file's stream, so ChooseInput now reads
        // from this file.
        const int source = ChooseSource(*output, file);
        if (source < 0) {
            throw FFmpegException(
                FormatText("Cannot join input #%d: it has no stream for output stream #%d.%d", file,
                           output->FileIndex, output->Index));
        }
        output->SourceIndex = output->SyncIndex = source;
        InputStream& input = *inputs_[source];
        input.Discard = false;
        if (output->EncodingNeeded) {
            input.DecodingNeeded = true;
            if (output->Kind == AVMEDIA_TYPE_VIDEO) {
                input.Rotation = DisplayRotation(*input.Stream);
                JoinColours(*output, input);
            }
            OpenDecoder(input);
        }
    }
}

// Moves a packet's timestamps onto the output timeline in three steps: the file offset, a
// per-stream scale, then smoothing of jumps in formats that allow them.
void TranscoderRun::ApplyTimestampOffset(InputFile& file, InputStream& input, AVPacket* packet) {
    const AVRational base = input.Stream->time_base;
    // The offset is kept in microseconds and rescaled to the stream base; 2000000 µs in a 1/90000
    // base is 180000 ticks.
    const int64_t offset = av_rescale_q(file.TimestampOffset, AV_TIME_BASE_Q, base);
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts += offset;
    }
    if (packet->pts != AV_NOPTS_VALUE) {
        packet->pts += offset;
    }
    // The scale is applied after the offset, so the offset is scaled too; a stream index at or
    // beyond MaxStreams, or a scale of zero or less, leaves timestamps unscaled.
    const double scale =
        input.StreamIndex < MaxStreams ? file.TimestampScales[input.StreamIndex] : 0.0;
    if (scale > 0) {
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts = static_cast<int64_t>(packet->dts * scale);
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts = static_cast<int64_t>(packet->pts * scale);
        }
    }

    // Formats whose timestamps may jump (transport streams and the like) are made continuous.
    if (packet->dts == AV_NOPTS_VALUE || input.NextPts == AV_NOPTS_VALUE || state_.CopyTimestamps ||
        !(file.Context->iformat->flags & AVFMT_TS_DISCONT)) {
        return;
    }
    // Correction needs a known dts and a predicted NextPts, is off when timestamps are copied, and
    // applies only to formats flagged AVFMT_TS_DISCONT.
    const int64_t dts = ToMicroseconds(packet->dts, base);
    const int64_t delta = dts - input.NextPts;
    const int64_t tick = av_rescale_q(1, base, AV_TIME_BASE_Q);
    // A jump larger than DtsDeltaThreshold seconds, or a dts more than one tick behind the last
    // pts, counts as a discontinuity. With NextPts 10 s, dts 40 s and a 10 s threshold, delta is
    // 30 s; the file offset drops by 30 s for all its later packets and this packet moves back to
    // 10 s.
    if (std::llabs(delta) > static_cast<int64_t>(state_.DtsDeltaThreshold * AV_TIME_BASE) ||
        (input.Pts != AV_NOPTS_VALUE && dts + tick < input.Pts)) {
        // The file offset changes, not the stream's, so every stream of the file shifts by the
        // same amount.
        file.TimestampOffset -= delta;
        const int64_t shift = av_rescale_q(delta, AV_TIME_BASE_Q, base);
        packet->dts -= shift;
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= shift;
        }
        if (state_.Verbose >= 3) {
            Log(llVerbose, "timestamp discontinuity %d, new offset= %d", static_cast<int>(delta),
                static_cast<int>(file.TimestampOffset));
        }
    }
}

// Decides whether a frame lies before StartTime; with no start time and no seek nothing is
// dropped. With start 1000000, a frame at 980000 lasting 40000 has its midpoint at 1000000 and is
// kept, while one at 970000 has 990000 and is dropped.
bool TranscoderRun::BeforeStart(const InputStream& input, int64_t duration) const {
    const bool seeked = owner_.inputRuns_[input.FileIndex]->Seeked;
    if (state_.StartTime == 0 && !seeked) {
        return false;
    }
    // A picture counts from the start when most of it lies at or after it.
    return input.Pts + duration / 2 < state_.StartTime;
}

// With native-rate reading, sleeps for as long as the stream's time since StartTime runs ahead of
// the wall-clock time since input.Start. The lead is slept as microseconds, and a lead of 1000 or
// less is not slept at all.
void TranscoderRun::PaceToInput(const InputStream& input) {
    if (!state_.ReadAtNativeRate || input.Pts == AV_NOPTS_VALUE) {
        return;
    }
    const int64_t ahead = input.Pts - state_.StartTime - (WallClock() - input.Start);
    if (ahead > 1000) {
        std::this_thread::sleep_for(std::chrono::microseconds(ahead));
    }
}

// Handles one packet of an input, or a flush when packet is null, and returns false on a decode
// failure. Copied streams only have their times predicted before CopyPacket; decoded streams go
// through send/receive or the subtitle path.
bool TranscoderRun::ProcessPacket(InputStream& input, const AVPacket* packet) {
    const AVRational base = input.Stream->time_base;
    // The first packet seeds the prediction from its dts, else from the last pts, else 0.
    if (input.NextPts == AV_NOPTS_VALUE) {
        input.NextPts = packet && packet->dts != AV_NOPTS_VALUE ? ToMicroseconds(packet->dts, base)
                        : input.Pts != AV_NOPTS_VALUE           ? input.Pts
                                                                : 0;
    }
    if (packet && packet->pts != AV_NOPTS_VALUE) {
        input.Pts = ToMicroseconds(packet->pts, base);
    }

    if (!input.DecodingNeeded) {
        if (!packet) {
            return true;
        }
        // A packet without pts takes the time predicted from the previous packet.
        if (input.Pts == AV_NOPTS_VALUE || packet->pts == AV_NOPTS_VALUE) {
            input.Pts = input.NextPts;
        }
        // A missing packet duration falls back to the average frame rate for video; at 25 fps that
        // is 40000 µs. Other kinds keep 0, so their prediction does not advance.
        int64_t duration = packet->duration > 0 ? ToMicroseconds(packet->duration, base) : 0;
        if (duration == 0 && input.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            input.Stream->avg_frame_rate.num > 0) {
            duration = static_cast<int64_t>(AV_TIME_BASE / av_q2d(input.Stream->avg_frame_rate));
        }
        input.NextPts = input.Pts + duration;
        PaceToInput(input);
        if (BeforeStart(input, duration)) {
            return true;
        }
        for (auto& output : outputs_) {
            if (inputs_[output->SourceIndex].get() == &input && output->StreamCopy) {
                CopyPacket(*output, input, packet);
            }
        }
        return true;
    }

    // Subtitles use their own decode call and never reach the send/receive path.
    if (input.Stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        return DecodeSubtitle(input, packet);
    }
    // Send/receive: every frame the packet completes is taken at once. A decoder that is full
    // answers EAGAIN to the packet; it is drained and takes the packet then. A null packet
    // drains it for good.
    AVCodecContext* decoder = input.Decoder.get();
    int sent = avcodec_send_packet(decoder, packet);
    // EOF means the decoder was already flushed; it is counted as sent so the drain below still
    // runs.
    if (sent == AVERROR_EOF) {
        sent = 0;
    }
    bool ok = sent >= 0;
    while (true) {
        const int received = avcodec_receive_frame(decoder, decoded_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            ok = false;
            break;
        }
        HandleDecodedFrame(input, decoded_.get());
        av_frame_unref(decoded_.get());
    }
    // In the retry loop a receive error only ends the loop; it does not turn ok to false.
    if (sent == AVERROR(EAGAIN)) {
        // The decoder was full; it has been drained above, so it takes the packet now.
        ok = avcodec_send_packet(decoder, packet) >= 0;
        while (ok && avcodec_receive_frame(decoder, decoded_.get()) >= 0) {
            HandleDecodedFrame(input, decoded_.get());
            av_frame_unref(decoded_.get());
        }
    }
    // Flushed stops EndSegment and Finish from flushing the same decoder again.
    if (!packet) {
        input.Flushed = true;
    }
    return ok;
}

// Times a decoded frame, adjusts video and sound, drops it when it lies before the start, then
// hands it to each encoded output fed by this input. A sound frame's duration comes from its
// samples, for example 1024 samples at 48000 Hz give 21333 µs.
void TranscoderRun::HandleDecodedFrame(InputStream& input, AVFrame* frame) {
    const AVRational base = input.Stream->time_base;
    const AVMediaType kind = input.Stream->codecpar->codec_type;
    const int64_t timestamp = frame->best_effort_timestamp;
    // A frame with no best-effort timestamp takes the time predicted from the previous frame.
    input.Pts = timestamp != AV_NOPTS_VALUE ? ToMicroseconds(timestamp, base) : input.NextPts;

    int64_t duration = 0;
    if (kind == AVMEDIA_TYPE_AUDIO) {
        if (frame->sample_rate > 0) {
            duration = static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
        }
    } else if (frame->pkt_duration > 0) {
        duration = ToMicroseconds(frame->pkt_duration, base);
    } else {
        // Without a packet duration the frame rate is taken from the decoder, else the stream
        // average, else the stream's real base rate; if none is set the duration stays 0.
        AVRational rate = input.Decoder->framerate;
        if (rate.num <= 0 || rate.den <= 0) {
            rate = input.Stream->avg_frame_rate;
        }
        if (rate.num <= 0 || rate.den <= 0) {
            rate = input.Stream->r_frame_rate;
        }
        if (rate.num > 0 && rate.den > 0) {
            duration = av_rescale_q(2 + frame->repeat_pict, av_inv_q(rate),
                                    AVRational{1, 2 * AV_TIME_BASE});
        }
    }
    input.NextPts = input.Pts + duration;

    if (kind == AVMEDIA_TYPE_VIDEO) {
        // Upright may return another frame; everything after this uses the returned one.
        frame = Upright(input, frame);
        PreProcess(input, frame);
    } else if (kind == AVMEDIA_TYPE_AUDIO && state_.AudioVolume != 256) {
        ApplyVolume(*frame, state_.AudioVolume);
    }
    PaceToInput(input);
    // Still pictures are never dropped as lying before the start.
    if (!input.StillPicture && BeforeStart(input, duration)) {
        return;
    }
    for (auto& output : outputs_) {
        if (inputs_[output->SourceIndex].get() != &input || output->StreamCopy) {
            continue;
        }
        // Counted per output fed, so EndSegment can tell whether a joined file gave anything at
        // all.
        ++segmentFrames_;
        if (kind == AVMEDIA_TYPE_VIDEO) {
            VideoOut(*output, input, frame);
            KeepSoundWithPictures(*output);
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            AudioOut(*output, input, frame);
        }
    }
    if (kind == AVMEDIA_TYPE_AUDIO) {
        // Covers keep pace with the sound, so the file stays interleaved.
        for (auto& output : outputs_) {
            // Each still picture is extended up to the time of the sound frame just handled.
            if (output->Kind == AVMEDIA_TYPE_VIDEO && output->EncodingNeeded &&
                inputs_[output->SourceIndex]->StillPicture) {
                HoldPicture(*output, input.Pts);
            }
        }
    }
}

// Until an output's first key packet, non-key packets are dropped unless CopyInitialNonKeyFrames
// is set. After that, every packet passes with times rescaled to the output base and shifted so
// StartTime becomes zero.
void TranscoderRun::CopyPacket(OutputStream& output, InputStream& input, const AVPacket* packet) {
    if (!output.CopyStarted && !(packet->flags & AV_PKT_FLAG_KEY) &&
        !state_.CopyInitialNonKeyFrames && output.FrameNumber == 0) {
        return;
    }
    output.CopyStarted = true;
    ++segmentFrames_;
    AVPacket* copy = output.Packet.get();
    // output.Packet is reused for every packet; MuxPacket or WritePacket releases the reference
    // after writing.
    if (av_packet_ref(copy, packet) < 0) {
        throw FFmpegException("Not enough memory");
    }
    const AVRational inBase = input.Stream->time_base;
    const AVRational outBase = output.Stream->time_base;
    // With StartTime 2000000 µs and an output base of 1/1000, startOffset is 2000; a pts of 270000
    // in 1/90000 (3 s) becomes 3000 - 2000 = 1000.
    const int64_t startOffset = av_rescale_q(state_.StartTime, AV_TIME_BASE_Q, outBase);
    copy->pts = packet->pts == AV_NOPTS_VALUE
                    ? AV_NOPTS_VALUE
                    : av_rescale_q(packet->pts, inBase, outBase) - startOffset;
    copy->dts = packet->dts == AV_NOPTS_VALUE
                    ? AV_NOPTS_VALUE
                    : av_rescale_q(packet->dts, inBase, outBase) - startOffset;
    copy->duration = av_rescale_q(packet->duration, inBase, outBase);
    copy->time_base = outBase;
    if (output.Kind == AVMEDIA_TYPE_VIDEO) {
        videoSize_ += copy->size;
    } else if (output.Kind == AVMEDIA_TYPE_AUDIO) {
        audioSize_ += copy->size;
    }
    output.FrameNumber++;
    WritePacket(output, copy);
}

// Gives a packet its output stream index and stream time base, records how far the stream has been
// muxed, then filters or writes it.
void TranscoderRun::WritePacket(OutputStream& output, AVPacket* packet) {
    packet->stream_index = output.Stream->index;
    // Encoded packets arrive in the encoder time base; copied packets are already in the stream
    // base.
    if (output.EncodingNeeded) {
        av_packet_rescale_ts(packet, output.Encoder->time_base, output.Stream->time_base);
    }
    // MuxedTime is the end of the latest packet in seconds and never moves back; pts 3000 with
    // duration 40 in 1/1000 gives 3.04. ChooseInput compares these values.
    const int64_t last = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (last != AV_NOPTS_VALUE) {
        const double end =
            (last + std::max<int64_t>(packet->duration, 0)) * av_q2d(output.Stream->time_base);
        output.MuxedTime = std::max(output.MuxedTime, end);
    }
    if (output.FilterChain.empty()) {
        MuxPacket(output, packet);
        return;
    }
    FilterPacket(output, 0, packet);
    // MuxPacket releases packets itself, so only the filtered path needs this release.
    av_packet_unref(packet);
}

// Passes a packet through the filter chain from the given stage: each packet a stage gives is sent
// on to the next stage, and past the last stage it is muxed. A null packet flushes this stage and
// then, after its remaining output, the next stage, so the whole chain drains in order.
void TranscoderRun::FilterPacket(OutputStream& output, size_t stage, AVPacket* packet) {
    if (stage == output.FilterChain.size()) {
        MuxPacket(output, packet);
        return;
    }
    AVBSFContext* filter = output.FilterChain[stage].get();
    // A filter failure throws with ExitOnError and is otherwise logged, and the packet is then
    // lost.
    const auto failed = [&](int code) {
        const std::string text = kavel::ErrorText(
            FormatText("%s failed for stream %d, codec %s", filter->filter->name,
                       output.Stream->index,
                       output.StreamCopy ? "copy" : avcodec_get_name(output.CodecId)),
            code);
        if (state_.ExitOnError) {
            throw FFmpegException(text);
        }
        LogText(llError, text);
    };
    const int sent = av_bsf_send_packet(filter, packet);
    if (sent < 0) {
        if (packet) {
            av_packet_unref(packet);
        }
        failed(sent);
        return;
    }
    // Each stage gets its own packet so that deeper calls do not overwrite the one this stage is
    // still reading.
    const PacketPtr filtered = AllocPacket();
    while (true) {
        const int received = av_bsf_receive_packet(filter, filtered.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            failed(received);
            break;
        }
        FilterPacket(output, stage + 1, filtered.get());
    }
    // The next stage is flushed only after this stage's last packets have reached it.
    if (!packet && stage + 1 < output.FilterChain.size()) {
        FilterPacket(output, stage + 1, nullptr);
    }
}

// Flushes the chain of each output that has one; Finish calls it after the encoders are drained.
void TranscoderRun::FlushBitstreamFilters() {
    for (auto& output : outputs_) {
        if (!output->FilterChain.empty()) {
            FilterPacket(*output, 0, nullptr);
        }
    }
}

void TranscoderRun::MuxPacket(OutputStream& output, AVPacket* packet) {
    AVFormatContext* context = state_.OutputFiles[output.FileIndex].Get();
    packet->stream_index = output.Stream->index;
    const int written = av_interleaved_write_frame(context, packet);
    // The packet is released whether or not the write succeeded.
    av_packet_unref(packet);
    if (written < 0) {
        throw FFmpegException(kavel::ErrorText("av_interleaved_write_frame()", written));
    }
}

// Sends a frame, or null to flush, and writes every packet the encoder gives back. EOF on send
// means it was already flushed and is not an error; any other failure throws.
void TranscoderRun::EncodeFrame(OutputStream& output, const AVFrame* frame) {
    AVCodecContext* encoder = output.Encoder.get();
    const int sent = avcodec_send_frame(encoder, frame);
    if (sent < 0 && sent != AVERROR_EOF) {
        throw FFmpegException(kavel::ErrorText(
            output.Kind == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed",
            sent));
    }
    AVPacket* packet = output.Packet.get();
    while (true) {
        const int received = avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            throw FFmpegException(kavel::ErrorText(output.Kind == AVMEDIA_TYPE_VIDEO
                                                       ? "Video encoding failed"
                                                       : "Audio encoding failed",
                                                   received));
        }
        if (output.Kind == AVMEDIA_TYPE_VIDEO) {
            videoSize_ += packet->size;
            NotePicture(output, packet);
        } else {
            audioSize_ += packet->size;
        }
        WritePacket(output, packet);
    }
}

// Decodes a subtitle meant to be burned into the pictures and gives it to the burner with its
// start time in microseconds. Only the first decode failure of the run is warned about; later ones
// are dropped silently.
void TranscoderRun::DecodeBurnedSubtitle(InputStream& input, const AVPacket* packet) {
    AVSubtitle subtitle{};
    int got = 0;
    const int decoded = avcodec_decode_subtitle2(input.Decoder.get(), &subtitle, &got,
                                                 const_cast<AVPacket*>(packet));
    if (decoded < 0) {
        if (!burnFaultSaid_) {
            burnFaultSaid_ = true;
            Log(llWarning, "A subtitle of stream #%d.%d cannot be decoded: it is not burned in",
                input.FileIndex, input.StreamIndex);
        }
        return;
    }
    if (!got) {
        return;
    }
    // The packet's own time: the decoder's is not there for every format.
    const int64_t start = packet->pts != AV_NOPTS_VALUE
                              ? ToMicroseconds(packet->pts, input.Stream->time_base)
                          : subtitle.pts != AV_NOPTS_VALUE ? subtitle.pts
                                                           : input.Pts;
    // The subtitle is freed right after Add, so the burner cannot rely on its data after this
    // call.
    burner_->Add(subtitle, start);
    avsubtitle_free(&subtitle);
}

// Decodes a subtitle and sends it to each encoded output fed by this input. The burned-in stream
// goes to DecodeBurnedSubtitle instead, and a null packet only marks the stream flushed.
bool TranscoderRun::DecodeSubtitle(InputStream& input, const AVPacket* packet) {
    if (packet && burner_ && &input == burnSource_) {
        DecodeBurnedSubtitle(input, packet);
        return true;
    }
    if (!packet) {
        input.Flushed = true;
        return true;
    }
    SubtitlePtr subtitle(new AVSubtitle{});
    int got = 0;
    if (avcodec_decode_subtitle2(input.Decoder.get(), subtitle.get(), &got,
                                 const_cast<AVPacket*>(packet)) < 0) {
        return false;
    }
    if (!got) {
        return true;
    }
    if (subtitle->pts != AV_NOPTS_VALUE) {
        input.Pts = subtitle->pts;
    }
    // Display times are milliseconds, so the shown span is multiplied by 1000 to microseconds for
    // BeforeStart.
    const int64_t shown =
        static_cast<int64_t>(subtitle->end_display_time - subtitle->start_display_time) * 1000;
    if (BeforeStart(input, shown)) {
        return true;
    }
    // Encoders take the display start as the subtitle's time.
    if (subtitle->pts != AV_NOPTS_VALUE) {
        // Moves the display start into pts: pts 10000000 with display 500 to 2500 ms becomes pts
        // 10500000, shown from 0 to 2000 ms.
        subtitle->pts += static_cast<int64_t>(subtitle->start_display_time) * 1000;
    }
    subtitle->end_display_time -= subtitle->start_display_time;
    subtitle->start_display_time = 0;
    for (auto& output : outputs_) {
        if (inputs_[output->SourceIndex].get() == &input && output->EncodingNeeded) {
            SubtitleOut(*output, *subtitle);
        }
    }
    return true;
}

// Encodes one subtitle into a reused buffer and writes it as a key packet. A subtitle without pts
// throws with ExitOnError and is otherwise logged and skipped.
void TranscoderRun::SubtitleOut(OutputStream& output, const AVSubtitle& subtitle) {
    if (subtitle.pts == AV_NOPTS_VALUE) {
        if (state_.ExitOnError) {
            throw FFmpegException("Subtitle packets must have a pts");
        }
        LogText(llError, "Subtitle packets must have a pts");
        return;
    }
    // The 1 MiB buffer is allocated on first use and kept for later subtitles.
    if (subtitleBuffer_.empty()) {
        subtitleBuffer_.resize(1 << 20);
    }
    const int size = avcodec_encode_subtitle(output.Encoder.get(), subtitleBuffer_.data(),
                                             static_cast<int>(subtitleBuffer_.size()), &subtitle);
    if (size < 0) {
        throw FFmpegException(kavel::ErrorText("Subtitle encoding failed", size));
    }
    if (size == 0) {
        return;
    }
    AVPacket* packet = output.Packet.get();
    if (av_new_packet(packet, size) < 0) {
        throw FFmpegException("Not enough memory");
    }
    std::memcpy(packet->data, subtitleBuffer_.data(), size);
    // Times stay in the microseconds of subtitle.pts, shifted so StartTime is zero; the display
    // length is converted from milliseconds.
    packet->pts = packet->dts = subtitle.pts - state_.StartTime;
    packet->duration = static_cast<int64_t>(subtitle.end_display_time) * 1000;
    packet->flags |= AV_PKT_FLAG_KEY;
    ++output.FrameNumber;
    WritePacket(output, packet);
}

// Ends the run in order: drain decoders so the last frames reach the encoders, record how far a
// stopped join got, drain video filters and the sound FIFO, flush encoders, flush bitstream
// filters, write trailers, then report. Subtitle outputs skip the encoder flush.
void TranscoderRun::Finish() {
    for (auto& input : inputs_) {
        if (input->DecodingNeeded && !input->Flushed) {
            ProcessPacket(*input, nullptr);
        }
    }
    // A join stopped part way through an input: how far that input got.
    if (owner_.join_ && owner_.stopRequested_ && !owner_.joinSegments_.empty() &&
        !owner_.joinSegments_[static_cast<size_t>(segment_)].Ended) {
        // Ended stays false, marking the recorded Length as that of a partly read input.
        NoteSegmentEnd(SegmentEnd(), false);
    }
    for (auto& output : outputs_) {
        if (!output->EncodingNeeded) {
            continue;
        }
        if (output->Kind == AVMEDIA_TYPE_VIDEO) {
            FlushFilter(*output);
            // The last picture lasts its full duration; a stopped task ends where it stopped.
            if (!owner_.stopRequested_) {
                // Holds the last picture until the end of the pictures, so it keeps its full
                // duration.
                HoldPicture(*output, PicturesEnd(*output));
            }
        } else if (output->Kind == AVMEDIA_TYPE_AUDIO) {
            // The true argument encodes what is left in the FIFO before the encoder is flushed.
            EncodeAudioFifo(*output, true);
            CompleteAudioOfPictures(*output);
        } else {
            continue;  // subtitle encoders hold nothing back
        }
        // A null frame flushes the encoder; its last packets go through WritePacket like all
        // others.
        EncodeFrame(*output, nullptr);
    }
    FlushBitstreamFilters();
    for (auto& file : state_.OutputFiles) {
        // Trailers are written file by file; the first failure throws and leaves the later files
        // without one.
        const int written = av_write_trailer(file.Get());
        if (written < 0) {
            throw FFmpegException(kavel::ErrorText("av_write_trailer()", written));
        }
    }
    // The final report passes -1 in place of a file index.
    Report(true, -1);
}

}  // namespace kavel
