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

struct Settings {
    double Seconds = 4;
    int Threads = 0;
    int Repeat = 2;
    std::string Peer = "ffmpeg";
    bool Keep = false;
    // The peer's video filters (the libraries' tone mapping); empty: none.
    std::string PeerFilters;
};

// The libraries' own chain: linear light, BT.709 gamut, Hable, BT.709 video range.
constexpr const char* kPeerToneMapping =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

void Check(int code, const char* what) {
    if (code < 0)
        throw FFmpegException(std::string("clip: ") + what);
}

// 1080p 25 fps HEVC Main10 pictures: a grey ramp and colour bars that move a little in every
// picture, tagged HLG / BT.2020 or as BT.709 SDR.
void MakeHevcClip(const std::string& path, double seconds, bool hlg) {
    AVFormatContext* raw = nullptr;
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
    c->pix_fmt = AV_PIX_FMT_YUV420P10;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->gop_size = 50;
    c->color_primaries = hlg ? AVCOL_PRI_BT2020 : AVCOL_PRI_BT709;
    c->color_trc = hlg ? AVCOL_TRC_ARIB_STD_B67 : AVCOL_TRC_BT709;
    c->colorspace = hlg ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "x265-params", "log-level=error", 0);
    const int opened = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    Check(opened, "open libx265");
    Check(avcodec_parameters_from_context(stream->codecpar, c), "parameters");
    stream->time_base = c->time_base;
    Check(avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(context.get(), nullptr), "header");
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    Check(av_frame_get_buffer(frame.get(), 0), "picture");
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet.get()) >= 0) {
            av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            Check(av_interleaved_write_frame(context.get(), packet.get()), "write");
        }
    };
    const int pictures = static_cast<int>(std::lround(seconds * 25));
    for (int i = 0; i < pictures; ++i) {
        Check(av_frame_make_writable(frame.get()), "writable");
        for (int y = 0; y < c->height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(frame->data[0] + y * frame->linesize[0]);
            for (int x = 0; x < c->width; ++x)
                row[x] = static_cast<uint16_t>(64 + ((x + 4 * i) * 876 / c->width) % 877);
        }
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
        frame->pts = i;
        Check(avcodec_send_frame(c, frame.get()), "encode");
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    Check(av_write_trailer(context.get()), "trailer");
    avio_closep(&context->pb);
}

// One conversion's records, as the batch run builds them for a row with the profile's defaults.
struct Job {
    InputOptions Input;
    OutputOptions Output;
};

Job BuildJob(const QString& settingsPath, const ProfileCatalog& catalog, int code,
             const std::string& source, const std::string& output) {
    IniFile settings(settingsPath);
    RestoreDefaults(settings, catalog, code);
    bench::PrintingPrompter prompter;
    MediaProbe probe;
    if (!probe.LoadFile(source))
        throw FFmpegException(probe.LastErrMsg());
    const QString obstacle = ConversionObstacle({settings, catalog, prompter}, {}, code, probe);
    if (!obstacle.isEmpty())
        throw FFmpegException(obstacle.toStdString());
    Job job;
    job.Input.FileName = source;
    job.Output.FileName = output;
    FilesRecord record;
    record.Zoom = settings.ReadString(ProfileSection(code), profile::paraZoom, profile::ZoomFull);
    BuildConversionJob({settings, catalog, prompter}, record, code, job.Output, probe, job.Input);
    probe.Close();
    return job;
}

struct Opened {
    std::unique_ptr<Transcoder> Engine;
    std::unique_ptr<OptionParser> Parser;
};

// Opens input and output from the records; throws FFmpegException with the reason.
Opened Open(Job job, int threads) {
    Opened opened;
    opened.Engine = std::make_unique<Transcoder>();
    opened.Engine->State().Generic.Create();
    opened.Engine->State().Verbose = -1;
    opened.Engine->SetThreadCount(threads);
    opened.Parser = std::make_unique<OptionParser>(opened.Engine->State(), *opened.Engine);
    // The engine never replaces a file: each timed run writes the output afresh.
    std::filesystem::remove(job.Output.FileName);
    ApplyInputRecord(*opened.Parser, &job.Input, job.Input.FileName);
    const std::string output = job.Output.FileName;
    ApplyOutputRecord(*opened.Parser, &job.Output, output);
    return opened;
}

// Wall and processor seconds from opening the files to the closed output.
bench::RunTimes RunEngine(const Job& job, int threads) {
    const bench::RunClock clock;
    Opened opened = Open(job, threads);
    opened.Engine->Transcode();
    opened.Engine->Release();
    return clock.Elapsed();
}

