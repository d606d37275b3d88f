// The cost of tone mapping: a 1080p HLG clip (HEVC Main10, BT.2020) converted with profile 600
// (H.264 1080p, 8-bit BT.709 SDR) by the engine, against the ffmpeg command-line tool doing the
// same with the libraries' zscale + tonemap chain, and against the engine converting an SDR clip
// of the same pictures (HEVC Main10, BT.709) the same way.
//
//   hdr_tonemap_bench [--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] [--keep]
//
// Each side runs R times, alternating; the fastest run counts, in wall and processor time (the
// process's own for the engine, the child's for the peer).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "ProfileJob.h"
#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/options/CodecNames.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaProbe.h"
#include "engine/transcoder/Transcoder.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

// Options parsed from the command line. Seconds sets the clip length in pictures at 25 fps,
// Threads goes to both the engine and the peer (0 lets the libraries choose), Repeat is the number
// of runs per side, and Peer is the program started for the comparison run.
struct Settings {
    double Seconds = 4;
    int Threads = 0;
    int Repeat = 2;
    std::string Peer = "ffmpeg";
    bool Keep = false;
};

// The libraries' own chain: linear light, BT.709 gamut, Hable, BT.709 video range.
constexpr const char* kPeerToneMapping =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

// Negative libav return codes are errors. Each one becomes an FFmpegException named after the step
// that failed, which ends the benchmark through main's catch.
void Check(int code, const char* what) {
    if (code < 0)
        throw FFmpegException(std::string("clip: ") + what);
}

