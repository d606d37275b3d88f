#pragma once

// What the conversion benchmarks share: the clip they convert, a prompter for a run that has
// nobody to ask, the profile catalog, their folders and settings, a conversion of the clip.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchProcess.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/MainThread.h"
#include "engine/options/OptionParser.h"
#include "engine/probe/MediaProbe.h"
#include "engine/service/ConvertEngine.h"
#include "engine/transcoder/Transcoder.h"
#include "profiles/ProfileCatalog.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"

namespace kavel::bench {

// Questions are answered yes and messages printed.
class PrintingPrompter : public Prompter {
public:
    void ShowMessage(const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
};

using ClipOptions = std::vector<std::pair<std::string, std::string>>;

// MPEG-4 at a high quality with the tone in AAC stereo: what most benchmarks convert.
inline const ClipOptions Mpeg4Clip = {
    {"vcodec", "mpeg4"}, {"qscale", "3"}, {"acodec", "aac"}, {"ac", "2"}};

// A moving test picture of width x height at 25 fps, run through filters when there are any
// (",noise=..."), with a 440 Hz tone, encoded with the output options; made by the engine
// itself. Throws FFmpegException when it cannot be written.
inline void MakeClip(const std::string& path, double seconds, int width, int height,
                     const ClipOptions& options = Mpeg4Clip, const std::string& filters = {}) {
    char graph[320];
    std::snprintf(graph, sizeof graph,
                  "testsrc2=size=%dx%d:rate=25:duration=%g%s[out0];sine=frequency=440:"
                  "sample_rate=44100:duration=%g[out1]",
                  width, height, seconds, filters.c_str(), seconds);
    if (!RegisterDevices())
        throw FFmpegException("the device library is needed for the clip");
    Transcoder generator;
    generator.State().Generic.Create();
    generator.State().Verbose = -1;
    OptionParser parser(generator.State(), generator);
    parser.SetOption("f", "lavfi");
    if (!generator.OpenInputFile(graph))
        throw FFmpegException(generator.ErrorText());
    for (const auto& [name, value] : options) parser.SetOption(name, value);
    if (generator.OpenOutputFile(path, false) < 0)
        throw FFmpegException(generator.ErrorText());
    generator.Transcode();
    generator.Release();
}

// What a conversion benchmark works in: the profile catalog that the build copies beside the
// programs, and a folder of its own.
struct Workplace {
    QString CatalogPath;
    TemporaryFolder Folder;

    QString FolderPath() const { return QString::fromStdString(Folder.Path()); }
};

// Where the build copies the profile catalog: beside the programs. After the application is made.
inline QString CatalogBesideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kaveliphoneformat.ini");
}

// Loads the engine (LoadEngine), finds the catalog and makes the folder; prints why and returns
// nothing when one of them fails. After the application is made.
inline std::optional<Workplace> PrepareWorkplace(bool keep) {
    if (!LoadEngine())
        return std::nullopt;
    const QString catalog = CatalogBesideProgram();
    if (!QFileInfo::exists(catalog)) {
        std::fprintf(stderr, "no profile catalog at %s\n", qPrintable(catalog));
        return std::nullopt;
    }
    TemporaryFolder folder(keep);
    if (!folder.Made())
        return std::nullopt;
    return Workplace{catalog, std::move(folder)};
}

// Empties folder, or makes it; returns it.
inline QString FreshFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// A fresh folder with a settings file that sends the outputs to its folder "out" and chooses
// the profile; returns the settings file's path.
inline QString FreshSettings(const QString& folder, int profile) {
    const QString file = FreshFolder(folder) + QStringLiteral("/settings.ini");
    AppSettings settings(file);
    settings.SetOutPutDir(folder + QStringLiteral("/out"));
    settings.SetFormat(QString::number(profile), QString());
    return file;
}

// One clip in a list of its own over a fresh folder's settings, converted through the batch run
// as the main window's Start does, with the profile's defaults.
class SingleConversion {
public:
    SingleConversion(const QString& folder, const QString& catalogPath, int profile,
                     const std::string& clip, int codecThreads)
        : settings_(FreshSettings(folder, profile)),
          catalog_(catalogPath),
          list_(settings_, catalog_, prompter_, [](const QString& path, int64_t* us) {
              MediaProbe probe;
              FileStreamInfo info;
              if (!probe.LoadFile(path.toStdString()) || !probe.GetFileStreamInfo(info))
                  return false;
              *us = info.Duration;
              return true;
          }) {
        engine_.SetCodecThreads(codecThreads);
        list_.Add({QString::fromStdString(clip)});
        if (list_.Count() != 1)
            throw std::runtime_error("the clip was not added");
    }

    // The clip's row, for what a test sets before converting.
    ListRow& Row() { return list_.Row(0); }
    // The run's settings, for a profile value other than its default.
    AppSettings& Settings() { return settings_; }

    // Converts with the output options added to the profile's; returns the seconds from the
    // run's start to the closed output. Throws std::runtime_error when the run does not start or
    // the row does not finish.
    double Convert(const std::string& extraOutputOptions = {}) {
        BatchRun run(engine_, list_, settings_, catalog_, prompter_);
        run.ExtraOutputOptions = extraOutputOptions;
        const auto start = std::chrono::steady_clock::now();
        if (!run.Start())
            throw std::runtime_error("the batch run did not start");
        // As the command line waits: the run's calls wake the main thread, and between them it
        // looks every 100 ms (the default 10 ms woke it a hundred times a second for nothing).
        WaitPumping([&run] { return !run.Running(); }, std::chrono::milliseconds(100));
        run.Finish();
        const auto end = std::chrono::steady_clock::now();
        if (Row().Progress != QStringLiteral("100%"))
            throw std::runtime_error("the conversion did not finish: " +
                                     Row().FailReason.toStdString());
        return std::chrono::duration<double>(end - start).count();
    }

private:
    AppSettings settings_;
    ProfileCatalog catalog_;
    PrintingPrompter prompter_;
    ConvertEngine engine_;
    ConversionList list_;
};

}  // namespace kavel::bench
