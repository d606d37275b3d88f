#include "engine/picture/RowBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

// Every row exactly once, band edges on the step, for pictures too small to split and large
// ones, and calls made from inside a band.
TEST(RowBandsTest, CoversEveryRowOnce) {
    struct Case {
        int rows, step;
        int64_t pixelsPerRow;
    } cases[] = {{0, 1, 640},     {1, 1, 640},     {480, 1, 640},   {481, 2, 1280},
                 {7, 2, 1 << 20}, {3, 4, 1 << 20}, {1080, 2, 1920}, {10, 1, 1}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.rows) + " rows, step " + std::to_string(c.step);
        std::vector<std::atomic<int>> seen(c.rows);
        std::atomic<bool> misplaced{false};
        RunInRowBands(c.rows, c.step, c.pixelsPerRow, [&](int first, int end) {
            if (first % c.step != 0 || first >= end)
                misplaced = true;
            for (int row = first; row < end; ++row) ++seen[row];
        });
        EXPECT_FALSE(misplaced) << name;
        for (int row = 0; row < c.rows; ++row) ASSERT_EQ(seen[row], 1) << name << " row " << row;
    }

    std::atomic<int> inner{0};
    RunInRowBands(1080, 2, 1920, [&](int first, int end) {
        RunInRowBands(end - first, 1, 1920, [&](int a, int b) { inner += b - a; });
    });
    EXPECT_EQ(inner, 1080);
}

TEST(RowBandsTest, AnExceptionReachesTheCallerAfterEveryBand) {
    std::atomic<int> rows{0};
    EXPECT_THROW(RunInRowBands(1080, 1, 1920,
                               [&](int first, int end) {
                                   rows += end - first;
                                   if (end == 1080)
                                       throw std::runtime_error("last band");
                               }),
                 std::runtime_error);
    EXPECT_EQ(rows, 1080);
    // The helpers are still there for the next picture.
    rows = 0;
    RunInRowBands(1080, 1, 1920, [&](int first, int end) { rows += end - first; });
    EXPECT_EQ(rows, 1080);
}

// Several threads splitting at once (the tasks of a batch with several jobs) share one set of
// helpers instead of each bringing its own, and each still gets every row of its picture once.
TEST(RowBandsTest, CallersAtOnceShareOneSetOfHelpers) {
    std::mutex mutex;
    std::set<std::thread::id> callers, workers;
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            {
                std::lock_guard lock(mutex);
                callers.insert(std::this_thread::get_id());
            }
            for (int picture = 0; picture < 50; ++picture) {
                std::vector<std::atomic<int>> seen(480);
                RunInRowBands(480, 2, 1920, [&](int first, int end) {
                    for (int row = first; row < end; ++row) ++seen[row];
                    std::lock_guard lock(mutex);
                    workers.insert(std::this_thread::get_id());
                });
                for (const auto& row : seen) {
                    if (row != 1)
                        wrong = true;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
    int helpers = 0;
    for (const std::thread::id id : workers) helpers += callers.count(id) == 0;
    EXPECT_LE(helpers, RowBandProcessors() - 1);
}

// A limit of one keeps every band on the calling thread; the limit ends with its scope.
TEST(RowBandsTest, OneProcessorWorksThePictureOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    auto calls = [&](std::atomic<bool>& elsewhere) {
        std::atomic<int> count{0};
        RunInRowBands(1080, 2, 1920, [&](int, int) {
            ++count;
            if (std::this_thread::get_id() != caller)
                elsewhere = true;
        });
        return count.load();
    };
    std::atomic<bool> elsewhere{false};
    {
        const RowBandLimit limit(1);
        EXPECT_EQ(calls(elsewhere), 1);
        {
            const RowBandLimit all(0);
            EXPECT_EQ(calls(elsewhere) > 1, RowBandProcessors() > 1);
        }
        elsewhere = false;
        EXPECT_EQ(calls(elsewhere), 1);
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_EQ(calls(elsewhere) > 1, RowBandProcessors() > 1);
}

}  // namespace
}  // namespace kavel
