#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FileNames.h"
#include "engine/transcoder/TranscoderHelpers.h"
#include "engine/transcoder/TranscoderRun.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

namespace kavel {

namespace {

constexpr size_t MaxPassLogName = 1023;

// Creates name for writing, never over an existing entry nor through a link. Null with errno
// when it cannot.
FILE* CreateExclusively(const std::string& name) {
    const int descriptor =
        ::open(SystemFileName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    FILE* file = ::fdopen(descriptor, "w");
    if (!file) {
        ::close(descriptor);
    }
    return file;
}

double Psnr(double error, double samples) {
    if (error <= 0 || samples <= 0) {
        return 99.99;  // identical pictures
    }
    return -10.0 * std::log10(error / (samples * 255.0 * 255.0));
}

// The fewest bits the pictures of a pass-1 log can take: their headers and motion as they were,
// their texture at the coarsest quantizer. Zero when the log is not in the form the encoders of
// the library's MPEG video family write.
double LeastBits(const std::string& log, int coarsest) {
    double bits = 0;
    std::istringstream lines(log);
    std::string entry;
    while (std::getline(lines, entry, ';')) {
        double quality = 0;
        int inter = 0, intra = 0, motion = 0, misc = 0;
        const size_t at = entry.find("q:");
        if (at == std::string::npos ||
            std::sscanf(entry.c_str() + at, "q:%lf itex:%d ptex:%d mv:%d misc:%d", &quality, &intra,
                        &inter, &motion, &misc) != 5) {
            continue;
        }
        bits += motion + misc + (intra + inter) * quality / (coarsest * FF_QP2LAMBDA);
    }
    return bits;
}

}  // namespace

void TranscoderRun::OpenVideoStats() {
    if (state_.VideoStatsFile.empty()) {
        return;
    }
    std::string name = state_.VideoStatsFile;
    if (state_.VideoStatsInOutputFolder && !state_.OutputFiles.empty()) {
        const std::filesystem::path output(state_.OutputFiles[0].Name);
        if (output.has_parent_path()) {
            name = (output.parent_path() / name).string();
        }
    }
    FILE* file = CreateExclusively(name);
    // The clock's name is ours to change when another run took it this second; a name the user
    // gave is never replaced.
    for (int number = 2;
         !file && errno == EEXIST && state_.VideoStatsInOutputFolder && number < 100; ++number) {
        file = CreateExclusively(NumberedFileName(name, number));
    }
    if (!file) {
        throw FFmpegException("fopen fail: " + name + ": " + std::strerror(errno));
    }
    videoStats_.reset(file);
}

void TranscoderRun::OpenPassLog(OutputStream& output) {
    AVCodecContext* encoder = output.Encoder.get();
    const bool firstPass = encoder->flags & AV_CODEC_FLAG_PASS1;
    const bool secondPass = encoder->flags & AV_CODEC_FLAG_PASS2;
    if (!firstPass && !secondPass) {
        return;
    }
    const std::string prefix =
        state_.PassLogFilePrefix.empty() ? "ffmpeg2pass" : state_.PassLogFilePrefix;
    size_t index = 0;
    while (index < outputs_.size() && outputs_[index].get() != &output) {
        ++index;
    }
    output.PassLogName = (prefix + "-" + std::to_string(index) + ".log").substr(0, MaxPassLogName);
    const std::string& name = output.PassLogName;
    // Encoders that keep their own statistics file (libx264) are told its name, so that it lies
    // where ours does.
    const bool ownStatistics =
        av_opt_set(encoder, "stats", name.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0;
    if (firstPass) {
        CreatePassLogs(output, ownStatistics);
        return;
    }
    ReadPassLog(output, ReadLogFile(name));
}

void TranscoderRun::CreatePassLogs(OutputStream& output, bool encoderWritesItsOwn) {
    const std::string& name = output.PassLogName;
    const auto refuse = [](const std::string& file) {
        throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding: %s",
                                         file.c_str(), std::strerror(errno)));
    };
    const auto create = [&](const std::string& file, bool temporary) {
        FILE* created = CreateExclusively(file);
        if (!created) {
            refuse(file);
        }
        struct stat info {};
        ::fstat(::fileno(created), &info);
        output.PassLogFiles.push_back({file, static_cast<uint64_t>(info.st_dev),
                                       static_cast<uint64_t>(info.st_ino), temporary});
        return created;
    };
    output.PassLog.reset(create(name, false));
    if (!encoderWritesItsOwn) {
        return;
    }
    // libx264 writes "<log>.temp" and "<log>.mbtree.temp" with a plain open, which replaces a
    // file and follows a link, and renames them to "<log>" and "<log>.mbtree" when it closes.
    // Its scratch names are created here first, so that it only ever writes files of this run,
    // and a tree file it would replace fails the pass as the log itself does.
    struct stat info {};
    if (::lstat(SystemFileName(name + ".mbtree").c_str(), &info) == 0) {
        errno = EEXIST;
        refuse(name + ".mbtree");
    }
    for (const char* scratch : {".temp", ".mbtree.temp"}) {
        std::fclose(create(name + scratch, true));
    }
}

void TranscoderRun::ClosePassLog(OutputStream& output) {
    output.PassLog.reset();
    for (const OutputStream::CreatedLogFile& file : output.PassLogFiles) {
        struct stat info {};
        const std::string system = SystemFileName(file.Name);
        // Only a file still ours: the encoder may have renamed its own over it.
        if (::lstat(system.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<uint64_t>(info.st_dev) != file.Device ||
            static_cast<uint64_t>(info.st_ino) != file.Inode) {
            continue;
        }
        if (file.Temporary || info.st_size == 0) {
            ::unlink(system.c_str());
        }
    }
    output.PassLogFiles.clear();
}

std::string TranscoderRun::ReadLogFile(const std::string& name) {
    const auto refuse = [&name](const std::string& reason) {
        throw FFmpegException(
            FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding: %s",
                       name.c_str(), reason.c_str()));
    };
    // Not blocking: a pipe at the name must be refused, not waited on.
    const int descriptor = ::open(SystemFileName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        refuse(std::strerror(errno));
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(descriptor, "rb"), &std::fclose);
    if (!file) {
        ::close(descriptor);
        refuse(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        refuse("not a regular file");
    }
    std::string content(static_cast<size_t>(info.st_size), '\0');
    content.resize(std::fread(content.data(), 1, content.size(), file.get()));
    if (std::ferror(file.get())) {
        refuse(std::strerror(errno));
    }
    return content;
}

void TranscoderRun::ReadPassLog(OutputStream& output, const std::string& content) {
    AVCodecContext* encoder = output.Encoder.get();
    const std::string& name = output.PassLogName;
    char* copy = static_cast<char*>(av_malloc(content.size() + 1));
    if (!copy) {
        throw FFmpegException(FormatText(
            "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
            name.c_str()));
    }
    std::memcpy(copy, content.c_str(), content.size() + 1);
    // The library's MPEG video encoders fail to open for a rate their first pass cannot reach,
    // and then free their rate control twice, which corrupts the heap; such a rate is refused
    // here, before the encoder sees it.
    const double frames = static_cast<double>(std::count(content.begin(), content.end(), ';'));
    const double pictureRate = encoder->framerate.num > 0 ? av_q2d(encoder->framerate) : 25.0;
    const double least = LeastBits(content, encoder->qmax > 0 ? encoder->qmax : 31);
    if (frames > 0 && least > static_cast<double>(encoder->bit_rate) * frames / pictureRate) {
        av_free(copy);
        throw FFmpegException(FormatText(
            "The bit rate %lld bit/s is too low for the second pass of this video, which needs at "
            "least %lld bit/s",
            static_cast<long long>(encoder->bit_rate),
            static_cast<long long>(std::ceil(least * pictureRate / frames))));
    }
    // The encoder only reads it; it is the caller's to free, which CloseCodecs does.
    encoder->stats_in = copy;
}

void TranscoderRun::NotePicture(OutputStream& output, const AVPacket* packet) {
    ++output.EncodedPictures;
    size_t size = 0;
    const uint8_t* stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    char type = '?';
    if (stats && size >= 4) {
        output.Quality = static_cast<int>(AV_RL32(stats));
    }
    if (stats && size >= 6) {
        type = av_get_picture_type_char(static_cast<AVPictureType>(stats[4]));
        const int errors = std::min<int>(stats[5], 3);
        if (errors > 0 && size >= 8 + 8 * static_cast<size_t>(errors)) {
            for (int plane = 0; plane < errors; ++plane) {
                output.PictureError[plane] = AV_RL64(stats + 8 + 8 * plane);
                output.TotalError[plane] += output.PictureError[plane];
            }
            ++output.MeasuredPictures;
        }
    }
    const AVCodecContext* encoder = output.Encoder.get();
    if (output.PassLog && encoder->stats_out) {
        std::fputs(encoder->stats_out, output.PassLog.get());
    }
    if (videoStats_) {
        WriteVideoStatsLine(output, packet, type);
    }
}

void TranscoderRun::WriteVideoStatsLine(const OutputStream& output, const AVPacket* packet,
                                        char type) {
    const AVCodecContext* encoder = output.Encoder.get();
    std::string line = FormatText("frame= %5d q= %2.1f ", static_cast<int>(output.EncodedPictures),
                                  static_cast<double>(output.Quality) / FF_QP2LAMBDA);
    if (state_.DoPsnr) {
        line += FormatText("PSNR= %6.2f ", Psnr(static_cast<double>(output.PictureError[0]),
                                                static_cast<double>(encoder->width) *
                                                    static_cast<double>(encoder->height)));
    }
    const double base = av_q2d(encoder->time_base);
    const double time = std::max(static_cast<double>(output.EncodedPictures) * base, 0.01);
    line += FormatText("f_size= %6d ", packet->size);
    line += FormatText("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                       static_cast<double>(videoSize_) / 1024, time,
                       base > 0 ? packet->size * 8 / base / 1000 : 0.0,
                       static_cast<double>(videoSize_) * 8 / time / 1000);
    line += FormatText("type= %c\n", type);
    std::fputs(line.c_str(), videoStats_.get());
}

std::string TranscoderRun::PsnrText(const OutputStream& output, bool final) const {
    const AVCodecContext* encoder = output.Encoder.get();
    double samples = static_cast<double>(encoder->width) * static_cast<double>(encoder->height);
    const auto& errors = final ? output.TotalError : output.PictureError;
    if (final) {
        samples *= static_cast<double>(std::max<int64_t>(output.MeasuredPictures, 1));
    }
    std::string text = "PSNR=";
    double errorSum = 0;
    const char planes[] = {'Y', 'U', 'V'};
    for (int plane = 0; plane < 3; ++plane) {
        const double planeSamples = plane == 0 ? samples : samples / 4;
        text += FormatText("%c:%2.2f ", planes[plane],
                           Psnr(static_cast<double>(errors[plane]), planeSamples));
        errorSum += static_cast<double>(errors[plane]);
    }
    text += FormatText("*:%2.2f ", Psnr(errorSum, samples * 1.5));
    return text;
}

}  // namespace kavel
