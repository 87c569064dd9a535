/*
 * Formats printf-style messages and sends each to the installed sink or, without one, to a
 * standard stream. The public functions check the global level first, so a filtered message is not
 * formatted, and then hand their argument list to emit.
 */
#include "Common/System/Logging.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace trelvo {
namespace {

// Starts at 1, which lets errors and warnings through; information needs 0.
std::atomic<int> g_logLevel{1};
std::atomic<LogSink> g_logSink{nullptr};

// Formats "prefix" + text and writes it, then the newline, to the stream; an
// installed sink gets the text alone.
void emit(FILE* stream, const char* prefix, const char* format, va_list args, LogSeverity severity)
{
    // A va_list can be walked only once, so the first try uses a copy and keeps `args` for a
    // second pass.
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    int n = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    std::string text(prefix);
    // vsnprintf returns the length of the whole text without its terminator: 1023 still fits, 1024
    // needs the second pass. A negative result, a format error, leaves the prefix alone.
    if (n >= 0 && static_cast<size_t>(n) < sizeof(small)) {
        text += small;
    } else if (n >= 0) {
        // The extra byte holds the terminator, which the resize below takes off again.
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, args);
        big.resize(static_cast<size_t>(n));
        text += big;
    }
    if (LogSink sink = g_logSink.load()) {
        // Skips the prefix: after "ERROR: " the sink's text starts 7 characters in.
        sink(severity, text.c_str() + std::char_traits<char>::length(prefix));
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fputs("\n", stream);
}

}  // namespace

int getLogLevel() { return g_logLevel.load(std::memory_order_relaxed); }

void setGlobalLogLevel(int level) { g_logLevel.store(level, std::memory_order_relaxed); }

void setLogSink(LogSink sink) { g_logSink.store(sink); }

LogSink getLogSink() { return g_logSink.load(); }

void logError(const char* format, ...)
{
    if (getLogLevel() > 1) return;
    va_list args;
    va_start(args, format);
    emit(stderr, "ERROR: ", format, args, LOG_SEVERITY_ERROR);
    va_end(args);
}

void logErrorText(const char* format, ...)
{
    if (getLogLevel() > 1) return;
    va_list args;
    va_start(args, format);
    emit(stderr, "", format, args, LOG_SEVERITY_ERROR);
    va_end(args);
}

void logWarning(const char* format, ...)
{
    if (getLogLevel() > 1) return;
    va_list args;
    va_start(args, format);
    emit(stderr, "Warning: ", format, args, LOG_SEVERITY_WARNING);
    va_end(args);
}

void logInfo(const char* format, ...)
{
    if (getLogLevel() > 0) return;
    va_list args;
    va_start(args, format);
    emit(stdout, "", format, args, LOG_SEVERITY_INFO);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace trelvo
