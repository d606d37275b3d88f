#pragma once

#include <QString>
#include <QStringList>

namespace kavel {

// What a row writes of its source's streams, and at which quality: kept by value with the row
// (FilesRecord::Streams), a few plain fields so that a stored list can carry them.
struct StreamChoices {
    // The audio tracks to write, in order: a track number counted from 1 among the file's audio
    // tracks ("2") or a language ("spa": the first track in it). Empty: the track the file marks
    // as default, else the first.
    QStringList AudioTracks;

    enum class SubtitleMode {
        Profile,  // the profile's default: "keep" for today's family, "none" for the others
        Keep,     // every readable subtitle track as soft subtitles, where the container takes them
        Burn,     // one track drawn into the pictures
        None,
    };
    SubtitleMode Subtitles = SubtitleMode::Profile;
    // The track burned in: a number from 1 among the subtitle tracks (a subtitle file beside the
    // source counts after the file's own) or a language. Empty: the default-marked, else the first.
    QString BurnTrack;

    // The encoder's constant-rate factor instead of the profile's bit rate (-1: the profile's
    // choice).
    int Quality = -1;

    bool operator==(const StreamChoices&) const = default;
};

}  // namespace kavel
