#pragma once

// Video hook modules: shared libraries that edit every decoded picture of a task in place, loaded
// by the "vhook" option. A module exports, as C functions:
//
//     int  Configure(void** context, int argc, char* argv[]);   optional; 0 = success
//     void Process(void* context, VideoHookPicture* picture, int pixelFormat, int width,
//                  int height, int64_t pts);                    required
//     void Release(void* context);                              optional
//
// Configure gets the option's words, the module's path first, and may set *context; Process gets
// that context, the picture's planes, its pixel format (an AVPixelFormat of the linked libraries),
// its size and its time in microseconds; Release gets the context when the task's options are
// reset. This header is all a module needs.

#include <stdint.h>

extern "C" {

// The planes of one picture: data[i] starts plane i, linesize[i] bytes per row.
struct VideoHookPicture {
    uint8_t* data[4];
    int linesize[4];
};

typedef int (*VideoHookConfigure)(void** context, int argc, char* argv[]);
typedef void (*VideoHookProcess)(void* context, VideoHookPicture* picture, int pixelFormat,
                                 int width, int height, int64_t pts);
typedef void (*VideoHookRelease)(void* context);
}

#ifdef __cplusplus

#include <string>
#include <vector>

struct AVFrame;

namespace kavel {

// The modules of one task, in the order added. Used on the thread that adds the task's options and
// then on the one that runs it, never at the same time.
class VideoHookModules {
public:
    VideoHookModules() = default;
    ~VideoHookModules() { ReleaseAll(); }
    VideoHookModules(const VideoHookModules&) = delete;
    VideoHookModules& operator=(const VideoHookModules&) = delete;

    // Loads the module (args[0], made absolute against the current folder; a library is loaded
    // once per process and stays loaded) and configures it with args. Changes neither the
    // current folder nor the search path of the process. False after logging the reason.
    bool Add(const std::vector<std::string>& args);
    bool Empty() const { return modules_.empty(); }
    // Every module, in order, edits the picture (which must be writable).
    void Process(AVFrame& frame, int64_t pts);
    // Calls each module's Release and forgets them.
    void ReleaseAll();

private:
    struct Module {
        std::string Path;
        VideoHookProcess Process = nullptr;
        VideoHookRelease Release = nullptr;
        void* Context = nullptr;
    };
    std::vector<Module> modules_;
};

}  // namespace kavel

#endif
