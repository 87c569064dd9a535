#ifndef TRELVO_COMMON_DATEUTILS_H
#define TRELVO_COMMON_DATEUTILS_H

// Local date and time as text, for calibration results.

#include <ctime>
#include <string>

namespace trelvo {

// "YYYY-MM-DD" of the local date.
std::string getCurrentDateString();
// "HH:MM:SS" of the local time (0 to 23 hours).
std::string getCurrentTimeString();

// The same texts for a given calendar time.
std::string formatDateString(const std::tm& localTime);
std::string formatTimeString(const std::tm& localTime);

}  // namespace trelvo

#endif
