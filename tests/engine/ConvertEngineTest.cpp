/*
 * Exercises the conversion engine through its public calls and handlers. Recorder takes over the
 * engine's handlers and logs every event together with the thread it came on. Tests read that log
 * once PumpUntil has delivered main-thread calls until the run-end termination, task -1, arrives.
 * Signal pairs hold a worker inside a hook at a known frame while the test calls Pause, Stop or
 * ClearTasks. The generated clips carry frame counters, so decoding an output tells exactly which
 * frames were kept, edited or skipped.
 */
#include "engine/service/ConvertEngine.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/MainThread.h"
#include "engine/base/TemporaryOutput.h"
#include "engine/base/ThreadPriority.h"
#include "engine/picture/RowBands.h"
#include "engine/probe/MediaProbe.h"
#include "support/MediaFixtures.h"
#include "support/TimeLimit.h"

namespace kavel {
namespace {

using fixtures::MakeMedia;
using fixtures::MediaParams;
using fixtures::TempPath;

// A generous bound for waits that only fail when the engine hangs.
const auto HangLimit = fixtures::TimeLimit(std::chrono::seconds(30));

// Waits for done() while delivering main-thread calls, as a front end's event loop would.
bool PumpUntil(const std::function<bool()>& done) {
    // done is checked before each delivery slice. A false return means the deadline passed, which
    // the tests treat as a hang.
    const auto deadline = std::chrono::steady_clock::now() + HangLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Delivers pending main-thread calls for up to 5 ms. Without this, handlers meant for the
        // main thread would never run, and workers waiting on them would never go on.
        CurrentSynchronizer().DeliverPending(std::chrono::milliseconds(5));
    }
    return true;
}

// A short clip: 10 frames of 160x120 carrying their frame counters.
std::string ShortClip() {
    return MakeMedia({.Seconds = 0.4});
}
// 0.4 s gives 10 frames, 25 per second; LongerClip's 2 s gives 50 at the same rate.
constexpr int ShortClipFrames = 10;
// Long enough that a pause lands in its middle.
std::string LongerClip() {
    return MakeMedia({.Seconds = 2.0});
}
constexpr int LongerClipFrames = 50;

// One entry per handler call. Fields that a kind does not set keep their defaults.
struct Event {
    enum Kind { Hook, Progress, Preview, Terminate };
    Kind kind = Hook;
    int task = 0;
    int fileIndex = 0;  // progress
    int frameNumber = 0;
    bool finished = false;  // terminate
    bool exception = false;
    std::string message{};
    int64_t runTime = 0;  // terminate
    // Set by Recorder::Add to the thread that raised the event.
    std::thread::id thread{};
};

// Records every event of an engine in arrival order.
class Recorder {
public:
    // Overwrites the engine's handlers. With hooks false, OnCustomHook is not set by this call and
    // no hook events are recorded.
    void Attach(ConvertEngine& engine, bool hooks = true) {
        if (hooks) {
            engine.OnCustomHook = [this](ConvertEngine&, HookInfo* info) {
                Add({.kind = Event::Hook,
                     .task = info->TaskIndex,
                     .frameNumber = info->FrameNumber});
                // The hook event is recorded before onHook runs, so a frame is logged even when
                // onHook blocks or throws.
                if (onHook) {
                    onHook(*info);
                }
            };
        }
        engine.OnProgress = [this](ConvertEngine&, ProgressInfo* info) {
            Add({.kind = Event::Progress,
                 .task = info->TaskIndex,
                 .fileIndex = info->FileIndex,
                 .frameNumber = info->FrameNumber});
        };
        engine.OnPreviewBitmap = [this](ConvertEngine&, const PreviewInfo& info) {
            Add({.kind = Event::Preview, .task = info.TaskIndex, .frameNumber = info.FrameNumber});
        };
        engine.OnTerminate = [this](ConvertEngine&, const TerminateInfo& info) {
            Add({.kind = Event::Terminate,
                 .task = info.TaskIndex,
                 .finished = info.Finished,
                 .exception = info.Exception,
                 .message = info.ExceptionMsg,
                 .runTime = info.RunTime});
        };
    }

