// A video hook module for the engine's tests: paints the top rows of every picture's luma plane.
// Words: the module's path, then optionally the luma value (default 235) and the row count
// (default 16). It counts the pictures it painted and the contexts released, for the tests.

#include <cstdlib>
#include <cstring>

#include "engine/transcoder/VideoHookModule.h"

namespace {

struct Paint {
    int Value = 235;
    int Rows = 16;
};

int processed = 0;
int released = 0;

}  // namespace

extern "C" {

int Configure(void** context, int argc, char* argv[]) {
    auto* paint = new Paint;
    if (argc > 1) {
        paint->Value = std::atoi(argv[1]);
    }
    if (argc > 2) {
        paint->Rows = std::atoi(argv[2]);
    }
    *context = paint;
    return paint->Value < 0 || paint->Value > 255 ? -1 : 0;
}

void Process(void* context, VideoHookPicture* picture, int, int width, int height, int64_t) {
    const auto* paint = static_cast<const Paint*>(context);
    for (int row = 0; row < paint->Rows && row < height; ++row) {
        std::memset(picture->data[0] + row * picture->linesize[0], paint->Value, width);
    }
    ++processed;
}

void Release(void* context) {
    delete static_cast<Paint*>(context);
    ++released;
}

int ProcessedPictures() {
    return processed;
}

int ReleasedContexts() {
    return released;
}
}
