#ifndef TRELVO_PLATFORM_COMTYPES_H
#define TRELVO_PLATFORM_COMTYPES_H

// Value types shared by our COM-shaped platform layers (capture graph, sensor
// API): result codes and 16-byte identifiers.

#include <cstdint>
#include <string>

namespace trelvo {
namespace platform {

// Results: 0 or positive is success, negative is failure.
using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;  // success without a result (nothing there)
constexpr HResult kFail = static_cast<HResult>(0x80004005u);
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult kPointer = static_cast<HResult>(0x80004003u);
constexpr HResult kAbort = static_cast<HResult>(0x80004004u);
constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);

inline bool succeeded(HResult hr) { return hr >= 0; }
inline bool failed(HResult hr) { return hr < 0; }

// A 16-byte identifier in the usual four-part layout.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
    bool operator<(const Guid& other) const;
    bool isNull() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    std::string toString() const;
};

extern const Guid GUID_NULL_ID;

}  // namespace platform
}  // namespace trelvo

#endif
