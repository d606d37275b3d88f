#include "cli/ConvertCommand.h"

#include "cli/JsonProgress.h"

#include "app/Program.h"
#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/SleepInhibitor.h"
#include "common/TimeText.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "engine/service/ConvertEngine.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileSeed.h"
#include "profiles/ProfileTable.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "queue/KeptList.h"
#include "queue/OutputNaming.h"

#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QUrl>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace kavel {

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted = true;
}

// Questions and messages of the model, answered on the terminal.
class TerminalPrompter : public Prompter {
public:
    TerminalPrompter(std::ostream& errors, bool yes) : errors_(errors), yes_(yes) {}

    void ShowMessage(const QString& caption, const QString& text) override {
        errors_ << "kavel-convert: " << caption.toStdString() << ": " << text.toStdString() << "\n";
    }

    bool AskYesNo(const QString& caption, const QString& text) override {
        errors_ << "kavel-convert: " << caption.toStdString() << ": " << text.toStdString();
        if (yes_) {
            errors_ << " yes\n";
            return true;
        }
        if (!isatty(STDIN_FILENO)) {
            errors_ << " no (use --yes to answer yes)\n";
            return false;
        }
        errors_ << " [y/N] " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    }

private:
    std::ostream& errors_;
    bool yes_;
};

std::string SizeText(int64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    if (bytes >= 1024 * 1024)
        text << double(bytes) / (1024 * 1024) << " MB";
    else
        text << double(bytes) / 1024 << " KB";
    return text.str();
}

std::string Seconds(int64_t microseconds) {
    return FormatSeconds(microseconds < 0 ? 0 : microseconds / 1000000).toStdString();
}

// Frames written per second of the file's own conversion time (the engine's own figure is 0
// for the first second of a file).
int FramesPerSecond(const ProgressInfo& figures, double elapsedSeconds) {
    if (elapsedSeconds <= 0)
        return figures.FPS;
    return int(figures.FrameNumber / elapsedSeconds + 0.5);
}

// The outcome of one file, for the summary.
struct FileResult {
    std::string Source;
    std::string Output;
    std::string Result = "not converted";
    bool Converted = false;
    double RunSeconds = 0;
    std::optional<FileState> State;  // unset until known: then failed, or stopped by a cancel
    bool Reported = false;           // its "file" object written (--progress json)
};

// A file's state from the end of its task: converted, stopped by a cancel, or else failed.
FileState EndState(bool converted, bool stopped) {
    return converted ? FileState::Converted : stopped ? FileState::Stopped : FileState::Failed;
}

// Only what the command line names: a row of a kept list (--list) keeps its own choices else.
void ApplyStreamRequest(const ConvertRequest& request, StreamChoices& choices) {
    if (!request.AudioTracks.empty()) {
        choices.AudioTracks.clear();
        for (const std::string& name : request.AudioTracks)
            choices.AudioTracks << QString::fromStdString(name);
    }
    if (request.Subtitles == "keep")
        choices.Subtitles = StreamChoices::SubtitleMode::Keep;
    else if (request.Subtitles == "burn")
        choices.Subtitles = StreamChoices::SubtitleMode::Burn;
    else if (request.Subtitles == "none")
        choices.Subtitles = StreamChoices::SubtitleMode::None;
    if (!request.BurnTrack.empty())
        choices.BurnTrack = QString::fromStdString(request.BurnTrack);
    if (request.Quality)
        choices.Quality = *request.Quality;
}

