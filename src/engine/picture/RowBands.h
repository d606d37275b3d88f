#pragma once

#include <cstdint>
#include <functional>

namespace kavel {

// Splits the rows of one picture into bands and works them on several processors at once, for
// per-pixel work on the conversion's worker thread (colour conversion, colour effects) that
// would otherwise leave the machine's other processors idle while the encoder waits for it.
//
// work(firstRow, endRow) is called once per band, for every row in [0, rows) exactly once; band
// edges fall on multiples of rowStep (2 for pictures with half-height chroma). Bands run on the
// calling thread and on the process's one pool of helper threads, which every calling thread
// shares (one fewer than the processors the process may use, started at the first split); the
// call returns when all bands are done. Pictures too small to be worth the hand-over (under
// about 64 K pixels per band) run in one call on the calling thread. An exception thrown by
// work is rethrown here once every band has ended. work must only touch its own rows.
void RunInRowBands(int rows, int rowStep, int64_t pixelsPerRow,
                   const std::function<void(int firstRow, int endRow)>& work);

// The processors a split may use at most: those of the process's affinity (at its first split),
// at most 8.
int RowBandProcessors();

// While it lives, RunInRowBands on the calling thread uses at most `processors` processors (the
// calling thread included); 0 or less lifts the limit. A conversion told to use one thread
// draws its pictures on that thread alone: handing bands to a second processor buys wall time
// with processor time, which such a conversion has not asked for.
class RowBandLimit {
public:
    explicit RowBandLimit(int processors);
    ~RowBandLimit();
    RowBandLimit(const RowBandLimit&) = delete;
    RowBandLimit& operator=(const RowBandLimit&) = delete;

private:
    int previous_;
};

}  // namespace kavel
