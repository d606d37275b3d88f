/*
 * Makes the media files the tests open and reads them back. MakeMedia looks a request up in the
 * process-wide FixtureStore, which holds the fixture folder, a mutex and the files made so far;
 * when it has no file yet, a MediaWriter builds every stream in its constructor and Write
 * interleaves their packets into the container, optionally by way of a shared cache folder. Each
 * video picture carries a 4 x 4 grid of light and dark cells that encodes its frame number with a
 * check value. DrawFrameCounter draws that grid, and ReadCounter samples it back from any picture,
 * cropped, scaled or turned. DecodeVideo and DecodeAudio decode a stream through DecodingInput and
 * report the counters, timestamps, peak level and tone frequency.
 */
#include "support/MediaFixtures.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"

namespace kavel::fixtures {

namespace {

// Throws std::runtime_error carrying what and ErrorText of the code when a library call returns a
// negative value. Zero and positive results pass, so it also wraps calls that return a count or an
// index, such as av_find_best_stream.
void Check(int code, const std::string& what) {
    if (code < 0) {
        throw std::runtime_error("fixture: " + what + ": " + ErrorText(code));
    }
}

// Throws when an allocation returned null and otherwise hands back the same pointer, so an
// allocation can be checked inline where its result is used.
template <typename T>
T* CheckAlloc(T* value, const std::string& what) {
    if (!value) {
        throw std::runtime_error("fixture: cannot allocate " + what);
    }
    return value;
}

// The fixture folder and the files made so far, for the whole test process.
class FixtureStore {
public:
    // Built on first use, so the folder exists only once a test asks for a fixture. C++
    // initialises a function-local static once even under concurrent calls, and a failing mkdtemp
    // throws out of that first call.
    static FixtureStore& Instance() {
        static FixtureStore store;
        return store;
    }

    // Runs at process exit and removes the folder with everything in it. Errors are ignored so
    // that exit never throws.
    ~FixtureStore() {
        // A forked child (a death test that exits) must not take the parent's files with it.
        if (getpid() != owner_) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& Folder() const { return folder_; }

    // Guards Made and NextNumber. MakeMedia holds it for a whole generation, so concurrent callers
    // wait instead of writing the same file twice.
    std::mutex& Mutex() { return mutex_; }
    // Maps Key(params) to the path already made for that request in this process.
    std::map<std::string, std::string>& Made() { return made_; }
    // The first call returns 1. The default stems ("media-1", "media-2", ...) and the partial
    // names in the cache both draw from this one counter.
    int NextNumber() { return ++counter_; }

private:
    // An unset or empty TMPDIR falls back to /tmp. Orphans are cleared before this process's own
    // folder exists, so that folder is never among them.
    FixtureStore() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string parent = tmp && *tmp ? tmp : "/tmp";
        owner_ = getpid();
        RemoveOrphans(parent);
        // mkdtemp replaces the six X characters with unique ones and creates the folder, giving a
        // name such as kavel-fixtures-4242-ab12Cd for process 4242. RemoveOrphans later reads the
        // pid back from that name.
        std::string pattern = parent + "/" + kFolderPrefix + std::to_string(owner_) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("fixture: cannot create a temporary folder");
        }
        folder_ = pattern;
    }

    // Test processes that crashed or were killed leave their folders behind; the folder name
    // carries the owner's process id, so folders of processes that are gone can be removed.
    static void RemoveOrphans(const std::string& parent) {
        std::error_code error;
        // If the parent cannot be read, error is set and the loop sees no entries, so nothing is
        // removed and construction carries on.
        for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kFolderPrefix, 0) != 0) {
                continue;
            }
            char* end = nullptr;
            // Parses the digits after the prefix. end is left on the first non-digit, which must
            // be the '-' placed before the mkdtemp suffix.
            const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), &end, 10);
            // kill with signal 0 sends nothing and only checks for the process; ESRCH means no
            // such process exists. A process that is alive but owned by someone else (EPERM) keeps
            // its folder, and so does a pid that has been reused by a running process.
            if (pid > 0 && *end == '-' && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }

    static constexpr const char* kFolderPrefix = "kavel-fixtures-";

    std::string folder_;
    pid_t owner_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::string> made_;
    int counter_ = 0;
};

// What the file holds: every parameter but the name it is given.
std::string ContentKey(const MediaParams& p) {
    // Fields are joined in a fixed order with separators. Every field that changes the file has to
    // appear here, otherwise two different requests would share one key and so one file.
    std::ostringstream key;
    key << p.Container << '|' << p.Extension << '|' << p.Seconds << '|' << p.Video << '|' << p.Width
        << 'x' << p.Height << '|' << p.FrameRate.num << '/' << p.FrameRate.den << '|'
        << p.PixelFormat << '|' << p.VideoCodec << '|' << p.SampleAspectRatio.num << ':'
        << p.SampleAspectRatio.den << '|' << p.VideoBitRate << '|' << p.GopSize << '|'
        << p.MaxBFrames << '|' << p.Rotation << '|' << p.Grain << '|' << p.BarTop << ','
        << p.BarBottom << ',' << p.BarLeft << ',' << p.BarRight << '|' << p.AttachedPicture << '|'
        << p.AudioStreams << '|' << p.Channels << '|' << p.SampleRate << '|' << p.ToneHz << '|'
        << p.AudioCodec << '|' << p.AudioBitRate << '|' << p.SubtitleStreams << '|'
        << p.SubtitleCodec << '|' << p.Language << '|' << p.DefaultAudioStream << '|'
        << p.BrokenSubtitles;
    // Each list has its own prefix ("l", "a"), so entries of different lists cannot be mistaken
    // for one another in the key.
    for (const std::string& language : p.StreamLanguages) {
        key << "|l" << language;
    }
    for (const auto& [name, value] : p.Metadata) {
        key << '|' << name << '=' << value;
    }
    for (double seconds : p.AudioSeconds) {
        key << "|a" << seconds;
    }
    return key.str();
}

// Adds the file stem, and the extension again, to the content. The same content asked for under
// two stems therefore gives two files in the fixture folder, while CacheName leaves the stem out
// and lets both copy one cached file.
std::string Key(const MediaParams& p) {
    return p.Extension + '|' + p.FileStem + '|' + ContentKey(p);
}