void ApplyToRecord(const ConvertRequest& request, FilesRecord& record) {
    ApplyStreamRequest(request, record.Streams);
    if (request.TrimStart)
        record.TrimStart = *request.TrimStart;
    if (request.TrimLength)
        record.TrimLength = *request.TrimLength;
    if (request.Crop) {
        const std::vector<int>& crop = *request.Crop;
        record.CropTop = record.CropTopEntered = crop[0];
        record.CropLeft = record.CropLeftEntered = crop[1];
        record.CropBottom = record.CropBottomEntered = crop[2];
        record.CropRight = record.CropRightEntered = crop[3];
    }
    if (request.Brightness)
        record.Brightness = *request.Brightness;
    if (request.Contrast)
        record.Contrast = *request.Contrast;
    if (request.Saturation)
        record.Saturation = *request.Saturation;
    if (request.Exposure)
        record.Exposure = *request.Exposure;
    record.WatermarkText = QString::fromStdString(request.Text);
    if (!request.FontName.empty())
        record.WatermarkFont.Name = QString::fromStdString(request.FontName);
    if (request.FontSize)
        record.WatermarkFont.Size = *request.FontSize;
    if (!request.FontColor.empty())
        record.WatermarkFont.Color = QColor(QString::fromStdString(request.FontColor));
    const QString style = QString::fromStdString(request.FontStyle);
    record.WatermarkFont.Bold = style.contains("bold");
    record.WatermarkFont.Italic = style.contains("italic");
    record.WatermarkFont.Underline = style.contains("underline");
    record.WatermarkFont.StrikeOut = style.contains("strikeout");
    if (request.TextPos) {
        record.TextX = (*request.TextPos)[0];
        record.TextY = (*request.TextPos)[1];
    }
    record.WatermarkImage = QString::fromStdString(request.Image);
    if (request.ImagePos) {
        record.ImageX = (*request.ImagePos)[0];
        record.ImageY = (*request.ImagePos)[1];
    }
    if (request.Alpha)
        record.ImageAlpha = *request.Alpha;
    if (request.Style)
        record.TransparentStyle = *request.Style;
    record.ProcessText = request.ProcessText;
    record.ProcessImage = request.ProcessImage;
}

// Live progress: one rewritten line on a terminal, a plain line per whole percent elsewhere.
class ProgressPrinter {
public:
    explicit ProgressPrinter(std::ostream& out) : out_(out), terminal_(isatty(STDOUT_FILENO)) {}

    void Show(const ProgressView& view, const std::string& name) {
        const ProgressInfo& f = view.Figures;
        const double elapsed = double(f.RunTime) / 1e6;
        std::ostringstream line;
        line << view.Progress.toStdString() << " " << name << "  ";
        if (view.Percent >= 0)
            line << std::setw(3) << view.Percent << "%  ";
        // Without a known length only what was done so far is shown: no total, no time left.
        line << Seconds(f.CurrentDuration);
        if (f.TotalDuration > 0)
            line << " / " << Seconds(f.TotalDuration);
        line << "  " << SizeText(f.TotalSize);
        if (f.FrameNumber > 0)
            line << "  " << FramesPerSecond(f, elapsed) << " fps";
        if (view.Percent > 0 && view.Percent < 100) {
            const auto left = int64_t(elapsed * (100 - view.Percent) / view.Percent * 1e6);
            line << "  " << Seconds(left) << " left";
        }
        // A pipe gets a line per whole percent, or per second done when there is no total.
        const int64_t step = view.Percent >= 0 ? view.Percent : -1 - f.CurrentDuration / 1000000;
        if (terminal_) {
            out_ << "\r\033[K" << line.str() << std::flush;
            open_ = true;
        } else if (lastStep_.find(view.TaskIndex) == lastStep_.end() ||
                   lastStep_[view.TaskIndex] != step) {
            out_ << line.str() << "\n" << std::flush;
        }
        lastStep_[view.TaskIndex] = step;
    }

    // Ends the rewritten line before other output.
    void Break() {
        if (open_)
            out_ << "\n";
        open_ = false;
    }

private:
    std::ostream& out_;
    bool terminal_;
    bool open_ = false;
    std::map<int, int64_t> lastStep_;  // per task, so that files converted at once each count
};

// Fonts for a text watermark and the desktop's folder opener live in the GUI library.
bool NeedsGuiApplication(const ConvertRequest& request) {
    return !request.Text.empty() || request.OpenFolder;
}

}  // namespace

bool ParseTimeText(const std::string& text, int64_t* microseconds) {
    if (text.empty())
        return false;
    double total = 0;
    std::stringstream parts(text);
    std::string part;
    int fields = 0;
    while (std::getline(parts, part, ':')) {
        if (part.empty() || ++fields > 3)
            return false;
        std::size_t used = 0;
        double value = 0;
        try {
            value = std::stod(part, &used);
        } catch (const std::exception&) {
            return false;
        }
        if (used != part.size() || value < 0 || !(part[0] >= '0' && part[0] <= '9'))
            return false;
        total = total * 60 + value;
    }
    *microseconds = int64_t(total * 1e6 + 0.5);
    return true;
}

