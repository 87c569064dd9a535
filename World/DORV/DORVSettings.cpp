/*
 * Keeps two process-wide address strings behind one mutex; the getters return copies, so a
 * caller's string stays valid while another thread replaces the setting.
 */
#include "World/DORV/DORVSettings.h"

#include <mutex>

namespace trelvo {
namespace dorv {

namespace {

// Guards both strings below. It is not recursive, so code holding it must not call another
// accessor here.
std::mutex settingsMutex;
std::string scriptLibraryAddress = "https://developer.trelvo.com/dorv/dorv.js";
std::string visualSearchServer = "https://visualsearch.trelvo.com/";

}  // namespace

std::string getScriptLibraryAddress()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return scriptLibraryAddress;
}

void setScriptLibraryAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    scriptLibraryAddress = address;
}

std::string getDefaultVisualSearchServer()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return visualSearchServer;
}

void setDefaultVisualSearchServer(const std::string& address)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    visualSearchServer = address;
}

}  // namespace dorv
}  // namespace trelvo