    void Add(Event event) {
        // Stamped before taking the lock; the id is that of the thread that raised the event.
        event.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    std::vector<Event> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The end of the whole run is reported as a termination with task -1.
    bool RunEnded() const {
        std::lock_guard lock(mutex_);
        for (const Event& event : events_) {
            if (event.kind == Event::Terminate && event.task == -1) {
                return true;
            }
        }
        return false;
    }

    bool WaitForRunEnd() {
        return PumpUntil([this] { return RunEnded(); });
    }

    // Built from a copy of the log taken under the lock, so it can be read while workers are still
    // adding events.
    std::vector<Event> Terminations() const {
        std::vector<Event> result;
        for (const Event& event : Events()) {
            if (event.kind == Event::Terminate) {
                result.push_back(event);
            }
        }
        return result;
    }

    std::vector<int> HookFrames(int task) const {
        std::vector<int> frames;
        for (const Event& event : Events()) {
            if (event.kind == Event::Hook && event.task == task) {
                frames.push_back(event.frameNumber);
            }
        }
        return frames;
    }

    // Runs on the worker inside the hook, after the hook event is logged. Tests use it to block,
    // paint or throw there.
    std::function<void(HookInfo&)> onHook;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// A one-shot flag that a worker sets and the test waits for, without delivering main-thread
// calls (so that a worker then blocked in one stays blocked until the engine delivers it).
class Signal {
public:
    void Set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // Returns false when HangLimit passes without Set.
    bool Wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, HangLimit, [this] { return set_; });
    }
    bool IsSet() {
        std::lock_guard lock(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Sequence(1, 3) gives 1, 2, 3.
std::vector<int> Sequence(int first, int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(first + i);
    }
    return values;
}

// Paints the picture as a gray frame-counter picture showing number.
void PaintCounter(Bitmap& bitmap, int number) {
    // Draws the counter as 8-bit gray, then copies each gray value into all three bytes of its
    // pixel.
    std::vector<uint8_t> luma(static_cast<size_t>(bitmap.Width() * bitmap.Height()));
    fixtures::DrawFrameCounter(number, luma.data(), bitmap.Width(), bitmap.Height(),
                               bitmap.Width());
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t* pixel = bitmap.Pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = luma[static_cast<size_t>(y * bitmap.Width() + x)];
        }
    }
}

class ConvertEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.LoadLibraries()) << engine_.LastErrMsg();
        // Clears any log handler, so none set elsewhere is called during this test.
        EngineLogger::Instance().SetOnLog(nullptr);
    }

    // A task converting source into a new mpeg4 file; returns the output's path.
    std::string AddConversion(const std::string& source, const std::string& name,
                              bool hook = true) {
        InputOptions input;
        // A new task must get the last index, for example 2 after two earlier tasks.
        const int index = engine_.AddTask(source, &input);
        EXPECT_EQ(index, engine_.TaskCount() - 1) << engine_.LastErrMsg();
        OutputOptions output;
        output.VideoCodec = "mpeg4";
        // Makes the task offer its decoded frames to OnCustomHook.
        output.CustomHook = hook;
        const std::string path = TempPath(name);
        // Outputs are never replaced: a file of an earlier test of this process goes first.
        std::filesystem::remove(path);
        EXPECT_TRUE(engine_.SetOutputFile(index, path, &output)) << engine_.LastErrMsg();
        return path;
    }

    // Declared before the engine: its workers may still use them while it is destroyed.
    Recorder recorder_;
    Signal signal_;
    Signal release_;
    // Written on the worker by WorkerRunsAtTheChosenPriority, and -1 until then.
    std::atomic<int> policy_{-1};
    ConvertEngine engine_;
};

TEST_F(ConvertEngineTest, ThreadedRunDeliversEachTasksEventsInOrderAndTheRunEndLast) {
    const std::string source = ShortClip();
    std::vector<std::string> outputs;
    for (int i = 0; i < 3; ++i) {
        outputs.push_back(AddConversion(source, "threaded" + std::to_string(i) + ".mp4"));
    }
    recorder_.Attach(engine_);
    const std::thread::id mainThread = std::this_thread::get_id();

    // One worker thread runs all three tasks.
    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());
    ASSERT_TRUE(PumpUntil([this] { return engine_.AllDone(); }));

    const std::vector<Event> events = recorder_.Events();
    // The tasks run one after another: no event of a task before one of an earlier task.
    int lastTask = 0;
    std::vector<int> finalProgressAt(3, -1);
    std::vector<int> terminateAt(3, -1);
    int runEndAt = -1;
    // Terminations and hooks must come from a worker; progress must be delivered on the main
    // thread.
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        const Event& event = events[static_cast<size_t>(i)];
        if (event.kind == Event::Terminate) {
            EXPECT_NE(event.thread, mainThread);
            if (event.task == -1) {
                EXPECT_EQ(runEndAt, -1) << "one end of the run";
                runEndAt = i;
                EXPECT_TRUE(event.finished);
                continue;
            }
            EXPECT_EQ(terminateAt[static_cast<size_t>(event.task)], -1)
                << "one termination per task";
            terminateAt[static_cast<size_t>(event.task)] = i;
            EXPECT_TRUE(event.finished);
            EXPECT_FALSE(event.exception) << event.message;
            continue;
        }
        EXPECT_GE(event.task, lastTask) << "event " << i;
        lastTask = event.task;
        if (event.kind == Event::Hook) {
            EXPECT_NE(event.thread, mainThread);
            EXPECT_EQ(finalProgressAt[static_cast<size_t>(event.task)], -1)
                << "hook after the final progress";
        } else if (event.kind == Event::Progress) {
            EXPECT_EQ(event.thread, mainThread);
            // A progress with file index -1 is the task's final one; no hook of that task may
            // follow it.
            if (event.fileIndex == -1) {
                finalProgressAt[static_cast<size_t>(event.task)] = i;
            }
        }
    }
    for (int task = 0; task < 3; ++task) {
        SCOPED_TRACE(task);
        // Hooks number frames from 1 and the decoded counters from 0: 10 frames give hooks 1 to 10
        // and counters 0 to 9.
        EXPECT_EQ(recorder_.HookFrames(task), Sequence(1, ShortClipFrames));
        ASSERT_NE(finalProgressAt[static_cast<size_t>(task)], -1);
        EXPECT_GT(terminateAt[static_cast<size_t>(task)],
                  finalProgressAt[static_cast<size_t>(task)]);
        EXPECT_GT(runEndAt, terminateAt[static_cast<size_t>(task)]);
        EXPECT_EQ(fixtures::DecodeVideo(outputs[static_cast<size_t>(task)]).Counters,
                  Sequence(0, ShortClipFrames));
    }
    // The run end must be the very last event.
    EXPECT_EQ(runEndAt, static_cast<int>(events.size()) - 1);
}

