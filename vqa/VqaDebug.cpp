/*
 * Routes trace text and ends the process when a check fails. logLine builds one bounded line and
 * hands it to logMessage, which picks plain vprintf or the Android path by the g_androidLog
 * switch. The check macro first has vqaFormat fill the one shared buffer, then vqaCheck prints
 * that text and exits, so a formatted text lasts only until the next vqaFormat call.
 */
#include "vqa/VqaDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vqa {

namespace {
char g_buffer[1024];
bool g_reporting = false;
std::atomic<bool> g_androidLog{false};

void androidLog(const char* format, va_list ap)
{
    if (usePrintf()) {
        std::vprintf(format, ap);
        return;
    }
    // logLine sends its line end as a separate message; the fprintf below already adds one, so
    // that message is dropped.
    if (format[0] == '\n') return;
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, ap);
    std::fprintf(stderr, "D/VQA: %s\n", text);
}
}  // namespace

void setAndroidLog(bool on) { g_androidLog = on; }

bool usePrintf()
{
    static const bool printfMode = [] {
        const char* v = std::getenv("ANDROID_PRINTF");
        return v && std::strcmp(v, "1") == 0;
    }();
    return printfMode;
}

void logMessage(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    if (g_androidLog)
        androidLog(format, ap);
    else
        std::vprintf(format, ap);
    va_end(ap);
}

void vqaFlush()
{
    // The Android path writes to stderr and leaves nothing in stdout to flush.
    if (!g_androidLog || usePrintf()) std::fflush(stdout);
}

void logLine(const char* module, int line, const char* format, ...)
{
    char text[1024];
    const int n = std::snprintf(text, sizeof(text), "%s:%d: ", module, line);
    va_list ap;
    va_start(ap, format);
    // Text beyond the 1023 characters that fit is cut off silently.
    if (n > 0 && size_t(n) < sizeof(text)) std::vsnprintf(text + n, sizeof(text) - size_t(n), format, ap);
    va_end(ap);
    logMessage("%s", text);
    logMessage("\n");
    vqaFlush();
}

const char* vqaFormat(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(g_buffer, sizeof(g_buffer), format, ap);
    va_end(ap);
    if (n < 0 || size_t(n) >= sizeof(g_buffer))
        vqaCheck("assertion of (strlen(buffer)<sizeof(buffer)) failed!", "../debug", __LINE__);
    return g_buffer;
}

void vqaCheck(const char* message, const char* module, int line)
{
    if (!message || g_reporting) return;
    g_reporting = true;
    std::printf("\n%s:%d: %s\n", module, line, message);
    std::fflush(stdout);
    std::exit(1);
}

void logLocation(const char* module, int line) { std::printf("%s:%d: ", module, line); }

}  // namespace vqa
