// Helpers shared by the facade's implementation files.
#pragma once

#include <trelvo/PathOrString.h>

#include "Common/System/Mutex.h"
#include "Common/Text/StringUtils.h"

#include "engine/io/IFileSystem.h"
#include "engine/io/MemberLimits.h"
#include "engine/os.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace trelvo {
namespace sdkbase {

typedef std::lock_guard<common::Mutex> Lock;

// The text after the last '.', empty without one.
inline std::string fileExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A to Z only.
inline std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Opens the file through the engine file system (mounted archives first)
// and releases it at once.
inline bool memberOpens(const Path& file)
{
    vela::io::IFileSystem* fileSystem = trelvo::getSharedFileSystem();
    if (!fileSystem)
        return false;
    // Opened as a stream, which costs nothing before it is read; the text
    // limit refuses a member too large for a configuration at once.
    vela::io::IReadFile* opened =
        fileSystem->createAndOpenMember(common::toEngineString(file), vela::io::MEMBER_LIMIT_TEXT, true);
    if (!opened)
        return false;
    opened->drop();
    return true;
}

inline uint32_t now()
{
    return vela::os::Timer::getRealTime();
}

inline const int kMessageBufferSize = 2048;

// States that reach onTrackingEvent without the widened filter.
inline bool isTrackingEventState(ETRACKING_STATE state)
{
    return state == ETS_LOST || state == ETS_FOUND || state == ETS_INITIALIZED || state == ETS_REGISTERED ||
           state == ETS_INITIALIZATION_FAILED;
}

inline stlcompat::String toString(const std::string& text)
{
    return stlcompat::String(text.c_str(), text.size());
}

inline std::string toStd(const stlcompat::String& text)
{
    return std::string(text.c_str(), text.size());
}

}  // namespace sdkbase
}  // namespace trelvo