TEST_F(ConvertEngineTest, SynchronousRunDeliversEverythingInTheCallingThread) {
    const std::string source = ShortClip();
    for (int i = 0; i < 3; ++i) {
        AddConversion(source, "sync" + std::to_string(i) + ".mp4");
    }
    recorder_.Attach(engine_);

    // With 0 the run happens inside StartTask, so by the time it returns every event has been
    // raised on this thread.
    engine_.StartTask(0);

    EXPECT_TRUE(engine_.AllDone());
    const std::vector<Event> events = recorder_.Events();
    ASSERT_FALSE(events.empty());
    for (const Event& event : events) {
        EXPECT_EQ(event.thread, std::this_thread::get_id());
    }
    std::vector<int> terminated;
    for (const Event& event : recorder_.Terminations()) {
        terminated.push_back(event.task);
    }
    // Tasks end in list order, and the run end, -1, comes last.
    EXPECT_EQ(terminated, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(events.back().kind, Event::Terminate);
    EXPECT_EQ(events.back().task, -1);
}

TEST_F(ConvertEngineTest, TwoThreadsRunTwoTasksAtOnceAndStartTheThirdOnTheFirstEnd) {
    const std::string source = ShortClip();
    for (int i = 0; i < 3; ++i) {
        AddConversion(source, "pair" + std::to_string(i) + ".mp4");
    }
    recorder_.Attach(engine_);
    // Task 0 holds on in its first hook until task 1 has started (or even ended): only possible
    // when both run at the same time. (Hooks take turns, so task 1 may be waiting for this one.)
    std::atomic<bool> bothRunning{false};
    std::atomic<bool> thirdStartedAfterAnEnd{false};
    recorder_.onHook = [&](HookInfo& info) {
        if (info.FrameNumber != 1) {
            return;
        }
        if (info.TaskIndex == 0) {
            const auto deadline = std::chrono::steady_clock::now() + HangLimit;
            // Busy-waits with yield up to HangLimit. If task 1 never starts, bothRunning ends
            // false.
            const auto started = [this] {
                return engine_.Task(1).Running() || engine_.Task(1).Terminated();
            };
            while (!started() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            bothRunning = started();
        } else if (info.TaskIndex == 2) {
            // Task 2's first hook must come after task 0 or task 1 has terminated.
            thirdStartedAfterAnEnd = engine_.Task(0).Terminated() || engine_.Task(1).Terminated();
        }
    };

    // Two workers share three tasks.
    engine_.StartTask(2);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    EXPECT_TRUE(bothRunning);
    EXPECT_TRUE(thirdStartedAfterAnEnd);
    EXPECT_EQ(recorder_.HookFrames(2), Sequence(1, ShortClipFrames));
    EXPECT_EQ(recorder_.Terminations().size(), 4u);
}

TEST_F(ConvertEngineTest, StopBeforeAnyRunReportsEveryTaskAsNotFinished) {
    const std::string source = ShortClip();
    for (int i = 0; i < 3; ++i) {
        AddConversion(source, "never" + std::to_string(i) + ".mp4");
    }
    recorder_.Attach(engine_);

    // Stop with no run reports each task as not finished, from a thread other than this one, and
    // then the run end.
    engine_.Stop(true);

    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(terminations[static_cast<size_t>(i)].task, i);
        EXPECT_FALSE(terminations[static_cast<size_t>(i)].finished);
        EXPECT_FALSE(terminations[static_cast<size_t>(i)].exception);
        EXPECT_NE(terminations[static_cast<size_t>(i)].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(terminations[3].task, -1);
    EXPECT_TRUE(recorder_.HookFrames(0).empty());
    EXPECT_TRUE(engine_.AllDone());
    // After the stop, the list can be cleared at once.
    EXPECT_NO_THROW(engine_.ClearTasks());
    EXPECT_EQ(engine_.TaskCount(), 0);
}

TEST_F(ConvertEngineTest, TaskWithoutOutputEndsWithTheMessage) {
    InputOptions input;
    ASSERT_EQ(engine_.AddTask(ShortClip(), &input), 0) << engine_.LastErrMsg();
    EXPECT_EQ(input.FileName, ShortClip()) << "the file name is filled in";
    recorder_.Attach(engine_);

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 2u);
    EXPECT_EQ(terminations[0].task, 0);
    EXPECT_TRUE(terminations[0].exception);
    EXPECT_FALSE(terminations[0].finished);
    EXPECT_EQ(terminations[0].message, "At least one output file must be specified");
    EXPECT_EQ(terminations[1].task, -1);
}

TEST_F(ConvertEngineTest, FailingTaskAmongGoodOnesEndsOnlyItself) {
    const std::string source = ShortClip();
    const std::string first = AddConversion(source, "good0.mp4", false);
    // Frames of a copied stream are never decoded, so they cannot be offered to a hook.
    InputOptions input;
    ASSERT_EQ(engine_.AddTask(source, &input), 1);
    OutputOptions copy;
    copy.VideoCodec = "copy";
    copy.CustomHook = true;
    ASSERT_TRUE(engine_.SetOutputFile(1, TempPath("bad1.mp4"), &copy)) << engine_.LastErrMsg();
    const std::string third = AddConversion(source, "good2.mp4", false);
    recorder_.Attach(engine_);

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 4u);
    EXPECT_TRUE(terminations[0].finished);
    EXPECT_FALSE(terminations[0].exception);
    EXPECT_EQ(terminations[1].task, 1);
    EXPECT_TRUE(terminations[1].exception);
    EXPECT_FALSE(terminations[1].message.empty());
    EXPECT_TRUE(terminations[2].finished);
    EXPECT_FALSE(terminations[2].exception) << terminations[2].message;
    EXPECT_EQ(terminations[3].task, -1);
    EXPECT_EQ(fixtures::DecodeVideo(first).Counters, Sequence(0, ShortClipFrames));
    EXPECT_EQ(fixtures::DecodeVideo(third).Counters, Sequence(0, ShortClipFrames));
    // The failed task's output held no conversion and is gone, also under its temporary name;
    // the others ran for a while.
    EXPECT_FALSE(std::filesystem::exists(TempPath("bad1.mp4")));
    EXPECT_FALSE(std::filesystem::exists(TemporaryOutputName(TempPath("bad1.mp4"))));
    EXPECT_GT(terminations[0].runTime, 0);
    EXPECT_GT(terminations[2].runTime, 0);
}

// Outputs are created when their task runs: a task that never runs leaves none behind,
// however it goes.
TEST_F(ConvertEngineTest, TasksThatNeverRanLeaveNoOutput) {
    const struct {
        const char* name;
        std::function<void(ConvertEngine&)> end;
    } cases[] = {
        {"stopped before the run", [](ConvertEngine& engine) { engine.Stop(true); }},
        {"removed", [](ConvertEngine& engine) { engine.RemoveTask(0); }},
        {"cleared", [](ConvertEngine& engine) { engine.ClearTasks(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the same output name; AddConversion removes any leftover first.
        const std::string output = AddConversion(ShortClip(), "never_ran.mp4");
        EXPECT_FALSE(std::filesystem::exists(output));
        c.end(engine_);
        EXPECT_FALSE(std::filesystem::exists(output));
        // Stop leaves its task in the list, so the test waits and clears it before the next case;
        // RemoveTask and ClearTasks already leave none.
        if (engine_.TaskCount() > 0) {
            ASSERT_TRUE(PumpUntil([this] { return engine_.AllDone(); }));
            engine_.ClearTasks();
        }
    }
}

TEST_F(ConvertEngineTest, ListChangesAreRefusedAfterARunUntilCleared) {
    const std::string source = ShortClip();
    AddConversion(source, "refused.mp4", false);
    recorder_.Attach(engine_);
    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());
    ASSERT_TRUE(engine_.AllDone());

    const struct {
        const char* method;
        std::function<void()> call;
    } cases[] = {
        {"AddTask", [&] { engine_.AddTask(source, nullptr); }},
        {"SetOutputFile", [&] { engine_.SetOutputFile(0, TempPath("refused2.mp4"), nullptr); }},
        {"RemoveTask", [&] { engine_.RemoveTask(0); }},
        {"StartTask", [&] { engine_.StartTask(1); }},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.method);
        try {
            refused.call();
            ADD_FAILURE() << "not refused";
        } catch (const FFmpegException& error) {
            // After a finished run the list is frozen. Each call throws an FFmpegException whose
            // message is "Cannot ", the method name, then " while working.".
            EXPECT_EQ(error.what(), std::string("Cannot ") + refused.method + " while working.");
        }
    }
    // None of the refused calls changed the list.
    EXPECT_EQ(engine_.TaskCount(), 1);

    engine_.ClearTasks();
    // ClearTasks unfreezes the list, and the next task is index 0 again.
    EXPECT_EQ(engine_.AddTask(source, nullptr), 0) << engine_.LastErrMsg();
}

TEST_F(ConvertEngineTest, ClearTasksIsRefusedWhileARunGoesOn) {
    AddConversion(LongerClip(), "busy.mp4");
    recorder_.Attach(engine_);
    // The worker blocks in its first hook until release_ is set, so the run is surely still going
    // when ClearTasks is tried.
    recorder_.onHook = [this](HookInfo& info) {
        if (info.FrameNumber == 1) {
            signal_.Set();
            release_.Wait();
        }
    };
    engine_.StartTask(1);
    ASSERT_TRUE(signal_.Wait());
    EXPECT_THROW(engine_.ClearTasks(), FFmpegException);
    // Releasing lets the run finish, after which clearing succeeds.
    release_.Set();
    ASSERT_TRUE(recorder_.WaitForRunEnd());
    ASSERT_TRUE(PumpUntil([this] { return engine_.AllDone(); }));
    EXPECT_NO_THROW(engine_.ClearTasks());
}

TEST_F(ConvertEngineTest, HookThatSetsStopHookIsNotCalledAgain) {
    const std::string output = AddConversion(ShortClip(), "stophook.mp4");
    recorder_.Attach(engine_);
    // Every frame is painted, but Update false discards the painting. StopHook on frame 3 ends the
    // calls, so hooks 1 to 3 run and the output keeps counters 0 to 9.
    recorder_.onHook = [](HookInfo& info) {
        PaintCounter(*info.Bitmap, 1000 + info.FrameNumber);
        info.Update = false;  // this picture stays as it was
        info.StopHook = info.FrameNumber == 3;
    };

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    EXPECT_EQ(recorder_.HookFrames(0), Sequence(1, 3));
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, Sequence(0, ShortClipFrames));
}

// A client of OnDrawFrame takes the frames instead of the bitmap hook: what its drawing paints
// reaches the output, and StopHook ends the calls as it does for the bitmap hook.
TEST_F(ConvertEngineTest, DrawFrameTakesTheFramesInsteadOfTheBitmapHook) {
    const std::string output = AddConversion(ShortClip(), "drawframe.mp4");
    recorder_.Attach(engine_);
    std::vector<int> drawn;  // the worker's alone until the run has ended
    engine_.OnDrawFrame = [&](ConvertEngine&, DrawFrameInfo* info) {
        drawn.push_back(info->FrameNumber);
        const int number = 1000 + info->FrameNumber;
        PictureDrawing drawing;
        // One area covering the whole picture, filled by DrawLast with the counter 1000 + frame.
        drawing.LastAreas = {{0, 0, info->Painter->Width(), info->Painter->Height()}};
        drawing.DrawLast = [number](Bitmap& picture) { PaintCounter(picture, number); };
        EXPECT_TRUE(info->Painter->Draw(drawing));
        info->StopHook = info->FrameNumber == 3;
    };

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    // While OnDrawFrame is set, no bitmap hook event is recorded.
    EXPECT_TRUE(recorder_.HookFrames(0).empty());
    EXPECT_EQ(drawn, Sequence(1, 3));
    std::vector<int> expected = Sequence(1001, 3);
    // Frames 1 to 3 show 1001 to 1003, and frames 4 to 10 keep their source counters 3 to 9.
    for (int frame = 3; frame < ShortClipFrames; ++frame) expected.push_back(frame);
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, expected);
}

