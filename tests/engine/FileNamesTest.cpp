/*
 * Tests how file names reach the media library. Names the current character-set locale cannot
 * carry get the unicode:utf8: prefix, DisplayName strips it again, and the engine's own OpenIO,
 * CloseIO and OpenInputFormat read, write, seek and size files under such names. LocaleScope pins
 * LC_CTYPE for one test, and ReadAll reads a file back byte for byte to compare with what was
 * written. The tests run from name rules through raw I/O and failing opens to a full demux and mux
 * under a non-ASCII name.
 */
#include "engine/base/FileNames.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/ErrorText.h"
#include "engine/base/LibraryHandles.h"
#include "support/MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace kavel {
namespace {

const std::string Cafe = "caf\xc3\xa9";  // "café" in UTF-8

// Runs a test under one character-set locale and restores the previous one.
class LocaleScope {
public:
    // The previous locale name is copied into a string at once, because the next setlocale call
    // may overwrite the text the returned pointer points to.
    explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        // ok_ records whether this system has the locale, so a test can skip instead of running
        // under the wrong one.
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileNamesTest, NamesInAnAsciiLocale) {
    LocaleScope locale("C");
    struct Case {
        std::string name;
        bool needsUnicode;
        std::string libraryName;
    };
    // In the C locale a non-ASCII local name needs the prefix, while URLs with a listed protocol
    // such as http or udp, and names already prefixed, pass unchanged.
    const Case cases[] = {
        {"/media/clip.avi", false, "/media/clip.avi"},
        {"/media/" + Cafe + ".avi", true, "unicode:utf8:/media/" + Cafe + ".avi"},
        {"http://host/" + Cafe + ".mp4", false, "http://host/" + Cafe + ".mp4"},
        {"udp:" + Cafe, false, "udp:" + Cafe},
        {"unicode:utf8:/media/" + Cafe, false, "unicode:utf8:/media/" + Cafe},
        // Only the listed protocols count; anything else before a colon is a file name.
        {"file:" + Cafe, true, "unicode:utf8:file:" + Cafe},
        {"ttp:" + Cafe, true, "unicode:utf8:ttp:" + Cafe},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsUnicode(c.name), c.needsUnicode) << c.name;
        EXPECT_EQ(LibraryName(c.name), c.libraryName) << c.name;
    }
}

TEST(FileNamesTest, Utf8LocaleNeedsNoConversion) {
    LocaleScope locale("C.UTF-8");
    if (!locale.ok()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_FALSE(NeedsUnicode("/media/" + Cafe));
    EXPECT_EQ(LibraryName("/media/" + Cafe), "/media/" + Cafe);
}

TEST(FileNamesTest, DisplayName) {
    LocaleScope locale("C");
    EXPECT_EQ(DisplayName("unicode:utf8:/media/" + Cafe), "/media/" + Cafe);
    EXPECT_EQ(DisplayName("unicode:utf8:a"), "a");
    // A bare prefix with nothing after it is left as it is rather than turned into an empty name.
    EXPECT_EQ(DisplayName("unicode:utf8:"), "unicode:utf8:");
    EXPECT_EQ(DisplayName("/media/clip.avi"), "/media/clip.avi");
    // LibraryName and DisplayName undo each other for a plain local name.
    EXPECT_EQ(DisplayName(LibraryName("/media/" + Cafe)), "/media/" + Cafe);
}

TEST(FileNamesTest, OwnFileAccessWritesReadsSeeksAndSizes) {
    const std::string path = fixtures::TempPath("unicode-io-" + Cafe + ".bin");
    std::string bytes;
    // Fills 100000 bytes with a changing pattern, so a read or write at the wrong offset shows up
    // in the comparison.
    for (int i = 0; i < 100000; ++i) {
        bytes += static_cast<char>(i * 7 % 251);
    }

    AVIOContext* pb = nullptr;
    ASSERT_EQ(OpenIO(&pb, UnicodePrefix + path, AVIO_FLAG_WRITE), 0);
    avio_write(pb, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int>(bytes.size()));
    // Seeking back and overwriting byte 10 checks that a seek during writing reaches the file; the
    // expected buffer gets the same change before the comparison.
    EXPECT_EQ(avio_seek(pb, 10, SEEK_SET), 10);
    avio_w8(pb, 0xEE);
    EXPECT_EQ(CloseIO(&pb), 0);
    // CloseIO clears the caller's pointer.
    EXPECT_EQ(pb, nullptr);
    bytes[10] = static_cast<char>(0xEE);
    EXPECT_EQ(ReadAll(path), bytes);

    ASSERT_EQ(OpenIO(&pb, UnicodePrefix + path, AVIO_FLAG_READ), 0);
    EXPECT_EQ(avio_size(pb), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(avio_seek(pb, 70000, SEEK_SET), 70000);
    unsigned char chunk[16];
    ASSERT_EQ(avio_read(pb, chunk, sizeof chunk), 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chunk), 16), bytes.substr(70000, 16));
    // A 16-byte read starting 4 bytes before the end returns only the 4 left, and the next read
    // reports end of file.
    const int64_t nearEnd = static_cast<int64_t>(bytes.size()) - 4;
    EXPECT_EQ(avio_seek(pb, nearEnd, SEEK_SET), nearEnd);
    EXPECT_EQ(avio_read(pb, chunk, sizeof chunk), 4);
    EXPECT_EQ(avio_read(pb, chunk, sizeof chunk), AVERROR_EOF);
    EXPECT_EQ(CloseIO(&pb), 0);
}

