// Every option the parser accepts has an effect or is refused: the table below says, for each
// name with a handler, what it sets; the test fails for a name it does not know and for a
// setting that no part of the transcoder or the engine component ever reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/options/OptionParser.h"

namespace kavel {
namespace {

// What an option does: the settings it writes ("" for the options that only log, act at once
// on the transcoder or the logger, or are always refused).
const std::map<std::string, std::set<std::string>>& OptionEffects() {
    static const std::map<std::string, std::set<std::string>> effects = {
        // Informational, logged and otherwise nothing to do in a task.
        {"L", {}},
        {"h", {}},
        {"version", {}},
        {"formats", {}},
        {"codecs", {}},
        {"bsfs", {}},
        {"protocols", {}},
        {"filters", {}},
        {"i", {}},
        {"y", {}},
        {"benchmark", {}},
        // Acts on the logger at once.
        {"loglevel", {}},
        // Refused whatever the value.
        {"timelimit", {}},
        {"padtop", {}},
        {"padbottom", {}},
        {"padleft", {}},
        {"padright", {}},
        {"padcolor", {}},
        // Act on the transcoder at once: streams, hook modules, presets (whose lines are
        // options again), targets (likewise).
        {"newvideo", {}},
        {"newaudio", {}},
        {"newsubtitle", {}},
        {"vhook", {}},
        {"apre", {}},
        {"vpre", {}},
        {"spre", {}},
        {"fpre", {}},
        {"target", {}},
        // Library options kept for every new encoder.
        {"b", {"Generic"}},
        {"vb", {"Generic"}},
        {"ab", {"Generic"}},
        // Settings.
        {"f", {"ForcedFormat", "PgmYuv"}},
        {"map", {"StreamMaps"}},
        {"map_meta_data", {"MetaDataMaps"}},
        {"t", {"RecordingTime"}},
        {"ss", {"StartTime"}},
        {"itsoffset", {"InputTimestampOffset"}},
        {"timestamp", {"RecordingTimestamp"}},
        {"fs", {"FileSizeLimit"}},
        {"itsscale", {"InputTimestampScales"}},
        {"metadata", {"Metadata"}},
        {"dframes", {"MaxFrames"}},
        {"vframes", {"MaxFrames"}},
        {"aframes", {"MaxFrames"}},
        {"dump", {"PacketDump"}},
        {"hex", {"HexDump"}},
        {"re", {"ReadAtNativeRate"}},
        {"loop_input", {"LoopInput"}},
        {"shortest", {"Shortest"}},
        {"intra", {"IntraOnly"}},
        {"vn", {"VideoDisable"}},
        {"sameq", {"SameQuality"}},
        {"deinterlace", {"Deinterlace"}},
        {"psnr", {"DoPsnr"}},
        {"qphist", {"QpHistogram"}},
        {"force_fps", {"ForceFps"}},
        {"an", {"AudioDisable"}},
        {"sn", {"SubtitleDisable"}},
        {"isync", {"InputSync"}},
        {"loop_output", {"LoopOutput"}},
        {"v", {"Verbose"}},
        {"vsync", {"VideoSyncMethod"}},
        {"async", {"AudioSyncMethod"}},
        {"vglobal", {"VideoGlobalHeader"}},
        {"programid", {"ProgramId"}},
        {"copyinkf", {"CopyInitialNonKeyFrames"}},
        {"vdt", {"VideoDiscard"}},
        {"dc", {"IntraDcPrecision"}},
        {"top", {"TopFieldFirst"}},
        {"me_threshold", {"MeThreshold"}},
        {"vc", {"VideoChannel"}},
        {"vol", {"AudioVolume"}},
        {"adrift_threshold", {"AudioDriftThreshold"}},
        {"dts_delta_threshold", {"DtsDeltaThreshold"}},
        {"aq", {"AudioQScale"}},
        {"muxdelay", {"MuxMaxDelay"}},
        {"muxpreload", {"MuxPreload"}},
        {"copyts", {"CopyTimestamps"}},
        {"xerror", {"ExitOnError"}},
        {"threads", {"CodecThreads"}},
        {"r", {"FrameRate"}},
        {"s", {"FrameWidth", "FrameHeight"}},
        {"aspect", {"FrameAspectRatio"}},
        {"pix_fmt", {"FramePixelFormat"}},
        {"croptop", {"FrameTopBand"}},
        {"cropbottom", {"FrameBottomBand"}},
        {"cropleft", {"FrameLeftBand"}},
        {"cropright", {"FrameRightBand"}},
        {"qscale", {"VideoQScale"}},
        {"rc_override", {"VideoRcOverride"}},
        {"vcodec", {"VideoCodecName", "VideoStreamCopy"}},
        {"acodec", {"AudioCodecName", "AudioStreamCopy"}},
        {"scodec", {"SubtitleCodecName", "SubtitleStreamCopy"}},
        {"pass", {"Pass"}},
        {"passes", {"Pass", "BothPasses"}},
        {"passlogfile", {"PassLogFilePrefix"}},
        {"vstats", {"VideoStatsFile", "VideoStatsInOutputFolder"}},
        {"vstats_file", {"VideoStatsFile", "VideoStatsInOutputFolder"}},
        {"vfilters", {"VideoFilters"}},
        {"vf", {"VideoFilters"}},
        {"hdr", {"HdrToSdr"}},
        {"burnsub", {"BurnSubtitleStream"}},
        {"intra_matrix", {"IntraMatrix"}},
        {"inter_matrix", {"InterMatrix"}},
        {"vtag", {"VideoCodecTag"}},
        {"atag", {"AudioCodecTag"}},
        {"stag", {"SubtitleCodecTag"}},
        {"vlang", {"VideoLanguage"}},
        {"alang", {"AudioLanguage"}},
        {"slang", {"SubtitleLanguage"}},
        {"tvstd", {"VideoStandard"}},
        {"streamid", {"StreamIdMap"}},
        {"ar", {"AudioSampleRate"}},
        {"ac", {"AudioChannels"}},
        {"sample_fmt", {"AudioSampleFormat"}},
        {"absf", {"AudioBitstreamFilters"}},
        {"vbsf", {"VideoBitstreamFilters"}},
        {"sbsf", {"SubtitleBitstreamFilters"}},
    };
    return effects;
}

// The sources of the parts that read the option state.
std::string ReaderSources() {
    std::string text;
    for (const char* folder : {"src/engine/transcoder", "src/engine/service"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(KAVEL_SOURCE_DIR) + "/" + folder)) {
            std::ifstream file(entry.path());
            std::ostringstream content;
            content << file.rdbuf();
            text += content.str();
        }
    }
    return text;
}

TEST(OptionTable, EveryHandledOptionIsKnownHere) {
    for (const std::string& name : OptionParser::HandledOptionNames()) {
        EXPECT_TRUE(OptionEffects().count(name))
            << "option \"" << name << "\" is accepted: add what it does to the table";
    }
}

TEST(OptionTable, EverySettingAnOptionWritesIsRead) {
    const std::string sources = ReaderSources();
    for (const auto& [name, settings] : OptionEffects()) {
        for (const std::string& setting : settings) {
            const std::regex read("(state_|State\\(\\)|state)\\s*\\.\\s*" + setting + "\\b");
            EXPECT_TRUE(std::regex_search(sources, read))
                << "option \"" << name << "\" sets " << setting
                << ", which the transcoder never reads: make it act or refuse it";
        }
    }
}

}  // namespace
}  // namespace kavel