// A task with one codec thread (the engine's default) draws its pictures on its worker alone:
// a picture large enough to be split into bands is not handed to other processors.
TEST_F(ConvertEngineTest, DrawingKeepsToTheTasksCodecThreads) {
    ASSERT_EQ(engine_.CodecThreads(), 1);
    AddConversion(ShortClip(), "onethread.mp4");
    recorder_.Attach(engine_);
    std::atomic<int> bands{0};
    std::atomic<bool> elsewhere{false};
    engine_.OnDrawFrame = [&](ConvertEngine&, DrawFrameInfo* info) {
        const std::thread::id worker = std::this_thread::get_id();
        // Asks the band runner to split the work. With one codec thread it makes a single band, on
        // the worker itself.
        RunInRowBands(1080, 2, 1920, [&](int, int) {
            ++bands;
            if (std::this_thread::get_id() != worker)
                elsewhere = true;
        });
        // Only the first frame's drawing is checked.
        info->StopHook = true;
    };

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    EXPECT_EQ(bands, 1);
    EXPECT_FALSE(elsewhere);
}

// What a hook draws reaches the output, unless it declines the update or fails.
TEST_F(ConvertEngineTest, HookEditsReachTheOutputUnlessTheHandlerFails) {
    const std::string output = AddConversion(ShortClip(), "edited.mp4");
    recorder_.Attach(engine_);
    std::atomic<bool> sawSourcePicture{true};
    recorder_.onHook = [&](HookInfo& info) {
        const Bitmap& picture = *info.Bitmap;
        if (fixtures::ReadFrameCounterBgr(picture.Data(), picture.Width(), picture.Height(),
                                          picture.Stride()) != info.FrameNumber - 1) {
            sawSourcePicture = false;
        }
        PaintCounter(*info.Bitmap, 1000 + info.FrameNumber);
        if (info.FrameNumber == 4) {
            info.Update = false;
        }
        if (info.FrameNumber == 6) {
            throw std::runtime_error("drawing failed");
        }
    };

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    EXPECT_TRUE(sawSourcePicture);
    EXPECT_EQ(recorder_.HookFrames(0), Sequence(1, ShortClipFrames))
        << "a failing hook is called again";
    std::vector<int> expected;
    for (int frame = 1; frame <= ShortClipFrames; ++frame) {
        // Frame 4 declined the update and frame 6 threw, so they keep counters 3 and 5. Any other
        // frame shows 1000 plus its number, for example 1005 for frame 5.
        expected.push_back(frame == 4 || frame == 6 ? frame - 1 : 1000 + frame);
    }
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, expected);
    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_FALSE(terminations.empty());
    // The hook's exception does not fail the task.
    EXPECT_TRUE(terminations[0].finished);
    EXPECT_FALSE(terminations[0].exception);
}

