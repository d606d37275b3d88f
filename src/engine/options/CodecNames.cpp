/*
 * Resolves codec names into codecs of the linked libavcodec, and tries a successor name from one
 * of two fixed tables when the named codec is missing or experimental. EncoderName and DecoderName
 * run the shared Translate step with their own table and lookup function, and FindEncoder and
 * FindDecoder look up the name that step returns. LookupCodec builds on those lookups and throws
 * FFmpegException when the codec is absent, has the wrong media type, or is experimental while
 * strictness is above experimental.
 */
#include "engine/options/CodecNames.h"

#include <string_view>

#include "engine/base/FFmpegException.h"

namespace kavel {

namespace {

struct Successor {
    std::string_view Legacy;
    std::string_view Current;
};

// Each entry maps an old encoder name to the name tried in its place; for a given name, the first
// entry whose successor the library has wins.
constexpr Successor EncoderSuccessors[] = {
    {"libfaac", "aac"},
    {"libvo_aacenc", "aac"},
    {"libflac", "flac"},
    {"vorbis", "libvorbis"},
    {"libamr_nb", "libopencore_amrnb"},
    {"libamr_wb", "libvo_amrwbenc"},
};

constexpr Successor DecoderSuccessors[] = {
    {"libfaad", "aac"},
    {"libamr_nb", "amrnb"},
    {"libamr_wb", "amrwb"},
    {"libopencore_amrnb", "amrnb"},
    {"libopencore_amrwb", "amrwb"},
};

bool Usable(const AVCodec* codec) {
    return codec && !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL);
}

template <size_t N>
std::string Translate(const std::string& name, const Successor (&table)[N],
                      const AVCodec* (*find)(const char*)) {
    // A name that finds a non-experimental codec is kept as it is; a missing or experimental one
    // goes on to the table, so "vorbis" becomes "libvorbis" only when the native encoder is absent
    // or experimental and libvorbis exists.
    if (Usable(find(name.c_str())))
        return name;
    for (const Successor& successor : table) {
        if (successor.Legacy != name)
            continue;
        const std::string current(successor.Current);
        // The successor only has to exist, and it may itself be experimental; when no successor
        // exists, the name comes back unchanged and the caller's lookup sees the original codec or
        // nothing.
        if (find(current.c_str()))
            return current;
    }
    return name;
}

}  // namespace

std::string EncoderName(const std::string& name) {
    return Translate(name, EncoderSuccessors, avcodec_find_encoder_by_name);
}

std::string DecoderName(const std::string& name) {
    return Translate(name, DecoderSuccessors, avcodec_find_decoder_by_name);
}

const AVCodec* FindEncoder(const std::string& name) {
    return avcodec_find_encoder_by_name(EncoderName(name).c_str());
}

const AVCodec* FindDecoder(const std::string& name) {
    return avcodec_find_decoder_by_name(DecoderName(name).c_str());
}

const AVCodec* LookupCodec(const std::string& name, AVMediaType type, bool encoder,
                           int strictness) {
    const std::string kind = encoder ? "encoder" : "decoder";
    const AVCodec* codec = encoder ? FindEncoder(name) : FindDecoder(name);
    if (!codec)
        throw FFmpegException("Unknown " + kind + " '" + name + "'");
    if (codec->type != type)
        throw FFmpegException("Invalid " + kind + " type '" + name + "'");
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) &&
        strictness > FF_COMPLIANCE_EXPERIMENTAL) {
        // The message uses the found codec's own name, which is the successor's name when a
        // translation took place.
        std::string message = kind + " '" + codec->name +
                              "' is experimental and might produce bad results.\r\n"
                              "Add '-strict experimental' if you want to use it.";
        void* iterator = nullptr;
        // Every registered codec is scanned for one with the same codec id and role that is not
        // experimental; the first one found is offered in the message.
        while (const AVCodec* other = av_codec_iterate(&iterator)) {
            const bool sameRole = encoder ? av_codec_is_encoder(other) : av_codec_is_decoder(other);
            if (other->id == codec->id && sameRole &&
                !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) {
                message += "\r\nOr use the non experimental " + kind + " '" + other->name + "'.";
                break;
            }
        }
        throw FFmpegException(message);
    }
    return codec;
}

}  // namespace kavel
