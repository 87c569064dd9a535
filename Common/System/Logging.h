#ifndef TRELVO_COMMON_LOGGING_H
#define TRELVO_COMMON_LOGGING_H

// The library's one log rule. Errors and warnings go to standard error when the
// global level is at most 1; information goes to standard output when it is 0,
// and standard output is flushed after each information line. The newline is a
// write of its own.
//
// logError and logWarning put "ERROR: " and "Warning: " in front of the text;
// the *Text forms print the text as it stands under the same rule.
// Never pass outside text as the format: log it through "%s".

namespace trelvo {

int getLogLevel();
void setGlobalLogLevel(int level);

void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Error-stream text without a prefix (for texts that carry their own).
void logErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a platform layer takes the lines instead (the Android build): once a
// sink is installed, every message the level lets through goes to it as its
// severity and its text without prefix and without line end; null restores
// the streams. Install it before other threads log.
enum LogSeverity { LOG_SEVERITY_INFO = 0, LOG_SEVERITY_WARNING = 1, LOG_SEVERITY_ERROR = 2 };
typedef void (*LogSink)(LogSeverity severity, const char* text);
void setLogSink(LogSink sink);
LogSink getLogSink();

}  // namespace trelvo

#endif
