/*
 * Brings grey images, and the camera and gravity used with them, to rows counted from the top.
 */
#include "Tracking/Planar/UprightGrey.h"

#include <cstring>

namespace trelvo {
namespace tracking {

const graphics::Image& uprightGrey(const graphics::Image& image, graphics::Image& scratch)
{
    // An image without data also comes back as it is, so the caller may receive one with no
    // pixels.
    if (image.isOriginUpperLeft() || !image.getData())
        return image;
    const int w = image.getWidth(), h = image.getHeight();
    if (scratch.getWidth() != w || scratch.getHeight() != h || scratch.getColorFormat() != common::ECF_GRAY8 ||
        !scratch.getData())
        scratch = graphics::Image(w, h, common::ECF_GRAY8);
    scratch.setOriginIsUpperLeft(true);
    for (int y = 0; y < h; ++y)
        std::memcpy(scratch.getData() + static_cast<std::ptrdiff_t>(y) * scratch.getStride(),
                    image.getData() + static_cast<std::ptrdiff_t>(h - 1 - y) * image.getStride(),
                    static_cast<std::size_t>(w));
    return scratch;
}

MobileCamera uprightFeatureCamera(const MobileCamera& camera)
{
    MobileCamera upright(camera);
    // Row cy from the bottom is row height - 1 - cy from the top: with 480 rows, 200 becomes 279.
    upright.cy = static_cast<float>(camera.getHeight()) - 1.f - camera.cy;
    return upright;
}

Vector3d uprightFeatureGravity(const Vector3d& gravity)
{
    return Vector3d(-gravity.x, gravity.y, -gravity.z);
}

}  // namespace tracking
}  // namespace trelvo
