#include "queue/RunNotice.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace {

// The notice at a run's end: the counts in its summary, and in its body the first failed files
// by name with the first line of their reason, the rest counted, and where the outputs are.
TEST(RunNoticeTest, SaysHowTheRunEndedAndNamesTheFirstFailures) {
    const auto failures = [](int count) {
        std::vector<FailedFile> files;
        for (int i = 1; i <= count; ++i)
            files.push_back({QStringLiteral("/in/clip%1.avi").arg(i),
                             QStringLiteral("no video stream\nlibrary lines")});
        return files;
    };
    struct Case {
        const char* name;
        RunOutcome outcome;
        const char* summary;
        const char* body;
    } cases[] = {
        {"all converted", {12, 0, {}, "/out"}, "12 converted", "Saved in /out"},
        {"one failed",
         {11, 0, failures(1), "/out"},
         "11 converted, 1 failed",
         "clip1.avi: no video stream\nSaved in /out"},
        {"cancelled", {2, 3, {}, "/out"}, "2 converted, 3 stopped", "Saved in /out"},
        {"many failed",
         {0, 1, failures(7), "/out"},
         "0 converted, 7 failed, 1 stopped",
         "clip1.avi: no video stream\nclip2.avi: no video stream\nclip3.avi: no video "
         "stream\nclip4.avi: no video stream\nclip5.avi: no video stream\nand 2 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunNotice::Summary(c.outcome), c.summary);
        EXPECT_EQ(RunNotice::Body(c.outcome), c.body);
    }
}

}  // namespace
