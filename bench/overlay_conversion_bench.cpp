// What the frame effects and overlays cost in a whole conversion: a generated 640x480 clip
// converted through the batch run with all four colour effects, a text and a picture, against
// the same conversion without them and against the `ffmpeg` program doing the same work with its
// eq, drawtext and overlay filters, for the iPod H.264 and the iPod MPEG-4 profile.
//
//   overlay_conversion_bench [--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH]
//                            [--ours PATH] [--keep] [--wide-loops avx2|sse41|sse2|portable]
//                            [--processor N] [--other]
//
// Every run is a process of its own (this program started again with --child, or the peer), so
// both sides pay for starting up and their processor time is read from the ended process. Each
// side runs R times, alternating; the fastest run of each counts, and with three rounds or more
// the median of the ratios within each round is printed beside it. --wide-loops avx2, sse41 or
// sse2 makes our runs take the loops of processors without the wider ones, on one that has them.
// --processor N runs every run on processor N alone: on a small shared machine a process that
// moves between processors, or shares one with the other runs' leftovers, drifts by a tenth
// from run to run, pinned by about a hundredth. --other draws another case: other values of the
// effects, a text after them and another picture.

#include "BenchClip.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "editing/FrameEffects.h"
#include "editing/Overlay.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/MainThread.h"
#include "engine/options/CodecNames.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionRecords.h"
#include "engine/picture/FrameConverter.h"
#include "engine/probe/MediaProbe.h"
#include "engine/service/ConvertEngine.h"
#include "engine/transcoder/Transcoder.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileSeed.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

using namespace kavel;

