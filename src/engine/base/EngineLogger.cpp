/*
 * Implements the process-wide logger: engine messages enter through Log and the libraries'
 * callback output through LibraryLog, and both reach the OnLog handler through Deliver, with the
 * calling thread's LogContext prefix in front. Library output arrives in fragments, so LibraryLog
 * joins them per thread in pending_ under pendingMutex_ and delivers only whole lines, after
 * releasing that lock. Each thread also keeps up to three distinct error lines, whether or not
 * they were shown, for RecentErrorLines. Settings live under mutex_ and are copied out before the
 * handler runs, so a handler may log or change settings again.
 */
#include "engine/base/EngineLogger.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/base/MainThread.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kavel {

namespace {

// Indexed by LogLevel ordinal; ParseLogLevel walks it from llQuiet to llDebug, so it must stay in
// the enum's order.
const char* const LevelNames[] = {"quiet",   "panic", "fatal",   "error",
                                  "warning", "info",  "verbose", "debug"};

// Recursive because Instance() holds it while the constructor it calls locks it again.
std::recursive_mutex& InstanceMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Set by the constructor; cleared by the destructor only when it points at that same object.
EngineLogger* instance = nullptr;

// The prefix of the calling thread's innermost LogContext.
thread_local std::string contextPrefix;
// The calling thread's error lines since it last cleared them (see RecentErrorLines).
thread_local std::vector<std::string> errorLines;
// The first ones say why; what follows them is mostly their consequence.
constexpr size_t KeptErrorLines = 3;

// llQuiet is ordinal 0 and so would pass <= llError; it is excluded because quiet messages are
// always-shown, not errors.
bool IsErrorLevel(LogLevel level) {
    return level != llQuiet && level <= llError;
}

// Keeps an error line of the calling thread, without its line feed and trailing blanks.
void NoteErrorLine(std::string line) {
    // Bytes are compared as unsigned char, so bytes from 0x80 up are not taken for blanks; this
    // strips line feeds, carriage returns and tabs.
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') {
        line.pop_back();
    }
    // Once three lines are kept, later ones are dropped; a repeat of a kept line does not use a
    // place.
    if (!line.empty() && errorLines.size() < KeptErrorLines &&
        std::find(errorLines.begin(), errorLines.end(), line) == errorLines.end()) {
        errorLines.push_back(std::move(line));
    }
}

// A plain function is needed for av_log_set_callback; it goes through Instance(), which creates a
// logger if none exists.
void LibraryCallback(void* context, int level, const char* format, va_list args) {
    EngineLogger::Instance().LibraryLog(context, level, format, args);
}

// b must be lower case; only a is folded. "INFO" matches "info", while "inf" and "infos" fail the
// final length check.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

int LogLevelToLibrary(LogLevel level) {
    // E.g. llError (3) -> 16, llDebug (7) -> 48.
    return (static_cast<int>(level) - 1) * 8;
}

LogLevel LogLevelFromLibrary(int libraryLevel) {
    if (libraryLevel < AV_LOG_QUIET) {
        return llQuiet;
    }
    if (libraryLevel >= AV_LOG_DEBUG) {
        return llDebug;
    }
    // Floor division: -8..-1 is the quiet band, so AV_LOG_QUIET maps back to llQuiet.
    const int band = libraryLevel < 0 ? (libraryLevel - 7) / 8 : libraryLevel / 8;
    return static_cast<LogLevel>(band + 1);
}

bool ParseLogLevel(const std::string& text, LogLevel& level) {
    for (int i = llQuiet; i <= llDebug; ++i) {
        if (EqualsIgnoringCase(text, LevelNames[i])) {
            level = static_cast<LogLevel>(i);
            return true;
        }
    }
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Rejects overflow, text without digits and trailing characters such as "16x".
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return false;
    }
    // Clamped before the cast to int so a huge long cannot wrap; every accepted number maps to a
    // level, e.g. 1000 -> llDebug.
    level = LogLevelFromLibrary(static_cast<int>(std::clamp(value, -1000L, 1000L)));
    return true;
}

// The outer prefix moves into previous_ and the destructor puts it back, which gives nesting as
// long as contexts end in reverse order on the same thread.
LogContext::LogContext(std::string prefix)
    : previous_(std::exchange(contextPrefix, std::move(prefix))) {}

