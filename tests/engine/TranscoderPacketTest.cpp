// What happens to encoded packets on their way into the file: bitstream filter chains.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TranscoderTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

// Checks that a bitstream filter chain changes the packets written to the file. ReadWrittenVideo
// opens a written file with libavformat and collects the best video stream's extradata, the bytes
// of its first packet and its packet count; StartsWith compares byte prefixes. One test compares a
// plain MPEG-4 encode with one passed through dump_extra, another expects a filter for H.264 on an
// MPEG-4 stream to be refused before writing.
struct WrittenVideo {
    std::vector<uint8_t> Extradata;
    std::vector<uint8_t> FirstPacket;
    int Packets = 0;
};

// Returns an empty result when the file cannot be opened or has no video stream, so the callers'
// checks fail instead of reading null data.
WrittenVideo ReadWrittenVideo(const std::string& path) {
    WrittenVideo written;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return written;
    }
    const InputFormatPtr context(raw);
    // Its result is ignored; stream parameters are read either way.
    avformat_find_stream_info(context.get(), nullptr);
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return written;
    }
    const AVCodecParameters* parameters = context->streams[index]->codecpar;
    // A stream with no extradata gives an empty vector, which the first test asserts against.
    written.Extradata.assign(parameters->extradata,
                             parameters->extradata + parameters->extradata_size);
    const PacketPtr packet = AllocPacket();
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // The post-increment counts every video packet, but only the first one, seen while the
            // count is still 0, has its bytes copied.
            if (written.Packets++ == 0) {
                written.FirstPacket.assign(packet->data, packet->data + packet->size);
            }
        }
        // Each packet is unreferenced before the next read reuses it.
        av_packet_unref(packet.get());
    }
    return written;
}

// An empty start never matches, so a stream without extradata cannot pass as starting with it.
bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& start) {
    return !start.empty() && bytes.size() >= start.size() &&
           std::equal(start.begin(), start.end(), bytes.begin());
}

// MPEG-4 in MP4 keeps its headers in the stream's extradata, not in the pictures; "dump_extra"
// puts them in front of every key picture, so the first packet written starts with them.
TEST(TranscoderBitstreamFilters, ChainChangesTheWrittenPackets) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.5});
    const std::string plain = fixtures::TempPath("bsf_plain.mp4");
    const std::string filtered = fixtures::TempPath("bsf_dump_extra.mp4");
    const testing::Options encode = {{"vcodec", "mpeg4"}, {"qscale", "3"}};
    testing::Options withFilter = encode;
    // Put at the front, so the filter is given before the codec option.
    withFilter.insert(withFilter.begin(), {"vbsf", "dump_extra"});

    const auto plainResult = Convert(source, {}, plain, encode);
    const auto filteredResult = Convert(source, {}, filtered, withFilter);
    ASSERT_TRUE(plainResult.Transcoded) << plainResult.Error;
    ASSERT_TRUE(filteredResult.Transcoded) << filteredResult.Error;

    const WrittenVideo before = ReadWrittenVideo(plain);
    const WrittenVideo after = ReadWrittenVideo(filtered);
    ASSERT_FALSE(before.Extradata.empty());
    EXPECT_FALSE(StartsWith(before.FirstPacket, before.Extradata));
    EXPECT_TRUE(StartsWith(after.FirstPacket, after.Extradata));
    // The first packet grows by exactly the extradata length: extradata of 30 bytes and a first
    // packet of 1000 would give 1030.
    EXPECT_EQ(after.FirstPacket.size(), before.FirstPacket.size() + before.Extradata.size());
    EXPECT_EQ(after.Packets, before.Packets);
    // The filtered file must still decode completely, all 13 pictures.
    EXPECT_EQ(fixtures::DecodeVideo(filtered).Counters.size(), 13u);
}

// A filter made for another codec is refused at set-up, naming itself, the stream and the codec.
TEST(TranscoderBitstreamFilters, FilterForAnotherCodecFailsBeforeWriting) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.5});
    const std::string output = fixtures::TempPath("bsf_wrong_codec.mp4");
    const auto result =
        Convert(source, {}, output, {{"vbsf", "h264_mp4toannexb"}, {"vcodec", "mpeg4"}});
    EXPECT_FALSE(result.Transcoded);
    // Only the start is fixed; the rest after the colon is the library's reason.
    EXPECT_EQ(result.Error.rfind("h264_mp4toannexb failed for stream 0, codec mpeg4: ", 0), 0u)
        << result.Error;
}

}  // namespace
}  // namespace kavel
