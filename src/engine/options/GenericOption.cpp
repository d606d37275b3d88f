// generic-option: the fall-back of set-option to the libraries' own named
// options, with the translation of legacy names and values.

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "engine/base/EngineLogger.h"
#include "engine/options/CodecNames.h"
#include "engine/options/LegacyOptions.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionText.h"

namespace kavel {

namespace {

// The option flag each media kind's codec options are looked up with; 0
// (data, attachment) matches every codec option.
constexpr int KindFlags[MediaKindCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                           AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Set means an option set took the value or, in look-only mode, knows the name; Unknown lets the
// chain try the next set; Rejected ends the chain because the name was found but its value was
// refused.
enum class SetResult { Set, Unknown, Rejected };

// The value as the option object holds it now (flag lists accumulated).
std::string ReadBack(void* object, const std::string& name, const std::string& fallback) {
    // av_opt_get hands back a string that the caller must free with av_free; when the read fails,
    // the value as given is stored instead.
    uint8_t* text = nullptr;
    if (av_opt_get(object, name.c_str(), 0, &text) < 0 || !text)
        return fallback;
    // Storing what the object reports means a flags option given as "+a" is kept as the whole
    // resulting flag set, not only that piece.
    std::string value(reinterpret_cast<char*>(text));
    av_free(text);
    return value;
}

// Flag-list values given in pieces ("+a", then "-b") are kept together.
void KeepPrivateOption(OptionList& list, const AVOption* option, const std::string& name,
                       const std::string& value) {
    const std::string* previous = FindListOption(list, name);
    const bool piece = !value.empty() && (value[0] == '+' || value[0] == '-');
    // Private options are checked on throwaway contexts that cannot be read back, so pieces are
    // joined as text: "+a" and then "-b" are stored as "+a-b". A value without a sign, or a piece
    // for an option that is not a flags option, replaces the stored value.
    if (option->type == AV_OPT_TYPE_FLAGS && previous && piece)
        SetListOption(list, name, *previous + value);
    else
        SetListOption(list, name, value);
}

// Offers one name and value to the libraries' option sets in a fixed order and stores every
// accepted value in the matching OptionList of state.Generic. The object holds references to the
// state and to outputName, so it must not outlive either.
class LibraryOptions {
public:
    // outputName: the file of the output being set up, whose name picks its muxer when none is
    // forced (empty: none). lookOnly: Set only tells whether an option set knows the name, and
    // changes nothing.
    LibraryOptions(TranscoderState& state, const std::string& outputName, bool lookOnly = false)
        : state_(state), generic_(state.Generic), outputName_(outputName), lookOnly_(lookOnly) {}

    // Earlier sets win: a name known both as a generic codec option and as a private option is
    // stored only as the generic one, and the prefixed form is tried only when nothing else knows
    // the name.
    SetResult Set(const std::string& name, const std::string& value) {
        SetResult result = SetCodecOptions(name, value);
        if (result == SetResult::Unknown)
            result = SetObjectOption(generic_.FormatObject.get(), generic_.Format, name, value);
        if (result == SetResult::Unknown)
            result = SetObjectOption(generic_.ScalerObject.get(), generic_.Scaler, name, value);
        if (result == SetResult::Unknown)
            result = SetEncoderPrivateOption(name, value);
        if (result == SetResult::Unknown)
            result = SetMuxerPrivateOption(name, value);
        if (result == SetResult::Unknown)
            result = SetPrefixedOption(name, value);
        return result;
    }

    // A legacy option that no option set of today knows: kept for the video
    // encoder when none is chosen yet (it may be one that knows it), else
    // dropped, as the older generation ignored it for encoders without it.
    void KeepLegacy(const std::string& name, const std::string& value) {
        // An encoder that is already chosen, or stream copy, means the option is dropped without
        // an error.
        if (state_.VideoCodecName.empty() && !state_.VideoStreamCopy)
            SetListOption(generic_.Codec[AVMEDIA_TYPE_VIDEO], name, value);
    }

private:
    // A name matches a kind only when the video codec object has an option with that kind's flag.
    // The value is then set on that kind's own object, so one name can be stored for several
    // kinds. A rejection from any kind returns at once and leaves the kinds before it set.
    SetResult SetCodecOptions(const std::string& name, const std::string& value) {
        const bool videoOnly = IsVideoOnlyOption(name);
        bool matched = false;
        for (int kind = 0; kind < MediaKindCount; ++kind) {
            if (videoOnly && kind != AVMEDIA_TYPE_VIDEO)
                continue;
            // Found through the video option object with the kind's flag.
            if (!av_opt_find(generic_.CodecObjects[AVMEDIA_TYPE_VIDEO].get(), name.c_str(), nullptr,
                             KindFlags[kind], 0))
                continue;
            // In look-only mode the first matching kind settles the answer, and no object is
            // touched.
            if (lookOnly_)
                return SetResult::Set;
            AVCodecContext* object = generic_.CodecObjects[kind].get();
            if (av_opt_set(object, name.c_str(), value.c_str(), 0) < 0)
                return SetResult::Rejected;
            SetListOption(generic_.Codec[kind], name, ReadBack(object, name, value));
            matched = true;
        }
        return matched ? SetResult::Set : SetResult::Unknown;
    }

    // Used for the format and scaler objects, which are searched without a media flag.
    SetResult SetObjectOption(void* object, OptionList& list, const std::string& name,
                              const std::string& value) const {
        if (!av_opt_find(object, name.c_str(), nullptr, 0, 0))
            return SetResult::Unknown;
        if (lookOnly_)
            return SetResult::Set;
        if (av_opt_set(object, name.c_str(), value.c_str(), 0) < 0)
            return SetResult::Rejected;
        SetListOption(list, name, ReadBack(object, name, value));
        return SetResult::Set;
    }

    SetResult SetEncoderPrivateOption(const std::string& name, const std::string& value) {
        // The chosen encoders are tried as video, then audio, then subtitle; the first whose
        // private class has the option takes it, and the others are not touched.
        const std::pair<AVMediaType, const std::string*> chosen[] = {
            {AVMEDIA_TYPE_VIDEO, &state_.VideoCodecName},
            {AVMEDIA_TYPE_AUDIO, &state_.AudioCodecName},
            {AVMEDIA_TYPE_SUBTITLE, &state_.SubtitleCodecName},
        };
        for (const auto& [kind, codecName] : chosen) {
            if (codecName->empty())
                continue;
            const AVCodec* codec = FindEncoder(*codecName);
            if (!codec || !codec->priv_class)
                continue;
            const AVClass* privateClass = codec->priv_class;
            // AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class through a pointer to its
            // AVClass pointer, so no instance is needed just to find the name.
            const AVOption* option =
                av_opt_find(&privateClass, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            if (!option)
                continue;
            if (lookOnly_)
                return SetResult::Set;
            // The value is checked on a context of that encoder, with its defaults.
            CodecContextPtr check(avcodec_alloc_context3(codec));
            // When the context cannot be allocated, or the encoder has no private data, the next
            // chosen encoder is tried instead of reporting a rejection.
            if (!check || !check->priv_data)
                continue;
            if (av_opt_set(check->priv_data, name.c_str(), value.c_str(), 0) < 0)
                return SetResult::Rejected;
            KeepPrivateOption(generic_.Codec[kind], option, name, value);
            return SetResult::Set;
        }
        return SetResult::Unknown;
    }

    SetResult SetMuxerPrivateOption(const std::string& name, const std::string& value) {
        const AVOutputFormat* format = nullptr;
        // A forced format decides the muxer. Without one, a legacy format option is stored
        // unchecked, and any other name is checked against the muxer guessed from the output's
        // file name; with neither, the name is Unknown.
        if (!state_.ForcedFormat.empty()) {
            format = av_guess_format(state_.ForcedFormat.c_str(), nullptr, nullptr);
        } else if (IsLegacyFormatOption(name)) {
            // Without a chosen muxer the option waits for the one the file name picks.
            if (lookOnly_)
                return SetResult::Set;
            SetListOption(generic_.Format, name, value);
            return SetResult::Set;
        } else if (!outputName_.empty()) {
            // The muxer that the output's name picks, which its options reach when it opens.
            format = av_guess_format(nullptr, outputName_.c_str(), nullptr);
        }
        if (!format || !format->priv_class)
            return SetResult::Unknown;
        const AVClass* privateClass = format->priv_class;
        const AVOption* option =
            av_opt_find(&privateClass, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        if (!option)
            return SetResult::Unknown;
        if (lookOnly_)
            return SetResult::Set;
        AVFormatContext* raw = nullptr;
        // An allocation failure counts as Unknown, so the chain goes on to the prefixed form.
        if (avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || !raw)
            return SetResult::Unknown;
        FormatContextPtr check(raw);
        // A context without private data counts as a rejection of the value.
        if (!check->priv_data || av_opt_set(check->priv_data, name.c_str(), value.c_str(), 0) < 0)
            return SetResult::Rejected;
        KeepPrivateOption(generic_.Format, option, name, value);
        return SetResult::Set;
    }

    // "vb", "abt", "sfoo": the rest of the name in the kind's codec options.
    SetResult SetPrefixedOption(const std::string& name, const std::string& value) {
        // A one-letter name leaves no option name after the prefix.
        if (name.size() < 2)
            return SetResult::Unknown;
        int kind;
        switch (name[0]) {
            case 'a':
                kind = AVMEDIA_TYPE_AUDIO;
                break;
            case 'v':
                kind = AVMEDIA_TYPE_VIDEO;
                break;
            case 's':
                kind = AVMEDIA_TYPE_SUBTITLE;
                break;
            default:
                return SetResult::Unknown;
        }
        // "abt" becomes "bt", which is looked up on the audio object without a media flag and
        // stored under "bt" in the audio list.
        const std::string rest = name.substr(1);
        AVCodecContext* object = generic_.CodecObjects[kind].get();
        if (!av_opt_find(object, rest.c_str(), nullptr, 0, 0))
            return SetResult::Unknown;
        if (lookOnly_)
            return SetResult::Set;
        if (av_opt_set(object, rest.c_str(), value.c_str(), 0) < 0)
            return SetResult::Rejected;
        SetListOption(generic_.Codec[kind], rest, ReadBack(object, rest, value));
        return SetResult::Set;
    }

    TranscoderState& state_;
    GenericOptions& generic_;
    // A reference to the caller's string, which must stay alive while the object is in use.
    const std::string& outputName_;
    bool lookOnly_;
};

// Called with the name and value as the caller gave them, even when the refused value came from a
// translated option.
void LogInvalidValue(const std::string& name, const std::string& value) {
    Log(llError, "Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str());
}

}  // namespace

// Blank, Unknown and Rejected all give false.
bool OptionParser::GenericOption(const std::string& name, const std::string& value) {
    return SetGeneric(name, value) == GenericResult::Set;
}

bool OptionParser::KnowsGeneric(const std::string& name) {
    GenericOptions& generic = state_.Generic;
    // The option objects are created on first use, because every lookup below searches them.
    if (!generic.Created())
        generic.Create();
    if (IsLegacyCodecOption(name))
        return true;
    // The probe works on a copy, so asking about "partitions" never changes the partition set kept
    // in the state.
    unsigned partitions = state_.LegacyPartitions;
    // Any name that translation handles with the value "1" counts as known, even when its
    // translation sets nothing.
    if (TranslateLegacyOption(name, "1", partitions))
        return true;
    // A look-only pass through the same chain, with an empty value that is never set.
    return LibraryOptions(state_, outputName_, true).Set(name, "") == SetResult::Set;
}

OptionParser::GenericResult OptionParser::SetGeneric(const std::string& name,
                                                     const std::string& value) {
    // A name or value that is empty after trimming sets nothing and is not recorded in SetNames.
    if (TrimText(name).empty() || TrimText(value).empty())
        return GenericResult::Blank;
    GenericOptions& generic = state_.Generic;
    if (!generic.Created())
        generic.Create();

    LibraryOptions options(state_, outputName_);
    // A legacy name is never offered as it is: only its translated options are, and the state's
    // partition set is updated in place.
    auto translated = TranslateLegacyOption(name, value, state_.LegacyPartitions);
    if (!translated) {
        switch (options.Set(name, value)) {
            case SetResult::Rejected:
                LogInvalidValue(name, value);
                return GenericResult::Rejected;
            case SetResult::Unknown:
                // An unknown name is an error unless it is a legacy codec option, which KeepLegacy
                // keeps or drops without an error.
                if (!IsLegacyCodecOption(name))
                    return GenericResult::Unknown;
                options.KeepLegacy(name, value);
                break;
            case SetResult::Set:
                break;
        }
    } else {
        for (const LibraryOption& option : *translated) {
            // Unknown translated options are never an error. The first rejection stops the loop
            // and leaves the earlier options set. An empty translation such as "deblockalpha" sets
            // nothing and still ends as Set.
            switch (options.Set(option.Name, option.Value)) {
                case SetResult::Rejected:
                    LogInvalidValue(name, value);
                    return GenericResult::Rejected;
                case SetResult::Unknown:
                    options.KeepLegacy(option.Name, option.Value);
                    break;
                case SetResult::Set:
                    break;
            }
        }
    }

    // Each distinct name is recorded once, in the order first set, even when its translation
    // stored nothing.
    if (std::find(generic.SetNames.begin(), generic.SetNames.end(), name) == generic.SetNames.end())
        generic.SetNames.push_back(name);

    int64_t codecDebug = 0;
    int64_t formatDebug = 0;
    // A failed read leaves the value at zero. The log level is only ever raised here, never
    // lowered again.
    av_opt_get_int(generic.CodecObjects[AVMEDIA_TYPE_VIDEO].get(), "debug", 0, &codecDebug);
    av_opt_get_int(generic.FormatObject.get(), "fdebug", 0, &formatDebug);
    if (codecDebug != 0 || formatDebug != 0)
        EngineLogger::Instance().SetLogLevel(llDebug);
    return GenericResult::Set;
}

}  // namespace kavel
