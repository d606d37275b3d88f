// Refusals with their texts, and damaged inputs that must never bring the process down.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TranscoderTestSupport.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

// Checks that the transcoder refuses bad option mixes, unknown formats, missing program ids,
// non-media inputs and taken output paths with exact error texts, and that damaged inputs either
// fail with some text or give a readable file. A table of FailureCase rows drives one
// parameterized test through Convert, where Hook chooses whether a custom hook or preview
// callbacks are bound before the run. The other tests build their own fixtures. One of them lowers
// the shared engine logger's level for its run and puts the saved level back at its end.
struct FailureCase {
    const char* Name;
    testing::Options InputOptions;
    testing::Options OutputOptions;
    int Hook;  // 1: a custom hook is bound, 2: preview pictures are asked for
    // Compared whole with EXPECT_EQ, so any change in the engine's wording, even one character,
    // fails the row.
    const char* Message;
};

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

// Every row converts a fresh 0.4 s source with one audio stream; by the expected texts its stream
// #0.0 is video and #0.1 audio, which is what the map rows rely on.
TEST_P(FailureTable, FailsWithItsText) {
    const FailureCase& c = GetParam();
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4, .AudioStreams = 1});
    // The output is named after the row, so rows never share an output path.
    const std::string output = fixtures::TempPath(std::string("failure_") + c.Name + ".mp4");
    const auto result =
        Convert(source, c.InputOptions, output, c.OutputOptions, [&](Transcoder& t) {
            // The callbacks only return true; the refusal is expected to come from binding them
            // next to a copied stream, not from anything they do.
            if (c.Hook == 1) {
                t.EnableCustomHook();
                t.SetOnHook([](const HookPoint&) { return true; });
            } else if (c.Hook == 2) {
                t.SetPreviewFlags(Transcoder::PreviewBitmapFlag);
                t.SetOnPreview([](const PreviewPoint&) { return true; });
            }
        });
    // EXPECT rather than ASSERT, so the error text is still compared when the run wrongly
    // succeeds.
    EXPECT_FALSE(result.Transcoded);
    EXPECT_EQ(result.Error, c.Message);
}

