#ifndef TRELVO_PLATFORM_DIRECTSHOW_MEDIATYPES_H
#define TRELVO_PLATFORM_DIRECTSHOW_MEDIATYPES_H

// Value types of the capture layer: identifiers of media types, the media
// type of a video format and the result codes of the layer's calls.

#include "platform/ComTypes.h"

#include <cstdint>
#include <string>

namespace trelvo {
namespace dshow {

using platform::failed;
using platform::Guid;
using platform::GUID_NULL_ID;
using platform::HResult;
using platform::kAbort;
using platform::kFail;
using platform::kFalse;
using platform::kInvalidArg;
using platform::kNoInterface;
using platform::kOk;
using platform::succeeded;
constexpr HResult kDuplicateName = 0x0004022D;  // added under a changed name
constexpr HResult kCannotConnect = static_cast<HResult>(0x80040217u);
constexpr HResult kNotConnected = static_cast<HResult>(0x80040209u);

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
