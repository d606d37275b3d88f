#pragma once

#include <QString>

namespace kavel {

class IniFile;
class MediaProbe;
class ProfileCatalog;
class Prompter;
struct FilesRecord;
struct InputOptions;
struct OutputOptions;

// Where the job builder reads from: the settings file (the profile's "para" values in force),
// the catalog (its "Format" keyword) and the prompter for the one question it may ask.
struct JobSources {
    const IniFile& Settings;
    const ProfileCatalog& Catalog;
    Prompter& Prompt;
    // The HDR choice of this run ("keep" or "convert to SDR") in place of the profile's stored
    // "paraHdr"; empty: the stored one.
    QString HdrChoice = {};
};

// Fills the option records of one list row's conversion with profile Code: codecs, rates,
// container or disc target, frame size, aspect, crop and the filter text that letterboxes,
// pans or centres the picture. A "fit WxH" size fits the picture as shown into the box without
// growing it; an "as source" frame rate is the source's exact rate (its average when the rate
// varies). Beyond the stored values it makes the output play where the profile is meant to:
// 4:2:0 for the MPEG-4 and H.264 encoders (DV: its norm's sampling), the DIVX/XVID tags of the
// AVI profiles, an H.264 level that covers the frame, its rate and the rate ceiling; for the
// device families an H.264 rate ceiling at the profile's largest bit rate, with a warning in the
// log when an "as source" size or bit rate goes beyond the profile's largest item, and for the
// others a ceiling that follows the bit rate; for today's family the High profile, the "hvc1"
// tag, MP4 fast start and the encoders' speed settings. An encoder name is passed on as stored
// (ConversionObstacle names one the libraries lack). Every value is read fresh from the files.
// Both records must hold their defaults; only fields of the job are written. Throws
// InvalidIntegerError when the stored volume is neither "256" nor an integer text. Main thread
// (it may ask a question).
void BuildConversionJob(const JobSources& sources, const FilesRecord& record, int code,
                        OutputOptions& output, MediaProbe& probe, InputOptions& input);

// The bit rate (kbit/s) and buffer (kbit) an H.264 stream of this level ("level=41" is 41) keeps
// within; false for a level from before 3.0 or none.
bool H264LevelCeiling(int level, long& maxKbps, long& maxBufferKbit);

// Why the row's source cannot be converted with profile Code, known before any output file is
// made: "has no sound to convert" (an audio profile, a source without sound), "has no pictures"
// (a profile that needs pictures, a source without), "the FFmpeg libraries lack the encoder
// "NAME"" (an encoder the profile names for a stream the source has), a crop that leaves no
// picture (CropRefusal's reason, for a video job), "the trim starts after the end of the file
// (HH:MM:SS.mmm)", "the HEVC encoder (libx265) takes pictures of 16x16 at least; this file's
// would be 1920x14" (a picture size, after the profile's size and the row's zoom, that the
// encoder refuses). Empty when nothing stands in the way. The probe holds the
// source.
QString ConversionObstacle(const JobSources& sources, const FilesRecord& record, int code,
                           MediaProbe& probe);

}  // namespace kavel
