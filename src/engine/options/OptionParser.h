#pragma once

// The single option entry point of a transcode task. Every setting reaches
// the transcoder as a named option with a text value; set-option dispatches
// it through a table of names to handlers and hands every name without a
// handler to the libraries' own named options (generic-option).
//
// Threads: one parser per task, used on the thread that adds the task's
// files. Failures raise FFmpegException; nothing applied before the failing
// option is rolled back.

#include <string>
#include <utility>
#include <vector>

#include "engine/options/TranscoderState.h"

namespace kavel {

enum class TargetNorm { Pal, Ntsc, Film, Auto };

class OptionParser {
public:
    OptionParser(TranscoderState& state, TranscoderFiles& files);

    // Every name with a handler of its own (the rest go to generic-option).
    static std::vector<std::string> HandledOptionNames();

    TranscoderState& State() { return state_; }
    TranscoderFiles& Files() { return files_; }

    // Applies one option. The name is compared exactly (callers pass lower
    // case). Throws FFmpegException with the option's message when the value
    // is rejected; an unknown name changes nothing and raises nothing.
    void SetOption(const std::string& name, const std::string& value);

    // One line of an extended options text, which a user may have typed: as SetOption, but a
    // name that neither a handler nor any library option set knows fails with "unknown option
    // NAME", and a value that a library option refuses fails with its "Invalid value ..." text,
    // rather than being passed over. Legacy names are translated or skipped as in SetOption, and
    // a known name with a blank value does nothing, as there.
    void SetTextOption(const std::string& name, const std::string& value);

    // The file of the output whose options follow: when no muxer is forced, its name picks the
    // muxer whose own options generic-option takes. Empty (the default): none.
    void SetOutputName(std::string fileName) { outputName_ = std::move(fileName); }

    // What the walkers found worth a warning while applying records (an option of a text that
    // a record's own setting replaced), in the order found.
    void Warn(std::string text) { warnings_.push_back(std::move(text)); }
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // The libraries' named options: the generic codec options of each media
    // kind, the container's, the scaler's, and the private options of the
    // encoder chosen for a kind (and of a forced muxer). Legacy names and
    // values are translated first. Returns false, silently, when no option
    // set knows the name or the name or value is blank; false after logging
    // "Invalid value ..." when the value is rejected. Known options are kept
    // in State().Generic for the set-up to hand on.
    bool GenericOption(const std::string& name, const std::string& value);

    // kind is 'a', 'v', 's' or 'f'; an empty name does nothing. Throws
    // "Preset "%s" not found", the syntax error and the invalid-option error.
    void ApplyPreset(char kind, const std::string& name);

    // type "vcd", "svcd", "dvd", "dv" or "dv50"; the default norm decides when
    // norm is Auto and neither the frame rate nor the inputs do.
    void ApplyTarget(const std::string& type, TargetNorm norm, TargetNorm defaultNorm);

private:
    enum class GenericResult { Set, Blank, Unknown, Rejected };
    GenericResult SetGeneric(const std::string& name, const std::string& value);
    // Whether generic-option would take the name (with some value); changes nothing.
    bool KnowsGeneric(const std::string& name);

    TranscoderState& state_;
    TranscoderFiles& files_;
    std::vector<std::string> warnings_;
    std::string outputName_;
};

}  // namespace kavel