// 64-bit FNV-1a: the same on every machine and run, unlike std::hash.
std::uint64_t StableHash(const std::string& text) {
    // Each byte is XORed into the hash and then multiplied by the FNV prime. Unsigned arithmetic
    // wraps modulo 2^64, so the result depends only on the bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// The folder generated media is kept in between test processes: KAVEL_FIXTURE_CACHE when set
// (empty: no cache), else the build tree's. Nothing else in a build tree is shared by the test
// processes, so parallel runs only ever meet here.
std::string CacheFolder() {
    // A set variable wins even when it is empty, and an empty value turns the cache off. Only an
    // unset variable falls back to the build-time folder; without that macro there is no cache at
    // all.
    if (const char* chosen = std::getenv("KAVEL_FIXTURE_CACHE")) {
        return chosen;
    }
#ifdef KAVEL_FIXTURE_CACHE_DIR
    return KAVEL_FIXTURE_CACHE_DIR;
#else
    return {};
#endif
}

// The cached file's name: a hash of what it holds, the generator's own source and the
// libraries that encode it, so a change to any of them makes new files instead of reusing old
// ones.
std::string CacheName(const MediaParams& params, const std::string& extension) {
    // Only ContentKey goes in, not the stem, so requests that differ only in file name share one
    // cached file.
    std::ostringstream key;
    key << ContentKey(params) << "|generator " <<
#ifdef KAVEL_FIXTURE_GENERATOR_HASH
        KAVEL_FIXTURE_GENERATOR_HASH
#else
        "unknown"
#endif
        << "|libs " << avformat_version() << ' ' << avcodec_version() << ' ' << avutil_version()
        << ' ' << swscale_version();
    // Sixteen hex digits of the 64-bit hash plus the terminating null. Zero padding gives every
    // cached name the same length.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(StableHash(key.str())));
    return std::string(name) + "." + extension;
}

// A muxer's extensions are a comma-separated list, and the first entry is used: "a,b" gives "a". A
// muxer with no list falls back to the container name itself.
std::string FirstExtension(const AVOutputFormat* format, const std::string& container) {
    if (!format->extensions || !*format->extensions) {
        return container;
    }
    std::string all = format->extensions;
    return all.substr(0, all.find(','));
}

// Frame counter layout: cell k of the 4 x 4 grid is row k / 4, column k % 4; cells 0..11 hold the
// number (bit k), cells 12..15 its check value.
constexpr int kGrid = 4;
// Twelve data bits hold the numbers 0..4095. GridBits masks the number to 12 bits, and CheckValue
// only brings bits below 12 into its nibble, so frame 4096 draws and reads back as 0.
constexpr int kNumberBits = 12;
// A cell whose mean read-back luma is above 128 counts as a set bit. That leaves roughly 90 levels
// of margin on each side for coding loss and grain.
constexpr std::uint8_t kDark = 32;
constexpr std::uint8_t kLight = 220;

// Complement of the XOR of the number's three 4-bit groups. For 5 the groups are 5, 0 and 0, their
// XOR is 5 and the complement is 10. Because of the complement an all-dark grid fails the check:
// CheckValue(0) is 15, not 0.
int CheckValue(int number) {
    return ~(number ^ (number >> 4) ^ (number >> 8)) & 0xF;
}

// Bits 0..11 hold the number and bits 12..15 its check value. For 5 that is 5 | 10 << 12 = 40965,
// so cells 0, 2, 13 and 15 are light and all others dark.
int GridBits(int number) {
    return (number & 0xFFF) | (CheckValue(number) << kNumberBits);
}

// Samples 8-bit luma values of the examined picture.
template <typename Luma>
int ReadCounter(int width, int height, const CounterGeometry& g, Luma luma) {
    // The part of the drawn picture between SourceLeft..SourceRight and SourceTop..SourceBottom,
    // as fractions of its size, is taken to appear at PictureX, PictureY with size PictureWidth x
    // PictureHeight in the examined image. A size of zero or less means the rest of the image from
    // that corner.
    const double pictureWidth = g.PictureWidth > 0 ? g.PictureWidth : width - g.PictureX;
    const double pictureHeight = g.PictureHeight > 0 ? g.PictureHeight : height - g.PictureY;
    const double keptWidth = g.SourceRight - g.SourceLeft;
    const double keptHeight = g.SourceBottom - g.SourceTop;
    // An area with no width or height cannot hold the grid. -1 is the answer for "not readable",
    // here and for every miss below.
    if (pictureWidth <= 0 || pictureHeight <= 0 || keptWidth <= 0 || keptHeight <= 0) {
        return -1;
    }
    // Maps a fraction of the source picture to a pixel of the image. With the whole source kept
    // (0..1) and a 320-wide picture at x 0, fraction 0.325 lands on pixel 104.
    auto toX = [&](double source) {
        return g.PictureX + (source - g.SourceLeft) / keptWidth * pictureWidth;
    };
    auto toY = [&](double source) {
        return g.PictureY + (source - g.SourceTop) / keptHeight * pictureHeight;
    };
    int bits = 0;
    for (int cell = 0; cell < kGrid * kGrid; ++cell) {
        const int row = cell / kGrid;
        const int column = cell % kGrid;
        // The middle of the cell only, as far as the crop kept it: edges blur under scaling
        // and lossy coding.
        const double left = std::max((column + 0.3) / kGrid, g.SourceLeft);
        const double right = std::min((column + 0.7) / kGrid, g.SourceRight);
        const double top = std::max((row + 0.3) / kGrid, g.SourceTop);
        const double bottom = std::min((row + 0.7) / kGrid, g.SourceBottom);
        if (left >= right || top >= bottom) {
            return -1;
        }
        // Rounded bounds are held inside the image and made at least one pixel wide and high, so
        // even a very small picture yields a sample for each cell.
        const int x0 = std::max(static_cast<int>(std::lround(toX(left))), 0);
        const int y0 = std::max(static_cast<int>(std::lround(toY(top))), 0);
        const int x1 = std::min(std::max(static_cast<int>(std::lround(toX(right))), x0 + 1), width);
        const int y1 =
            std::min(std::max(static_cast<int>(std::lround(toY(bottom))), y0 + 1), height);
        if (x0 >= x1 || y0 >= y1) {
            return -1;
        }
        long sum = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                sum += luma(x, y);
            }
        }
        const long count = static_cast<long>(x1 - x0) * (y1 - y0);
        // Tests mean > 128 without dividing, by comparing the sum with 128 times the pixel count.
        if (sum > 128 * count) {
            bits |= 1 << cell;
        }
    }
    const int number = bits & 0xFFF;
    // When the check value does not match, for example in a torn, blurred or wrong picture, the
    // result is -1 rather than a wrong number.
    return (bits >> kNumberBits) == CheckValue(number) ? number : -1;
}

