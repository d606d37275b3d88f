#include "engine/transcoder/VideoHookModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/base/EngineLogger.h"

namespace kavel {

namespace {

// Libraries loaded so far, by absolute path. They stay loaded until the program ends: a module's
// code may still be referred to by a task's hook list.
std::mutex libraryMutex;  // guards libraries
std::map<std::string, void*> libraries;

// The library of path, loaded on first use; null after logging why it cannot be loaded.
void* LoadLibrary(const std::string& path) {
    std::lock_guard lock(libraryMutex);
    const auto found = libraries.find(path);
    if (found != libraries.end()) {
        return found->second;
    }
    // A path with a slash is loaded from there only: no search, and so no need to change the
    // current folder or PATH, which the other tasks of the process share.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        LogText(llError, std::string(reason ? reason : "cannot load " + path) + "\n");
        return nullptr;
    }
    libraries.emplace(path, library);
    return library;
}

}  // namespace

bool VideoHookModules::Add(const std::vector<std::string>& args) {
    if (args.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(args[0], error);
    if (error) {
        absolute = args[0];
    }
    Module module;
    module.Path = absolute.lexically_normal().string();
    void* library = LoadLibrary(module.Path);
    if (!library) {
        return false;
    }
    module.Process = reinterpret_cast<VideoHookProcess>(dlsym(library, "Process"));
    module.Release = reinterpret_cast<VideoHookRelease>(dlsym(library, "Release"));
    const auto configure = reinterpret_cast<VideoHookConfigure>(dlsym(library, "Configure"));
    if (!module.Process) {
        Log(llError, "Failed to find Process entrypoint in %s\n", args[0].c_str());
        return false;
    }
    if (!configure && args.size() > 1) {
        Log(llError, "Failed to find Configure entrypoint in %s\n", args[0].c_str());
        return false;
    }
    if (configure) {
        std::vector<std::string> words = args;
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (configure(&module.Context, static_cast<int>(words.size()), argv.data()) != 0) {
            Log(llError, "Failed to Configure %s\n", args[0].c_str());
            if (module.Release && module.Context) {
                module.Release(module.Context);
            }
            return false;
        }
    }
    modules_.push_back(std::move(module));
    return true;
}

void VideoHookModules::Process(AVFrame& frame, int64_t pts) {
    for (Module& module : modules_) {
        VideoHookPicture picture{};
        for (int plane = 0; plane < 4; ++plane) {
            picture.data[plane] = frame.data[plane];
            picture.linesize[plane] = frame.linesize[plane];
        }
        module.Process(module.Context, &picture, frame.format, frame.width, frame.height, pts);
    }
}

void VideoHookModules::ReleaseAll() {
    for (Module& module : modules_) {
        if (module.Release) {
            module.Release(module.Context);
        }
    }
    modules_.clear();
}

}  // namespace kavel