LogContext::~LogContext() {
    contextPrefix = std::move(previous_);
}

const std::string& LogContext::Current() {
    return contextPrefix;
}

std::string RecentErrorLines() {
    std::string text;
    for (const std::string& line : errorLines) {
        text += (text.empty() ? "" : "; ") + line;
    }
    return text;
}

void ClearRecentErrorLines() {
    errorLines.clear();
}

std::string WithRecentErrorLines(const std::string& message) {
    const std::string lines = RecentErrorLines();
    // A message already holding the whole joined text, e.g. one built from RecentErrorLines, is
    // returned unchanged rather than repeating it.
    if (lines.empty() || message.find(lines) != std::string::npos) {
        return message;
    }
    return message + " (" + lines + ")";
}

std::string TaskLogPrefix(int taskIndex) {
    return "task " + std::to_string(taskIndex) + ": ";
}

uint32_t CurrentThreadId() {
    // The kernel thread id, also the key of pending_.
    return static_cast<uint32_t>(gettid());
}

EngineLogger::EngineLogger() {
    std::lock_guard lock(InstanceMutex());
    if (instance != nullptr) {
        throw std::logic_error("Allow creating only one instance of TEngineLogger.");
    }
    instance = this;
}

EngineLogger::~EngineLogger() {
    std::lock_guard lock(InstanceMutex());
    if (instance == this) {
        instance = nullptr;
    }
}

EngineLogger& EngineLogger::Instance() {
    std::lock_guard lock(InstanceMutex());
    if (instance == nullptr) {
        // Never destroyed: the libraries and worker threads may log until the very end.
        new EngineLogger;
    }
    return *instance;
}

LogLevel EngineLogger::GetLogLevel() const {
    std::lock_guard lock(mutex_);
    return logLevel_;
}

void EngineLogger::SetLogLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    logLevel_ = level;
    // Before installation the library keeps its own level; InstallLibraryCallback pushes the
    // stored one then.
    if (libraryCallbackInstalled_) {
        av_log_set_level(LogLevelToLibrary(level));
    }
}

bool EngineLogger::SetLogLevel(const std::string& text) {
    LogLevel level;
    if (!ParseLogLevel(text, level)) {
        return false;
    }
    SetLogLevel(level);
    return true;
}

bool EngineLogger::GetTriggerEventInMainThread() const {
    std::lock_guard lock(mutex_);
    return triggerEventInMainThread_;
}

void EngineLogger::SetTriggerEventInMainThread(bool value) {
    std::lock_guard lock(mutex_);
    triggerEventInMainThread_ = value;
}

void EngineLogger::SetOnLog(LogEvent handler) {
    std::lock_guard lock(mutex_);
    onLog_ = std::move(handler);
}

void EngineLogger::Log(const void* sender, LogLevel level, const std::string& message) {
    // Noted before the level filter, so a failure's reason is kept even when nothing is shown.
    if (IsErrorLevel(level)) {
        NoteErrorLine(message);
    }
    const LogLevel current = GetLogLevel();
    // Lower ordinals are more severe, so llQuiet always passes; at llInfo a llVerbose line passes
    // but a llDebug one does not.
    if (level <= current || (level == llVerbose && current != llQuiet)) {
        Deliver(sender, CurrentThreadId(), level, message);
    }
}

void EngineLogger::LogFormat(const void* sender, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(sender, level, format, args);
    va_end(args);
}

void EngineLogger::LogFormatV(const void* sender, LogLevel level, const char* format,
                              va_list args) {
    // Longer messages are cut to MessageLimit - 1 bytes; a formatting error drops the message.
    char text[MessageLimit];
    if (std::vsnprintf(text, sizeof text, format, args) < 0) {
        return;
    }
    Log(sender, level, text);
}

void EngineLogger::InstallLibraryCallback() {
    std::lock_guard lock(mutex_);
    libraryCallbackInstalled_ = true;
    // The level goes in before the callback so the first callbacks are already filtered.
    av_log_set_level(LogLevelToLibrary(logLevel_));
    av_log_set_callback(&LibraryCallback);
}

bool EngineLogger::LibraryCallbackInstalled() const {
    std::lock_guard lock(mutex_);
    return libraryCallbackInstalled_;
}

