/*
 * Checks, instead of loading anything, that each FFmpeg library named in a bit mask runs in this
 * process with the major version the program was compiled against, and reports the versions
 * running. A fixed table gives each library's base name and built-in version query. A shared,
 * mutex-guarded state holds the loaded flags, query overrides and last error. LoadLibraries asks
 * QueryLibraryVersion for each masked library, which prefers a registered override over the table.
 * LibrariesLoaded and LastLoadError then read what it left behind.
 */
#include "engine/base/FFmpegLoader.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "engine/base/EngineLogger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version_major.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kavel {

namespace {

struct LibraryItem {
    const char* baseName;
    LibraryVersion (*builtIn)();
};

// Built comes from the compile-time macro; running is the packed runtime version, whose major part
// AV_VERSION_MAJOR extracts.
LibraryVersion Version(int built, unsigned running) {
    return {built, static_cast<int>(AV_VERSION_MAJOR(running))};
}

// Indexed by LibraryIndex, so entries must stay in the enum's order and number.
const std::array<LibraryItem, LibraryCount> Libraries = {{
    {"avcodec", [] { return Version(LIBAVCODEC_VERSION_MAJOR, avcodec_version()); }},
    // Neither the engine nor the player uses the device library, so no program of ours links
    // it: it would bring some forty libraries of its own (sound servers, displays, capture
    // cards) to every start. A program that links it registers its query.
    {"avdevice",
     [] {
         // Running -1 makes LoadLibraries refuse avdevice as "not available to this program" until
         // a program registers a real query.
         return LibraryVersion{LIBAVDEVICE_VERSION_MAJOR, -1};
     }},
    {"avfilter", [] { return Version(LIBAVFILTER_VERSION_MAJOR, avfilter_version()); }},
    {"avformat", [] { return Version(LIBAVFORMAT_VERSION_MAJOR, avformat_version()); }},
    {"avutil", [] { return Version(LIBAVUTIL_VERSION_MAJOR, avutil_version()); }},
    {"swscale", [] { return Version(LIBSWSCALE_VERSION_MAJOR, swscale_version()); }},
    {"swresample", [] { return Version(LIBSWRESAMPLE_VERSION_MAJOR, swresample_version()); }},
    // The engine does not link SDL; the player registers its query.
    {"SDL2", [] { return LibraryVersion{}; }},
}};

struct LoaderState {
    std::mutex mutex;
    std::array<bool, LibraryCount> loaded{};
    std::array<std::function<LibraryVersion()>, LibraryCount> queries;
    std::string lastError;
};

// Function-local static, built on first use, so queries registered before any load find the state
// ready.
LoaderState& State() {
    static LoaderState state;
    return state;
}

bool InMask(unsigned mask, int index) {
    return (mask >> index) & 1u;
}

// Longer texts are cut to the 511 characters that fit in the buffer.
std::string LoadError(const std::string& name, const std::string& reason) {
    char text[512];
    std::snprintf(text, sizeof text, "Load library %s error: %s", name.c_str(), reason.c_str());
    return text;
}

std::string FileName(LibraryIndex index, int builtMajor) {
    // SDL's file name does not follow the lib<name>.so.<major> pattern, so it is fixed.
    if (index == libSDL) {
        return "libSDL2-2.0.so.0";
    }
    return std::string("lib") + Libraries[index].baseName + ".so." + std::to_string(builtMajor);
}

}  // namespace

// The only entry point that checks the range; every other function indexes the tables directly, so
// its index must lie in 0..LibraryCount-1.
const char* LibraryBaseName(LibraryIndex index) {
    return index >= 0 && index < LibraryCount ? Libraries[index].baseName : "";
}

std::string LibraryFileName(LibraryIndex index) {
    return FileName(index, QueryLibraryVersion(index).Built);
}

void SetLibraryVersionQuery(LibraryIndex index, std::function<LibraryVersion()> query) {
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    state.queries[index] = std::move(query);
}

LibraryVersion QueryLibraryVersion(LibraryIndex index) {
    std::function<LibraryVersion()> query;
    {
        LoaderState& state = State();
        std::lock_guard lock(state.mutex);
        // The query is copied and run outside the lock, so a query may itself call back into this
        // state without deadlocking.
        query = state.queries[index];
    }
    return query ? query() : Libraries[index].builtIn();
}

bool LoadLibraries(unsigned mask) {
    LoaderState& state = State();
    for (int i = 0; i < LibraryCount; ++i) {
        if (!InMask(mask, i)) {
            continue;
        }
        const auto index = static_cast<LibraryIndex>(i);
        {
            std::lock_guard lock(state.mutex);
            // An already loaded library is not checked again.
            if (state.loaded[i]) {
                continue;
            }
        }
        const LibraryVersion version = QueryLibraryVersion(index);
        std::string error;
        if (version.Built < 0 || version.Running < 0) {
            error = LoadError(FileName(index, version.Built), "not available to this program");
        } else if (version.Running != version.Built) {
            // E.g. built 59, running 60: "Load library libavcodec.so.59 error: major version 60
            // found, 59 expected".
            error = LoadError(FileName(index, version.Built),
                              "major version " + std::to_string(version.Running) + " found, " +
                                  std::to_string(version.Built) + " expected");
        }
        if (!error.empty()) {
            std::lock_guard lock(state.mutex);
            state.lastError = error;
            for (int j = 0; j < LibraryCount; ++j) {
                if (InMask(mask, j)) {
                    state.loaded[j] = false;
                }
            }
            return false;
        }
        {
            std::lock_guard lock(state.mutex);
            state.loaded[i] = true;
        }
        // The logger is hooked only after avutil itself has passed the version check.
        if (index == libAvutil) {
            EngineLogger::Instance().InstallLibraryCallback();
        }
    }
    return true;
}

bool LibrariesLoaded(unsigned mask) {
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    for (int i = 0; i < LibraryCount; ++i) {
        if (InMask(mask, i) && !state.loaded[i]) {
            return false;
        }
    }
    return true;
}

void UnloadLibraries(unsigned mask) {
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    for (int i = 0; i < LibraryCount; ++i) {
        if (InMask(mask, i)) {
            state.loaded[i] = false;
        }
    }
}

std::string LastLoadError() {
    LoaderState& state = State();
    std::lock_guard lock(state.mutex);
    return state.lastError;
}

// avdevice and SDL are left out, since this code asks only the libraries it links.
std::vector<LibraryRelease> RunningLibraryReleases() {
    const struct {
        const char* name;
        unsigned (*version)();
    } running[] = {{"avcodec", avcodec_version},   {"avfilter", avfilter_version},
                   {"avformat", avformat_version}, {"avutil", avutil_version},
                   {"swscale", swscale_version},   {"swresample", swresample_version}};
    std::vector<LibraryRelease> releases;
    for (const auto& library : running) {
        const unsigned version = library.version();
        releases.push_back({library.name, std::to_string(AV_VERSION_MAJOR(version)) + "." +
                                              std::to_string(AV_VERSION_MINOR(version)) + "." +
                                              std::to_string(AV_VERSION_MICRO(version))});
    }
    return releases;
}

std::string RunningFFmpegRelease() {
    return av_version_info();
}

}  // namespace kavel
