#ifndef TRELVO_TRACKING_TRACKINGCONFIGURATIONKEYWORDS_H
#define TRELVO_TRACKING_TRACKINGCONFIGURATIONKEYWORDS_H

#include <string>

namespace trelvo {
namespace tracking {

// The configuration XML for a keyword text such as "GPS", "MARKER ID=3
// SIZE=60" or "INSTANT_3D GRAVITY"; "" for any other text (callers use
// that to tell keywords from XML, file names and URLs) and for a keyword
// with bad parameters (with an error line). Safe on any thread.
std::string trackingConfigurationFromKeyword(const std::string& text);

}  // namespace tracking
}  // namespace trelvo

#endif