// The last argument names each instantiated test after its row's Name, so names must be unique and
// made only of letters, digits and underscores as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTable,
    ::testing::Values(
        FailureCase{"unknown_encoder",
                    {},
                    {{"vcodec", "nosuchcodec"}},
                    0,
                    "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
        FailureCase{"decoder_only",
                    {},
                    {{"acodec", "mp3float"}},
                    0,
                    "new_audio_stream fail: Unknown encoder 'mp3float'"},
        FailureCase{"no_streams",
                    {},
                    {{"vn", ""}, {"an", ""}},
                    0,
                    "Output file #0 does not contain any stream"},
        FailureCase{"maps_count",
                    {},
                    {{"map", "0.0"}},
                    0,
                    "Number of stream maps must match number of output streams"},
        FailureCase{"maps_missing",
                    {},
                    {{"map", "0.0"}, {"map", "0.7"}},
                    0,
                    "Could not find input stream #0.7"},
        FailureCase{"maps_type",
                    {},
                    {{"map", "0.1"}, {"map", "0.0"}},
                    0,
                    "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
        FailureCase{"copy_with_hook",
                    {},
                    {{"vcodec", "copy"}},
                    1,
                    "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
        FailureCase{"copy_with_preview",
                    {},
                    {{"vcodec", "copy"}},
                    2,
                    "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
        FailureCase{"copy_with_volume",
                    {},
                    {{"acodec", "copy"}, {"vol", "300"}},
                    0,
                    "-acodec copy and -vol are incompatible (frames are not decoded)"},
        FailureCase{"unknown_output_format",
                    {},
                    {{"f", "nosuchformat"}},
                    0,
                    "Requested output format 'nosuchformat' is not a suitable output format"},
        FailureCase{"unknown_input_format",
                    {{"f", "nosuchformat"}},
                    {},
                    0,
                    "Unknown input format: \"nosuchformat\""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

// A file of random bytes fails while opening, before any conversion, and the message is prefixed
// with the input path.
TEST(TranscoderFailures, AnInputThatIsNotMedia) {
    const std::string noise = fixtures::MakeRandomFile(4096, 7);
    const auto result = Convert(noise, {}, fixtures::TempPath("not_media.mp4"), {});
    // Opened is false: the failure happens at opening, not later during the run.
    EXPECT_FALSE(result.Opened);
    EXPECT_EQ(result.Error, noise + ": Invalid data found when processing input");
    // A path that does not exist gets the system's text instead of the format probe's, again
    // prefixed with the path.
    const std::string missing = fixtures::TempPath("no_such_input.avi");
    EXPECT_EQ(Convert(missing, {}, fixtures::TempPath("x.mp4"), {}).Error,
              missing + ": No such file or directory");
}

// Outputs are created exclusively: whatever holds the name already (a file, a link, even one
// that points nowhere) is neither replaced nor written through.
TEST(TranscoderFailures, OutputFolderMustExistAndAnExistingEntryIsNeverReplaced) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string nowhere = fixtures::TempPath("no_such_folder/out.mp4");
    // The missing folder is not created; the error names the whole output path.
    EXPECT_EQ(Convert(source, {}, nowhere, {}).Error, nowhere + ": No such file or directory");

    // 100000 known bytes: if they are still there byte for byte afterwards, the file was neither
    // truncated nor written through a link.
    const std::string old(100000, 'x');
    const std::string existing = fixtures::WriteFile("existing_output.avi", old);
    const std::string linkTarget = fixtures::WriteFile("link_target.avi", old);
    const std::string fileLink = fixtures::TempPath("file_link.avi");
    const std::string danglingLink = fixtures::TempPath("dangling_link.avi");
    const std::string pointsNowhere = fixtures::TempPath("link_points_nowhere.avi");
    std::filesystem::create_symlink(linkTarget, fileLink);
    // The dangling link checks that the name alone counts as taken; following it would create the
    // file it points to.
    std::filesystem::create_symlink(pointsNowhere, danglingLink);
    // Each of the three kinds of taken name must give the same refusal text, prefixed with the
    // path.
    for (const std::string& taken : {existing, fileLink, danglingLink}) {
        SCOPED_TRACE(taken);
        const auto result = Convert(source, {}, taken, {{"vcodec", "mpeg4"}});
        EXPECT_FALSE(result.Transcoded);
        EXPECT_EQ(result.Error, taken + ": File exists");
    }
    // Reads a whole file in binary so the comparisons below are byte exact.
    const auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(text(existing), old);
    EXPECT_EQ(text(linkTarget), old);
    // Had the engine written through the dangling link, this target would now exist.
    EXPECT_FALSE(std::filesystem::exists(pointsNowhere));
    // The link itself must still be in place, not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(danglingLink));
}

// Id 7 must be refused with a fixed text, while id 1, which the test expects the generated
// transport stream to carry, converts.
TEST(TranscoderFailures, ProgramIdMustExist) {
    const std::string ts = fixtures::MakeMedia({.Container = "mpegts", .Seconds = 0.4});
    EXPECT_EQ(Convert(ts, {{"programid", "7"}}, fixtures::TempPath("program7.mp4"), {}).Error,
              "Specified program id not found");
    const auto result = Convert(ts, {{"programid", "1"}}, fixtures::TempPath("program1.mp4"),
                                {{"vcodec", "mpeg4"}});
    // The error is streamed into the failure message so a wrong refusal shows its reason.
    EXPECT_TRUE(result.Transcoded) << result.Error;
}

// The unknown extension gives no format, and the message quotes the whole output path.
TEST(TranscoderFailures, AnOutputWithoutAKnownFormat) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string output = fixtures::TempPath("unknown.nosuchextension");
    EXPECT_EQ(Convert(source, {}, output, {}).Error,
              "Unable to find a suitable output format for '" + output + "'");
}

// An encoder that refuses what it is given in the middle of a conversion: the message keeps the
// library's reason. (A bitmap subtitle encoder cannot take text subtitles.)
TEST(TranscoderFailures, AnEncoderRefusalKeepsTheLibrarysReason) {
    // Matroska with no video and one subtitle stream, so the subtitle encoder is the only one that
    // can fail.
    const std::string source = fixtures::MakeMedia(
        {.Container = "matroska", .Seconds = 1.5, .Video = false, .SubtitleStreams = 1});
    const auto result =
        Convert(source, {}, fixtures::TempPath("bitmap_subtitles.mkv"), {{"scodec", "dvdsub"}});
    EXPECT_FALSE(result.Transcoded);
    // The expected suffix is built with ErrorText, so it follows whatever text that function gives
    // for EINVAL on this platform.
    EXPECT_EQ(result.Error, "Subtitle encoding failed: " + ErrorText(AVERROR(EINVAL)));
}

// An encoder or a filter that refuses at set-up gives its reason only in the log; the error
// text carries that line, also when the log shows nothing at all.
TEST(TranscoderFailures, SetUpRefusalsCarryTheLibrarysReason) {
    // The logger is a process-wide instance; its level is saved here and restored at the end so
    // later tests see the level they had.
    EngineLogger& logger = EngineLogger::Instance();
    const LogLevel level = logger.GetLogLevel();
    // As the programs have it: the libraries' lines reach the engine's logger.
    logger.InstallLibraryCallback();
    logger.SetLogLevel(llQuiet);
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    // start must be a prefix of the error, while reason may appear anywhere in it.
    const struct {
        const char* name;
        testing::Options options;
        const char* start;
        const char* reason;
    } cases[] = {
        {"encoder",
         {{"vcodec", "libx265"}, {"s", "8x8"}},
         "Error while opening encoder for output stream #0.0 (Video)",
         "Image size is too small (8x8)"},
        {"filter",
         {{"vcodec", "mpeg4"}, {"vf", "crop=200:100"}},
         "Error opening filters: ",
         "Invalid too big or non positive size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Convert(
            source, {}, fixtures::TempPath(std::string("refusal_") + c.name + ".mkv"), c.options);
        EXPECT_FALSE(result.Transcoded);
        // rfind with position 0 only checks at the start, so it returns 0 exactly when start is a
        // prefix; "Error opening filters: Invalid…" gives 0, anything else gives npos.
        EXPECT_EQ(result.Error.rfind(c.start, 0), 0u) << result.Error;
        EXPECT_NE(result.Error.find(c.reason), std::string::npos) << result.Error;
    }
    // Only reached normally because the loop uses EXPECT, never ASSERT, so no failure skips the
    // restore.
    logger.SetLogLevel(level);
}

// Damaged files either fail with a text or convert what they can; nothing crashes.
TEST(TranscoderFailures, DamagedInputsNeverCrash) {
    // Several containers so damage hits different demuxers; mkv is only garbled below, not
    // truncated.
    const std::string avi = fixtures::MakeMedia(
        {.Container = "avi", .Seconds = 1.0, .AudioStreams = 1, .AudioCodec = "mp2"});
    const std::string ts = fixtures::MakeMedia(
        {.Container = "mpegts", .Seconds = 1.0, .AudioStreams = 1, .AudioCodec = "mp2"});
    const std::string mp4 = fixtures::MakeMedia({.Seconds = 1.0});
    const std::string mkv = fixtures::MakeMedia(
        {.Container = "matroska", .Seconds = 1.0, .AudioStreams = 1, .SubtitleStreams = 1});
    // Three truncated copies and an empty file start the list; the garbled copies are appended
    // after them.
    std::vector<std::string> damaged = {
        fixtures::MakeTruncatedCopy(avi, 9000), fixtures::MakeTruncatedCopy(ts, 12000),
        fixtures::MakeTruncatedCopy(mp4, 3000), fixtures::MakeEmptyFile()};
    // Garbage in the middle of otherwise good files.
    for (const std::string& good : {avi, ts, mkv, mp4}) {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Overwrites up to 3000 bytes starting a third of the way in, stopping at the end: for a
        // 6000-byte file i runs 2000 to 4999, for a 4000-byte file 1333 to 3999.
        for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000 && i < bytes.size(); ++i) {
            // The value depends only on i, so the same bytes are written on every run and a
            // failure can be repeated.
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
        // The name uses the current list size, 4 to 7, so each copy is distinct, and keeps the
        // good file's extension taken from its last dot.
        damaged.push_back(fixtures::WriteFile(
            "garbled_" + std::to_string(damaged.size()) + good.substr(good.rfind('.')), bytes));
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i]);
        const std::string output = fixtures::TempPath("from_damaged_" + std::to_string(i) + ".mp4");
        const auto result = Convert(damaged[i], {}, output, {{"vcodec", "mpeg4"}});
        // Either outcome passes; what must not happen is a crash, which would end the whole test
        // process.
        if (!result.Transcoded) {
            EXPECT_FALSE(result.Error.empty());
        } else {
            // A conversion that claims success must leave a file that can be read back.
            EXPECT_TRUE(testing::ReadFacts(output).Readable);
        }
    }
}

}  // namespace
}  // namespace kavel