namespace {

struct Settings {
    double Seconds = 12;
    int Threads = 1;
    int Repeat = 2;
    std::string Peer = "ffmpeg";
    std::string Loops;  // our widest loops (see LimitWideLoopsTo); empty: the processor's
    std::string Ours;   // another build of this program to run our side with; empty: this one
    bool Keep = false;
    int Processor = -1;  // the one processor every run takes; -1: any
    bool Other = false;  // the other case's settings, text and picture (see Drawing)
};

using bench::MakeClip;
using bench::PrintingPrompter;
using bench::RunTimes;
using bench::SingleConversion;

// What both sides draw: the colour effects (ours, and the peer's eq with about their look), a
// text and a picture. The first case is the one measured from the start; the other one
// (--other) has other values, a text after the effects and another picture, so that a change
// is not tuned to one set of them.
struct Drawing {
    int Brightness, Contrast, Saturation, Exposure;
    const char* Text;
    int FontPoints;  // the peer gets the same size in pixels (96 dpi)
    bool Bold;
    QColor Color;
    const char* PeerFont;
    const char* PeerColor;
    int TextX, TextY;
    int PictureWidth, PictureHeight;
    QColor From, To;  // the picture's gradient
    int ImageX, ImageY, ImageAlpha;
    bool ProcessText;
    const char* PeerEq;
};

const Drawing FirstCase = {300,
                           20,
                           320,
                           40,
                           "Kavel benchmark 2026",
                           24,
                           true,
                           QColor(255, 255, 0),
                           "DejaVuSans-Bold.ttf",
                           "yellow",
                           20,
                           20,
                           160,
                           120,
                           QColor(250, 40, 40),
                           QColor(30, 60, 240),
                           460,
                           340,
                           168,
                           true,
                           "contrast=1.2:brightness=0.05:saturation=1.25:gamma=1.15"};
const Drawing OtherCase = {220,
                           -25,
                           180,
                           -30,
                           "Held out, another line",
                           20,
                           false,
                           QColor(255, 255, 255),
                           "DejaVuSans.ttf",
                           "white",
                           300,
                           420,
                           220,
                           90,
                           QColor(40, 200, 90),
                           QColor(160, 40, 200),
                           40,
                           60,
                           100,
                           false,
                           "contrast=0.8:brightness=-0.03:saturation=0.7:gamma=0.9"};

const Drawing* Case = &FirstCase;

// A picture with a gradient, so that blending has varied pixels to work on.
QString MakePicture(const QString& folder) {
    QImage image(Case->PictureWidth, Case->PictureHeight, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, Case->PictureWidth, Case->PictureHeight);
    gradient.setColorAt(0, Case->From);
    gradient.setColorAt(1, Case->To);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = folder + QStringLiteral("/mark.bmp");
    if (!image.save(path, "BMP"))
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Everything the watermark editor can switch on.
void SetAllEffects(FilesRecord& record, const QString& picture) {
    record.Brightness = Case->Brightness;
    record.Contrast = Case->Contrast;
    record.Saturation = Case->Saturation;
    record.Exposure = Case->Exposure;
    record.WatermarkText = QString::fromUtf8(Case->Text);
    record.WatermarkFont.Name = QStringLiteral("DejaVu Sans");
    record.WatermarkFont.Size = Case->FontPoints;
    record.WatermarkFont.Bold = Case->Bold;
    record.WatermarkFont.Color = Case->Color;
    record.TextX = Case->TextX;
    record.TextY = Case->TextY;
    record.WatermarkImage = picture;
    record.ImageX = Case->ImageX;
    record.ImageY = Case->ImageY;
    record.ImageAlpha = Case->ImageAlpha;
    record.TransparentStyle = 1;
    record.ProcessText = Case->ProcessText;
}

// One batch run of the clip with the profile, as the main window does it; returns its seconds
// (from the run's start to the closed output) and the output's size.
double Convert(int threads, const QString& folder, const QString& catalogPath, int code,
               const std::string& clip, const QString& picture, qint64* outputBytes) {
    SingleConversion conversion(folder, catalogPath, code, clip, threads);
    if (!picture.isEmpty())
        SetAllEffects(conversion.Row().Record, picture);
    const double seconds = conversion.Convert();
    *outputBytes = QFileInfo(conversion.Row().Record.DestFile).size();
    return seconds;
}

// The peer's command line for the settings the job builder and the option parser derive for
// the profile: the same codecs, sizes, rates and codec options. With effects, the filters do
// the same work as the row's drawing, at the source's size before the scaler.
std::vector<std::string> PeerArguments(const Settings& bench, const QString& catalogPath, int code,
                                       const std::string& clip, const QString& picture,
                                       const std::string& output) {
    const QString folder = QFileInfo(QString::fromStdString(output)).absolutePath();
    AppSettings settings(folder + QStringLiteral("/peer-settings.ini"));
    ProfileCatalog catalog(catalogPath);
    PrintingPrompter prompter;
    SeedProfileDefaults(settings.Ini(), catalog, code);
    FilesRecord record;
    record.Zoom =
        settings.Ini().ReadString(ProfileSection(code), profile::paraZoom, profile::ZoomLetterBox);
    InputOptions input;
    OutputOptions options;
    const std::string probePath = output + ".probe.mp4";
    options.FileName = probePath;
    MediaProbe probe;
    if (!probe.LoadFile(clip))
        throw std::runtime_error("cannot probe the clip");
    BuildConversionJob({settings.Ini(), catalog, prompter}, record, code, options, probe, input);
    probe.Close();
    ConvertEngine engine;
    engine.SetCodecThreads(bench.Threads);
    const int task = engine.AddTask(clip, &input);
    if (task < 0 || !engine.SetOutputFile(task, probePath, &options))
        throw std::runtime_error("cannot set up the peer's settings: " + engine.LastErrMsg());
    const TranscoderState& state = engine.Task(task).Engine().State();

    const std::string threads = std::to_string(bench.Threads);
    std::vector<std::string> args = {bench.Peer, "-nostdin", "-y", "-v",       "error", "-threads",
                                     threads,    "-i",       clip, "-threads", threads};
    if (!options.FileFormat.empty())
        args.insert(args.end(), {"-f", options.FileFormat});
    if (const AVCodec* codec = FindEncoder(options.VideoCodec))
        args.insert(args.end(), {"-c:v", codec->name});
    if (state.FrameRate.num > 0 && state.FrameRate.den > 0)
        args.insert(args.end(), {"-r", std::to_string(state.FrameRate.num) + "/" +
                                           std::to_string(state.FrameRate.den)});
    if (state.FramePixelFormat != AV_PIX_FMT_NONE)
        args.insert(args.end(), {std::string("-pix_fmt"),
                                 std::string(av_get_pix_fmt_name(state.FramePixelFormat))});
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
        args.insert(args.end(), {"-" + name + ":v", value});
    if (const AVCodec* codec = FindEncoder(options.AudioCodec))
        args.insert(args.end(), {"-c:a", codec->name});
    args.insert(args.end(), {"-ar", std::to_string(state.AudioSampleRate), "-ac",
                             std::to_string(state.AudioChannels)});
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_AUDIO])
        args.insert(args.end(), {"-" + name + ":a", value});