// Holds one output stream's encoder and generation state. Frame is the buffer handed to the
// encoder, NextPts counts in the codec time base (frames, samples or milliseconds), and Finished
// is set once the stream has been flushed or has no events left.
struct OutputStream {
    AVStream* Stream = nullptr;
    CodecContextPtr Codec;
    FramePtr Frame;
    FramePtr Source;  // video: the drawn picture in YUV 4:4:4
    SwsContextPtr Scaler;
    std::int64_t NextPts = 0;
    std::int64_t Total = 0;  // frames (video) or samples (audio) to write
    double ToneHz = 0;
    bool Finished = false;
};

// Resolves an encoder in three steps: the named encoder unless the container rejects it, then the
// container's default codec of that media type, then a scan of every encoder the library has.
const AVCodec* FindEncoder(const std::string& name, const AVOutputFormat* format,
                           AVMediaType type) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    // avformat_query_codec returns 1 for supported, 0 for not supported and a negative value when
    // the muxer cannot tell. Only a clear 0 drops the named encoder.
    if (codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_EXPERIMENTAL) == 0) {
        codec = nullptr;
    }
    if (!codec) {
        const AVCodecID fallback = type == AVMEDIA_TYPE_VIDEO   ? format->video_codec
                                   : type == AVMEDIA_TYPE_AUDIO ? format->audio_codec
                                                                : format->subtitle_codec;
        codec = fallback == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(fallback);
    }
    // Containers without a default of this kind: the first encoder they say they can hold (for
    // subtitles a text one, since the events are text).
    void* iterator = nullptr;
    while (!codec) {
        const AVCodec* candidate = av_codec_iterate(&iterator);
        if (!candidate) {
            break;
        }
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(candidate->id);
        const bool textIfSubtitle = type != AVMEDIA_TYPE_SUBTITLE ||
                                    (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB));
        // The scan keeps the first candidate in library order that is an encoder of the right
        // type, is not marked experimental, and that the container accepts at normal compliance.
        if (candidate->type == type && av_codec_is_encoder(candidate) && textIfSubtitle &&
            !(candidate->capabilities & AV_CODEC_CAP_EXPERIMENTAL) &&
            avformat_query_codec(format, candidate->id, FF_COMPLIANCE_NORMAL) == 1) {
            codec = candidate;
        }
    }
    if (!codec) {
        throw std::runtime_error("fixture: no encoder " + name + " for " + format->name);
    }
    return codec;
}

