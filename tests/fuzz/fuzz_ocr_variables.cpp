// Feeds arbitrary bytes as the tesseract variable file ("trelvoconfig") to
// its reader, with a setter that refuses every other pair.

#include "Common/System/Logging.h"
#include "Tracking/Codes/OCRReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int calls = 0;
    trelvo::tracking::OCRReader::readVariables(in, [&calls](const std::string& name, const std::string& value) {
        return ((++calls + static_cast<int>(name.size() + value.size())) & 1) == 0;
    });
    return 0;
}