int ResolveProfile(const std::string& text) {
    const QString wanted = QString::fromStdString(text).trimmed();
    bool isNumber = false;
    const int code = wanted.toInt(&isNumber);
    if (isNumber)
        return FindProfile(code) ? code : -1;
    for (const ProfileFamily& family : ProfileFamilies()) {
        for (const ProfileEntry& entry : family.Profiles) {
            QString name = QString::fromUtf8(entry.Name);
            const qsizetype pattern = name.lastIndexOf(QStringLiteral("(*."));
            const QString shortName = pattern > 0 ? name.left(pattern).trimmed() : name;
            if (wanted.compare(name, Qt::CaseInsensitive) == 0 ||
                wanted.compare(shortName, Qt::CaseInsensitive) == 0)
                return entry.Code;
        }
    }
    return -1;
}

int RunListProfiles(const std::string& settingsFile, std::ostream& out) {
    GlobalObject& global = CreateGlobal();
    if (!settingsFile.empty())
        global.SetSettingsFile(QString::fromStdString(settingsFile));
    const ProfileCatalog catalog(global.CatalogFile());
    const int current = AppSettings(global.SettingsFile()).ProfileCode();
    for (const ProfileFamily& family : ProfileFamilies()) {
        out << family.Name << "\n";
        for (const ProfileEntry& entry : family.Profiles) {
            out << (entry.Code == current ? " *" : "  ") << std::setw(4) << entry.Code << "  "
                << entry.Name << "  [." << catalog.FileExt(entry.Code).toStdString() << "]\n";
        }
    }
    return 0;
}

namespace {

// SIGINT, SIGTERM and SIGHUP cancel the run as Ctrl-C does, for as long as this object lives:
// a terminal closed or a kill from a service manager still leaves finished, valid outputs.
// SIGPIPE is ignored meanwhile: a reader that went away (| head) shows as a failed write, which
// the run treats as a cancel too, instead of ending the program with a broken file.
class CancelSignals {
public:
    CancelSignals() {
        gInterrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe_);
    }
    ~CancelSignals() {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
        sigaction(SIGPIPE, &previousPipe_, nullptr);
    }
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)]{};
    struct sigaction previousPipe_ {};
};

// Why a file given on the command line has no row in the list.
std::string SkipReason(const ConversionList& list, const QString& path, bool givenBefore) {
    if (givenBefore)
        return "given twice";
    for (const SkippedFile& skipped : list.LastSkipped())
        if (skipped.Path == path)
            return skipped.Reason.toStdString();
    return "not added";
}

// The checked rows of a kept list, each with its record by source; false when it cannot be read.
bool ReadKeptRows(const std::string& listFile, std::vector<std::string>& files,
                  std::map<QString, FilesRecord>& records, std::ostream& errors) {
    std::vector<ListRow> rows;
    QString reason;
    if (!KeptListFile::ReadOnly(QString::fromStdString(listFile), &rows, &reason)) {
        errors << "kavel-convert: cannot read the list " << listFile << ": " << reason.toStdString()
               << "\n";
        return false;
    }
    for (const ListRow& row : rows) {
        if (!row.Checked || records.count(row.Caption))
            continue;
        files.push_back(row.Caption.toStdString());
        records[row.Caption] = row.Record;
    }
    return true;
}

// The kept edits of a row, under the name and length the list gave it here.
void TakeKeptRecord(ListRow& row, const FilesRecord& kept) {
    FilesRecord record = kept;
    record.FileIndex = row.Record.FileIndex;
    record.SourceFile = row.Record.SourceFile;
    record.DestFile = row.Record.DestFile;
    record.DurationSeconds = row.Record.DurationSeconds;
    row.Record = record;
}

