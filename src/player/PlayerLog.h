#pragma once

#include <string>

#include "engine/base/EngineLogger.h"

namespace kavel {

class PlaybackHost;

// The player's own lines in the process-wide log. Each starts with PlayerLogPrefix and names the
// player as its sender, so that a log holding the lines of conversions running at the same time
// still tells them apart. The libraries' lines keep their own form.
inline constexpr const char* PlayerLogPrefix = "player: ";

void PlayerLog(const PlaybackHost& player, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void PlayerLogText(const PlaybackHost& player, LogLevel level, const std::string& message);

}  // namespace kavel
