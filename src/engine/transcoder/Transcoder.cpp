/*
 * Runs a task's single transcode through a TranscoderRun, closing codecs whether or not it throws,
 * and returns the transcoder to a fresh task on Release.
 */
#include "engine/transcoder/Transcoder.h"

#include "engine/base/FFmpegException.h"
#include "engine/picture/RowBands.h"
#include "engine/transcoder/TranscoderRun.h"
#include "engine/transcoder/TranscoderStreams.h"

namespace kavel {

Transcoder::Transcoder() = default;

Transcoder::~Transcoder() {
    Release();
    // Release does not touch this layout, so it is uninitialised here.
    av_channel_layout_uninit(&inputChannelLayout_);
}

void Transcoder::Transcode() {
    if (transcoded_) {
        throw FFmpegException("A task is transcoded only once");
    }
    transcoded_ = true;
    finished_ = false;
    joinSegments_.clear();
    // A negative CodecThreads keeps the count set through SetThreadCount.
    if (state_.CodecThreads >= 0) {
        threadCount_ = state_.CodecThreads;
    }
    // The per-picture drawing keeps to the codecs' thread count.
    const RowBandLimit bands(threadCount_);
    TranscoderRun run(*this);
    try {
        run.SetUp();
        run.MainLoop();
        run.Finish();
    } catch (...) {
        // Codecs are closed on both paths, and finished_ stays false when an exception escapes.
        run.CloseCodecs();
        throw;
    }
    run.CloseCodecs();
    finished_ = !stopRequested_;
}

std::string Transcoder::VideoEncoderName() const {
    for (const auto& output : outputStreams_) {
        if (output->Kind == AVMEDIA_TYPE_VIDEO) {
            // Only the first video output is considered.
            return output->Codec && !output->StreamCopy ? output->Codec->name : "";
        }
    }
    return "";
}

void Transcoder::Release() {
    // Streams first: they point into the files' contexts.
    outputStreams_.clear();
    inputStreams_.clear();
    inputRuns_.clear();
    hookModules_.ReleaseAll();
    state_.Reset();
    join_ = false;
    joinRequested_ = false;
}

}  // namespace kavel
