/*
 * Turns a batch run's events into the JSON lines of --progress json. Start, Progress, File and
 * Summary each build one QJsonObject and pass it to WriteLine, so every call yields exactly one
 * line. The class keeps no state of its own beyond the stream, so the start-first, summary-last
 * order rests with the caller. Unknown figures are written as JSON null rather than zero, and
 * times, speeds and estimates are rounded so the lines stay short.
 */
#include "cli/JsonProgress.h"

#include "queue/BatchRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

void WriteLine(std::ostream& out, const QJsonObject& object) {
    // Compact form keeps the object on one line, and the flush puts it out at once, so a reader on
    // a pipe sees each line as it is written.
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << '\n' << std::flush;
}

// Seconds to the millisecond, from the engine's microseconds.
double SecondsOf(int64_t microseconds) {
    // Rounds to whole milliseconds before dividing again: 1234567 µs gives 1234.567, then 1235,
    // then 1.235 s.
    return std::round(double(microseconds) / 1000.0) / 1000.0;
}

}  // namespace

const char* FileStateName(FileState state) {
    switch (state) {
        case FileState::Converted:
            return "converted";
        case FileState::Failed:
            return "failed";
        case FileState::Skipped:
            return "skipped";
        case FileState::Stopped:
            return "stopped";
    }
    // Only a value outside the four enumerators gets here, and it is reported as "failed".
    return "failed";
}

void JsonProgress::Start(int files, int profileCode, const std::string& profileName,
                         const std::string& outputFolder) {
    QJsonObject object{{"type", "start"},
                       {"files", files},
                       {"profile", profileCode},
                       {"output_folder", QString::fromStdString(outputFolder)}};
    // An empty name becomes null rather than "".
    object["profile_name"] =
        profileName.empty() ? QJsonValue() : QString::fromStdString(profileName);
    WriteLine(out_, object);
}

void JsonProgress::Progress(int index, const std::string& file, const ProgressView& view) {
    const ProgressInfo& figures = view.Figures;
    const double elapsed = double(figures.RunTime) / 1e6;
    // A negative position is clamped to 0 before conversion.
    const double done = SecondsOf(std::max<int64_t>(figures.CurrentDuration, 0));
    // What is not known is null rather than 0: no total, no time spent yet.
    QJsonObject object{
        {"type", "progress"},           {"index", index}, {"file", QString::fromStdString(file)},
        {"state", "converting"},        {"time", done},   {"size", qint64(figures.TotalSize)},
        {"frames", figures.FrameNumber}};
    object["percent"] = view.Percent >= 0 ? QJsonValue(view.Percent) : QJsonValue();
    object["duration"] =
        figures.TotalDuration > 0 ? QJsonValue(SecondsOf(figures.TotalDuration)) : QJsonValue();
    // The converted media time over the wall time: 30 s done in 20 s gives 1.5, rounded to
    // hundredths.
    object["speed"] =
        elapsed > 0 ? QJsonValue(std::round(done / elapsed * 100) / 100) : QJsonValue();
    // Frames over wall time, rounded to the nearest whole number: 120 frames in 4 s gives 30.
    // Before any time has passed, the engine's own FPS figure is used.
    object["fps"] = elapsed > 0 ? QJsonValue(int(figures.FrameNumber / elapsed + 0.5))
                                : QJsonValue(figures.FPS);
    // The time so far, scaled by the share still to do: 20 s at 40 % gives 20 × 60 / 40 = 30.0 s.
    // This is null at 0 % (no rate yet) and at 100 %.
    object["left"] =
        elapsed > 0 && view.Percent > 0 && view.Percent < 100
            ? QJsonValue(std::round(elapsed * (100 - view.Percent) / view.Percent * 10) / 10)
            : QJsonValue();
    WriteLine(out_, object);
}

void JsonProgress::File(int index, const std::string& file, FileState state,
                        const std::string& result, const std::string& output, int64_t outputSize,
                        double seconds) {
    QJsonObject object{{"type", "file"},
                       {"index", index},
                       {"file", QString::fromStdString(file)},
                       {"state", FileStateName(state)},
                       {"result", QString::fromStdString(result)}};
    // Without an output file, the output, size and seconds keys are left out altogether rather
    // than written as null.
    if (!output.empty()) {
        object["output"] = QString::fromStdString(output);
        object["size"] = qint64(outputSize);
        object["seconds"] = std::round(seconds * 10) / 10;
    }
    WriteLine(out_, object);
}

void JsonProgress::Summary(const std::vector<FileState>& states, int status) {
    QJsonObject object{{"type", "summary"}, {"files", int(states.size())}, {"status", status}};
    // Each of the four states gets its own key, even with a zero count. For example, {Converted,
    // Failed, Converted} gives converted 2, failed 1, skipped 0 and stopped 0.
    for (const FileState counted :
         {FileState::Converted, FileState::Failed, FileState::Skipped, FileState::Stopped}) {
        int count = 0;
        for (const FileState state : states) count += state == counted ? 1 : 0;
        object[FileStateName(counted)] = count;
    }
    WriteLine(out_, object);
}

}  // namespace kavel
