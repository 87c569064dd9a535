// Hand-eye calibration documents from arbitrary bytes: read case-insensitively
// and both eyes queried, as the facade does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Camera/HandEyeCalibration.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

// Parses the input as XML and queries it only when parsing succeeds; the unique_ptr frees the
// document on each way out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    trelvo::setGlobalLogLevel(2);
    std::unique_ptr<trelvo::xml::IXml> document(trelvo::xml::createXml(true));
    if (!document->loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), true))
        return 0;
    trelvo::Vector3d translation;
    trelvo::Vector4d rotation;
    // The flag selects the eye. The second query runs only if the first succeeded, and it reuses
    // the same two output vectors.
    if (trelvo::readHandEyeCalibrationXML(document.get(), false, translation, rotation))
        trelvo::readHandEyeCalibrationXML(document.get(), true, translation, rotation);
    // Runs whether or not the calibration was readable, so a document without one still gets a
    // path lookup.
    document->getString("/HandEyeCalibration/Metadata/Device");
    return 0;
}
