#include "vqa/VqaDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vqa {

namespace {
char g_buffer[1024];
bool g_reporting = false;
}  // namespace

void logMessage(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

void vqaFlush() { std::fflush(stdout); }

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