class MediaWriter {
public:
    // params is kept by reference, so it must outlive the writer. Streams are created in the order
    // video, audio, subtitles, and StreamLanguages and DefaultAudioStream count positions in that
    // order. The output file is opened here, but nothing is written until Write.
    MediaWriter(const MediaParams& params, const std::string& path) : params_(params) {
        AVFormatContext* raw = nullptr;
        Check(avformat_alloc_output_context2(&raw, nullptr, params.Container.c_str(), path.c_str()),
              "container " + params.Container);
        context_.reset(raw);
        // Asks the muxer for bit-exact output, as the cache by content relies on.
        context_->flags |= AVFMT_FLAG_BITEXACT;
        for (const auto& [name, value] : params.Metadata) {
            av_dict_set(&context_->metadata, name.c_str(), value.c_str(), 0);
        }
        if (params.Video) {
            AddVideo();
        }
        for (int i = 0; i < params.AudioStreams; ++i) {
            // AudioSeconds gives each audio stream its own length by position. Streams beyond its
            // size use Seconds.
            const double seconds = static_cast<size_t>(i) < params.AudioSeconds.size()
                                       ? params.AudioSeconds[static_cast<size_t>(i)]
                                       : params.Seconds;
            // Each further stream sounds half the base tone higher: with ToneHz 440, streams 0, 1
            // and 2 get 440, 660 and 880 Hz. A decoded tone therefore tells which stream was
            // picked.
            AddAudio(params.ToneHz * (1.0 + 0.5 * i), seconds);
        }
        // Applies only when DefaultAudioStream is zero or more. The audio stream at that position
        // among the audio streams becomes the default, and every other audio stream loses whatever
        // disposition it had.
        if (params.DefaultAudioStream >= 0) {
            int audio = 0;
            for (auto& s : streams_) {
                if (s->Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    s->Stream->disposition =
                        audio++ == params.DefaultAudioStream ? AV_DISPOSITION_DEFAULT : 0;
                }
            }
        }
        for (int i = 0; i < params.SubtitleStreams; ++i) {
            AddSubtitles();
        }
        if (streams_.empty()) {
            throw std::runtime_error("fixture: no stream asked for");
        }
        // Muxers flagged AVFMT_NOFILE do their own output, so a file is opened here only for the
        // others.
        if (!(context_->oformat->flags & AVFMT_NOFILE)) {
            Check(avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
        }
    }

    // Call once, after construction. It writes the header, then packets from every stream until
    // all are finished, then the trailer; any library error throws and leaves the file incomplete.
    void Write() {
        Check(avformat_write_header(context_.get(), nullptr), "write header");
        PacketPtr packet(CheckAlloc(av_packet_alloc(), "packet"));
        for (;;) {
            OutputStream* next = nullptr;
            // Chooses the unfinished stream whose next timestamp is earliest, comparing across
            // their different time bases, so packets reach the muxer roughly in time order. On a
            // tie the earlier stream keeps its place.
            for (auto& s : streams_) {
                if (!s->Finished &&
                    (!next || av_compare_ts(s->NextPts, s->Codec->time_base, next->NextPts,
                                            next->Codec->time_base) < 0)) {
                    next = s.get();
                }
            }
            if (!next) {
                break;
            }
            if (next->Codec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
                next->Finished = !WriteSubtitle(*next, packet.get());
                continue;
            }
            // A null frame from NextPicture or NextSamples means the stream has nothing more.
            // Sending that null frame flushes the encoder's delayed packets, and only then is the
            // stream marked finished.
            AVFrame* frame = next->Codec->codec_type == AVMEDIA_TYPE_VIDEO ? NextPicture(*next)
                                                                           : NextSamples(*next);
            Encode(*next, frame, packet.get());
            if (!frame) {
                next->Finished = true;
            }
        }
        Check(av_write_trailer(context_.get()), "write trailer");
    }

private:
    // The language is looked up by the stream's position in streams_. Without a per-stream entry
    // the stream gets Language, and an empty value leaves the stream without a language tag.
    OutputStream& NewStream(const AVCodec* codec) {
        auto s = std::make_unique<OutputStream>();
        s->Stream = CheckAlloc(avformat_new_stream(context_.get(), nullptr), "stream");
        s->Codec.reset(CheckAlloc(avcodec_alloc_context3(codec), "codec context"));
        // Lets encoders that the library marks experimental open as well.
        s->Codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        // Containers that want codec headers in the stream parameters need the encoder to put them
        // in extradata instead of in the packets.
        if (context_->oformat->flags & AVFMT_GLOBALHEADER) {
            s->Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const size_t index = streams_.size();
        const std::string& language = index < params_.StreamLanguages.size()
                                          ? params_.StreamLanguages[index]
                                          : params_.Language;
        if (!language.empty()) {
            av_dict_set(&s->Stream->metadata, "language", language.c_str(), 0);
        }
        streams_.push_back(std::move(s));
        return *streams_.back();
    }

    // Parameters are copied only after the encoder opens, because extradata is filled then. The
    // stream time base is only a request that avformat_write_header may change, which is why
    // Encode and WriteSubtitle rescale every packet to the stream's own base.
    void Open(OutputStream& s, DictionaryHandle& options) {
        const int opened = avcodec_open2(s.Codec.get(), s.Codec->codec, options.address());
        Check(opened, std::string("open encoder ") + s.Codec->codec->name);
        Check(avcodec_parameters_from_context(s.Stream->codecpar, s.Codec.get()),
              "stream parameters");
        s.Stream->time_base = s.Codec->time_base;
    }

    void AddVideo() {
        const AVCodec* codec =
            FindEncoder(params_.VideoCodec, context_->oformat, AVMEDIA_TYPE_VIDEO);
        OutputStream& s = NewStream(codec);
        AVCodecContext* c = s.Codec.get();
        c->width = params_.Width;
        c->height = params_.Height;
        // One tick per frame: a 25/1 rate gives a 1/25 time base, so picture n has pts n.
        c->time_base = av_inv_q(params_.FrameRate);
        c->framerate = params_.FrameRate;
        c->gop_size = params_.GopSize;
        c->max_b_frames = params_.MaxBFrames;
        c->pix_fmt = params_.PixelFormat;
        // When the encoder lists its formats and the requested one is not among them, the closest
        // format the library finds is used instead. Frame and the scaler follow c->pix_fmt, not
        // the parameter.
        if (codec->pix_fmts) {
            bool supported = false;
            for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
                supported = supported || *f == params_.PixelFormat;
            }
            if (!supported) {
                c->pix_fmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, params_.PixelFormat,
                                                               0, nullptr);
            }
        }
        if (params_.SampleAspectRatio.num > 0) {
            c->sample_aspect_ratio = params_.SampleAspectRatio;
            s.Stream->sample_aspect_ratio = params_.SampleAspectRatio;
        }
        DictionaryHandle options;
        const std::string name = codec->name;
        // An explicit bit rate wins. Otherwise x264 and x265 get constant quality 16, and other
        // encoders a fixed quantiser of 3, with 4 Mbit/s for encoders that ignore the quantiser.
        if (params_.VideoBitRate > 0) {
            c->bit_rate = params_.VideoBitRate;
        } else if (name == "libx264" || name == "libx265") {
            av_dict_set(options.address(), "crf", "16", 0);
        } else {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 3;
            c->bit_rate = 4000000;  // for encoders without a constant-quality mode
        }
        if (name == "libx264" || name == "libx265") {
            av_dict_set(options.address(), "preset", "ultrafast", 0);
        }
        s.Stream->avg_frame_rate = params_.FrameRate;
        s.Stream->r_frame_rate = params_.FrameRate;
        Open(s, options);
        // The picture count follows from the length: 2 seconds at 25 frames per second gives 50
        // pictures. An attached picture is always a single picture.
        s.Total = std::llround(params_.Seconds * av_q2d(params_.FrameRate));
        if (params_.AttachedPicture) {
            s.Stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
            s.Total = 1;
        }
        // A rotation of 0, 360 or -360 writes no display matrix at all.
        if (params_.Rotation % 360 != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(CheckAlloc(
                av_stream_new_side_data(s.Stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)),
                "display matrix"));
            // Read back, the matrix gives the opposite angle: the one players turn by.
            av_display_rotation_set(matrix, params_.Rotation);
        }

