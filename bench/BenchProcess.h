#pragma once

// What the benchmarks read of a process (its processor time, open descriptors and memory, a
// child's run) and of a file; and the start-up every benchmark makes: its options, the platform,
// the engine's libraries and a folder of its own.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kavel::bench {

// The figures of one run.
struct RunTimes {
    double Wall = 0;            // seconds
    double Processor = 0;       // user and system seconds, all threads
    double PeakResidentMb = 0;  // a child's highest resident memory (RunProcess only)
};

// The lowest wall and processor time of several runs.
struct BestTimes {
    double Wall = 1e30;
    double Processor = 1e30;

    void Keep(const RunTimes& run);
};

// Processor seconds (user and system, all threads) of this process so far.
double ProcessorSeconds();

// Wall and processor time of this process from the clock's making.
class RunClock {
public:
    RunClock();
    RunTimes Elapsed() const;

private:
    double wallStart_;
    double processorStart_;
};

// Starts args[0] (looked up in PATH) with args and waits for it; its figures are those of the
// ended process, its wall time holds its start. quiet: its standard output goes nowhere.
// Throws std::runtime_error when it cannot start or does not end with status 0.
RunTimes RunProcess(const std::vector<std::string>& args, bool quiet = false);

// The descriptors this process holds open; -1 when /proc cannot be read.
int OpenDescriptors();

// This process's resident memory now, in MB; -1 when /proc cannot be read.
double ResidentMb();
// This process's highest resident memory (in MB, -1 when /proc cannot be read) since the
// process began or since the last ResetPeakResident, which sets it to what is resident now.
double PeakResidentMb();
void ResetPeakResident();

// One command-line option: its name and what its value does (a switch takes none).
struct Option {
    const char* Name;
    std::function<void(const char* value)> Take;
    bool Switch = false;
};

// Reads argv against the options. An unknown option or one without its value prints
// "usage: PROGRAM usage" and returns false.
bool ReadOptions(int argc, char** argv, const char* usage, std::initializer_list<Option> options);

// Sets the offscreen platform unless QT_QPA_PLATFORM names one, so that windows need no display;
// silent: sound goes to SDL's dummy driver unless SDL_AUDIODRIVER names one. Before the
// application is made.
void UseOffscreenPlatform(bool silent = false);

// A file's length and size ("12.00 s, 3456 kB"), or "unreadable".
std::string DescribeFile(const std::string& path);

// Loads the engine's libraries and keeps their log to errors. Prints why and returns false when
// the libraries cannot be loaded.
bool LoadEngine();

// Registers the devices, where the clips come from ("lavfi"). The device library is loaded here,
// at run time, and only by the process that makes clips: our programs do not link it, and a
// measured child run must start with the libraries they start with. Prints why and returns false
// when it cannot be loaded.
bool RegisterDevices();

// Limits the picture code to the loops of processors without the wider ones, on one that has
// them: "avx2", "sse41", "sse2" (the loops every x86-64 processor runs) or "portable" (those
// of every other processor). False for another name.
bool LimitWideLoopsTo(const std::string& name);

// A fresh folder /tmp/kavel-bench-XXXXXX, removed with everything in it when the object goes,
// unless kept (its name is printed then).
class TemporaryFolder {
public:
    explicit TemporaryFolder(bool keep);
    ~TemporaryFolder();
    // The folder goes with the one moved to.
    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;

    // False (with the reason printed) when the folder could not be made.
    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool keep_;
};

}  // namespace kavel::bench