TEST_F(ConvertEngineTest, RunEndsWithoutATerminateHandler) {
    // No handlers at all are attached here; the run must still end and leave the engine idle.
    AddConversion(ShortClip(), "unhandled.mp4", false);

    engine_.StartTask(1);

    ASSERT_TRUE(PumpUntil([this] { return engine_.AllDone(); }));
    EXPECT_NO_THROW(engine_.ClearTasks());
    EXPECT_FALSE(engine_.Working());
}

// An engine whose tasks log from their first hook, twice: once on arrival and once when both
// tasks have arrived, so that the second lines of the two are written while both run.
class MeetingEngine : public ConvertEngine {
protected:
    void DoCustomHook(TranscoderTask& task, TaskHookCall& call) override {
        if (call.FrameNumber != 1) {
            return;
        }
        // Finds the task's index by comparing addresses; it stays -1 when no task matches.
        int index = -1;
        for (int i = 0; i < TaskCount(); ++i) {
            if (&Task(i) == &task) {
                index = i;
            }
        }
        // The logger is expected to prefix this line with "task N: ", which the test below checks.
        Log(llInfo, "hook of task %d", index);
        {
            std::unique_lock lock(mutex_);
            ++arrived_;
            met_.notify_all();
            // Counts this arrival, wakes the other task, and waits, bounded by HangLimit, until
            // both have arrived.
            met_.wait_for(lock, HangLimit, [this] { return arrived_ >= 2; });
        }
        Log(llInfo, "hook of task %d", index);
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
};

// Two tasks at once: every line either logs, from opening its input on the main thread to its
// hook on its worker, starts with its own index.
TEST(ConvertEngineLog, EachTasksLinesStartWithItsIndex) {
    EngineLogger& logger = EngineLogger::Instance();
    logger.SetLogLevel(llInfo);
    // Log lines reach OnLog on the thread that writes them, not through the main thread; this is
    // restored after the run.
    logger.SetTriggerEventInMainThread(false);
    std::mutex linesMutex;
    std::vector<std::string> lines;
    logger.SetOnLog([&](const void*, uint32_t, LogLevel, const std::string& message) {
        std::lock_guard lock(linesMutex);
        lines.push_back(message);
    });
    {
        // The engine lives inside this block, so it is destroyed, workers included, before lines
        // is read.
        MeetingEngine engine;
        ASSERT_TRUE(engine.LoadLibraries()) << engine.LastErrMsg();
        const std::string source = ShortClip();
        for (int i = 0; i < 2; ++i) {
            InputOptions input;
            ASSERT_EQ(engine.AddTask(source, &input), i) << engine.LastErrMsg();
            OutputOptions output;
            output.VideoCodec = "mpeg4";
            output.CustomHook = true;
            ASSERT_TRUE(
                engine.SetOutputFile(i, TempPath("logged" + std::to_string(i) + ".mp4"), &output))
                << engine.LastErrMsg();
        }
        std::atomic<bool> ended{false};
        engine.OnTerminate = [&](ConvertEngine&, const TerminateInfo& info) {
            // ended latches once the run end, task -1, arrives.
            ended = ended || info.TaskIndex == -1;
        };
        engine.StartTask(2);
        ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    }
    logger.SetOnLog(nullptr);
    logger.SetTriggerEventInMainThread(true);

    int hookLines[2] = {0, 0};
    int inputLines[2] = {0, 0};
    for (const std::string& line : lines) {
        for (int task = 0; task < 2; ++task) {
            const std::string prefix = "task " + std::to_string(task) + ": ";
            if (line.find("hook of task " + std::to_string(task)) != std::string::npos) {
                // A hook line must be exactly the task's prefix followed by the message.
                EXPECT_EQ(line, prefix + "hook of task " + std::to_string(task));
                ++hookLines[task];
            }
            // The library's summary of each task's input, written while the task is added.
            if (line.rfind(prefix + "Input #0", 0) == 0) {
                // Counts only lines that begin with the prefix, so a summary written without its
                // task's prefix would not count.
                ++inputLines[task];
            }
        }
    }
    // Each task's hook logged twice and its input summary once.
    EXPECT_EQ(hookLines[0], 2);
    EXPECT_EQ(hookLines[1], 2);
    EXPECT_EQ(inputLines[0], 1);
    EXPECT_EQ(inputLines[1], 1);
}

class PausedRun : public ConvertEngineTest {
protected:
    // Starts one task and pauses it while its worker is inside the hook of frame 5; returns once
    // the worker has parked.
    void StartAndPause() {
        output_ = AddConversion(LongerClip(), "paused.mp4");
        recorder_.Attach(engine_);
        recorder_.onHook = [this](HookInfo& info) {
            if (info.FrameNumber == 5) {
                signal_.Set();
                release_.Wait();
            }
        };
        engine_.StartTask(1);
        ASSERT_TRUE(signal_.Wait());
        // The pause is requested while the worker is held in frame 5's hook, so it takes effect at
        // a known point; only then is the worker let go.
        engine_.Pause();
        release_.Set();
        // Parked is polled while main-thread calls are delivered.
        ASSERT_TRUE(PumpUntil([this] { return engine_.Task(0).Parked(); }));
        // At least 5, since frame 5's hook event is logged before onHook blocks.
        hooksWhenParked_ = recorder_.HookFrames(0).size();
    }