        // Two buffers are used. Source is drawn in 4:4:4 at full size and then converted into
        // Frame's format with point sampling, which copies values instead of blending them, so the
        // flat cells keep their levels up to chroma subsampling.
        s.Frame.reset(CheckAlloc(av_frame_alloc(), "frame"));
        s.Frame->format = c->pix_fmt;
        s.Frame->width = c->width;
        s.Frame->height = c->height;
        Check(av_frame_get_buffer(s.Frame.get(), 0), "picture");
        s.Source.reset(CheckAlloc(av_frame_alloc(), "frame"));
        s.Source->format = AV_PIX_FMT_YUV444P;
        s.Source->width = c->width;
        s.Source->height = c->height;
        Check(av_frame_get_buffer(s.Source.get(), 0), "picture");
        s.Scaler.reset(
            CheckAlloc(sws_getContext(c->width, c->height, AV_PIX_FMT_YUV444P, c->width, c->height,
                                      c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr),
                       "scaler"));
    }

    void AddAudio(double toneHz, double seconds) {
        const AVCodec* codec =
            FindEncoder(params_.AudioCodec, context_->oformat, AVMEDIA_TYPE_AUDIO);
        OutputStream& s = NewStream(codec);
        AVCodecContext* c = s.Codec.get();
        // Uses the encoder's first listed sample format, or signed 16-bit when it lists none.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = params_.SampleRate;
        // Picks the supported rate nearest to the requested one, keeping the earlier entry on a
        // tie. A request for 44100 against a list of 48000 and 32000 gives 48000.
        if (codec->supported_samplerates) {
            int best = codec->supported_samplerates[0];
            for (const int* r = codec->supported_samplerates; *r; ++r) {
                if (std::abs(*r - params_.SampleRate) < std::abs(best - params_.SampleRate)) {
                    best = *r;
                }
            }
            c->sample_rate = best;
        }
        // Uses the library's default layout for that channel count.
        av_channel_layout_default(&c->ch_layout, params_.Channels);
        c->bit_rate = params_.AudioBitRate;
        c->time_base = AVRational{1, c->sample_rate};
        DictionaryHandle options;
        Open(s, options);
        s.ToneHz = toneHz;
        // The total is counted in samples: 1.5 seconds at 48000 Hz gives 72000.
        s.Total = std::llround(seconds * c->sample_rate);

        s.Frame.reset(CheckAlloc(av_frame_alloc(), "frame"));
        s.Frame->format = c->sample_fmt;
        s.Frame->sample_rate = c->sample_rate;
        Check(av_channel_layout_copy(&s.Frame->ch_layout, &c->ch_layout), "channel layout");
        // An encoder with a fixed frame size gets exactly that size. One that accepts any size
        // gets 1024 samples per frame.
        const bool anySize =
            c->frame_size == 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        s.Frame->nb_samples = anySize ? 1024 : c->frame_size;
        Check(av_frame_get_buffer(s.Frame.get(), 0), "samples");
    }

    void AddSubtitles() {
        const AVCodec* codec =
            FindEncoder(params_.SubtitleCodec, context_->oformat, AVMEDIA_TYPE_SUBTITLE);
        OutputStream& s = NewStream(codec);
        AVCodecContext* c = s.Codec.get();
        // Time is counted in milliseconds, so NextPts and Total of this stream are milliseconds.
        c->time_base = AVRational{1, 1000};
        // Picture subtitles stand on a canvas of the pictures' size.
        c->width = params_.Width;
        c->height = params_.Height;
        // Text subtitle encoders read their styles from an ASS header.
        static const char header[] =
            "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
            "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
            "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
            "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
            "Encoding\r\nStyle: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,"
            "1,1,0,2,10,10,10,0\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, "
            "MarginL, MarginR, MarginV, Effect, Text\r\n";
        // av_strdup makes a heap copy for the encoder context to hold. The size given excludes the
        // terminating null.
        c->subtitle_header = reinterpret_cast<uint8_t*>(CheckAlloc(av_strdup(header), "header"));
        c->subtitle_header_size = static_cast<int>(sizeof(header) - 1);
        DictionaryHandle options;
        Open(s, options);
        // A length of 3 seconds gives 3000, so events are written at 0, 1000 and 2000 ms.
        s.Total = std::llround(params_.Seconds * 1000);
    }

    // One event per second; false once the stream has no more.
    bool WriteSubtitle(OutputStream& s, AVPacket* packet) {
        if (s.NextPts >= s.Total) {
            return false;
        }
        // Each event is shown for 900 ms and a new one starts every 1000 ms, so events never
        // overlap.
        constexpr int kShownMs = 900;
        const std::string event =
            "0,0,Default,,0,0,0,,Line " + std::to_string(s.NextPts / 1000 + 1);
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_ASS;
        rect.ass = const_cast<char*>(event.c_str());
        // A picture subtitle encoder gets a bitmap instead: white and black stripes four
        // pixels wide over the middle half of the picture's width, from 78 % to 92 % of its
        // height, so that it changes every cell of the counter it covers.
        std::vector<uint8_t> indices;
        uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff000000};
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(s.Codec->codec_id);
        if (descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) {
            rect.type = SUBTITLE_BITMAP;
            rect.ass = nullptr;
            // For a 320x180 picture the rectangle is x 80, width 160, y 140 (78 % of 180, rounded
            // down) and height 165 - 140 = 25.
            rect.x = params_.Width / 4;
            rect.y = params_.Height * 78 / 100;
            rect.w = params_.Width / 2;
            rect.h = params_.Height * 92 / 100 - rect.y;
            rect.nb_colors = 4;
            indices.resize(static_cast<size_t>(rect.w) * rect.h);
            for (int y = 0; y < rect.h; ++y)
                for (int x = 0; x < rect.w; ++x)
                    indices[static_cast<size_t>(y) * rect.w + x] = (x / 4) % 2 ? 2 : 1;
            rect.data[0] = indices.data();
            rect.linesize[0] = rect.w;
            rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        }
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        subtitle.end_display_time = kShownMs;
        subtitle.pts = av_rescale_q(s.NextPts, s.Codec->time_base, AV_TIME_BASE_Q);
        // A 64 KiB output buffer. The encoder returns the number of bytes written or a negative
        // error, on which Check throws.
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(s.Codec.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        Check(size, "encode subtitle");
        // With BrokenSubtitles the packet carries only the fixed bytes below instead of the
        // encoded event, but it is timed like any other event.
        if (params_.BrokenSubtitles) {
            static const char notText[] = "\xff\xfe\xc3 Line";
            const int length = static_cast<int>(sizeof(notText) - 1);
            std::memcpy(buffer.data(), notText, static_cast<size_t>(length));
            Check(av_new_packet(packet, length), "subtitle packet");
            std::memcpy(packet->data, buffer.data(), static_cast<size_t>(length));
        } else {
            Check(av_new_packet(packet, size), "subtitle packet");
            std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        }
        // The timestamp is rescaled from milliseconds to the stream's time base, and dts is set
        // equal to pts.
        packet->pts = packet->dts =
            av_rescale_q(s.NextPts, s.Codec->time_base, s.Stream->time_base);
        packet->duration = av_rescale_q(kShownMs, s.Codec->time_base, s.Stream->time_base);
        packet->stream_index = s.Stream->index;
        Check(av_interleaved_write_frame(context_.get(), packet), "write packet");
        // Moves on one second. The stream ends once NextPts reaches Total.
        s.NextPts += 1000;
        return true;
    }

    bool HasBars() const {
        return params_.BarTop > 0 || params_.BarBottom > 0 || params_.BarLeft > 0 ||
               params_.BarRight > 0;
    }

    // The counter as it reads once a player turns the coded picture by Rotation degrees.
    void DrawCounterTurned(int number, AVFrame& source) {
        // Brings the angle into 0..359, so -90 becomes 270.
        const int turn = ((params_.Rotation % 360) + 360) % 360;
        // With bars the counter fills only the area between them and is not turned; rotation is
        // applied only when there are no bars.
        if (HasBars()) {
            DrawFrameCounter(
                number, source.data[0] + params_.BarTop * source.linesize[0] + params_.BarLeft,
                source.width - params_.BarLeft - params_.BarRight,
                source.height - params_.BarTop - params_.BarBottom, source.linesize[0]);
            return;
        }
        if (turn == 0) {
            DrawFrameCounter(number, source.data[0], source.width, source.height,
                             source.linesize[0]);
            return;
        }
        // Draws the counter upright into a scratch buffer of the turned size, then fills each
        // coded pixel from where it lands after the turn. A player that turns the picture then
        // shows an upright counter.
        const int w = source.width;
        const int h = source.height;
        const bool sideways = turn == 90 || turn == 270;
        const int uprightWidth = sideways ? h : w;
        const int uprightHeight = sideways ? w : h;
        std::vector<std::uint8_t> upright(static_cast<size_t>(uprightWidth) * uprightHeight);
        DrawFrameCounter(number, upright.data(), uprightWidth, uprightHeight, uprightWidth);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Where the coded pixel lands once turned clockwise.
                int ux = x;
                int uy = y;
                if (turn == 90) {
                    // For 90 degrees, coded pixel (x, y) of a 320x180 picture comes from (179 - y,
                    // x) of the 180x320 upright picture, so coded (0, 0) takes the upright
                    // top-right corner.
                    ux = h - 1 - y, uy = x;
                } else if (turn == 180) {
                    ux = w - 1 - x, uy = h - 1 - y;
                } else if (turn == 270) {
                    ux = y, uy = w - 1 - x;
                }
                source.data[0][y * source.linesize[0] + x] =
                    upright[static_cast<size_t>(uy) * uprightWidth + ux];
            }
        }
    }

    AVFrame* NextPicture(OutputStream& s) {
        if (s.NextPts >= s.Total) {
            return nullptr;
        }
        AVFrame* source = s.Source.get();
        Check(av_frame_make_writable(source), "picture");
        // NextPts counts frames, so picture n shows the number n.
        const int number = static_cast<int>(s.NextPts);
        DrawCounterTurned(number, *source);
        if (params_.Grain > 0) {
            // Seeding with the frame number gives the same grain to the same frame every time, yet
            // different grain from frame to frame. Grain changes luma only, by up to ±Grain,
            // clamped to 0..255.
            std::minstd_rand grain(static_cast<unsigned>(number) + 1);
            std::uniform_int_distribution<int> amount(-params_.Grain, params_.Grain);
            for (int y = 0; y < source->height; ++y) {
                std::uint8_t* row = source->data[0] + y * source->linesize[0];
                for (int x = 0; x < source->width; ++x) {
                    row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + amount(grain), 0, 255));
                }
            }
        }
        // A tint per quarter so the picture is not plain grey; luma alone carries the counter.
        for (int y = 0; y < source->height; ++y) {
            for (int x = 0; x < source->width; ++x) {
                // Cb steps with the grid column and Cr with the grid row, taking the values 112,
                // 128, 144 and 160 for grid positions 0..3.
                const int column = x * kGrid / source->width;
                const int row = y * kGrid / source->height;
                source->data[1][y * source->linesize[1] + x] =
                    static_cast<std::uint8_t>(128 + (column - 1) * 16);
                source->data[2][y * source->linesize[2] + x] =
                    static_cast<std::uint8_t>(128 + (row - 1) * 16);
            }
        }
        // Every pixel outside the bar margins becomes video-range black (luma 16, neutral chroma),
        // overwriting the counter, grain and tint there.
        if (HasBars()) {
            for (int y = 0; y < source->height; ++y) {
                for (int x = 0; x < source->width; ++x) {
                    if (y >= params_.BarTop && y < source->height - params_.BarBottom &&
                        x >= params_.BarLeft && x < source->width - params_.BarRight) {
                        continue;
                    }
                    source->data[0][y * source->linesize[0] + x] = 16;
                    source->data[1][y * source->linesize[1] + x] = 128;
                    source->data[2][y * source->linesize[2] + x] = 128;
                }
            }
        }
        AVFrame* frame = s.Frame.get();
        // Made writable before the conversion, since the encoder may still hold a reference to the
        // previous picture in this buffer.
        Check(av_frame_make_writable(frame), "picture");
        sws_scale(s.Scaler.get(), source->data, source->linesize, 0, source->height, frame->data,
                  frame->linesize);
        frame->pts = s.NextPts++;
        // Passes the fixed quantiser to encoders in quantiser mode. AV_PICTURE_TYPE_NONE leaves
        // the choice of picture types to the encoder.
        frame->quality = s.Codec->global_quality;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        return frame;
    }

    AVFrame* NextSamples(OutputStream& s) {
        if (s.NextPts >= s.Total) {
            return nullptr;
        }
        AVFrame* frame = s.Frame.get();
        Check(av_frame_make_writable(frame), "samples");
        const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(format);
        const int bytes = av_get_bytes_per_sample(format);
        for (int i = 0; i < frame->nb_samples; ++i) {
            // n is the absolute sample index, so the sine continues across frames without a jump.
            const std::int64_t n = s.NextPts + i;
            // The tone has amplitude 0.3 of full scale. Samples past Total are silence, so the
            // last frame is padded with zeros to its full size and the stream can come out up to
            // one frame longer than requested.
            const double value =
                n < s.Total
                    ? 0.3 * std::sin(2.0 * std::numbers::pi * s.ToneHz * n / s.Codec->sample_rate)
                    : 0.0;
            for (int ch = 0; ch < channels; ++ch) {
                // Planar formats keep one plane per channel; packed formats interleave the
                // channels sample by sample.
                std::uint8_t* at = planar ? frame->data[ch] + i * bytes
                                          : frame->data[0] + (i * channels + ch) * bytes;
                StoreSample(format, at, value);
            }
        }
        frame->pts = s.NextPts;
        s.NextPts += frame->nb_samples;
        return frame;
    }

    // Scales a value in -1..1 to the storage format. Planar and packed variants store a sample the
    // same way, hence the lookup of the packed format. Unsigned 8-bit is centred at 128, so 0.3 is
    // stored as 128 + 38 = 166.
    static void StoreSample(AVSampleFormat format, std::uint8_t* at, double value) {
        switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8:
                *at = static_cast<std::uint8_t>(128 + std::lround(value * 127));
                break;
            case AV_SAMPLE_FMT_S16: {
                const auto v = static_cast<std::int16_t>(std::lround(value * 32767));
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                const auto v = static_cast<std::int32_t>(std::lround(value * 2147483647.0));
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case AV_SAMPLE_FMT_S64: {
                const auto v = static_cast<std::int64_t>(std::llround(value * 9.2e18));
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case AV_SAMPLE_FMT_FLT: {
                const auto v = static_cast<float>(value);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case AV_SAMPLE_FMT_DBL:
                std::memcpy(at, &value, sizeof value);
                break;
            default:
                throw std::runtime_error("fixture: unknown sample format");
        }
    }

    // Sends one frame, or null to flush, then writes every packet the encoder has ready. EAGAIN
    // means the encoder wants more input, and EOF means the flush is complete.
    void Encode(OutputStream& s, AVFrame* frame, AVPacket* packet) {
        Check(avcodec_send_frame(s.Codec.get(), frame), "encode");
        for (;;) {
            const int received = avcodec_receive_packet(s.Codec.get(), packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            Check(received, "encode");
            // Converts the timestamps from the codec's time base to the one the muxer settled on
            // in the header.
            av_packet_rescale_ts(packet, s.Codec->time_base, s.Stream->time_base);
            packet->stream_index = s.Stream->index;
            Check(av_interleaved_write_frame(context_.get(), packet), "write packet");
        }
    }

    const MediaParams& params_;
    OutputFormatPtr context_;
    std::vector<std::unique_ptr<OutputStream>> streams_;
};

// Replaces any earlier file at path. A failed open or write throws.
std::string WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("fixture: cannot write " + path);
    }
    return path;
}

}  // namespace

