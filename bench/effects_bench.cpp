// Pixels per second of the frame effects on one thread, on a 640x480 frame (the size of the
// conversion benchmark's clip).

#include "BenchProcess.h"
#include "editing/FrameEffects.h"
#include "editing/Overlay.h"
#include "engine/base/LibraryHandles.h"
#include "engine/picture/FrameConverter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <time.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace kavel;

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Runs = 50;
constexpr auto RunTime = std::chrono::milliseconds(20);

Bitmap Noise(uint32_t seed) {
    Bitmap bitmap(Width, Height);
    std::mt19937 random(seed);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width * Bitmap::BytesPerPixel; ++x)
            bitmap.Row(y)[x] = static_cast<uint8_t>(random());
    return bitmap;
}

// The best of 50 runs of about 20 ms each: on a shared machine some short runs see no other
// work, and the best of them shows the routine alone.
double MegapixelsPerSecond(const char* name, const std::function<void(Bitmap&)>& routine) {
    using Clock = std::chrono::steady_clock;
    Bitmap frame = Noise(1);
    routine(frame);  // warm the caches
    double best = 0;
    for (int run = 0; run < Runs; ++run) {
        int64_t frames = 0;
        const Clock::time_point start = Clock::now();
        Clock::duration elapsed{};
        do {
            for (int i = 0; i < 10; ++i) routine(frame);
            frames += 10;
            elapsed = Clock::now() - start;
        } while (elapsed < RunTime);
        const double seconds = std::chrono::duration<double>(elapsed).count();
        best = std::max(best, frames * double(Width) * Height / seconds / 1e6);
    }
    std::printf("%-28s %8.1f Mpixel/s  (%.3f ms per frame)\n", name, best,
                Width * Height / best / 1e3);
    return best;
}

}  // namespace

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Milliseconds of processor time (all threads, the band helpers included) and of wall time per
// 4:2:0 frame, the best of the runs.
void FrameMilliseconds(const char* name, const std::function<void()>& routine) {
    using Clock = std::chrono::steady_clock;
    routine();
    double bestProcessor = 1e30;
    double bestWall = 1e30;
    for (int run = 0; run < Runs; ++run) {
        int64_t frames = 0;
        const double processorStart = ProcessSeconds();
        const Clock::time_point start = Clock::now();
        Clock::duration elapsed{};
        do {
            for (int i = 0; i < 10; ++i) routine();
            frames += 10;
            elapsed = Clock::now() - start;
        } while (elapsed < RunTime);
        bestProcessor = std::min(bestProcessor, (ProcessSeconds() - processorStart) / frames * 1e3);
        bestWall =
            std::min(bestWall, std::chrono::duration<double>(elapsed).count() / frames * 1e3);
    }
    std::printf("%-28s %8.3f ms processor, %.3f ms wall per frame\n", name, bestProcessor,
                bestWall);
}

// A decoded 4:2:0 frame of smooth colours, held as a decoder holds it: each drawing gets a
// reference to it, which shares its buffers, as the conversion's hook does.
// A 640x480 4:2:0 picture of a real clip instead of the made one (raw planes, as the ffmpeg
// program writes them with -f rawvideo): where a vector's levels lie decides some loops' cost.
std::string PictureFile;

