/*
 * Provides three test helpers that share one TranscoderState: a TranscoderFiles implementation
 * that records what the parser asks of it, a log collector, and a fixture that wires both to an
 * OptionParser. FakeFiles reads and clears the same fields the parser writes, so a forced format
 * or codec name set before an input or output is opened is used up by that open. LogCapture takes
 * over the engine logger's callback for its lifetime and restores the previous level and trigger
 * setting afterwards.
 */
#pragma once

// A transcoder stand-in for the option tests: it records what the parser and
// the walkers ask of it, together with the option state at that moment, and
// captures the engine's log lines.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/options/OptionParser.h"
#include "engine/options/TranscoderState.h"

namespace kavel::testing {

// One successful OpenOutputFile call, with the video and audio codec names the state held when it
// was made.
struct OpenedOutput {
    std::string FileName;
    bool Join = false;
    std::string VideoCodec;
    std::string AudioCodec;
};

// FrameWidth is copied from the state when the stream is requested, so it shows whether an earlier
// input's picture size had reached the state by then.
struct AddedStream {
    AVMediaType Kind;
    std::string Codec;  // the kind's codec name when the stream was asked for
    int FrameWidth;
};

class FakeFiles : public TranscoderFiles {
public:
    explicit FakeFiles(TranscoderState& state) : state_(state) {}

    // The name and forced format are recorded before InputError is checked, so a failing open
    // still uses up the forced format; clearing it makes a format apply to the next input only.
    bool OpenInputFile(const std::string& fileName) override {
        InputNames.push_back(fileName);
        InputFormats.push_back(state_.ForcedFormat);
        state_.ForcedFormat.clear();
        if (!InputError.empty())
            return false;
        // An opened input makes its picture the current frame.
        state_.FrameWidth = InputWidth;
        state_.FrameHeight = InputHeight;
        return true;
    }

    // With OutputError set, returns -1 and records nothing, leaving the codec names in place;
    // otherwise returns the new output's index (0 for the first, 1 for the second).
    int OpenOutputFile(const std::string& fileName, bool join) override {
        if (!OutputError.empty())
            return -1;
        Outputs.push_back({fileName, join, state_.VideoCodecName, state_.AudioCodecName});
        state_.OutputFiles.emplace_back();
        state_.VideoCodecName.clear();
        state_.AudioCodecName.clear();
        return static_cast<int>(state_.OutputFiles.size()) - 1;
    }

    // InputError is returned when both are set.
    std::string ErrorText() const override {
        return !InputError.empty() ? InputError : OutputError;
    }

    // Any kind other than video or audio reads the subtitle codec name.
    void NewStream(AVMediaType kind) override {
        const std::string& codec = kind == AVMEDIA_TYPE_VIDEO   ? state_.VideoCodecName
                                   : kind == AVMEDIA_TYPE_AUDIO ? state_.AudioCodecName
                                                                : state_.SubtitleCodecName;
        Streams.push_back({kind, codec, state_.FrameWidth});
    }

    // The arguments are kept even when HookLoads makes the load fail.
    bool AddVideoHook(const std::vector<std::string>& args) override {
        HookArgs = args;
        return HookLoads;
    }

    void EnableCustomHook() override { CustomHookEnabled = true; }

    std::vector<std::string> InputNames;
    std::vector<std::string> InputFormats;
    std::vector<OpenedOutput> Outputs;
    std::vector<AddedStream> Streams;
    std::vector<std::string> HookArgs;
    bool HookLoads = true;
    bool CustomHookEnabled = false;
    std::string InputError;
    std::string OutputError;
    int InputWidth = 160;
    int InputHeight = 120;

private:
    TranscoderState& state_;
};

// Gathers the log lines delivered while it lives.
class LogCapture {
public:
    LogCapture() {
        EngineLogger& logger = EngineLogger::Instance();
        savedLevel_ = logger.GetLogLevel();
        savedTrigger_ = logger.GetTriggerEventInMainThread();
        // The trigger setting is turned off while capturing and put back by the destructor.
        logger.SetTriggerEventInMainThread(false);
        logger.SetLogLevel(llDebug);
        logger.SetOnLog([this](const void*, uint32_t, LogLevel level, const std::string& message) {
            Lines.emplace_back(level, message);
        });
    }
    ~LogCapture() {
        EngineLogger& logger = EngineLogger::Instance();
        // The callback is cleared before anything else because its lambda captures this, which is
        // gone once the destructor finishes.
        logger.SetOnLog(nullptr);
        logger.SetLogLevel(savedLevel_);
        logger.SetTriggerEventInMainThread(savedTrigger_);
    }

    bool Has(LogLevel level, const std::string& message) const {
        for (const auto& [lineLevel, text] : Lines)
            if (lineLevel == level && text == message)
                return true;
        return false;
    }
    bool HasContaining(const std::string& part) const {
        for (const auto& line : Lines)
            if (line.second.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::pair<LogLevel, std::string>> Lines;

private:
    LogLevel savedLevel_ = llInfo;
    bool savedTrigger_ = true;
};

// A fresh task's option state with the stand-in and a parser over both.
class OptionTest : public ::testing::Test {
protected:
    // State is declared first because Files and Parser hold references to it, and members are
    // built in declaration order; Logs, declared last, is destroyed first.
    TranscoderState State;
    FakeFiles Files{State};
    OptionParser Parser{State, Files};
    LogCapture Logs;

    // Looks the name up in the kind's generic codec option list; callers dereference the result
    // only after a match.
    const std::string* CodecOption(AVMediaType kind, const std::string& name) const {
        return FindListOption(State.Generic.Codec[kind], name);
    }

    // The message of the FFmpegException that applying the option raises, or "".
    std::string ErrorOf(const std::string& name, const std::string& value);
};

// Only FFmpegException is caught; any other exception propagates out of the test.
inline std::string OptionTest::ErrorOf(const std::string& name, const std::string& value) {
    try {
        Parser.SetOption(name, value);
    } catch (const FFmpegException& error) {
        return error.what();
    }
    return "";
}

}  // namespace kavel::testing
