// The rule of "Automatic" files at once: processors, the encoder's useful threads at the
// picture size, memory and the number of files.

#include "queue/FilesAtOnce.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace kavel;

namespace {

// Kept as int64_t so that products such as 4000 * MiB, about 4.2e9 bytes, are computed in 64 bits
// instead of overflowing int.
constexpr int64_t MiB = 1 << 20;

TEST(FilesAtOnceTest, TheRuleNarrowsByProcessorsThreadsMemoryAndFiles) {
    struct Case {
        const char* name;
        // The five values are, in order: processors, useful threads per file, available memory (-1
        // when unknown), memory per file and the number of files, as Gather and Explain below
        // show.
        FilesAtOnceFacts facts;
        int expected;
    };
    // Worked: 16 processors over 4 useful threads give 4, and 6 over 4 is 1.5, which rounds up to
    // 2; with 600 MiB free and 100 MiB per file, half the memory, 300 MiB, holds 3.
    const Case cases[] = {
        {"one processor: one file", {1, 1, -1, 0, 8}, 1},
        {"small pictures on two processors", {2, 1, -1, 0, 8}, 2},
        {"1080p H.264 on two still takes two", {2, 4, -1, 0, 8}, 2},
        {"small pictures on sixteen", {16, 1, -1, 0, 40}, 16},
        {"1080p H.264 on sixteen: four of four threads", {16, 4, -1, 0, 40}, 4},
        {"1080p MPEG-4 on sixteen", {16, 2, -1, 0, 40}, 8},
        {"an odd share rounds up", {6, 4, -1, 0, 40}, 2},
        {"never more than the files", {16, 1, -1, 0, 3}, 3},
        {"one file", {16, 1, -1, 0, 1}, 1},
        {"half the free memory holds three", {16, 1, 600 * MiB, 100 * MiB, 40}, 3},
        {"memory for none still converts one", {16, 1, 50 * MiB, 100 * MiB, 40}, 1},
        {"unknown memory sets no limit", {8, 1, -1, 100 * MiB, 40}, 8},
    };
    // The case name goes into each failure message, so a broken row of the table names itself.
    for (const Case& c : cases) EXPECT_EQ(files_at_once::Choose(c.facts), c.expected) << c.name;
}

TEST(FilesAtOnceTest, UsefulThreadsFollowTheEncoderAndThePictureHeight) {
    struct Case {
        FileWorkload work;
        int threads;
    };
    const Case cases[] = {
        {{"mpeg4", 320, 240}, 1},
        {{"mpeg4", 640, 480}, 1},
        {{"mpeg4", 1920, 1080}, 2},
        {{"libx264", 320, 240}, 1},
        {{"libx264", 640, 480}, 1},
        {{"libx264", 1280, 720}, 2},
        {{"libx264", 1440, 1080}, 4},
        {{"libx265", 3840, 2160}, 8},
        {{"h263", 1408, 1152}, 1},
        {{"copy", 1920, 1080}, 1},
        {{"", 0, 0}, 1},
        {{"libx264", 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files_at_once::UsefulThreads(c.work), c.threads)
            << c.work.VideoCodec << " " << c.work.Width << "x" << c.work.Height;
    // The look-ahead of a frame-threaded encoder holds more pictures than a slice-threaded one.
    EXPECT_GT(files_at_once::FileMemory({"libx264", 1440, 1080}),
              files_at_once::FileMemory({"mpeg4", 1440, 1080}));
    EXPECT_GT(files_at_once::FileMemory({"mpeg4", 1440, 1080}),
              files_at_once::FileMemory({"mpeg4", 320, 240}));
}

TEST(FilesAtOnceTest, TheFactsAreThoseOfThisProcessAndTheReasonNamesThem) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The expected processor count is the set this process may run on, read from its affinity
    // mask, not the machine's total.
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    const FileWorkload work{"mpeg4", 320, 240};
    const FilesAtOnceFacts facts = files_at_once::Gather(work, 6);
    EXPECT_EQ(facts.Processors, CPU_COUNT(&set));
    EXPECT_EQ(facts.UsefulThreads, 1);
    EXPECT_GT(facts.AvailableMemory, 0);
    EXPECT_EQ(facts.Files, 6);

    const FilesAtOnceFacts two{2, 1, 4000 * MiB, 50 * MiB, 6};
    // 4000 MiB halved is 2000 MiB, which at 50 MiB per file allows 40, so the 2 processors set the
    // answer.
    EXPECT_EQ(files_at_once::Explain(two, work),
              "2 at once: 2 processors, mpeg4 at 320x240 uses 1 thread well, memory allows 40, "
              "6 files");
    // An empty workload reads as having no pictures to encode, and counts of one take the singular
    // words.
    EXPECT_EQ(files_at_once::Explain({1, 1, -1, 0, 1}, {}),
              "1 at once: 1 processor, no pictures to encode, 1 file");
}

}  // namespace
