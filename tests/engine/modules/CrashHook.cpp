// A video hook module for the tests that crashes the program it runs in, as a faulty module
// would: a segmentation fault at the picture given by its word (default 5), so that the output
// holds something by then.

#include <csignal>
#include <cstdlib>

#include "engine/transcoder/VideoHookModule.h"

namespace {

int crashAt = 5;
int seen = 0;

}  // namespace

extern "C" {

int Configure(void** context, int argc, char* argv[]) {
    *context = nullptr;
    if (argc > 1) {
        crashAt = std::atoi(argv[1]);
    }
    return 0;
}

void Process(void*, VideoHookPicture*, int, int, int, int64_t) {
    if (++seen >= crashAt) {
        std::raise(SIGSEGV);
    }
}
}
