/*
 * Defines the media type and format identifiers of the capture layer, derives a subtype from a
 * four-character code, and builds a filled-in video MediaType from a subtype, size and frame
 * interval.
 */
#include "platform/directshow/MediaTypes.h"

#include <cstdio>
#include <cstring>

namespace trelvo {
namespace dshow {

const Guid MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const Guid MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const Guid MEDIASUBTYPE_YUY2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const Guid FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const Guid FORMAT_VideoInfo2 = {0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

Guid subtypeFromFourCC(uint32_t fourcc)
{
    // Subtypes made from a four-character code differ in data1 alone, so any one of them serves as
    // the template: 0x32595559 gives back MEDIASUBTYPE_YUY2 itself.
    Guid g = MEDIASUBTYPE_YUY2;
    g.data1 = fourcc;
    return g;
}

MediaType::MediaType()
    : majortype(GUID_NULL_ID),
      subtype(GUID_NULL_ID),
      formattype(GUID_NULL_ID),
      formatSize(0),
      bitmapHeaderSize(0),
      width(0),
      height(0),
      avgTimePerFrame(0)
{
}

MediaType MediaType::video(const Guid& subtype, int32_t width, int32_t height, int64_t avgTimePerFrame,
                           const Guid& formattype)
{
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = formattype;
    // Only FORMAT_VideoInfo2 gets 112 bytes; any other format type is given the 88 of the plain
    // layout.
    mt.formatSize = formattype == FORMAT_VideoInfo2 ? kVideoInfo2Size : kVideoInfoSize;
    mt.bitmapHeaderSize = kBitmapInfoHeaderSize;
    mt.width = width;
    mt.height = height;
    mt.avgTimePerFrame = avgTimePerFrame;
    return mt;
}

}  // namespace dshow
}  // namespace trelvo
