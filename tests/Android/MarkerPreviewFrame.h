#ifndef TRELVO_TESTS_ANDROID_MARKERPREVIEWFRAME_H
#define TRELVO_TESTS_ANDROID_MARKERPREVIEWFRAME_H

// A camera preview frame for the Java stand-in camera: the shipped print of
// ID marker 3 (192 px: the 144 px outer square) in the middle of a white
// 640x480 NV21 picture.

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"

#include <trelvo/Path.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace androidtest {

inline std::string sourceDir()
{
    const std::string data = TRELVO_TEST_DATA_DIR;
    return data.substr(0, data.rfind("/tests/data"));
}

// Empty when the print is missing; luminance of the print, neutral chroma.
inline std::vector<unsigned char> markerFrame()
{
    const Path file = Path::fromUTF8((sourceDir() + "/docs/images/marker-id-3.png").c_str());
    std::unique_ptr<graphics::Image> print(ImageIO::loadImage(file, common::ECF_GRAY8));
    std::vector<unsigned char> nv21(640 * 480 * 3 / 2, 128);
    std::fill(nv21.begin(), nv21.begin() + 640 * 480, 255);
    if (!print)
        return {};
    const int n = print->getWidth();
    const int left = (640 - n) / 2, top = (480 - n) / 2;
    for (int row = 0; row < n; ++row) {
        const int source = print->isOriginUpperLeft() ? row : n - 1 - row;
        for (int column = 0; column < n; ++column)
            nv21[(top + row) * 640 + left + column] = print->getData()[source * print->getStride() + column];
    }
    return nv21;
}

}  // namespace androidtest
}  // namespace trelvo

#endif
