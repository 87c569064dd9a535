#ifndef TRELVO_TRACKING_EDGEBASED_SENSORXMLREADER_H
#define TRELVO_TRACKING_EDGEBASED_SENSORXMLREADER_H

// Reading helpers of the edge-based and hybrid sensors' configurations:
// values below one XPath prefix, the yes/no texts, enumerated names and the
// SmoothingFuser values of the sensor's COS 1 connection.

#include <cstdint>
#include <string>

#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/TrackingConfigurationExport.h"

namespace trelvo {
namespace tracking {

// Values below one prefix; keys start with "/".
struct SensorXmlReader {
    xml::IXml& xml;
    std::string prefix;

    bool exists(const std::string& key) const { return xml.getNodeCount(prefix + key) > 0; }
    std::string text(const std::string& key) const { return xml.getString(prefix, key + "/text()"); }
    int integer(const std::string& key) const { return xml.getInt(prefix, key); }
    float number(const std::string& key) const { return xml.getFloat(prefix, key); }
    std::string attribute(const std::string& key, const char* name) const
    {
        return xml.getAttribute((prefix + key).c_str(), name);
    }
};

// "true" or "1", any case.
bool isTrueText(const std::string& text);
// "false" or "0", any case; with offWord also "off".
bool isFalseText(const std::string& text, bool offWord = false);

// The index of the name the text is (any case), else 0; recognised (when
// given) tells which.
int32_t findEnumName(const std::string& text, const char* const* names, int32_t count, bool* recognised);

template <class E>
E parseEnumName(const std::string& text, const char* const* names, int32_t count, bool* recognised)
{
    return static_cast<E>(findEnumName(text, names, count, recognised));
}

// The sensor's COS 1 fuser, relative to the sensor's own XPath.
extern const char* const FUSER_KEY;

// Overwrites the fuser values the fuser's Parameters element gives; r reads
// below the sensor's XPath.
void readFuserParameters(const SensorXmlReader& r, FuserExportParameters& fuser);

}  // namespace tracking
}  // namespace trelvo

#endif