    std::string output_;
    size_t hooksWhenParked_ = 0;
};

TEST_F(PausedRun, ResumeContinuesTheSameFile) {
    StartAndPause();
    // Parked before reaching the clip's 50 frames.
    EXPECT_LT(hooksWhenParked_, static_cast<size_t>(LongerClipFrames));

    // Resuming must carry on into the same output file without restarting it.
    engine_.Resume();
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    EXPECT_EQ(recorder_.HookFrames(0), Sequence(1, LongerClipFrames))
        << "no frame twice, none skipped";
    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 2u);
    EXPECT_TRUE(terminations[0].finished);
    EXPECT_EQ(fixtures::DecodeVideo(output_).Counters, Sequence(0, LongerClipFrames));
}

TEST_F(PausedRun, StopWhilePausedEndsTheTask) {
    StartAndPause();

    // Stopping must not wait for a resume; the task is no longer running once Stop returns.
    engine_.Stop(true);

    EXPECT_FALSE(engine_.Task(0).Running());
    ASSERT_TRUE(recorder_.WaitForRunEnd());
    // No hook ran after the park.
    EXPECT_EQ(recorder_.HookFrames(0).size(), hooksWhenParked_);
    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 2u);
    EXPECT_FALSE(terminations[0].finished);
    EXPECT_FALSE(terminations[0].exception) << terminations[0].message;
    // Stopped by the user: the shorter output is finished and kept.
    const std::vector<int> counters = fixtures::DecodeVideo(output_).Counters;
    EXPECT_FALSE(counters.empty());
    EXPECT_LT(counters.size(), static_cast<size_t>(LongerClipFrames));
}

