#ifndef TRELVO_COMMON_XMLWELLFORMED_H
#define TRELVO_COMMON_XMLWELLFORMED_H

#include <cstddef>
#include <string>

namespace trelvo {
namespace xml {

// "" when text is a well-formed XML document; else where and why it is not,
// as "line 3: Opening and ending tag mismatch: SensorID line 3 and Sensor"
// (libxml2's first error, its line counted from 1). The text is only read:
// nothing is kept and no entity, DTD or network resource is loaded.
std::string describeXmlSyntaxError(const char* text, std::size_t size);

}  // namespace xml
}  // namespace trelvo

#endif