void EngineLogger::LibraryLog(void* context, int libraryLevel, const char* format, va_list args) {
    // Error lines are gathered whatever the level, for RecentErrorLines; only those the level lets
    // through are delivered.
    const bool delivered = libraryLevel <= av_log_get_level();
    // Messages neither shown nor errors are dropped before any formatting.
    if (!delivered && !IsErrorLevel(LogLevelFromLibrary(libraryLevel))) {
        return;
    }
    char text[MessageLimit];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) {
        return;
    }
    // A cut message has lost its line feed; it still ends the line.
    const bool truncated = static_cast<size_t>(length) >= sizeof text;

    const uint32_t threadId = CurrentThreadId();
    std::vector<PendingLine> complete;
    {
        std::lock_guard lock(pendingMutex_);
        PendingLine& pending = pending_[threadId];
        // Level, shown flag and prefix come from a line's first fragment; later fragments of that
        // line inherit them.
        if (pending.text.empty()) {
            pending.level = LogLevelFromLibrary(libraryLevel);
            pending.shown = delivered;
            pending.prefixSize = 0;
            pending.name.clear();
            // A libav context's first member points to its AVClass.
            const AVClass* avClass = context ? *static_cast<AVClass* const*>(context) : nullptr;
            if (avClass != nullptr && avClass->item_name != nullptr) {
                char prefix[256];
                std::snprintf(prefix, sizeof prefix, "[%s @ %p] ", avClass->item_name(context),
                              context);
                pending.text = prefix;
                pending.prefixSize = pending.text.size();
                pending.name = avClass->item_name(context);
            }
        }
        pending.text += text;
        if (truncated) {
            pending.text += '\n';
        }
        const auto take = [&](std::string line) {
            PendingLine done{std::move(line), pending.level, pending.shown, pending.prefixSize,
                             pending.name};
            // Only the first line of a message carries the prefix.
            pending.prefixSize = 0;
            pending.name.clear();
            complete.push_back(std::move(done));
        };
        size_t start = 0;
        // E.g. "a\nb\nc" yields "a" and "b"; "c" stays pending.
        for (size_t end; (end = pending.text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            take(pending.text.substr(start, end - start));
        }
        pending.text.erase(0, start);
        // A thread that never ends its line must not grow the pending text without bound.
        if (pending.text.size() >= MessageLimit) {
            take(std::move(pending.text));
            pending.text.clear();
        }
        // The entry goes once no partial line remains, so a reused thread id starts clean.
        if (pending.text.empty()) {
            pending_.erase(threadId);
        }
    }
    // Delivery runs after pendingMutex_ is released, so a handler waiting on the main thread does
    // not block other threads' library logging.
    for (const PendingLine& line : complete) {
        const std::string reason = line.text.substr(std::min(line.prefixSize, line.text.size()));
        // Lines that are blank after the prefix are not kept as error reasons.
        if (IsErrorLevel(line.level) && std::any_of(reason.begin(), reason.end(), [](char c) {
                return static_cast<unsigned char>(c) > ' ';
            })) {
            NoteErrorLine(line.name.empty() ? reason : line.name + ": " + reason);
        }
        if (line.shown) {
            Deliver(context, threadId, line.level, line.text);
        }
    }
}

void EngineLogger::Deliver(const void* sender, uint32_t threadId, LogLevel level,
                           const std::string& message) {
    // Copied under mutex_ and called without it, so the handler can log or change settings without
    // deadlocking.
    LogEvent handler;
    bool inMainThread;
    {
        std::lock_guard lock(mutex_);
        handler = onLog_;
        inMainThread = triggerEventInMainThread_;
    }
    if (!handler) {
        return;
    }
    try {
        // The prefix belongs to the thread that logs, which is this one; the handler may run on
        // another.
        const std::string line = contextPrefix + message;
        if (inMainThread) {
            // The lambda refers to this thread's locals; the header has the logging thread wait
            // until the main thread has run it.
            RunInMainThread([&] { handler(sender, threadId, level, line); });
        } else {
            handler(sender, threadId, level, line);
        }
    } catch (...) {
        // Logging never raises.
    }
}

void Log(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EngineLogger::Instance().LogFormatV(nullptr, level, format, args);
    va_end(args);
}

void LogText(LogLevel level, const std::string& message) {
    EngineLogger::Instance().Log(nullptr, level, message);
}

}  // namespace kavel