TEST(FileNamesTest, OpenModesOfOwnFileAccess) {
    struct Case {
        const char* name;
        bool exists;
        int flags;
        int result;
        int64_t sizeAfterOpen;  // -1: file absent afterwards
    };
    const Case cases[] = {
        {"read of a missing file", false, AVIO_FLAG_READ, AVERROR(ENOENT), -1},
        {"read keeps the file", true, AVIO_FLAG_READ, 0, 5},
        {"write creates", false, AVIO_FLAG_WRITE, 0, 0},
        {"write truncates", true, AVIO_FLAG_WRITE, 0, 0},
        {"read-write creates", false, AVIO_FLAG_READ_WRITE, 0, 0},
        {"read-write truncates", true, AVIO_FLAG_READ_WRITE, 0, 0},
    };
    // n numbers the cases, so each one gets a file of its own.
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = fixtures::TempPath("mode-" + std::to_string(++n) + "-" + Cafe);
        if (c.exists) {
            // WriteFile takes the same name TempPath was given, so the existing file sits at path.
            fixtures::WriteFile("mode-" + std::to_string(n) + "-" + Cafe, "12345");
        }
        AVIOContext* pb = nullptr;
        EXPECT_EQ(OpenIO(&pb, UnicodePrefix + path, c.flags), c.result) << c.name;
        // A context is returned exactly when the open succeeded.
        EXPECT_EQ(pb != nullptr, c.result == 0) << c.name;
        if (pb != nullptr) {
            EXPECT_EQ(avio_size(pb), c.sizeAfterOpen) << c.name;
        }
        // CloseIO is also called after a failed open, with pb null, and must still return 0.
        EXPECT_EQ(CloseIO(&pb), 0) << c.name;
        const std::ifstream file(path);
        // Afterwards the file exists in every case except the failed read of a missing file.
        EXPECT_EQ(file.good(), c.sizeAfterOpen >= 0) << c.name;
    }
}

TEST(FileNamesTest, MissingFileIsNoSuchFile) {
    AVIOContext* pb = nullptr;
    const int result =
        OpenIO(&pb, UnicodePrefix + fixtures::TempPath("absent-" + Cafe), AVIO_FLAG_READ);
    EXPECT_EQ(ErrorText(result), "No such file or directory");
    EXPECT_EQ(pb, nullptr);

    AVFormatContext* ctx = nullptr;
    // The format open, like the raw I/O open, turns a missing file into ENOENT and leaves its
    // output pointer null.
    EXPECT_EQ(
        OpenInputFormat(&ctx, UnicodePrefix + fixtures::TempPath("absent.mp4"), nullptr, nullptr),
        AVERROR(ENOENT));
    EXPECT_EQ(ctx, nullptr);
}

TEST(FileNamesTest, InvalidMediaThroughOwnAccessFailsCleanly) {
    const std::string path =
        fixtures::WriteFile("not-media-" + Cafe + ".mp4", std::string(64, '\0'));
    AVFormatContext* ctx = nullptr;
    // 64 zero bytes are not media: the open must fail and hand back no half-built context.
    EXPECT_LT(OpenInputFormat(&ctx, UnicodePrefix + path, nullptr, nullptr), 0);
    EXPECT_EQ(ctx, nullptr);
}

// Demuxing and muxing a real file under a name beyond the code page, through the one open function.
TEST(FileNamesTest, MediaRoundTripUnderUnicodeName) {
    // The C locale makes the source's non-ASCII name take the prefix route.
    LocaleScope locale("C");
    const std::string source =
        fixtures::MakeMedia({.Container = "matroska", .FileStem = "source-" + Cafe});
    InputFormatPtr input;
    {
        AVFormatContext* ctx = nullptr;
        ASSERT_EQ(OpenInputFormat(&ctx, source, nullptr, nullptr), 0);
        input.reset(ctx);
    }
    // The stored URL carries the prefix, so the open went through the engine's own file access.
    EXPECT_EQ(std::string(input->url), UnicodePrefix + source);
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    ASSERT_EQ(input->nb_streams, 1u);

    const std::string target = fixtures::TempPath("copy-" + Cafe + ".mp4");
    OutputFormatPtr output;
    {
        AVFormatContext* ctx = nullptr;
        // With no format given, the format is chosen from the .mp4 name, as the next check shows.
        ASSERT_GE(AllocOutputFormat(&ctx, nullptr, nullptr, target), 0);
        output.reset(ctx);
    }
    EXPECT_STREQ(output->oformat->name, "mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar), 0);
    // The codec tag is cleared so the mp4 muxer picks its own instead of keeping the matroska one.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[0]->time_base;
    ASSERT_EQ(OpenOutputFormatIO(output.get(), target), 0);
    // faststart makes the muxer reopen the file by its name: the nested open takes our road too.
    DictionaryHandle options;
    av_dict_set(options.address(), "movflags", "faststart", 0);
    ASSERT_GE(avformat_write_header(output.get(), options.address()), 0);
    const PacketPtr packet = AllocPacket();
    int packets = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        packet->stream_index = 0;
        // Timestamps are moved from the source's time base to the output stream's before writing.
        av_packet_rescale_ts(packet.get(), input->streams[0]->time_base, stream->time_base);
        ASSERT_GE(av_interleaved_write_frame(output.get(), packet.get()), 0);
        ++packets;
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
    output.reset();
    input.reset();

    // The copy is decoded only after both contexts are released; it must yield one picture per
    // copied packet.
    const fixtures::DecodedVideo decoded = fixtures::DecodeVideo(target);
    EXPECT_EQ(static_cast<int>(decoded.Counters.size()), packets);
    EXPECT_EQ(decoded.Width, 160);
}

}  // namespace
}  // namespace kavel
