#ifndef TRELVO_COMMON_IMAGESTRUCTCOMPRESSION_H
#define TRELVO_COMMON_IMAGESTRUCTCOMPRESSION_H

#include <trelvo/TrelvoTypes.h>

namespace trelvo {

// Body of ImageStruct::compress: JPEG data of the image in a new ByteBuffer
// owned by the caller, or null. Defined by the image I/O module next to its
// JPEG writer.
ByteBuffer* compressImageStruct(const ImageStruct& image, unsigned int quality);

}  // namespace trelvo

#endif