int ConvertFiles(const ConvertRequest& asked, std::ostream& out, std::ostream& errors) {
    ConvertRequest request = asked;
    std::map<QString, FilesRecord> keptRecords;
    if (!request.ListFile.empty() &&
        !ReadKeptRows(request.ListFile, request.Files, keptRecords, errors))
        return 2;
    const bool keptText = std::any_of(keptRecords.begin(), keptRecords.end(), [](const auto& kept) {
        return !kept.second.WatermarkText.isEmpty();
    });
    // A GUI application that runs without a display, when one is needed.
    std::unique_ptr<QGuiApplication> guiApplication;
    if ((NeedsGuiApplication(request) || keptText) && !QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kavel-convert";
        static char* argv[] = {name, nullptr};
        guiApplication = std::make_unique<QGuiApplication>(argc, argv);
    }

    TerminalPrompter prompter(errors, request.Yes);
    Program program(prompter, QString::fromStdString(request.SettingsFile));
    AppSettings& settings = program.Settings();
    const ProfileCatalog& catalog = program.Catalog();
    if (!QFileInfo::exists(catalog.Path())) {
        errors << "kavel-convert: profile catalog " << catalog.Path().toStdString()
               << " not found\n";
        return 1;
    }
    if (!request.Profile.empty()) {
        const int code = ResolveProfile(request.Profile);
        if (code < 0) {
            errors << "kavel-convert: unknown profile " << request.Profile
                   << " (see --list-profiles)\n";
            return 2;
        }
        settings.OverrideFormatCode(code);
    }
    if (!request.OutputDir.empty()) {
        // A folder asked for by name is used or the run ends: no other folder is put in its
        // place, and nothing is stored.
        const QString folder = QString::fromStdString(request.OutputDir);
        QString reason;
        if (!MakeOutputFolder(folder, &reason)) {
            errors << "kavel-convert: cannot create the output folder " << request.OutputDir << ": "
                   << reason.toStdString() << "\n";
            return 1;
        }
        settings.OverrideOutPutDir(folder);
    }
    if (request.Priority)
        settings.OverridePriority(*request.Priority);
    const int code = settings.ProfileCode();
    SeedProfileDefaults(settings.Ini(), catalog, code);

    ConvertEngine& engine = program.Engine();
    if (!engine.LoadLibraries()) {
        errors << "kavel-convert: " << engine.LastErrMsg() << "\n";
        return 1;
    }
    engine.SetCodecThreads(request.Threads);
    const CancelSignals cancelSignals;

    ConversionList& list = program.List();
    QStringList paths;
    // Each file by its absolute path: a name is a local file even when it looks like an address.
    for (const std::string& file : request.Files)
        paths << QDir::cleanPath(QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    list.Add(paths);

    std::vector<FileResult> results;
    std::map<QString, int> resultOfRow;
    QSet<QString> given;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        FileResult result;
        result.Source = request.Files[size_t(i)];
        bool listed = false;
        for (int row = 0; row < list.Count(); ++row) {
            if (list.Row(row).Caption == path && !resultOfRow.count(path)) {
                resultOfRow[path] = int(results.size());
                listed = true;
            }
        }
        if (!listed) {
            result.Result = "skipped: " + SkipReason(list, path, given.contains(path));
            result.State = FileState::Skipped;
        }
        given.insert(path);
        results.push_back(result);
    }
    for (int row = 0; row < list.Count(); ++row) {
        const auto kept = keptRecords.find(list.Row(row).Caption);
        if (kept != keptRecords.end())
            TakeKeptRecord(list.Row(row), kept->second);
        ApplyToRecord(request, list.Row(row).Record);
    }

    const ProfileEntry* profile = FindProfile(code);
    std::unique_ptr<JsonProgress> json;
    if (request.Progress == ProgressOutput::Json)
        json = std::make_unique<JsonProgress>(out);
    // Each file's "file" object once, as soon as its fate is known (--progress json).
    const auto reportFile = [&](FileResult& result, bool cancelled) {
        if (!json || result.Reported)
            return;
        result.Reported = true;
        const QString output = QString::fromStdString(result.Output);
        const bool there = !output.isEmpty() && EntryExists(output);
        json->File(int(&result - results.data()), result.Source,
                   result.State.value_or(cancelled ? FileState::Stopped : FileState::Failed),
                   result.Result, there ? result.Output : std::string(),
                   there ? QFileInfo(output).size() : 0, result.RunSeconds);
    };
    if (json) {
        json->Start(int(results.size()), code, profile ? profile->Name : "",
                    settings.OutPutDir().toStdString());
        for (FileResult& result : results)
            if (result.State == FileState::Skipped)
                reportFile(result, false);
    } else {
        out << "Profile " << code << ": " << (profile ? profile->Name : "(not in the picker)")
            << "\nOutput folder: " << settings.OutPutDir().toStdString() << "\n";
    }

    BatchRun run(engine, list, settings, catalog, prompter);
    run.ZoomOverride = QString::fromStdString(request.Zoom);
    if (!request.Hdr.empty())
        run.HdrOverride = request.Hdr == "sdr" ? profile::HdrToSdr : profile::HdrKeep;
    run.OpenFolderAfter = request.OpenFolder;
    run.ExtraOutputOptions = request.ExtOptions;
    // The engine runs both passes, the first into a pass log the options name or else into a
    // folder of the task's own.
    if (request.TwoPass)
        run.ExtraOutputOptions +=
            (run.ExtraOutputOptions.empty() ? "" : "\n") + std::string("passes=2");
    run.ExtraInputOptions = request.InputOptions;
    run.JoinRows = request.Join;
    ProgressPrinter printer(out);
    const auto resultOfTask = [&](int task) -> FileResult& {
        const ListRow& row = list.Row(run.TaskItemIndex()[size_t(task)]);
        return results[size_t(resultOfRow[row.Caption])];
    };
    QObject::connect(&run, &BatchRun::Progress, [&](const ProgressView& view) {
        const FileResult& result = resultOfTask(view.TaskIndex);
        if (json) {
            json->Progress(int(&result - results.data()), result.Source, view);
            return;
        }
        printer.Show(view,
                     QFileInfo(QString::fromStdString(result.Source)).fileName().toStdString());
    });
    QObject::connect(&run, &BatchRun::RowSkipped, [&](int row) {
        FileResult& result = results[size_t(resultOfRow[list.Row(row).Caption])];
        result.Result = "not converted: " + list.Row(row).FailReason.toStdString();
        result.State = FileState::Failed;
        reportFile(result, false);
    });
    QObject::connect(&run, &BatchRun::OptionWarning, [&](int row, const QString& text) {
        printer.Break();
        errors << "kavel-convert: warning: "
               << results[size_t(resultOfRow[list.Row(row).Caption])].Source << ": "
               << text.toStdString() << "\n";
    });
    QObject::connect(&run, &BatchRun::TaskEnded, [&](int task, int row, const TerminateInfo& info) {
        FileResult& result = resultOfTask(task);
        result.Output = list.Row(row).Record.DestFile.toStdString();
        result.RunSeconds = double(info.RunTime) / 1e6;
        result.Converted = info.Finished && !info.Exception;
        const QString partial = list.Row(row).FailReason;
        // A converted file names the chosen tracks its output lacks.
        result.Result =
            result.Converted
                ? (partial.isEmpty() ? "converted" : "converted; " + partial.toStdString())
            : info.Exception    ? "failed: " + info.ExceptionMsg
            : partial.isEmpty() ? "stopped"
                                : "stopped, " + partial.toStdString();
        // Each file of a join says what happened to it.
        const bool taskConverted = result.Converted;
        const std::string taskResult = result.Result;
        const bool stopped = !info.Finished && !info.Exception;
        result.State = EndState(result.Converted, stopped);
        const std::vector<int> rows = run.TaskRows(task);
        for (size_t k = 0; rows.size() > 1 && k < rows.size(); ++k) {
            const ListRow& part = list.Row(rows[k]);
            FileResult& joined = results[size_t(resultOfRow[part.Caption])];
            const std::string reason = part.FailReason.toStdString();
            const bool whole = part.Progress == QLatin1String("100%");
            joined.Converted = whole && !stopped;
            if (info.Exception && part.Progress == QLatin1String("Failed"))
                joined.Result = k == 0 ? taskResult : "joined: " + taskResult;
            else if (whole && taskConverted)
                joined.Result = k == 0 ? "converted" : "joined: converted";
            else if (whole)
                joined.Result = "joined whole";
            else if (part.Progress == QLatin1String("Incomplete"))
                joined.Result = "joined, but " + reason;
            else if (!reason.empty())
                joined.Result = "stopped partway, " + reason;
            else
                joined.Result = "never started: the run was stopped before it";
            joined.State = EndState(joined.Converted, stopped);
        }
        if (rows.size() > 1) {
            for (const int part : rows)
                reportFile(results[size_t(resultOfRow[list.Row(part).Caption])], false);
        } else {
            reportFile(result, false);
        }
        printer.Break();
    });

    bool started = false;
    // With no file to convert there is nothing to start (and no check box to ask for).
    if (list.Count() > 0 && !gInterrupted) {
        try {
            started = run.Start(request.Jobs);
            // The standard output of --progress json holds JSON lines only.
            if (started && request.Jobs == BatchRun::Automatic)
                (json ? errors : out) << "Automatic chose " << run.FilesAtOnceReason() << "\n";
        } catch (const IniWriteError&) {
            throw;
        } catch (const std::exception& e) {
            errors << "kavel-convert: " << e.what() << "\n";
        }
    }
    // Logind keeps the computer awake while the files convert; its answer is read in the loop.
    SleepInhibitor inhibitor;
    if (started && !request.NoInhibit) {
        int files = 0;
        for (size_t task = 0; task < run.TaskItemIndex().size(); ++task)
            files += int(run.TaskRows(int(task)).size());
        inhibitor.Take(SleepInhibitor::WhyText(files));
    }
    bool cancelled = gInterrupted;
    bool cancelling = false;
    while (started && run.Running()) {
        CurrentSynchronizer().DeliverPending(std::chrono::milliseconds(100));
        inhibitor.Poll();
        const bool readerGone = !out.good();
        if ((gInterrupted || readerGone) && !cancelling) {
            cancelled = cancelling = true;
            printer.Break();
            errors << (readerGone ? "kavel-convert: the output was closed, cancelling\n"
                                  : "kavel-convert: cancelling\n");
            run.Cancel();
        }
    }
    if (started)
        run.Finish();
    inhibitor.Release();
    printer.Break();
    if (run.DueActions().OpenFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(run.DueActions().Folder));

    int converted = 0;
    if (json) {
        std::vector<FileState> states;
        for (FileResult& result : results) {
            reportFile(result, cancelled);
            states.push_back(
                result.State.value_or(cancelled ? FileState::Stopped : FileState::Failed));
            converted += result.Converted ? 1 : 0;
        }
        const int status = converted == int(results.size()) && !cancelled ? 0 : 1;
        json->Summary(states, status);
        return status;
    }
    out << "\nSummary:\n";
    for (const FileResult& result : results) {
        out << "  " << result.Source << "\n    " << result.Result;
        // Only a file that is there: a failed or never started output was removed.
        const QString output = QString::fromStdString(result.Output);
        if (!output.isEmpty() && EntryExists(output)) {
            out << "\n    -> " << result.Output << " (" << SizeText(QFileInfo(output).size())
                << ", " << std::fixed << std::setprecision(1) << result.RunSeconds << " s)";
        }
        out << "\n";
        converted += result.Converted ? 1 : 0;
    }
    // Out before the signals get their own actions back: a late SIGTERM would otherwise end the
    // program with the summary still in the buffer.
    out << converted << " of " << results.size() << " files converted\n" << std::flush;
    return converted == int(results.size()) && !cancelled ? 0 : 1;
}

}  // namespace

int RunConvert(const ConvertRequest& request, std::ostream& out, std::ostream& errors) {
    // Settings that cannot be written and an output folder that cannot be made end the run
    // with their reason, whenever they are found.
    try {
        return ConvertFiles(request, out, errors);
    } catch (const IniWriteError& e) {
        errors << "kavel-convert: " << e.what();
        if (!e.Reason().isEmpty())
            errors << ": " << e.Reason().toStdString();
        errors << "\n";
    } catch (const std::exception& e) {
        errors << "kavel-convert: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace kavel
