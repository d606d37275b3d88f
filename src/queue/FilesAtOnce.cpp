/*
 * Picks how many files to convert at once from the processors this process may run on, how many
 * threads one file's video encoder uses well, the memory available and the number of files. Gather
 * collects these facts from Linux (the CPU affinity mask and /proc/meminfo) and from the workload.
 * Choose turns the facts into a count, and Explain writes that count and its reasons as one line
 * of text.
 */
#include "queue/FilesAtOnce.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kavel::files_at_once {

namespace {

// Encoders that spread one file over threads working on whole frames, and the library's own
// encoders that split each picture into slices; see the header for the rows per thread.
constexpr std::array<std::string_view, 8> kFrameThreaded = {
    "libx264", "h264", "libx265", "hevc", "libsvtav1", "libvpx-vp9", "vp9", "libaom-av1"};
// Encoders named in neither list count as using one thread well.
constexpr std::array<std::string_view, 12> kSliceThreaded = {
    "mpeg4", "mpeg1video", "mpeg2video", "h263p", "msmpeg4", "msmpeg4v2",
    "wmv1",  "wmv2",       "flv",        "mjpeg", "dvvideo", "libxvid"};
// These are counts of 16-pixel block rows per thread.
constexpr int kFrameRowsPerThread = 16;
constexpr int kSliceRowsPerThread = 32;
constexpr int kMaxUsefulThreads = 16;

// Memory of a file besides its pictures (demuxer and muxer buffers, codec contexts, the sound),
// and the pictures it holds at once: the look-ahead of the frame-threaded encoders is the most.
constexpr int64_t kFileBaseMemory = 48ll << 20;
constexpr int kFramesHeld = 16;
constexpr int kLookAheadFramesHeld = 48;

template <size_t N>
bool In(const std::array<std::string_view, N>& names, const std::string& codec) {
    return std::find(names.begin(), names.end(), codec) != names.end();
}

// A "copy" stream or a size of zero means there are no pictures to encode, so the file counts as
// one thread and base memory only.
bool HasVideo(const FileWorkload& workload) {
    return !workload.VideoCodec.empty() && workload.VideoCodec != "copy" && workload.Width > 0 &&
           workload.Height > 0;
}

}  // namespace

int Choose(const FilesAtOnceFacts& facts) {
    const int processors = std::max(facts.Processors, 1);
    const int useful = std::max(facts.UsefulThreads, 1);
    // This is a ceiling division: 12 processors with 4 useful threads give 3 files.
    int count = (processors + useful - 1) / useful;
    // With two or more processors, at least two files run, even when one file could use every
    // processor.
    if (processors >= 2)
        count = std::max(count, 2);
    if (facts.AvailableMemory > 0 && facts.FileMemory > 0)
        count = int(std::min<int64_t>(count, facts.AvailableMemory / 2 / facts.FileMemory));
    // Files of 0 also ends as 1.
    count = std::min({count, processors, facts.Files});
    return std::max(count, 1);
}

std::string Explain(const FilesAtOnceFacts& facts, const FileWorkload& workload) {
    std::ostringstream text;
    text << Choose(facts) << " at once: " << facts.Processors
         << (facts.Processors == 1 ? " processor, " : " processors, ");
    if (HasVideo(workload))
        text << workload.VideoCodec << " at " << workload.Width << "x" << workload.Height
             << " uses " << facts.UsefulThreads
             << (facts.UsefulThreads == 1 ? " thread well" : " threads well");
    else
        text << "no pictures to encode";
    if (facts.AvailableMemory > 0 && facts.FileMemory > 0)
        text << ", memory allows " << facts.AvailableMemory / 2 / facts.FileMemory;
    text << ", " << facts.Files << (facts.Files == 1 ? " file" : " files");
    return text.str();
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity cannot be read, the count falls back to one processor.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

int64_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    int64_t kilobytes = 0;
    std::string unit;
    // Each line reads as "Name: value kB", and getline drops the unit. Without a MemAvailable line
    // the result is -1, which Choose treats as unknown.
    while (meminfo >> name >> kilobytes) {
        std::getline(meminfo, unit);
        if (name == "MemAvailable:")
            return kilobytes * 1024;
    }
    return -1;
}

int UsefulThreads(const FileWorkload& workload) {
    if (!HasVideo(workload))
        return 1;
    // For example, a height of 1080 gives 68 block rows, so 4 threads for a frame-threaded encoder
    // and 2 for a slice-threaded one.
    const int rows = (workload.Height + 15) / 16;
    int useful = 1;
    if (In(kFrameThreaded, workload.VideoCodec))
        useful = rows / kFrameRowsPerThread;
    else if (In(kSliceThreaded, workload.VideoCodec))
        useful = rows / kSliceRowsPerThread;
    return std::clamp(useful, 1, kMaxUsefulThreads);
}

int64_t FileMemory(const FileWorkload& workload) {
    if (!HasVideo(workload))
        return kFileBaseMemory;
    // A picture takes one and a half bytes a pixel. At 1920x1080 that is 3,110,400 bytes, and 48
    // held frames plus base memory come to 199,630,848 bytes.
    const int64_t picture = int64_t(workload.Width) * workload.Height * 3 / 2;
    const int held = In(kFrameThreaded, workload.VideoCodec) ? kLookAheadFramesHeld : kFramesHeld;
    return kFileBaseMemory + picture * held;
}

FilesAtOnceFacts Gather(const FileWorkload& workload, int files) {
    FilesAtOnceFacts facts;
    facts.Processors = Processors();
    facts.UsefulThreads = UsefulThreads(workload);
    facts.AvailableMemory = AvailableMemory();
    facts.FileMemory = FileMemory(workload);
    facts.Files = files;
    return facts;
}

}  // namespace kavel::files_at_once