// A raw m4v container with MPEG-4 video; every other field keeps its default.
MediaParams NoDurationParams() {
    MediaParams params;
    params.Container = "m4v";
    params.VideoCodec = "mpeg4";
    return params;
}

std::string FixtureFolder() {
    return FixtureStore::Instance().Folder();
}

std::string TempPath(const std::string& name) {
    return FixtureFolder() + "/" + name;
}

// Returns bare names sorted, so tests can compare listings whatever order the directory yields. A
// folder that cannot be read throws std::filesystem::filesystem_error.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeMedia(const MediaParams& params) {
    FixtureStore& store = FixtureStore::Instance();
    std::lock_guard lock(store.Mutex());
    const std::string key = Key(params);
    // The same request again in this process returns the path made before, not a new file, so a
    // test that changed that file sees its own changes.
    if (auto found = store.Made().find(key); found != store.Made().end()) {
        return found->second;
    }
    const AVOutputFormat* format = av_guess_format(params.Container.c_str(), nullptr, nullptr);
    if (!format) {
        throw std::runtime_error("fixture: unknown container " + params.Container);
    }
    // Without a stem the file gets a numbered name. Since the stem is part of Key, repeated
    // stemless requests with equal params still return the first numbered path.
    const std::string stem =
        params.FileStem.empty() ? "media-" + std::to_string(store.NextNumber()) : params.FileStem;
    const std::string extension =
        params.Extension.empty() ? FirstExtension(format, params.Container) : params.Extension;
    const std::string path = store.Folder() + "/" + stem + "." + extension;
    const std::string cache = CacheFolder();
    // Without a cache the file is written straight to its place in the fixture folder.
    if (cache.empty()) {
        MediaWriter(params, path).Write();
        store.Made()[key] = path;
        return path;
    }
    // Made once for every test process: written under a name of this process's own and renamed
    // into place, so a reader never sees half a file and two writers at once both leave a whole
    // one. The test gets a copy under the name it asked for, which it may change at will.
    namespace fs = std::filesystem;
    const fs::path cached = fs::path(cache) / CacheName(params, extension);
    std::error_code error;
    // If the existence check itself fails, the file counts as absent and is made anew.
    if (!fs::exists(cached, error)) {
        fs::create_directories(cache, error);
        // The pid and the store counter make the partial name unique to this process and call, so
        // two writers never write into the same file.
        const fs::path partial = cached.string() + ".part-" + std::to_string(getpid()) + "-" +
                                 std::to_string(store.NextNumber()) + "." + extension;
        try {
            MediaWriter(params, partial.string()).Write();
        } catch (...) {
            fs::remove(partial, error);
            throw;
        }
        // A rename within one folder replaces any file already there in one step. A writer that
        // loses a race therefore overwrites a whole file made from the same key, never half of
        // one.
        if (std::rename(partial.c_str(), cached.c_str()) != 0) {
            fs::remove(partial, error);
            throw std::runtime_error("fixture: cannot place " + cached.string() + ": " +
                                     std::strerror(errno));
        }
    }
    // Each test gets its own copy, overwriting any earlier file of that name in the fixture
    // folder.
    if (!fs::copy_file(cached, path, fs::copy_options::overwrite_existing, error)) {
        throw std::runtime_error("fixture: cannot copy " + cached.string() + ": " +
                                 error.message());
    }
    store.Made()[key] = path;
    return path;
}

