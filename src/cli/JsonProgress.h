#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavel {

struct ProgressView;

// How one file given on the command line fared: converted; failed (the conversion or the
// making of its task failed, or a join took only part of it); skipped (the list did not take
// it: no media, not a regular file, given twice); stopped (the run was stopped before or while
// it was converted).
enum class FileState { Converted, Failed, Skipped, Stopped };

// The state's name in the JSON objects: "converted", "failed", "skipped", "stopped".
const char* FileStateName(FileState state);

// What --progress json writes: one JSON object a line on out, each line whole and flushed at
// once, so that a script or another front end follows a run line by line. Every object has a
// "type": "start" first, then "progress" (about twice a second per file converting), "file"
// (once for every file given, as soon as its fate is known) and "summary" last. Files are
// named as given and counted by "index", their place among the files given, from 0. Main
// thread.
class JsonProgress {
public:
    explicit JsonProgress(std::ostream& out) : out_(out) {}

    void Start(int files, int profileCode, const std::string& profileName,
               const std::string& outputFolder);
    void Progress(int index, const std::string& file, const ProgressView& view);
    // output: the converted file, empty when there is none; its size and the seconds the
    // conversion took go with it.
    void File(int index, const std::string& file, FileState state, const std::string& result,
              const std::string& output, int64_t outputSize, double seconds);
    // status: the exit status the program ends with.
    void Summary(const std::vector<FileState>& states, int status);

private:
    std::ostream& out_;
};

}  // namespace kavel
