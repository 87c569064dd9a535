#ifndef TRELVO_WORLD_DORV_DORVSETTINGS_H
#define TRELVO_WORLD_DORV_DORVSETTINGS_H

// Addresses the DORV engine names to scenes; deployment settings.

#include <string>

namespace trelvo {
namespace dorv {

// Where the current dorv.js is published (named in the outdated-library warning).
std::string getScriptLibraryAddress();
void setScriptLibraryAddress(const std::string& address);

// The visual-search server a scene's request goes to when it names none.
std::string getDefaultVisualSearchServer();
void setDefaultVisualSearchServer(const std::string& address);

}  // namespace dorv
}  // namespace trelvo

#endif