// Every call writes the same empty file at the same path.
std::string MakeEmptyFile() {
    return WriteBytes(TempPath("empty.bin"), "");
}

// mt19937 is fully specified by the C++ standard, so a given seed gives the same bytes on every
// machine. Seed and size in the name keep different files apart.
std::string MakeRandomFile(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(generator() & 0xFF);
    }
    return WriteBytes(
        TempPath("random-" + std::to_string(seed) + "-" + std::to_string(size) + ".bin"), bytes);
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    return WriteBytes(TempPath(name), bytes);
}

// Keeps at most keepBytes. A shorter file is copied whole, and a file that cannot be opened gives
// an empty copy. "clip.mkv" cut to 1000 bytes becomes "clip-cut1000.mkv".
std::string MakeTruncatedCopy(const std::string& path, std::size_t keepBytes) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(keepBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(keepBytes));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const std::string name = std::filesystem::path(path).stem().string() + "-cut" +
                             std::to_string(keepBytes) +
                             std::filesystem::path(path).extension().string();
    return WriteBytes(TempPath(name), bytes);
}

// Fills the whole area as the 4 x 4 grid, each pixel taking the level of its cell; at width 320, x
// 0..79 is grid column 0. Only luma is written. stride allows drawing into a sub-rectangle, as the
// bar case does.
void DrawFrameCounter(int number, std::uint8_t* luma, int width, int height, int stride) {
    const int bits = GridBits(number);
    for (int y = 0; y < height; ++y) {
        const int row = y * kGrid / height;
        for (int x = 0; x < width; ++x) {
            const int cell = row * kGrid + x * kGrid / width;
            luma[y * stride + x] = (bits >> cell) & 1 ? kLight : kDark;
        }
    }
}

int ReadFrameCounter(const AVFrame& frame, const CounterGeometry& geometry) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor) {
        return -1;
    }
    // The fast path covers formats whose first plane is plain 8-bit luma, such as YUV420P or
    // GRAY8. Any other format is first converted to GRAY8.
    const bool lumaPlane =
        !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) &&
        descriptor->comp[0].plane == 0 && descriptor->comp[0].depth == 8 &&
        descriptor->comp[0].step == 1 && descriptor->comp[0].offset == 0;
    if (lumaPlane) {
        return ReadCounter(frame.width, frame.height, geometry,
                           [&](int x, int y) { return frame.data[0][y * frame.linesize[0] + x]; });
    }
    // Point sampling at the same size only converts the format, so cell levels are not blended. A
    // format the scaler rejects makes the read return -1.
    SwsContextPtr scaler(sws_getContext(frame.width, frame.height, format, frame.width,
                                        frame.height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr,
                                        nullptr));
    if (!scaler) {
        return -1;
    }
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(frame.width) * frame.height);
    std::uint8_t* planes[4] = {gray.data(), nullptr, nullptr, nullptr};
    // The gray buffer is tightly packed, with one row of exactly width bytes.
    int strides[4] = {frame.width, 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return ReadCounter(frame.width, frame.height, geometry,
                       [&](int x, int y) { return gray[y * frame.width + x]; });
}

