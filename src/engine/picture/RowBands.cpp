#include "engine/picture/RowBands.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kavel {

namespace {

constexpr int64_t MinPixelsPerBand = 64 * 1024;
constexpr int MaxBands = 8;

// Set on helper threads and on a caller while its bands run: work that splits again runs
// inline instead of handing bands of bands to the pool or waiting on itself.
thread_local bool insideBands = false;

// The processors a split on this thread may use; 0: all of them.
thread_local int processorLimit = 0;

// The processors this process may run on (its affinity when it starts splitting, which a
// `taskset` or a container narrows), not the machine's count.
int ProcessorsOfThisProcess() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// The one set of helper threads of the process, shared by every thread that splits a picture
// (each task's worker, a preview, a benchmark), so that several conversions at once do not each
// bring helpers of their own to compete for the same processors.
//
// A round is one call's bands. It waits in a queue until its bands are all taken; the calling
// thread takes its own round's bands too, so a round finishes even while every helper works for
// another caller, and a caller never waits for a band nobody has started. Helpers sleep while
// the queue is empty: a helper that spun waiting for the next round would take a processor from
// the other conversions the batch runs at the same time.
class BandPool {
public:
    explicit BandPool(int helperCount) : helperCount_(helperCount) {
        for (int i = 0; i < helperCount; ++i) std::thread([this] { Serve(); }).detach();
    }

    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // Runs band(index) for index 0 .. bandCount - 1 on this thread and the helpers; returns when
    // every band has ended, rethrowing the first exception one of them threw.
    void Run(int bandCount, const std::function<void(int)>& band) {
        Round round(&band, bandCount);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&round);
        }
        const int wanted = std::min(bandCount - 1, helperCount_);
        if (wanted >= helperCount_) {
            wake_.notify_all();
        } else {
            for (int i = 0; i < wanted; ++i) wake_.notify_one();
        }
        std::unique_lock lock(mutex_);
        while (round.next < round.count) WorkOne(round, lock);
        round.done.wait(lock, [&] { return round.finished == round.count; });
        if (round.error)
            std::rethrow_exception(round.error);
    }

private:
    struct Round {
        Round(const std::function<void(int)>* work, int bands) : band(work), count(bands) {}

        const std::function<void(int)>* band;
        int count;
        int next = 0;      // the next band to take; guarded by mutex_
        int finished = 0;  // guarded by mutex_
        std::exception_ptr error;
        std::condition_variable done;
    };

    // Takes the next band of round (which has one left) and works it with the lock released.
    void WorkOne(Round& round, std::unique_lock<std::mutex>& lock) {
        const int index = round.next++;
        if (round.next == round.count)
            queue_.erase(std::find(queue_.begin(), queue_.end(), &round));
        lock.unlock();
        std::exception_ptr error;
        try {
            (*round.band)(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !round.error)
            round.error = error;
        // The caller may end the round as soon as it sees the count, so this is the last touch.
        if (++round.finished == round.count)
            round.done.notify_one();
    }

    void Serve() {
        insideBands = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            WorkOne(*queue_.front(), lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Round*> queue_;  // rounds with bands left to take; guarded by mutex_
    const int helperCount_;
};

int ProcessorCount() {
    static const int count = std::clamp(ProcessorsOfThisProcess(), 1, MaxBands);
    return count;
}

// Never destroyed: a thread of a library or a detached task may still split a picture while
// the process runs its exit handlers, and the helpers asleep in the pool end with the process.
BandPool& Pool() {
    static BandPool& pool = *new BandPool(ProcessorCount() - 1);
    return pool;
}

}  // namespace

int RowBandProcessors() {
    return ProcessorCount();
}

void RunInRowBands(int rows, int rowStep, int64_t pixelsPerRow,
                   const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    rowStep = std::max(rowStep, 1);
    const int64_t steps = (rows + rowStep - 1) / rowStep;
    const int64_t bySize =
        std::max<int64_t>(1, int64_t{rows} * std::max<int64_t>(pixelsPerRow, 1) / MinPixelsPerBand);
    const int processors =
        processorLimit > 0 ? std::min(processorLimit, ProcessorCount()) : ProcessorCount();
    const int bandCount = static_cast<int>(std::min<int64_t>({processors, bySize, steps}));
    if (bandCount <= 1 || insideBands) {
        work(0, rows);
        return;
    }
    // Whole steps shared out as evenly as they go; the last band also takes a short last step.
    auto edge = [&](int band) {
        return static_cast<int>(std::min<int64_t>(rows, steps * band / bandCount * rowStep));
    };
    BandPool& pool = Pool();
    insideBands = true;
    struct Leave {
        ~Leave() { insideBands = false; }
    } leave;
    pool.Run(bandCount, [&](int band) {
        const int first = edge(band);
        const int end = band + 1 == bandCount ? rows : edge(band + 1);
        if (first < end)
            work(first, end);
    });
}

RowBandLimit::RowBandLimit(int processors) : previous_(processorLimit) {
    processorLimit = std::max(processors, 0);
}

RowBandLimit::~RowBandLimit() {
    processorLimit = previous_;
}

}  // namespace kavel