TEST_F(ConvertEngineTest, StopWithWaitDeliversTheEventAWorkerWaitsIn) {
    AddConversion(LongerClip(), "stopwait.mp4");
    // Previews are wanted, so the worker will wait for the main thread to take its first one.
    engine_.SetPreviewBitmap(true);
    recorder_.Attach(engine_);
    recorder_.onHook = [this](HookInfo& info) {
        if (info.FrameNumber == 1) {
            signal_.Set();
        }
    };
    engine_.StartTask(1);
    // Not delivering here: the worker's first preview waits for the main thread.
    ASSERT_TRUE(signal_.Wait());

    // Stop(true) must deliver that pending call itself, or the worker would never end.
    engine_.Stop(true);

    EXPECT_FALSE(engine_.Task(0).Running());
    ASSERT_TRUE(recorder_.WaitForRunEnd());
    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 2u);
    EXPECT_FALSE(terminations[0].finished);
}

TEST_F(ConvertEngineTest, WorkerRunsAtTheChosenPriority) {
    AddConversion(ShortClip(), "idle.mp4");
    engine_.SetThreadPriority(tpIdle);
    recorder_.Attach(engine_);
    recorder_.onHook = [this](HookInfo& info) {
        if (info.FrameNumber == 1) {
            // sched_getscheduler(0) reads the policy of the calling thread, here the worker.
            policy_ = sched_getscheduler(0);
        }
    };

    engine_.StartTask(1);
    ASSERT_TRUE(recorder_.WaitForRunEnd());

    // tpIdle puts the worker under SCHED_IDLE.
    EXPECT_EQ(policy_, SCHED_IDLE);
}

