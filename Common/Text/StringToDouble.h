#ifndef TRELVO_COMMON_STRINGTODOUBLE_H
#define TRELVO_COMMON_STRINGTODOUBLE_H

#include <string>

namespace trelvo {

// The double at the start of the text (leading whitespace skipped, trailing
// characters ignored); 0 when none can be read.
double stringToDouble(const std::string& text);

}  // namespace trelvo

#endif