int ReadFrameCounterBgr(const std::uint8_t* pixels, int width, int height, int stride,
                        const CounterGeometry& geometry) {
    return ReadCounter(width, height, geometry, [&](int x, int y) {
        const std::uint8_t* p = pixels + y * stride + x * 3;
        // The weights for blue, green and red sum to 256, so the shift divides by 256 and white
        // (255, 255, 255) stays 255.
        return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
    });
}

namespace {

// One stream of a file opened for decoding with the plain libraries.
struct DecodingInput {
    InputFormatPtr Input;
    CodecContextPtr Codec;
    int Index = -1;

    // wanted -1 lets the library choose the stream; a stream number asks for that stream. If the
    // file has no stream of this type, av_find_best_stream returns a negative value and Check
    // throws.
    DecodingInput(const std::string& path, AVMediaType type, int wanted) {
        AVFormatContext* raw = nullptr;
        Check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "open " + path);
        Input.reset(raw);
        Check(avformat_find_stream_info(Input.get(), nullptr), "stream info of " + path);
        const AVCodec* decoder = nullptr;
        Index = av_find_best_stream(Input.get(), type, wanted, -1, &decoder, 0);
        Check(Index, std::string(av_get_media_type_string(type)) + " stream of " + path);
        Codec.reset(CheckAlloc(avcodec_alloc_context3(decoder), "decoder"));
        Check(avcodec_parameters_to_context(Codec.get(), Stream()->codecpar), "decoder parameters");
        Check(avcodec_open2(Codec.get(), decoder, nullptr), "open decoder");
    }

    const AVStream* Stream() const { return Input->streams[Index]; }

    // Calls onFrame for every decoded frame of the stream, the delayed ones included.
    template <typename OnFrame>
    void DecodeAll(OnFrame onFrame) {
        FramePtr frame(CheckAlloc(av_frame_alloc(), "frame"));
        PacketPtr packet(CheckAlloc(av_packet_alloc(), "packet"));
        auto drain = [&] {
            while (avcodec_receive_frame(Codec.get(), frame.get()) >= 0) {
                onFrame(*frame);
                av_frame_unref(frame.get());
            }
        };
        while (av_read_frame(Input.get(), packet.get()) >= 0) {
            if (packet->stream_index == Index) {
                avcodec_send_packet(Codec.get(), packet.get());
                drain();
            }
            av_packet_unref(packet.get());
        }
        avcodec_send_packet(Codec.get(), nullptr);
        drain();
    }
};

// The inverse of StoreSample: divides by the format's full scale. Formats it does not know read as
// silence.
double LoadSample(AVSampleFormat format, const std::uint8_t* at) {
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return (*at - 128) / 128.0;
        case AV_SAMPLE_FMT_S16: {
            std::int16_t v;
            std::memcpy(&v, at, sizeof v);
            return v / 32768.0;
        }
        case AV_SAMPLE_FMT_S32: {
            std::int32_t v;
            std::memcpy(&v, at, sizeof v);
            return v / 2147483648.0;
        }
        case AV_SAMPLE_FMT_S64: {
            std::int64_t v;
            std::memcpy(&v, at, sizeof v);
            return static_cast<double>(v) / 9.2233720368547758e18;
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        default:
            return 0;
    }
}

}  // namespace

// Counters and PtsUS have one entry per frame in decoder output order, -1 marking a frame whose
// counter cannot be read. Timestamps are in microseconds, with AV_NOPTS_VALUE kept as is. Width
// and Height are those of the last frame decoded.
DecodedVideo DecodeVideo(const std::string& path, const CounterGeometry& geometry) {
    DecodingInput decoding(path, AVMEDIA_TYPE_VIDEO, -1);
    const AVRational timeBase = decoding.Stream()->time_base;
    DecodedVideo result;
    decoding.DecodeAll([&](const AVFrame& frame) {
        result.Width = frame.width;
        result.Height = frame.height;
        result.Counters.push_back(ReadFrameCounter(frame, geometry));
        const std::int64_t pts = frame.best_effort_timestamp;
        result.PtsUS.push_back(pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                     : av_rescale_q(pts, timeBase, AV_TIME_BASE_Q));
    });
    return result;
}

// streamIndex is passed to DecodingInput as the wanted stream; -1 lets the library choose.
DecodedAudio DecodeAudio(const std::string& path, int streamIndex) {
    DecodingInput decoding(path, AVMEDIA_TYPE_AUDIO, streamIndex);
    DecodedAudio result;
    std::int64_t crossings = 0;
    double previous = 0;
    decoding.DecodeAll([&](const AVFrame& frame) {
        const auto format = static_cast<AVSampleFormat>(frame.format);
        const int channels = frame.ch_layout.nb_channels;
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        result.Channels = channels;
        result.SampleRate = frame.sample_rate;
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int ch = 0; ch < channels; ++ch) {
                const std::uint8_t* at = planar
                                             ? frame.extended_data[ch] + i * bytes
                                             : frame.extended_data[0] + (i * channels + ch) * bytes;
                const double value = LoadSample(format, at);
                // The peak is taken over all channels.
                result.Peak = std::max(result.Peak, std::abs(value));
                // Zero crossings are counted on the first channel only.
                if (ch == 0) {
                    // A small dead band keeps codec noise around silence from counting.
                    if ((previous < -1e-3 && value >= 1e-3) ||
                        (previous > 1e-3 && value <= -1e-3)) {
                        ++crossings;
                    }
                    if (std::abs(value) >= 1e-3) {
                        previous = value;
                    }
                }
            }
        }
        result.Samples += frame.nb_samples;
    });
    // Each period crosses zero twice: 880 crossings in 48000 samples at 48000 Hz (one second) give
    // 440 Hz. With no samples ToneHz keeps its default.
    if (result.Samples > 0 && result.SampleRate > 0) {
        result.ToneHz = crossings / 2.0 / (static_cast<double>(result.Samples) / result.SampleRate);
    }
    return result;
}

}  // namespace kavel::fixtures