    // Our engine scales to the frame size before the profile's own filters (the zoom's
    // padding); the peer's -s would scale after them, so the scaler joins the chain instead.
    std::string filters = state.VideoFilters;
    if (state.FrameWidth > 0 && state.FrameHeight > 0)
        filters = "scale=" + std::to_string(state.FrameWidth) + ":" +
                  std::to_string(state.FrameHeight) + (filters.empty() ? "" : ",") + filters;
    if (!picture.isEmpty()) {
        // Brightness, contrast, saturation and exposure as eq's contrast, brightness,
        // saturation and gamma; the text in the same font and pixel size (points at 96 dpi);
        // the picture at the same alpha.
        char chain[1024];
        std::snprintf(chain, sizeof chain,
                      "movie=%s,format=rgba,colorchannelmixer=aa=%.4f[mark];"
                      "[in]eq=%s,"
                      "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/%s:"
                      "text='%s':fontsize=%d:fontcolor=%s:x=%d:y=%d[text];"
                      "[text][mark]overlay=%d:%d%s%s[out]",
                      picture.toStdString().c_str(), Case->ImageAlpha / 255.0, Case->PeerEq,
                      Case->PeerFont, Case->Text, (Case->FontPoints * 4 + 2) / 3, Case->PeerColor,
                      Case->TextX, Case->TextY, Case->ImageX, Case->ImageY,
                      filters.empty() ? "" : ",", filters.c_str());
        filters = chain;
    }
    if (!filters.empty())
        args.insert(args.end(), {"-vf", filters});
    args.push_back(output);
    engine.ClearTasks();
    std::filesystem::remove(probePath);
    return args;
}

struct Usage {
    double Wall = 0;       // seconds of the conversion (ours: the batch run; peer: the process)
    double Processor = 0;  // user and system seconds of the whole process
    qint64 Bytes = 0;
};

// A process's figures, with the size of the output it wrote.
Usage RunProcess(const std::vector<std::string>& args, bool quiet = false) {
    const RunTimes times = kavel::bench::RunProcess(args, quiet);
    Usage usage;
    usage.Wall = times.Wall;
    usage.Processor = times.Processor;
    return usage;
}

// One of our runs in a process of its own: this program with --child.
Usage RunOurs(const Settings& bench, const std::string& self, const QString& folder, int code,
              const std::string& clip, const QString& picture) {
    const std::string result = folder.toStdString() + ".result";
    std::vector<std::string> command = {bench.Ours.empty() ? self : bench.Ours,
                                        "--child",
                                        std::to_string(code),
                                        clip,
                                        picture.toStdString(),
                                        folder.toStdString(),
                                        std::to_string(bench.Threads)};
    if (!bench.Loops.empty())
        command.push_back(bench.Loops);
    if (bench.Other)
        command.push_back("other");
    Usage usage = RunProcess(command);
    std::ifstream in(result);
    if (!(in >> usage.Wall >> usage.Bytes))
        throw std::runtime_error("the child run left no result");
    return usage;
}

