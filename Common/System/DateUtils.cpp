/*
 * Turns the local clock into fixed-width text: the two getCurrent functions take a snapshot
 * through localNow and hand it to the matching formatter.
 */
#include "Common/System/DateUtils.h"

#include <cstdio>

namespace trelvo {

namespace {

std::tm localNow()
{
    std::tm result{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &result);
    return result;
}

}  // namespace

std::string formatDateString(const std::tm& t)
{
    char text[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as
    // "2024-01".
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string formatTimeString(const std::tm& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string getCurrentDateString()
{
    return formatDateString(localNow());
}

std::string getCurrentTimeString()
{
    return formatTimeString(localNow());
}

}  // namespace trelvo