// The peer's command line for the settings the engine's opening derived from the records.
std::vector<std::string> PeerArguments(const Settings& settings, const Job& job,
                                       const TranscoderState& state, const std::string& output) {
    const std::string threads = std::to_string(settings.Threads);
    std::vector<std::string> args = {settings.Peer,
                                     "-nostdin",
                                     "-y",
                                     "-v",
                                     "error",
                                     "-threads",
                                     threads,
                                     "-i",
                                     job.Input.FileName,
                                     "-threads",
                                     threads,
                                     "-filter_threads",
                                     "1"};
    const auto add = [&](const std::string& name, const std::string& value) {
        args.push_back(name);
        args.push_back(value);
    };
    // The lines that the engine's own handlers take (muxer, pixel format) are not in the
    // libraries' option lists; the opening has consumed the stream's codec names.
    for (const OptionLine& line : ExtendedOptionLines(job.Output.ExtOptions))
        if (line.Name == "f" || line.Name == "pix_fmt")
            add("-" + line.Name, line.Value);
    for (const auto& [name, value] : state.Generic.Format) add("-" + name, value);
    // Older names ("libfaac") are asked for as the libraries know them today.
    add("-c:v", EncoderName(job.Output.VideoCodec));
    add("-c:a", EncoderName(job.Output.AudioCodec));
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
        add("-" + name + ":v", value);
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_AUDIO])
        add("-" + name + ":a", value);
    if (!job.Output.FrameRate.empty())
        add("-r", job.Output.FrameRate);
    if (!job.Output.FrameSize.empty())
        add("-s", job.Output.FrameSize);
    if (!job.Output.VideoTag.empty())
        add("-tag:v", job.Output.VideoTag);
    if (job.Output.AudioChannels > 0)
        add("-ac", std::to_string(job.Output.AudioChannels));
    if (job.Output.AudioSampleRate > 0)
        add("-ar", std::to_string(job.Output.AudioSampleRate));
    if (!settings.PeerFilters.empty())
        add("-vf", settings.PeerFilters);
    args.push_back(output);
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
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
    const std::string& folder = temporary.Path();
    const std::string hlg = folder + "/hlg.mkv";
    const std::string sdr = folder + "/sdr.mkv";
    const QString settingsPath = QString::fromStdString(folder + "/settings.ini");
    const ProfileCatalog catalog(QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini"));
    constexpr int code = 600;
    int status = 0;
    try {
        MakeHevcClip(hlg, settings.Seconds, true);
        MakeHevcClip(sdr, settings.Seconds, false);
        std::printf("sources: 1920x1080 25 fps HEVC Main10, HLG/BT.2020 %s; BT.709 SDR %s\n",
                    bench::DescribeFile(hlg).c_str(), bench::DescribeFile(sdr).c_str());
        std::printf("codec threads: %d (0 = the libraries choose), runs per side: %d\n\n",
                    settings.Threads, settings.Repeat);
        const Job toneMapped =
            BuildJob(settingsPath, catalog, code, hlg, folder + "/engine_hlg.mp4");
        const Job plain = BuildJob(settingsPath, catalog, code, sdr, folder + "/engine_sdr.mp4");
        std::vector<std::string> args;
        {
            Opened opened = Open(toneMapped, settings.Threads);
            Settings peer = settings;
            peer.PeerFilters = kPeerToneMapping;
            args =
                PeerArguments(peer, toneMapped, opened.Engine->State(), folder + "/peer_hlg.mp4");
            opened.Engine->Release();
        }
        std::string line;
        for (const auto& arg : args) line += arg + " ";
        std::printf("peer: %s\n", line.c_str());
        bench::BestTimes hdrBest, peerBest, sdrBest;
        for (int run = 0; run < settings.Repeat; ++run) {
            if (run % 2 == 0) {
                hdrBest.Keep(RunEngine(toneMapped, settings.Threads));
                peerBest.Keep(bench::RunProcess(args));
                sdrBest.Keep(RunEngine(plain, settings.Threads));
            } else {
                sdrBest.Keep(RunEngine(plain, settings.Threads));
                peerBest.Keep(bench::RunProcess(args));
                hdrBest.Keep(RunEngine(toneMapped, settings.Threads));
            }
        }
        std::printf("%-34s %9s %9s\n", "", "wall s", "cpu s");
        std::printf("%-34s %9.2f %9.2f\n", "engine, HLG source (tone-mapped)", hdrBest.Wall,
                    hdrBest.Processor);
        std::printf("%-34s %9.2f %9.2f\n", "ffmpeg zscale+tonemap, HLG source", peerBest.Wall,
                    peerBest.Processor);
        std::printf("%-34s %9.2f %9.2f\n", "engine, SDR source", sdrBest.Wall, sdrBest.Processor);
        std::printf("cpu ratio engine/ffmpeg: %.3f; tone mapping's cost over SDR: %+.1f%%\n",
                    hdrBest.Processor / peerBest.Processor,
                    100.0 * (hdrBest.Processor / sdrBest.Processor - 1.0));
        std::printf("outputs: engine %s, ffmpeg %s\n",
                    bench::DescribeFile(folder + "/engine_hlg.mp4").c_str(),
                    bench::DescribeFile(folder + "/peer_hlg.mp4").c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