void FrameRoad(const FilesRecord& record, PictureCache& pictures) {
    FramePtr decoded(av_frame_alloc());
    decoded->format = AV_PIX_FMT_YUV420P;
    decoded->width = Width;
    decoded->height = Height;
    if (av_frame_get_buffer(decoded.get(), 0) < 0)
        return;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? Width / 2 : Width;
        const int h = plane ? Height / 2 : Height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                decoded->data[plane][y * decoded->linesize[plane] + x] =
                    static_cast<uint8_t>(plane == 0 ? 16 + (x + y) % 220 : 128 + (x - y) % 60);
    }
    if (!PictureFile.empty()) {
        FILE* in = std::fopen(PictureFile.c_str(), "rb");
        bool read = in != nullptr;
        for (int plane = 0; plane < 3 && read; ++plane) {
            const int w = plane ? Width / 2 : Width;
            const int h = plane ? Height / 2 : Height;
            for (int y = 0; y < h && read; ++y)
                read = std::fread(decoded->data[plane] + y * decoded->linesize[plane], 1, w, in) ==
                       static_cast<size_t>(w);
        }
        if (in)
            std::fclose(in);
        if (!read) {
            std::printf("cannot read a 640x480 4:2:0 picture from %s\n", PictureFile.c_str());
            return;
        }
    }
    FrameConverter converter;
    Bitmap picture;
    FramePtr frame(av_frame_alloc());
    auto draw = [&](const FilesRecord& r) {
        av_frame_unref(frame.get());
        av_frame_ref(frame.get(), decoded.get());
        FramePainter painter(*frame, converter, picture);
        DrawRecordOverlays(painter, r, pictures);
    };
    FrameMilliseconds("the row into a 4:2:0 frame", [&] { draw(record); });
    FilesRecord marksOnly = record;
    marksOnly.Brightness = 255;
    marksOnly.Contrast = 0;
    marksOnly.Saturation = 255;
    marksOnly.Exposure = 0;
    FrameMilliseconds("text and picture only", [&] { draw(marksOnly); });
}

// The whole per-frame drawing of a row with every effect, a text and a 160x120 picture file
// (reused through the cache, as during a conversion), into a bitmap and into a frame.
void WholeOverlay() {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("mark.bmp"));
    QImage mark(160, 120, QImage::Format_RGB888);
    mark.fill(QColor(200, 120, 40));
    if (!dir.isValid() || !mark.save(path, "BMP")) {
        std::printf("whole overlay: cannot write the picture file\n");
        return;
    }
    FilesRecord record;
    record.Brightness = 300;
    record.Contrast = 20;
    record.Saturation = 300;
    record.Exposure = 60;
    record.WatermarkText = QStringLiteral("Kavel watermark");
    record.WatermarkFont.Size = 20;
    record.TextX = 20;
    record.TextY = 20;
    record.WatermarkImage = path;
    record.ImageX = 400;
    record.ImageY = 300;
    PictureCache pictures;
    MegapixelsPerSecond("whole overlay of a row",
                        [&](Bitmap& f) { DrawRecordOverlays(f, record, pictures); });
    FrameRoad(record, pictures);
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // --wide-loops avx2, sse41 or sse2: the loops of processors without the wider ones,
    // measured on one that has them.
    std::string loops = "widest";
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--wide-loops" && hasValue && kavel::bench::LimitWideLoopsTo(argv[i + 1])) {
            loops = argv[i + 1];
        } else if (option == "--picture" && hasValue) {
            PictureFile = argv[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--wide-loops avx2|sse41|sse2|portable] [--picture FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    const Bitmap picture = Noise(2);
    std::printf("frame %dx%d, one thread, %s loops\n", Width, Height, loops.c_str());
    double slowest = 1e30;
    auto run = [&](const char* name, const std::function<void(Bitmap&)>& routine) {
        const double rate = MegapixelsPerSecond(name, routine);
        if (rate < slowest)
            slowest = rate;
    };
    run("ApplyColorAdjust", [](Bitmap& f) { ApplyColorAdjust(f, 300, 20, 300); });
    run("ApplyExposure", [](Bitmap& f) { ApplyExposure(f, 100.0f); });
    run("BlendPicture style 1", [&](Bitmap& f) { BlendPicture(f, picture, 0, 0, 1, 168); });
    run("BlendPicture style 2", [&](Bitmap& f) { BlendPicture(f, picture, 0, 0, 2, 168); });
    WholeOverlay();
    std::printf("slowest routine: %.1f Mpixel/s (target 100)\n", slowest);
    return slowest >= 100.0 ? 0 : 1;
}
