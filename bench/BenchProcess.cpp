/*
 * Reads the figures the benchmarks report from the kernel: processor time through getrusage and
 * wait4, memory and descriptors from /proc/self, and a child's run through posix_spawnp. RunClock
 * and RunProcess share the helpers that turn timeval and rusage into seconds, and BestTimes keeps
 * the lowest of repeated RunTimes. The start-up helpers read options, set the platform variables,
 * load the engine's libraries and the device library, and make a temporary folder that its
 * destructor removes unless kept.
 */
#include "BenchProcess.h"

#include <dlfcn.h>

#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/picture/BytePermutes.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

extern "C" {
#include <libavdevice/version_major.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

// The environment handed unchanged to the spawned child.
extern char** environ;

namespace kavel::bench {

namespace {

// Whole seconds plus microseconds: tv_sec 2 and tv_usec 500000 give 2.5.
double Seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// User plus system time; for RUSAGE_SELF it counts every thread of the process.
double Seconds(const rusage& usage) {
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The monotonic clock's epoch is unspecified, so only the difference of two readings means
// anything.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// From the 1e30 start the first Keep takes the run's figures; each figure is lowered on its own,
// so the kept Wall and Processor may come from different runs.
void BestTimes::Keep(const RunTimes& run) {
    Wall = std::min(Wall, run.Wall);
    Processor = std::min(Processor, run.Processor);
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage);
}

RunClock::RunClock() : wallStart_(WallSeconds()), processorStart_(ProcessorSeconds()) {}

RunTimes RunClock::Elapsed() const {
    RunTimes times;
    times.Wall = WallSeconds() - wallStart_;
    times.Processor = ProcessorSeconds() - processorStart_;
    return times;
}

RunTimes RunProcess(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The clock starts before the spawn, so the wall time includes starting the child.
    const RunClock clock;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; the child's errors still reach standard error.
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno; the file actions are
    // destroyed whether or not the child started.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    // wait4 fills usage with the ended child's own figures, so its processor time and peak memory
    // exclude this process.
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("lost " + args[0]);
    RunTimes times;
    // Wall time is read right after the wait, before the exit status is checked.
    times.Wall = clock.Elapsed().Wall;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    times.Processor = Seconds(usage);
    times.PeakResidentMb = double(usage.ru_maxrss) / 1024.0;  // the kernel counts kB
    return times;
}

int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    // Skips "." and ".." by their first character.
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    return count - 1;  // the listing's own descriptor
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

double PeakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

void ResetPeakResident() {
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each argument must be an option's exact name; "--seconds=5" is unknown.
bool ReadOptions(int argc, char** argv, const char* usage, std::initializer_list<Option> options) {
    for (int i = 1; i < argc; ++i) {
        const Option* option = std::find_if(options.begin(), options.end(), [&](const Option& o) {
            return std::strcmp(o.Name, argv[i]) == 0;
        });
        if (option == options.end() || (!option->Switch && i + 1 >= argc)) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            return false;
        }
        // A switch gets an empty string; for a valued option ++i makes the loop step over the
        // value it took.
        option->Take(option->Switch ? "" : argv[++i]);
    }
    return true;
}

void UseOffscreenPlatform(bool silent) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An empty variable counts as unset; the last argument 1 replaces it.
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Overwrite flag 0 leaves a driver already named in the environment.
    if (silent)
        setenv("SDL_AUDIODRIVER", "dummy", 0);
}

std::string DescribeFile(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "unreadable";
    // The context is held by InputFormatPtr from here on.
    const InputFormatPtr context(raw);
    // Reads enough of the streams to fill in the duration where the header lacks it.
    avformat_find_stream_info(context.get(), nullptr);
    char text[160];
    // The duration is in microseconds, so 12000000 prints "12.00"; the size is whole kilobytes,
    // rounded down.
    std::snprintf(text, sizeof text, "%.2f s, %lld kB", context->duration / 1e6,
                  static_cast<long long>(std::filesystem::file_size(path) / 1024));
    return text;
}

bool LoadEngine() {
    if (!LoadLibraries(EngineLibraries)) {
        std::fprintf(stderr, "cannot load the libraries: %s\n", LastLoadError().c_str());
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    return true;
}

bool LimitWideLoopsTo(const std::string& name) {
    if (name == "avx2")
        LimitWideLoops(WideLoops::Avx2);
    else if (name == "sse41")
        LimitWideLoops(WideLoops::Sse41);
    else if (name == "sse2")
        LimitWideLoops(WideLoops::Sse2);
    else if (name == "portable")
        LimitWideLoops(WideLoops::Portable);
    else
        return false;
    return true;
}

bool RegisterDevices() {
    // The static initializer runs once per process; later calls return the first result, a failure
    // included.
    static const bool registered = [] {
        // The library name carries the major version of the headers compiled against, so headers
        // and library match.
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        // RTLD_NOW resolves every symbol at once, so a missing one fails here; RTLD_GLOBAL makes
        // them visible to libraries loaded later.
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
        auto* registerAll =
            library ? reinterpret_cast<void (*)()>(dlsym(library, "avdevice_register_all"))
                    : nullptr;
        // Covers both a missing library and a missing symbol; dlerror reports the latest failure.
        if (!registerAll) {
            std::fprintf(stderr, "cannot load %s: %s\n", name.c_str(), dlerror());
            return false;
        }
        registerAll();
        return true;
    }();
    return registered;
}

TemporaryFolder::TemporaryFolder(bool keep) : keep_(keep) {
    // mkdtemp replaces the six X's in place and creates the folder for its owner only.
    char name[] = "/tmp/kavel-bench-XXXXXX";
    // On failure path_ stays empty, which Made reports and the destructor skips.
    if (mkdtemp(name))
        path_ = name;
    else
        std::perror("mkdtemp");
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : path_(std::move(other.path_)), keep_(other.keep_) {
    // Clearing the source's path keeps its destructor from removing or printing the folder this
    // object now owns.
    other.path_.clear();
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty())
        return;
    if (keep_)
        std::printf("files kept in %s\n", path_.c_str());
    else
        std::filesystem::remove_all(path_);
}

}  // namespace kavel::bench
