/*
 * Builds a profile's input and output records for one file as the batch run builds them, runs them
 * through the engine's Transcoder, and turns the settings that opening derived into a command line
 * for the ffmpeg program. BuildProfileJob comes first; OpenJob applies the records through an
 * OptionParser bound to a fresh Transcoder, and PeerArguments reads the TranscoderState that
 * opening left, so both programs convert with the same settings. RunJob times one engine run from
 * opening to release.
 */
#include "ProfileJob.h"

#include "BenchClip.h"

#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/base/FFmpegException.h"
#include "engine/options/CodecNames.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/JobBuilder.h"
#include "profiles/ProfileTable.h"

#include <filesystem>

namespace kavel::bench {

ProfileJob BuildProfileJob(const QString& settingsPath, const ProfileCatalog& catalog, int code,
                           const std::string& source, const std::string& output) {
    IniFile settings(settingsPath);
    // Defaults are restored in the file before anything reads it, so a value changed by an earlier
    // run does not carry over.
    RestoreDefaults(settings, catalog, code);
    PrintingPrompter prompter;
    MediaProbe probe;
    // The probe's stream details feed both the obstacle check and the building of the records.
    if (!probe.LoadFile(source))
        throw FFmpegException(probe.LastErrMsg());
    // A non-empty text names why the profile cannot convert this file.
    const QString obstacle = ConversionObstacle({settings, catalog, prompter}, {}, code, probe);
    if (!obstacle.isEmpty())
        throw FFmpegException(obstacle.toStdString());
    ProfileJob job;
    job.Input.FileName = source;
    job.Output.FileName = output;
    FilesRecord record;
    // The zoom comes from the profile's section, full when unset, as a row would carry it.
    record.Zoom = settings.ReadString(ProfileSection(code), profile::paraZoom, profile::ZoomFull);
    BuildConversionJob({settings, catalog, prompter}, record, code, job.Output, probe, job.Input);
    // The job keeps only the records; the probe is closed before returning.
    probe.Close();
    return job;
}

OpenedJob OpenJob(const ProfileJob& job, int threads) {
    OpenedJob opened;
    opened.Engine = std::make_unique<Transcoder>();
    opened.Engine->State().Generic.Create();
    // Verbose -1 quiets the engine, and the thread count is set before any file opens.
    opened.Engine->State().Verbose = -1;
    opened.Engine->SetThreadCount(threads);
    // The parser refers to the engine's state and the engine, so both live together in OpenedJob.
    opened.Parser = std::make_unique<OptionParser>(opened.Engine->State(), *opened.Engine);
    // The engine never replaces a file: each timed run writes the output afresh.
    std::filesystem::remove(job.Output.FileName);
    // The records are applied through pointers and may be changed, so copies are used and the job
    // stays as built for the next timed run.
    InputOptions input = job.Input;
    OutputOptions output = job.Output;
    ApplyInputRecord(*opened.Parser, &input, input.FileName);
    const std::string name = output.FileName;
    ApplyOutputRecord(*opened.Parser, &output, name);
    return opened;
}

RunTimes RunJob(const ProfileJob& job, int threads) {
    // The clock starts before the opening, so opening the files is part of the time.
    const RunClock clock;
    OpenedJob opened = OpenJob(job, threads);
    opened.Engine->Transcode();
    // Release comes before the elapsed time is read, so closing the output is timed.
    opened.Engine->Release();
    return clock.Elapsed();
}

std::vector<std::string> PeerArguments(const std::string& peer, int threadCount,
                                       const ProfileJob& job, const TranscoderState& state,
                                       const std::string& output, const std::string& videoFilters) {
    // The same count is given as an input and an output option, with filters on one thread.
    const std::string threads = std::to_string(threadCount);
    // -nostdin keeps the peer off the terminal, -y lets it replace the output, and -v error limits
    // its messages.
    std::vector<std::string> args = {
        peer, "-nostdin",         "-y",       "-v",    "error",           "-threads", threads,
        "-i", job.Input.FileName, "-threads", threads, "-filter_threads", "1"};
    const auto add = [&](const std::string& name, const std::string& value) {
        args.push_back(name);
        args.push_back(value);
    };
    // The lines that the engine's own handlers take (muxer, pixel format) are not in the
    // libraries' option lists; the opening has consumed the stream's codec names.
    for (const OptionLine& line : ExtendedOptionLines(job.Output.ExtOptions))
        if (line.Name == "f" || line.Name == "pix_fmt")
            add("-" + line.Name, line.Value);
    // Format options from the engine's state pass as they are.
    for (const auto& [name, value] : state.Generic.Format) add("-" + name, value);
    // Older names ("libfaac") are asked for as the libraries know them today.
    add("-c:v", EncoderName(job.Output.VideoCodec));
    // EncoderName maps the record's codec names to those the libraries know.
    add("-c:a", EncoderName(job.Output.AudioCodec));
    // Codec options gain a stream specifier: a video option "b" becomes "-b:v".
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
        add("-" + name + ":v", value);
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_AUDIO])
        add("-" + name + ":a", value);
    // Each value is passed only when the record sets it; empty strings and zero counts leave the
    // peer's own defaults.
    if (!job.Output.FrameRate.empty())
        add("-r", job.Output.FrameRate);
    if (!job.Output.FrameSize.empty())
        add("-s", job.Output.FrameSize);
    if (!job.Output.VideoTag.empty())
        add("-tag:v", job.Output.VideoTag);
    if (job.Output.AudioChannels > 0)
        add("-ac", std::to_string(job.Output.AudioChannels));
    if (job.Output.AudioSampleRate > 0)
        add("-ar", std::to_string(job.Output.AudioSampleRate));
    if (!videoFilters.empty())
        add("-vf", videoFilters);
    // The output path ends the command, after every output option.
    args.push_back(output);
    return args;
}

}  // namespace kavel::bench
