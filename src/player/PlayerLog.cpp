/*
 * Formats the player's messages and hands them to the process-wide engine logger, with the player
 * as sender and PlayerLogPrefix in front.
 */
#include "player/PlayerLog.h"

#include <cstdarg>
#include <cstdio>

namespace kavel {

void PlayerLog(const PlaybackHost& player, LogLevel level, const char* format, ...) {
    char text[EngineLogger::MessageLimit];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts text longer than the buffer to fit; only a negative result, an encoding
    // error, drops the message.
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written >= 0) {
        PlayerLogText(player, level, text);
    }
}

void PlayerLogText(const PlaybackHost& player, LogLevel level, const std::string& message) {
    EngineLogger::Instance().Log(&player, level, PlayerLogPrefix + message);
}

}  // namespace kavel
