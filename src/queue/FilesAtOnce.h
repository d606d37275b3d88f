#pragma once

#include <cstdint>
#include <string>

namespace kavel {

// How many files a batch run converts at the same time when the choice is "Automatic" (the
// preference "Files converted at once", and kavel-convert's --jobs auto).
//
// The rule, in the order it narrows the count:
// 1. Every processor the program may run on (its affinity, not the machine's count) should
//    have work: a file whose encoder uses U threads well takes U of them, so ceil(P / U) files
//    keep P processors busy.
// 2. At least two files while there are two processors: even an encoder that spreads over many
//    threads leaves processors idle in the serial parts of a file (opening, reading, decoding,
//    scaling, sound, writing, the end of the file), and a second file fills them.
// 3. No more than half of the memory the system has available, at the memory one file of the
//    profile's picture size is expected to hold (frames in flight, the encoder's look-ahead).
// 4. Never more files than the run has, nor more than P, and never fewer than one.
// U comes from the encoder's kind and the picture's height in macroblock rows (16 pixels):
// encoders that thread over whole frames (x264, x265, SVT-AV1, VP9) use one thread well per 16
// rows (1080p: 4, 720p: 2, 480p and less: 1); the library's own encoders that thread over
// slices (MPEG-4, MPEG-1/2, H.263+, WMV, FLV, MJPEG, DV) one per 32 rows (1080p: 2, less: 1);
// other encoders and audio-only profiles one. bench/README.md shows the measurements behind it.
struct FilesAtOnceFacts {
    int Processors = 1;            // in the process's affinity
    int UsefulThreads = 1;         // threads one file's encoder uses well at its picture size
    int64_t AvailableMemory = -1;  // bytes; -1 when unknown (then memory sets no limit)
    int64_t FileMemory = 0;        // bytes one file is expected to hold
    int Files = 1;                 // files of the run
};

// The video work of one file: the encoder's name ("copy" or empty for none) and the size of
// the pictures it writes (0 when unknown).
struct FileWorkload {
    std::string VideoCodec;
    int Width = 0;
    int Height = 0;
};

namespace files_at_once {

// The preference's stored value for "Automatic"; 1..Processors() are counts.
inline constexpr int Automatic = 0;

// The count the rule gives for these facts.
int Choose(const FilesAtOnceFacts& facts);
// Why: "2 at once: 2 processors, mpeg4 at 320x240 uses 1 thread well, memory allows 40".
std::string Explain(const FilesAtOnceFacts& facts, const FileWorkload& workload);

// The processors this process may run on (sched_getaffinity), at least 1.
int Processors();
// MemAvailable of /proc/meminfo in bytes, -1 when it cannot be read.
int64_t AvailableMemory();
int UsefulThreads(const FileWorkload& workload);
int64_t FileMemory(const FileWorkload& workload);
// The facts of this machine and process for a run of files files with this workload.
FilesAtOnceFacts Gather(const FileWorkload& workload, int files);

}  // namespace files_at_once

}  // namespace kavel
