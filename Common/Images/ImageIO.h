#ifndef TRELVO_COMMON_IMAGEIO_H
#define TRELVO_COMMON_IMAGEIO_H

// Images in and out of files, memory, JPEG byte streams, protocol messages and
// data: URIs. JPEG, PNG, BMP and PPM go through the engine's loaders and
// writers; binary PGM and the raw depth-image format are handled here.
// Failures are results (null or false) plus the log lines noted.

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>

#include "Common/Images/Image.h"
#include "engine/video/images/IImage.h"

#include <string>

namespace trelvo {

class ImageIO {
public:
    // A new image owned by the caller, or null. format ECF_UNKNOWN keeps the
    // file's format. "pgm" files and the raw formats ("images", "depthimages",
    // "reprojdepthimages"; these need a wanted format) are read here.
    static graphics::Image* loadImage(const Path& path, common::ECOLOR_FORMAT format = common::ECF_UNKNOWN);
    static bool saveImage(const graphics::Image& image, const Path& path);

    // JPEG data of the image in a new ByteBuffer (the caller releases the
    // bytes and deletes it), or null. Quality above 100 counts as 100.
    static ByteBuffer* compressImage(const ImageStruct* image, unsigned int quality);
    // Decodes JPEG bytes into the destination (origin flag false). With
    // refuseCorruptData, data the decoder reports as damaged (and would fill
    // in) fails too.
    static bool decodeImageBuffer(const unsigned char* bytes, int length, graphics::Image& destination,
                                  bool refuseCorruptData = false);
    // "data:image/jpeg;base64,", "data:image/png;base64," or bare Base64 JPEG
    // text; other "data:" texts give null.
    static graphics::Image* decodeDataURI(const std::string& text);

    // Protocol image messages (format, data, scale): the message's data is
    // set to the JPEG bytes and its format to IF_JPG (3).
    template <class Message>
    static bool encodeJpegMessage(const graphics::Image& image, Message& message, unsigned int quality)
    {
        std::string bytes;
        if (!compressToString(image, quality, bytes))
            return false;
        message.set_data(bytes);
        message.set_format(static_cast<decltype(message.format())>(3));
        return true;
    }
    // Decodes the message's data as JPEG, whatever its format field says.
    template <class Message>
    static graphics::Image* loadImageFromMemory(const Message& message)
    {
        const std::string& data = message.data();
        graphics::Image* image = new graphics::Image();
        if (!decodeImageBuffer(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
                               *image)) {
            delete image;
            return nullptr;
        }
        return image;
    }

    // The two fixed format maps; 17 is the engine's answer for no format.
    static vela::video::ECOLOR_FORMAT toEngineFormat(common::ECOLOR_FORMAT format);
    static common::ECOLOR_FORMAT fromEngineFormat(vela::video::ECOLOR_FORMAT format);

    // The JPEG bytes of a view of the image (timestamp 1.0, default row size).
    static bool compressToString(const graphics::Image& image, unsigned int quality, std::string& out);
};

}  // namespace trelvo

#endif