TEST(ThreadPriorityTest, LowerPrioritiesRaiseTheThreadsNiceValue) {
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const struct {
        ThreadPriority priority;
        int offset;
    } cases[] = {{tpLowest, 10}, {tpLower, 5}, {tpNormal, 0}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.priority));
        int nice = 100;
        int policy = -1;
        // Applied on a fresh, joined thread, so the test thread keeps its own priority. The thread
        // id from SYS_gettid makes getpriority read this thread's nice value, not the process's.
        std::thread([&] {
            ApplyThreadPriority(entry.priority);
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            policy = sched_getscheduler(0);
        }).join();
        // Nice values cap at 19. For example, a process at nice 12 gives 19, not 22, at tpLowest;
        // the policy stays SCHED_OTHER.
        EXPECT_EQ(nice, std::min(processNice + entry.offset, 19));
        EXPECT_EQ(policy, SCHED_OTHER);
    }
}

TEST_F(ConvertEngineTest, PropertiesKeepTheirFloorsAndDefaults) {
    const struct {
        int set;
        int read;
    } intervals[] = {{50, 100}, {0, 100}, {100, 100}, {101, 101}, {500, 500}};
    EXPECT_EQ(engine_.ProgressInterval(), 500);
    // Intervals under 100 read back as 100, and values from 100 up read back as set; the starting
    // value is 500.
    for (const auto& entry : intervals) {
        engine_.SetProgressInterval(entry.set);
        EXPECT_EQ(engine_.ProgressInterval(), entry.read) << entry.set;
    }
    EXPECT_EQ(engine_.CodecThreads(), 1);
    EXPECT_EQ(engine_.ThreadPriority(), tpNormal);
    EXPECT_TRUE(engine_.TriggerEventInMainThread());
    EXPECT_EQ(engine_.Version(), "1.0");
}

TEST_F(ConvertEngineTest, RunWithoutTasksEndsAtOnce) {
    recorder_.Attach(engine_);

    // With no tasks, the run end arrives at once.
    engine_.StartTask(1);

    ASSERT_TRUE(recorder_.WaitForRunEnd());
    EXPECT_TRUE(engine_.AllDone());
    EXPECT_NO_THROW(engine_.ClearTasks());
}

// Tasks reported by a stop before the run are reported once more by the run, which then ends
// instead of waiting for them forever.
TEST_F(ConvertEngineTest, RunAfterAStopReportsTheStoppedTasksAndEnds) {
    AddConversion(ShortClip(), "stoppedfirst.mp4", false);
    engine_.Stop(true);
    recorder_.Attach(engine_);

    // The stopped task 0 is reported again, still not finished, and the run ends instead of
    // waiting for it.
    engine_.StartTask(1);

    ASSERT_TRUE(recorder_.WaitForRunEnd());
    const std::vector<Event> terminations = recorder_.Terminations();
    ASSERT_EQ(terminations.size(), 2u);
    EXPECT_EQ(terminations[0].task, 0);
    EXPECT_FALSE(terminations[0].finished);
    EXPECT_NO_THROW(engine_.ClearTasks());
}

TEST_F(ConvertEngineTest, TwentyOutputsAreTheLimit) {
    ASSERT_EQ(engine_.AddTask(ShortClip(), nullptr), 0) << engine_.LastErrMsg();
    // MaxOutputFiles outputs fit on one task. The next is refused with the message, and its
    // options are left untouched, FileName included.
    for (int i = 0; i < MaxOutputFiles; ++i) {
        OutputOptions output;
        output.VideoCodec = "mpeg4";
        ASSERT_TRUE(
            engine_.SetOutputFile(0, TempPath("limit" + std::to_string(i) + ".mp4"), &output))
            << i << ": " << engine_.LastErrMsg();
    }
    OutputOptions extra;
    EXPECT_FALSE(engine_.SetOutputFile(0, TempPath("limit20.mp4"), &extra));
    EXPECT_EQ(engine_.LastErrMsg(), "max output files 20 reached");
    EXPECT_EQ(extra.FileName, "") << "nothing applied";
}

TEST_F(ConvertEngineTest, AddTaskFailureReturnsMinusOneWithTheReason) {
    EXPECT_EQ(engine_.AddTask(TempPath("missing-file.mp4"), nullptr), -1);
    EXPECT_FALSE(engine_.LastErrMsg().empty());
    EXPECT_EQ(engine_.TaskCount(), 0);
    // With no task 0, SetOutputFile throws std::out_of_range rather than returning false.
    EXPECT_THROW(engine_.SetOutputFile(0, TempPath("nowhere.mp4"), nullptr), std::out_of_range);
}

TEST_F(ConvertEngineTest, InputProbeDescribesTheOpenedInput) {
    ASSERT_EQ(engine_.AddTask(ShortClip(), nullptr), 0) << engine_.LastErrMsg();
    // Indexed by task and input. Task 0 has one input, so input 1 gives nullptr.
    MediaProbe* probe = engine_.InputProbe(0, 0);
    ASSERT_NE(probe, nullptr);
    VideoStreamInfo video;
    ASSERT_TRUE(probe->GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, 160);
    EXPECT_EQ(video.Height, 120);
    EXPECT_EQ(engine_.InputProbe(0, 1), nullptr);
}

}  // namespace
}  // namespace kavel
