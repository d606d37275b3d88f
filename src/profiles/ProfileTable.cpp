/*
 * Holds the fixed table of profile families, each listing profiles as a numeric code and a display
 * name, and answers lookups over it. A family's codes start at its index times one hundred: family
 * 0 uses 0 to 8, family 4 uses 400 to 409, family 6 uses 600 to 607. ProfileFamilies hands out the
 * whole table in display order, FindProfile walks it family by family for one code, and
 * ProfileCount adds up the family sizes.
 */
#include "profiles/ProfileTable.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <array>

namespace kavel {

namespace {

// Each array's declared size must equal the entries listed, since ProfileCount adds array sizes
// rather than counting lines.
constexpr std::array<ProfileEntry, 9> kIpod = {{
    {0, "iPod Video MPEG-4 (*.mp4)"},
    {1, "iPod Video H.264 (*.mp4)"},
    {2, "iPod MPEG-4 Excellent (320 x 240)(*.mp4)"},
    {3, "iPod MPEG-4 Normal (320 x 240)(*.mp4)"},
    {4, "iPod MPEG-4 Mini (320 x 240)(*.mp4)"},
    {5, "iPod Touch MPEG-4 Excellent (*.mp4)"},
    {6, "iPod Touch MPEG-4 (480 x 320) (*.mp4)"},
    {7, "iPod Touch MPEG-4 (320 x 240) (*.mp4)"},
    {8, "iPod Touch MPEG-4 Wide Screen (*.mp4)"},
}};

constexpr std::array<ProfileEntry, 5> kIphone = {{
    {100, "iPhone MPEG-4 Extra Video (*.mp4)"},
    {101, "iPhone MPEG-4 Wide Screen (*.mp4)"},
    {102, "iPhone MPEG-4 Movie (*.mp4)"},
    {103, "iPhone Movie for 480p TV Out (*.mp4)"},
    {104, "iPhone Movie for 576p TV Out (*.mp4)"},
}};

constexpr std::array<ProfileEntry, 6> kAppleTv = {{
    {200, "Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)"},
    {201, "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)"},
    {202, "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)"},
    {203, "Apple H.264 (320 x 240) (*.mp4)"},
    {204, "Apple H.264 480P (640 x 480) (*.mp4)"},
    {205, "Apple H.264 720p (1280 x 720) (*.mp4)"},
}};

// A family of a single profile, code 300.
constexpr std::array<ProfileEntry, 1> kQuickTime = {{
    {300, "MOV - Quick Time Video (*.mov)"},
}};

constexpr std::array<ProfileEntry, 10> kGeneralVideo = {{
    {400, "MPEG-1 Video (*.mpg)"},
    {401, "MPEG-2 Video (*.mpg)"},
    {402, "MPEG-4 Video (*.mp4)"},
    {403, "H.264/MPEG-4 AVC Video (*.mp4)"},
    {404, "AVI Video (*.avi)"},
    {405, "WMV Video (*.wmv)"},
    {406, "Divx Video (*.avi)"},
    {407, "Xvid Video (*.avi)"},
    {408, "DV - NTSC -Digital Video Format (*.dv)"},
    {409, "DV - PAL -Digital Video Format (*.dv)"},
}};

// Audio-only family, codes 500 to 506.
constexpr std::array<ProfileEntry, 7> kGeneralAudio = {{
    {500, "MP3 MPEG Layer-3 Audio (*.mp3)"},
    {501, "AAC Advanced Audio Codec (*.aac)"},
    {502, "M4A MPEG-4 Audio (*.m4a)"},
    {503, "WMA - Windows Media Audio (*.wma)"},
    {504, "WAV - Waveform Audio (*.wav)"},
    {505, "OGG Vorbis Audio Codec (*.ogg)"},
    {506, "AC-3 Audio Codec (*.ac3)"},
}};

// Today's phones, tablets, televisions and browsers: sizes fit a box and never grow, rates
// follow the source.
constexpr std::array<ProfileEntry, 8> kPhonesTabletsWeb = {{
    {600, "Phone and Tablet H.264 1080p (*.mp4)"},
    {601, "Phone and Tablet H.264 720p (*.mp4)"},
    {602, "HEVC H.265 1080p (*.mp4)"},
    {603, "HEVC H.265 4K (*.mp4)"},
    {604, "WebM VP9 1080p (*.webm)"},
    {605, "WebM AV1 1080p (*.webm)"},
    {606, "Opus Audio (*.opus)"},
    {607, "FLAC Lossless Audio (*.flac)"},
}};

// The names are the system's own display texts; the picker shows them translated.
const std::array<ProfileFamily, 7> kFamilies = {{
    {0, QT_TRANSLATE_NOOP("kavel::FormatPicker", "Apple iPod"), kIpod},
    {1, QT_TRANSLATE_NOOP("kavel::FormatPicker", "Apple iPhone"), kIphone},
    {2, QT_TRANSLATE_NOOP("kavel::FormatPicker", "Apple TV"), kAppleTv},
    {3, QT_TRANSLATE_NOOP("kavel::FormatPicker", "Quick Time Video - MOV"), kQuickTime},
    {4, QT_TRANSLATE_NOOP("kavel::FormatPicker", "General Video formats"), kGeneralVideo},
    {5, QT_TRANSLATE_NOOP("kavel::FormatPicker", "General Audio formats"), kGeneralAudio},
    {6, QT_TRANSLATE_NOOP("kavel::FormatPicker", "Phones, Tablets and Web"), kPhonesTabletsWeb},
}};

}  // namespace

// A view over the static table, valid for the program's lifetime; families come in their listed
// order, indexes 0 to 6.
std::span<const ProfileFamily> ProfileFamilies() {
    return kFamilies;
}

// Linear search across every family in order, returning a pointer into the static table; the first
// match wins, so a code repeated in two families would resolve to the earlier one.
const ProfileEntry* FindProfile(int code) {
    for (const ProfileFamily& family : kFamilies) {
        for (const ProfileEntry& profile : family.Profiles) {
            if (profile.Code == code)
                return &profile;
        }
    }
    // No profile carries the code, for example 9 or 105 fall between families.
    return nullptr;
}

// With the tables above this gives 9 + 5 + 6 + 1 + 10 + 7 + 8 = 46.
int ProfileCount() {
    int count = 0;
    for (const ProfileFamily& family : kFamilies) count += int(family.Profiles.size());
    return count;
}

}  // namespace kavel