int RunChild(int argc, char** argv) {
    if (argc < 7)
        return 2;
    // Then the loops' limit and "other" for the other case, each when asked for.
    for (int i = 7; i < argc; ++i) {
        if (std::string(argv[i]) == "other")
            Case = &OtherCase;
        else if (!kavel::bench::LimitWideLoopsTo(argv[i]))
            return 2;
    }
    const int code = std::atoi(argv[2]);
    const std::string clip = argv[3];
    const QString picture = QString::fromLocal8Bit(argv[4]);
    const QString folder = QString::fromLocal8Bit(argv[5]);
    const int threads = std::atoi(argv[6]);
    // Fonts only for a run that draws a text, as the command line does it: Qt's font database
    // starts fontconfig when it ends, even in a process that never used a font.
    std::unique_ptr<QCoreApplication> app;
    if (picture.isEmpty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        kavel::bench::UseOffscreenPlatform();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    if (!kavel::bench::LoadEngine())
        return 1;
    const QString catalogPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kaveliphoneformat.ini");
    try {
        qint64 bytes = 0;
        const double seconds = Convert(threads, folder, catalogPath, code, clip, picture, &bytes);
        std::ofstream(folder.toStdString() + ".result") << seconds << ' ' << bytes << '\n';
    } catch (const std::exception& error) {
        std::fprintf(stderr, "child run failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Squared differences of the three planes of two 4:2:0 frames of one size, added to sums.
void AddSquaredErrors(const AVFrame& a, const AVFrame& b, double sums[3], int64_t counts[3]) {
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? a.width : (a.width + 1) / 2;
        const int height = plane == 0 ? a.height : (a.height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = a.data[plane] + static_cast<ptrdiff_t>(y) * a.linesize[plane];
            const uint8_t* q = b.data[plane] + static_cast<ptrdiff_t>(y) * b.linesize[plane];
            for (int x = 0; x < width; ++x) {
                const int d = p[x] - q[x];
                sums[plane] += d * d;
            }
        }
        counts[plane] += int64_t{width} * height;
    }
}

// The bitmap sequence as it was before the text was kept as a mask: the text laid out and drawn
// by the painter into every picture, in the order OverlaySequence keeps.
void PreviousSequence(Bitmap& frame, const FilesRecord& record, const Bitmap* picture) {
    auto text = [&] {
        DrawOverlayText(frame, record.WatermarkText, record.WatermarkFont, record.TextX,
                        record.TextY);
    };
    auto image = [&] {
        if (picture)
            BlendPicture(frame, *picture, record.ImageX, record.ImageY, record.TransparentStyle,
                         record.ImageAlpha);
    };
    auto effects = [&] { ApplyFrameEffects(frame, record); };
    if (!record.ProcessText && !record.ProcessImage) {
        effects(), text(), image();
    } else if (record.ProcessText && !record.ProcessImage) {
        text(), effects(), image();
    } else if (!record.ProcessText && record.ProcessImage) {
        image(), effects(), text();
    } else {
        text(), image(), effects();
    }
}

// Every picture of the clip drawn along the previous road (the whole frame to 24-bit, the
// bitmap sequence with the text drawn anew into every picture, back) and along the batch run's
// (FramePainter), compared plane by plane.
std::string CompareRoads(const std::string& clip, const FilesRecord& record) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open the clip");
    InputFormatPtr format(raw);
    avformat_find_stream_info(format.get(), nullptr);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0)
        throw std::runtime_error("no video in the clip");
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar);
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        throw std::runtime_error("cannot open the decoder");
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    FrameConverter previousConverter, converter;
    Bitmap previousPicture, picture;
    PictureCache pictures;
    double sums[3] = {0, 0, 0};
    int64_t counts[3] = {0, 0, 0};
    auto compare = [&] {
        FramePtr previous(av_frame_clone(decoded.get()));
        FramePtr ours(av_frame_clone(decoded.get()));
        av_frame_make_writable(previous.get());
        av_frame_make_writable(ours.get());
        if (!previousConverter.ToBitmap(*previous, previousPicture))
            throw std::runtime_error("cannot convert a picture");
        const std::shared_ptr<const OverlayPicture> mark = pictures.Picture(record.WatermarkImage);
        PreviousSequence(previousPicture, record, mark ? &mark->Pixels : nullptr);
        previousConverter.FromBitmap(previousPicture, *previous);
        FramePainter painter(*ours, converter, picture);
        if (!DrawRecordOverlays(painter, record, pictures))
            throw std::runtime_error("cannot draw a picture");
        AddSquaredErrors(*previous, *ours, sums, counts);
    };
    bool draining = false;
    for (;;) {
        if (!draining) {
            if (av_read_frame(format.get(), packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                if (packet->stream_index == stream)
                    avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        int got = 0;
        while ((got = avcodec_receive_frame(codec.get(), decoded.get())) >= 0) {
            compare();
            av_frame_unref(decoded.get());
        }
        if (got == AVERROR_EOF)
            break;
    }
    std::string text;
    const char* names[3] = {"Y", "U", "V"};
    for (int plane = 0; plane < 3; ++plane) {
        char part[64];
        if (sums[plane] == 0) {
            std::snprintf(part, sizeof part, "%s identical", names[plane]);
        } else {
            const double mse = sums[plane] / static_cast<double>(counts[plane]);
            std::snprintf(part, sizeof part, "%s %.1f dB", names[plane],
                          10 * std::log10(255.0 * 255.0 / mse));
        }
        text += (plane ? ", " : "") + std::string(part);
    }
    return text;
}

struct Spread {
    double Median = 0, Low = 0, High = 0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

bool PeerPresent(const std::string& peer) {
    try {
        RunProcess({peer, "-hide_banner", "-version"}, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv);
    Settings bench;
    auto usage = [&] {
        std::fprintf(
            stderr,
            "usage: %s [--seconds S] [--threads N] [--repeat R] [--ffmpeg PATH] "
            "[--ours PATH] [--keep] [--wide-loops avx2|sse41|sse2|portable] [--processor N] "
            "[--other]\n",
            argv[0]);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") {
            bench.Seconds = std::max(1.0, std::atof(next().c_str()));
        } else if (arg == "--threads") {
            bench.Threads = std::max(0, std::atoi(next().c_str()));
        } else if (arg == "--repeat") {
            bench.Repeat = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--ffmpeg") {
            bench.Peer = next();
        } else if (arg == "--ours") {
            bench.Ours = next();
        } else if (arg == "--keep") {
            bench.Keep = true;
        } else if (arg == "--other") {
            bench.Other = true;
            Case = &OtherCase;
        } else if (arg == "--wide-loops") {
            bench.Loops = next();
            if (!kavel::bench::LimitWideLoopsTo(bench.Loops))
                return usage();
        } else if (arg == "--processor") {
            // The runs inherit this program's processors.
            const std::string number = next();
            cpu_set_t processors;
            CPU_ZERO(&processors);
            char* end = nullptr;
            const long processor = std::strtol(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || processor < 0 || processor >= CPU_SETSIZE)
                return usage();
            CPU_SET(processor, &processors);
            if (sched_setaffinity(0, sizeof processors, &processors) != 0) {
                std::fprintf(stderr, "cannot run on processor %ld alone\n", processor);
                return 1;
            }
            bench.Processor = static_cast<int>(processor);
        } else {
            return usage();
        }
    }
    kavel::bench::UseOffscreenPlatform();
    QGuiApplication app(argc, argv);
    if (!kavel::bench::LoadEngine())
        return 1;
    const QString catalogPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kaveliphoneformat.ini");
    if (!QFileInfo::exists(catalogPath)) {
        std::fprintf(stderr, "no profile catalog at %s\n", qPrintable(catalogPath));
        return 1;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const kavel::bench::TemporaryFolder workFolder(bench.Keep);
    if (!workFolder.Made())
        return 1;
    const QString folder = QString::fromStdString(workFolder.Path());
    const std::string clip = workFolder.Path() + "/clip.mp4";

    int status = 0;
    try {
        MakeClip(clip, bench.Seconds, 640, 480);
        const QString picture = MakePicture(folder);
        const bool peer = PeerPresent(bench.Peer);
        std::printf("clip: 640x480 25 fps mpeg4 + aac, %g s; codec threads %d, runs per side %d\n",
                    bench.Seconds, bench.Threads, bench.Repeat);
        if (!bench.Loops.empty())
            std::printf("our runs take the %s loops, whatever wider ones this processor has\n",
                        bench.Loops.c_str());
        if (bench.Processor >= 0)
            std::printf("every run on processor %d alone\n", bench.Processor);
        std::printf(
            "effects: brightness %d, contrast %d, saturation %d, exposure %d, text%s, "
            "%dx%d picture (style 1, alpha %d)\n",
            Case->Brightness, Case->Contrast, Case->Saturation, Case->Exposure,
            Case->ProcessText ? "" : " after them", Case->PictureWidth, Case->PictureHeight,
            Case->ImageAlpha);
        if (!peer)
            std::printf("peer: %s not found, its side is skipped (see bench/README.md)\n",
                        bench.Peer.c_str());
        std::printf("\n%-20s %8s %8s %7s | %8s %8s | %8s %8s | %9s %9s\n", "", "wall s", "", "",
                    "cpu s", "", "peer cpu", "", "effects /", "effects /");
        std::printf("%-20s %8s %8s %7s | %8s %8s | %8s %8s | %9s %9s\n", "profile", "plain",
                    "effects", "ratio", "plain", "effects", "plain", "effects", "peer cpu",
                    "peer wall");
        struct Case {
            int Code;
            const char* Name;
        };
        for (const Case& c : {Case{1, "1 iPod Video H.264"}, Case{0, "0 iPod Video MPEG-4"}}) {
            const std::string base = folder.toStdString() + "/" + std::to_string(c.Code);
            std::vector<std::string> peerPlain, peerEffects;
            if (peer) {
                std::filesystem::create_directories(base);
                peerPlain = PeerArguments(bench, catalogPath, c.Code, clip, QString(),
                                          base + "/peer-plain.mp4");
                peerEffects = PeerArguments(bench, catalogPath, c.Code, clip, picture,
                                            base + "/peer-effects.mp4");
            }
            Usage best[4];
            for (Usage& u : best) u.Wall = u.Processor = 1e30;
            // Each round's runs, [round][side], for the ratios within one round.
            std::vector<std::array<Usage, 4>> rounds(bench.Repeat);
            int round = 0;
            auto keep = [&](int side, const Usage& run) {
                best[side].Wall = std::min(best[side].Wall, run.Wall);
                best[side].Processor = std::min(best[side].Processor, run.Processor);
                best[side].Bytes = run.Bytes;
                rounds[round][side] = run;
            };
            std::vector<std::function<void()>> sides = {
                [&] {
                    keep(0, RunOurs(bench, self, QString::fromStdString(base + "/plain"), c.Code,
                                    clip, QString()));
                },
                [&] {
                    keep(1, RunOurs(bench, self, QString::fromStdString(base + "/effects"), c.Code,
                                    clip, picture));
                },
            };
            if (peer) {
                sides.push_back([&] { keep(2, RunProcess(peerPlain)); });
                sides.push_back([&] { keep(3, RunProcess(peerEffects)); });
            }
            for (round = 0; round < bench.Repeat; ++round) {
                // Alternate the order, so that no side always runs on a warmer machine.
                if (round % 2 == 0) {
                    for (auto& side : sides) side();
                } else {
                    for (auto it = sides.rbegin(); it != sides.rend(); ++it) (*it)();
                }
            }
            const double ratio = best[1].Wall / best[0].Wall;
            if (peer) {
                std::printf("%-20s %8.2f %8.2f %7.3f | %8.2f %8.2f | %8.2f %8.2f | %9.3f %9.3f%s\n",
                            c.Name, best[0].Wall, best[1].Wall, ratio, best[0].Processor,
                            best[1].Processor, best[2].Processor, best[3].Processor,
                            best[1].Processor / best[3].Processor, best[1].Wall / best[3].Wall,
                            c.Code != 1 || ratio <= 1.3 ? "" : "   (over the target 1.3)");
            } else {
                std::printf("%-20s %8.2f %8.2f %7.3f | %8.2f %8.2f | %8s %8s | %9s %9s\n", c.Name,
                            best[0].Wall, best[1].Wall, ratio, best[0].Processor, best[1].Processor,
                            "-", "-", "-", "-");
            }
            // What the drawing alone costs: the processor time the effects add, per picture.
            const double pictures = bench.Seconds * 25;
            std::printf("  drawing: %.2f ms of processor time per picture",
                        (best[1].Processor - best[0].Processor) / pictures * 1e3);
            if (peer)
                std::printf(", the peer's filters %.2f ms",
                            (best[3].Processor - best[2].Processor) / pictures * 1e3);
            std::printf("\n");
            if (peer && bench.Repeat >= 3) {
                // A shared machine's speed drifts by more than the difference measured; the runs
                // of one round follow each other within seconds, so their ratio drifts less.
                std::vector<double> againstPeer, againstPlain;
                for (const auto& r : rounds) {
                    againstPeer.push_back(r[1].Processor / r[3].Processor);
                    againstPlain.push_back(r[1].Wall / r[0].Wall);
                }
                const Spread peerSpread = SpreadOf(againstPeer);
                const Spread plainSpread = SpreadOf(againstPlain);
                std::printf(
                    "  within each round, median of %d: effects / peer cpu %.3f (%.3f to %.3f), "
                    "effects / plain wall %.3f (%.3f to %.3f)\n",
                    bench.Repeat, peerSpread.Median, peerSpread.Low, peerSpread.High,
                    plainSpread.Median, plainSpread.Low, plainSpread.High);
            }
            if (peer) {
                std::string line;
                for (const auto& arg : peerEffects) line += arg + " ";
                std::printf("  peer with effects: %s\n", line.c_str());
            }
        }
        // The output's pictures against those of the previous road (the whole frame converted to
        // 24-bit and back around the bitmap sequence, the text drawn anew into every picture),
        // with the colour effects and without.
        FilesRecord all;
        SetAllEffects(all, picture);
        FilesRecord overlaysOnly = all;
        overlaysOnly.Brightness = overlaysOnly.Saturation = 255;
        overlaysOnly.Contrast = overlaysOnly.Exposure = 0;
        std::printf("\nPSNR against the previous road, every picture of the clip:\n");
        std::printf("  all effects, text and picture: %s\n", CompareRoads(clip, all).c_str());
        std::printf("  text and picture only:         %s\n",
                    CompareRoads(clip, overlaysOnly).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    return status;
}
