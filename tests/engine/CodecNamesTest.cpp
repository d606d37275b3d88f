/*
 * Checks the engine's codec name lookup. Stored legacy names must map to the encoders and decoders
 * the linked libraries now provide, and names that cannot be used must fail with a specific
 * message. Cases that depend on which encoders the build contains are skipped when the needed
 * encoder is absent.
 */
#include <gtest/gtest.h>

#include "engine/base/FFmpegException.h"
#include "engine/options/CodecNames.h"

namespace kavel {
namespace {

// Returns the message of the FFmpegException that LookupCodec throws, or an empty string when it
// throws none; other exceptions pass through to the test.
std::string LookupError(const std::string& name, AVMediaType type, bool encoder = true) {
    try {
        LookupCodec(name, type, encoder, FF_COMPLIANCE_NORMAL);
    } catch (const FFmpegException& error) {
        return error.what();
    }
    return "";
}

TEST(CodecNamesTest, StoredEncoderNamesGiveWorkingEncoders) {
    const std::pair<const char*, const char*> cases[] = {{"libfaac", "aac"},
                                                         {"libflac", "flac"},
                                                         {"vorbis", "libvorbis"},
                                                         {"mpeg4", "mpeg4"},
                                                         {"mp2", "mp2"}};
    // Each pair is a stored name and the encoder it must resolve to. A pair is skipped when the
    // build lacks that encoder.
    for (const auto& [stored, current] : cases) {
        if (!avcodec_find_encoder_by_name(current))
            continue;
        const AVCodec* codec = FindEncoder(stored);
        ASSERT_NE(codec, nullptr) << stored;
        EXPECT_STREQ(codec->name, current) << stored;
        EXPECT_EQ(LookupError(stored, codec->type), "") << stored;
    }
}

TEST(CodecNamesTest, NamesWithoutEncoderFailClearly) {
    // Checked only when the replacement encoder is absent from the build.
    if (!avcodec_find_encoder_by_name("libopencore_amrnb")) {
        EXPECT_EQ(LookupError("libamr_nb", AVMEDIA_TYPE_AUDIO), "Unknown encoder 'libamr_nb'");
    }
    EXPECT_EQ(LookupError("vp6", AVMEDIA_TYPE_VIDEO), "Unknown encoder 'vp6'");  // decoder only
    EXPECT_EQ(LookupError("nonesuch", AVMEDIA_TYPE_VIDEO, false), "Unknown decoder 'nonesuch'");
    // mp2 is an audio encoder, so asking for it as a video encoder fails with a type message, not
    // an unknown-name one.
    EXPECT_EQ(LookupError("mp2", AVMEDIA_TYPE_VIDEO), "Invalid encoder type 'mp2'");
}

TEST(CodecNamesTest, ExperimentalEncoderNamesItsMatureTwin) {
    if (!avcodec_find_encoder_by_name("opus") || !avcodec_find_encoder_by_name("libopus"))
        GTEST_SKIP() << "needs both opus encoders";
    EXPECT_EQ(LookupError("opus", AVMEDIA_TYPE_AUDIO),
              "encoder 'opus' is experimental and might produce bad results.\r\n"
              "Add '-strict experimental' if you want to use it.\r\n"
              "Or use the non experimental encoder 'libopus'.");
    // With experimental compliance the same name is accepted without throwing.
    EXPECT_NO_THROW(LookupCodec("opus", AVMEDIA_TYPE_AUDIO, true, FF_COMPLIANCE_EXPERIMENTAL));
}

TEST(CodecNamesTest, LegacyDecoderNames) {
    const AVCodec* codec = FindDecoder("libfaad");
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name, "aac");
}

}  // namespace
}  // namespace kavel