// 1080p 25 fps HEVC Main10 pictures: a grey ramp and colour bars that move a little in every
// picture, tagged HLG / BT.2020 or as BT.709 SDR.
void MakeHevcClip(const std::string& path, double seconds, bool hlg) {
    AVFormatContext* raw = nullptr;
    // The container is chosen by name, so the file's extension plays no part.
    Check(avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()), "container");
    FormatContextPtr context(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec)
        throw FFmpegException("clip: no libx265");
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder.get();
    c->width = 1920;
    c->height = 1080;
    // Ten-bit planar 4:2:0 stores each sample in a uint16_t, which is why the fill loops below
    // cast rows to uint16_t.
    c->pix_fmt = AV_PIX_FMT_YUV420P10;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    // One keyframe every 50 pictures, that is every 2 s at 25 fps.
    c->gop_size = 50;
    // Only these three tags differ between the HLG and the SDR clip; the pictures are identical,
    // so the SDR run shows the engine's cost without tone mapping.
    c->color_primaries = hlg ? AVCOL_PRI_BT2020 : AVCOL_PRI_BT709;
    c->color_trc = hlg ? AVCOL_TRC_ARIB_STD_B67 : AVCOL_TRC_BT709;
    c->colorspace = hlg ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // Puts the parameter sets in the encoder's extradata, which avcodec_parameters_from_context
    // then copies into the stream for the Matroska header.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "x265-params", "log-level=error", 0);
    const int opened = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    Check(opened, "open libx265");
    Check(avcodec_parameters_from_context(stream->codecpar, c), "parameters");
    // This is only a request: avformat_write_header may replace the stream's time base, so packets
    // are rescaled in drain rather than assumed to be in 1/25.
    stream->time_base = c->time_base;
    Check(avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(context.get(), nullptr), "header");
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    Check(av_frame_get_buffer(frame.get(), 0), "picture");
    // Pulls every packet the encoder has ready; a negative result (needs more input, or end of
    // stream) ends the loop, and a failed write throws.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet.get()) >= 0) {
            av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            Check(av_interleaved_write_frame(context.get(), packet.get()), "write");
        }
    };
    // The number of pictures is rounded to the nearest whole: 4 s gives 100, 0.1 s gives 3 (2.5
    // rounds up).
    const int pictures = static_cast<int>(std::lround(seconds * 25));
    for (int i = 0; i < pictures; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer, so the frame is
        // made writable before it is overwritten.
        Check(av_frame_make_writable(frame.get()), "writable");
        for (int y = 0; y < c->height; ++y) {
            // linesize counts bytes, so the row offset is added to the byte pointer before the
            // cast.
            auto* row = reinterpret_cast<uint16_t*>(frame->data[0] + y * frame->linesize[0]);
            for (int x = 0; x < c->width; ++x)
                row[x] = static_cast<uint16_t>(64 + ((x + 4 * i) * 876 / c->width) % 877);
        }
        // Chroma planes are 960x540. Rows above 270 stay at the neutral value 512. Below them,
        // bars 120 chroma columns wide take values 200 to 800 in steps of 100. The bars shift by 2
        // columns per picture and step every 135 rows, and the plane number offsets V from U.
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < c->height / 2; ++y) {
                auto* row =
                    reinterpret_cast<uint16_t*>(frame->data[plane] + y * frame->linesize[plane]);
                for (int x = 0; x < c->width / 2; ++x) {
                    const int bar = ((x + 2 * i) / 120 + y / 135 + plane) % 7;
                    row[x] = static_cast<uint16_t>(y < 270 ? 512 : 200 + bar * 100);
                }
            }
        }
        // pts counts pictures in the encoder's 1/25 time base.
        frame->pts = i;
        Check(avcodec_send_frame(c, frame.get()), "encode");
        drain();
    }
    // A null frame puts the encoder into flush mode; the drain that follows collects the delayed
    // packets before the trailer.
    avcodec_send_frame(c, nullptr);
    drain();
    Check(av_write_trailer(context.get()), "trailer");
    avio_closep(&context->pb);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    // ReadOptions returning false ends the program with status 2; --repeat is held to at least 1.
    if (!bench::ReadOptions(
            argc, argv, "[--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] [--keep]",
            {{"--seconds", [&](const char* value) { settings.Seconds = std::atof(value); }},
             {"--threads", [&](const char* value) { settings.Threads = std::atoi(value); }},
             {"--repeat",
              [&](const char* value) { settings.Repeat = std::max(1, std::atoi(value)); }},
             {"--ffmpeg", [&](const char* value) { settings.Peer = value; }},
             {"--keep", [&](const char*) { settings.Keep = true; }, true}}))
        return 2;
    if (!bench::LoadEngine())
        return 1;
    const bench::TemporaryFolder temporary(settings.Keep);
    if (!temporary.Made())
        return 1;
    // Refers into temporary, which lives until main returns, so every path below stays valid.
    const std::string& folder = temporary.Path();
    const std::string hlg = folder + "/hlg.mkv";
    const std::string sdr = folder + "/sdr.mkv";
    const QString settingsPath = QString::fromStdString(folder + "/settings.ini");
    const ProfileCatalog catalog(QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    // Profile 600, the H.264 1080p SDR target described in the file's header.
    constexpr int code = 600;
    int status = 0;
    try {
        MakeHevcClip(hlg, settings.Seconds, true);
        MakeHevcClip(sdr, settings.Seconds, false);
        std::printf("sources: 1920x1080 25 fps HEVC Main10, HLG/BT.2020 %s; BT.709 SDR %s\n",
                    bench::DescribeFile(hlg).c_str(), bench::DescribeFile(sdr).c_str());
        std::printf("codec threads: %d (0 = the libraries choose), runs per side: %d\n\n",
                    settings.Threads, settings.Repeat);
        // Both jobs share the settings file and the profile; only the source and the output
        // differ.
        const bench::ProfileJob toneMapped =
            bench::BuildProfileJob(settingsPath, catalog, code, hlg, folder + "/engine_hlg.mp4");
        const bench::ProfileJob plain =
            bench::BuildProfileJob(settingsPath, catalog, code, sdr, folder + "/engine_sdr.mp4");
        std::vector<std::string> args;
        {
            // The HLG job is opened only so that the peer's command line can take the engine's
            // derived state; it is released inside this block, before any timed run.
            bench::OpenedJob opened = bench::OpenJob(toneMapped, settings.Threads);
            args = bench::PeerArguments(settings.Peer, settings.Threads, toneMapped,
                                        opened.Engine->State(), folder + "/peer_hlg.mp4",
                                        kPeerToneMapping);
            opened.Engine->Release();
        }
        std::string line;
        // The arguments are joined with spaces for display only; the run itself gets the vector.
        for (const auto& arg : args) line += arg + " ";
        std::printf("peer: %s\n", line.c_str());
        bench::BestTimes hdrBest, peerBest, sdrBest;
        for (int run = 0; run < settings.Repeat; ++run) {
            // Even runs go HLG, peer, SDR and odd runs go in reverse. With two runs, each side
            // runs once early and once late.
            if (run % 2 == 0) {
                hdrBest.Keep(bench::RunJob(toneMapped, settings.Threads));
                peerBest.Keep(bench::RunProcess(args));
                sdrBest.Keep(bench::RunJob(plain, settings.Threads));
            } else {
                sdrBest.Keep(bench::RunJob(plain, settings.Threads));
                peerBest.Keep(bench::RunProcess(args));
                hdrBest.Keep(bench::RunJob(toneMapped, settings.Threads));
            }
        }
        std::printf("%-34s %9s %9s\n", "", "wall s", "cpu s");
        std::printf("%-34s %9.2f %9.2f\n", "engine, HLG source (tone-mapped)", hdrBest.Wall,
                    hdrBest.Processor);
        std::printf("%-34s %9.2f %9.2f\n", "ffmpeg zscale+tonemap, HLG source", peerBest.Wall,
                    peerBest.Processor);
        std::printf("%-34s %9.2f %9.2f\n", "engine, SDR source", sdrBest.Wall, sdrBest.Processor);
        // Example: engine HLG 6.0 cpu s, peer 4.0, engine SDR 5.0 prints a ratio of 1.500 and
        // +20.0%.
        std::printf("cpu ratio engine/ffmpeg: %.3f; tone mapping's cost over SDR: %+.1f%%\n",
                    hdrBest.Processor / peerBest.Processor,
                    100.0 * (hdrBest.Processor / sdrBest.Processor - 1.0));
        std::printf("outputs: engine %s, ffmpeg %s\n",
                    bench::DescribeFile(folder + "/engine_hlg.mp4").c_str(),
                    bench::DescribeFile(folder + "/peer_hlg.mp4").c_str());
    } catch (const std::exception& error) {
        // Any std::exception from making the clips, building the jobs or the runs lands here and
        // makes the exit status 1.
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
