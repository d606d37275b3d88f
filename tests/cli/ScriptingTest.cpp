// kavel-convert as a script drives it: --version, one line for a wrong command line, the exit
// statuses in --help and the manual page, and --progress json read line by line.

#include "BuildInfo.h"
#include "cli/CommandLine.h"
#include "cli/JsonProgress.h"
#include "engine/base/FFmpegLoader.h"
#include "queue/BatchRun.h"
#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each line as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(text)) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

TEST(ScriptingTest, VersionNamesTheProgramItsLicenceAndTheRunningLibraries) {
    const RunResult result = RunProgram({"--version"});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Errors, "");
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_GE(lines.size(), 3u) << result.Out;
    EXPECT_EQ(lines[0], std::string("kavel-convert ") + build::PackageVersion);
    EXPECT_EQ(lines[1], std::string("Licence: ") + build::Licence);
    for (const LibraryRelease& library : RunningLibraryReleases())
        EXPECT_NE(result.Out.find("  lib" + library.Name + " " + library.Version + "\n"),
                  std::string::npos)
            << result.Out;
    EXPECT_NE(result.Out.find("\nRunning with FFmpeg "), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("  libavcodec "), std::string::npos) << result.Out;
}

// A wrong command line is one line on the standard error that says what and where to look,
// and status 2; the help is not repeated.
TEST(ScriptingTest, AWrongCommandLineIsOneLineAndStatusTwo) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--frobnicate", "x.avi"}, "kavel-convert: unknown option --frobnicate; try --help\n"},
        {{"--zoom", "wide", "x.avi"},
         "kavel-convert: invalid value 'wide' for --zoom (expected full, lbox, pan or center); "
         "try --help\n"},
        {{"x.avi", "--progress"}, "kavel-convert: option --progress needs a value; try --help\n"},
        {{"--progress", "xml", "x.avi"},
         "kavel-convert: invalid value 'xml' for --progress (expected line or json); try --help\n"},
        {{"--version", "--info"},
         "kavel-convert: option --info cannot be combined with another action; try --help\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = RunProgram(c.arguments);
        EXPECT_EQ(result.Status, 2) << c.error;
        EXPECT_EQ(result.Errors, c.error);
        EXPECT_EQ(result.Out, "");
    }
}

TEST(ScriptingTest, HelpAndTheManualPageGiveEveryOptionAndTheExitStatuses) {
    const std::string usage = UsageText();
    for (const char* status :
         {"\n  0  every file converted", "\n  1  some file failed, was skipped",
          "\n  2  a usage error", "130 for Ctrl-C, 143 for SIGTERM"})
        EXPECT_NE(usage.find(status), std::string::npos) << status << "\n" << usage;

    // The manual page is written by hand: every option of the table must be in it.
    const std::string page = ReadAll(std::string(KAVEL_SOURCE_DIR) + "/data/man/kavel-convert.1");
    ASSERT_FALSE(page.empty());
    int options = 0;
    for (const std::string& line : Lines(usage)) {
        if (line.rfind("  -", 0) != 0)
            continue;
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        std::string roff;
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        ++options;
        if (!roff.empty() && roff.back() == ',')
            roff.pop_back();
        // The option itself, not a longer one it begins ("--list" of "--list-profiles").
        bool found = false;
        for (size_t at = page.find(roff); !found && at != std::string::npos;
             at = page.find(roff, at + 1)) {
            const char next = at + roff.size() < page.size() ? page[at + roff.size()] : '\n';
            found = !std::isalnum(static_cast<unsigned char>(next)) && next != '\\';
        }
        EXPECT_TRUE(found) << name << " is not in the manual page";
    }
    EXPECT_GT(options, 30);
    EXPECT_NE(page.find(".SH EXIT STATUS"), std::string::npos);
    EXPECT_NE(page.find("130 for Ctrl-C, 143 for SIGTERM"), std::string::npos);
}

