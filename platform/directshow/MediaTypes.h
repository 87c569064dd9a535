#ifndef TRELVO_PLATFORM_DIRECTSHOW_MEDIATYPES_H
#define TRELVO_PLATFORM_DIRECTSHOW_MEDIATYPES_H

// Value types of the capture layer: identifiers of media types, the media
// type of a video format and the result codes of the layer's calls.

#include <cstdint>
#include <string>

namespace trelvo {
namespace dshow {

// Results: 0 or positive is success, negative is failure.
using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;              // success without a result (nothing there)
constexpr HResult kDuplicateName = 0x0004022D;  // added under a changed name
constexpr HResult kFail = static_cast<HResult>(0x80004005u);
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult kAbort = static_cast<HResult>(0x80004004u);
constexpr HResult kCannotConnect = static_cast<HResult>(0x80040217u);
constexpr HResult kNotConnected = static_cast<HResult>(0x80040209u);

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
    bool isNull() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    std::string toString() const;
};

extern const Guid GUID_NULL_ID;
extern const Guid MEDIATYPE_Video;
extern const Guid MEDIASUBTYPE_RGB24;
extern const Guid MEDIASUBTYPE_YUY2;
extern const Guid FORMAT_VideoInfo;
extern const Guid FORMAT_VideoInfo2;

// The subtype identifier of a four-character code ({fourcc-0000-0010-8000-00AA00389B71}).
Guid subtypeFromFourCC(uint32_t fourcc);

// Format block sizes of the two video-info layouts and of the bitmap header.
constexpr uint32_t kVideoInfoSize = 88;
constexpr uint32_t kVideoInfo2Size = 112;
constexpr uint32_t kBitmapInfoHeaderSize = 40;

// A media type with the fields of its video-info format block that the
// capture path reads. formatSize is the size of the format block,
// bitmapHeaderSize the bitmap header's own size field.
struct MediaType {
    Guid majortype;
    Guid subtype;
    Guid formattype;
    uint32_t formatSize;
    uint32_t bitmapHeaderSize;
    int32_t width;   // bitmap width
    int32_t height;  // bitmap height
    int64_t avgTimePerFrame;  // 100 ns units

    MediaType();
    // A complete video type of the given subtype, size and interval.
    static MediaType video(const Guid& subtype, int32_t width, int32_t height, int64_t avgTimePerFrame,
                           const Guid& formattype = FORMAT_VideoInfo);
};

}  // namespace dshow
}  // namespace trelvo

#endif
