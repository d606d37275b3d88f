/*
 * Small shared utilities: printf-style formatting into std::string, applying name/value option
 * lists to library objects, looking up per-media-kind codec options and strictness, and reading
 * the wall clock.
 */
#include "engine/transcoder/TranscoderHelpers.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

namespace kavel {

// Formats into a 1024-byte stack buffer first. When vsnprintf reports a longer result, the
// arguments are restarted and formatted again into a string sized length + 1, then the terminator
// is trimmed.
std::string FormatText(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < static_cast<int>(sizeof buffer)) {
        return buffer;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void ApplyOptions(void* object, const OptionList& list) {
    if (!object) {
        return;
    }
    for (const auto& [name, value] : list) {
        // Each result is ignored, so an unknown name or bad value still leaves the rest applied.
        av_opt_set(object, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    }
}

namespace {
// Static, so the reference CodecOptions returns for unknown kinds stays valid.
const OptionList EmptyList;
}

const OptionList& CodecOptions(const TranscoderState& state, AVMediaType kind) {
    if (kind < 0 || kind >= MediaKindCount) {
        return EmptyList;
    }
    return state.Generic.Codec[kind];
}

int Strictness(const TranscoderState& state, AVMediaType kind) {
    if (kind >= 0 && kind < MediaKindCount && state.Generic.CodecObjects[kind]) {
        return state.Generic.CodecObjects[kind]->strict_std_compliance;
    }
    return 0;
}

int64_t WallClock() {
    return av_gettime();
}

}  // namespace kavel