// What a front end reads of a file while it converts: what is not known yet is null, not 0.
TEST(ScriptingTest, AProgressObjectHasEveryFigure) {
    ProgressView view;
    view.Figures.CurrentDuration = 1'500'000;
    view.Figures.TotalSize = 4096;
    view.Figures.FrameNumber = 30;
    const struct {
        const char* name;
        int percent;
        int64_t total;
        int64_t runTime;
        QJsonValue expectedPercent, duration, speed, left;
    } cases[] = {
        {"known length", 25, 6'000'000, 500'000, 25, 6.0, 3.0, 1.5},
        {"unknown length", -1, -1, 500'000, QJsonValue(), QJsonValue(), 3.0, QJsonValue()},
        {"no time spent yet", 25, 6'000'000, 0, 25, 6.0, QJsonValue(), QJsonValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Percent = c.percent;
        view.Figures.TotalDuration = c.total;
        view.Figures.RunTime = c.runTime;
        std::ostringstream out;
        JsonProgress(out).Progress(1, "b file.mp4", view);
        const std::vector<QJsonObject> objects = JsonLines(out.str());
        ASSERT_EQ(objects.size(), 1u) << out.str();
        const QJsonObject& o = objects[0];
        EXPECT_EQ(o["type"], "progress");
        EXPECT_EQ(o["index"], 1);
        EXPECT_EQ(o["file"], "b file.mp4");
        EXPECT_EQ(o["state"], "converting");
        EXPECT_EQ(o["percent"], c.expectedPercent);
        EXPECT_EQ(o["time"], 1.5);
        EXPECT_EQ(o["duration"], c.duration);
        EXPECT_EQ(o["size"], 4096);
        EXPECT_EQ(o["speed"], c.speed);
        EXPECT_EQ(o["left"], c.left);
    }
}

// Two files, one of which fails (its output outgrows a file size limit, as on a full disk):
// every line is a JSON object, each file gets one "file" object saying how it fared, and the
// summary counts one converted, one failed, and gives the exit status.
TEST(ScriptingTest, JsonProgressOfARunWithAFailure) {
    const std::string folder = fixtures::TempPath("json-progress");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto clip = [](double seconds) {
        return fixtures::MakeMedia({.Container = "wav",
                                    .Seconds = seconds,
                                    .Video = false,
                                    .AudioStreams = 1,
                                    .AudioCodec = "pcm_s16le"});
    };
    // WAV out: 0.05 s is some 9 KB, 1 s some 176 KB, against a limit of 20 KB.
    const std::string small = clip(0.05);
    const std::string large = clip(1.0);
    const RunResult result =
        RunProgram({"--settings", folder + "/settings.ini", "--output-dir", folder + "/out",
                    "--profile", "504", "--progress", "json", large, small},
                   {"sh", "-c", "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\""});
    EXPECT_EQ(result.Status, 1) << result.Out << result.Errors;

    const std::vector<QJsonObject> objects = JsonLines(result.Out);
    ASSERT_GE(objects.size(), 4u) << result.Out;
    EXPECT_EQ(objects.front()["type"], "start");
    EXPECT_EQ(objects.front()["files"], 2);
    EXPECT_EQ(objects.front()["profile"], 504);
    std::map<int, QJsonObject> files;
    for (size_t i = 1; i + 1 < objects.size(); ++i) {
        const QJsonObject& o = objects[i];
        if (o["type"] == "file") {
            EXPECT_EQ(files.count(o["index"].toInt()), 0u) << "one file object per file";
            files[o["index"].toInt()] = o;
        } else {
            EXPECT_EQ(o["type"], "progress");
            EXPECT_TRUE(o["percent"].isDouble() || o["percent"].isNull());
        }
    }
    ASSERT_EQ(files.size(), 2u) << result.Out;
    EXPECT_EQ(files[0]["file"], QString::fromStdString(large));
    EXPECT_EQ(files[0]["state"], "failed") << result.Out;
    EXPECT_TRUE(files[0]["result"].toString().contains("File too large"));
    EXPECT_FALSE(files[0].contains("output"));
    EXPECT_EQ(files[1]["file"], QString::fromStdString(small));
    EXPECT_EQ(files[1]["state"], "converted");
    EXPECT_TRUE(fs::exists(files[1]["output"].toString().toStdString()));
    EXPECT_EQ(files[1]["size"].toInteger(),
              qint64(fs::file_size(files[1]["output"].toString().toStdString())));

    const QJsonObject& summary = objects.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["files"], 2);
    EXPECT_EQ(summary["converted"], 1);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["skipped"], 0);
    EXPECT_EQ(summary["stopped"], 0);
    EXPECT_EQ(summary["status"], 1);
}

}  // namespace
}  // namespace kavel
