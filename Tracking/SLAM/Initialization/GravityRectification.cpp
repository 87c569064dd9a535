/*
 * Turns a gravity vector and a camera matrix into a 3 x 3 image homography and, on request,
 * resamples a picture through it. Inputs that give no usable direction or a non-finite product
 * fall back to the identity, so callers need no error path. The warp stores the homography first,
 * then settles whether both images share pixels, then fits the destination, and resamples last.
 */
#include "Tracking/SLAM/Initialization/GravityRectification.h"

#include <trelvo/Rotation.h>

#include <cmath>
#include <cstring>

#include "Common/Images/ImageGeometry.h"

namespace trelvo {
namespace tracking {

namespace {

bool allFinite(const math::FMatrix& m)
{
    for (uint32_t i = 0; i < m.rows * m.cols; ++i)
        if (!std::isfinite(m.data[i]))
            return false;
    return true;
}

math::FMatrix identity3()
{
    math::FMatrix I(3, 3);
    I.setDiagonal(1.0f);
    return I;
}

}  // namespace

math::FMatrix gravityRectificationHomography(const Vector3d& g, const math::FMatrix& K, int mode)
{
    if (mode != 1 || K.rows != 3 || K.cols != 3 || !allFinite(K))
        return identity3();
    const float gx = g.x, gy = g.y, gz = g.z;
    if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(gz))
        return identity3();
    const math::FMatrix Kinv = K.inverse();

    // Q's first column c1 = (-gz, 0, gx), its second c2 = (-g) x c1, both
    // normalised; the third is the optical axis.
    float c1[3] = {-gz, 0.0f, gx};
    // Both columns are perpendicular to g. For g = (0, 0, -1) they are (1, 0, 0) and (0, 1, 0),
    // which makes Q the identity.
    float c2[3] = {-gx * gy, gx * gx + gz * gz, -gy * gz};
    const float n1 = std::sqrt(c1[0] * c1[0] + c1[1] * c1[1] + c1[2] * c1[2]);
    const float n2 = std::sqrt(c2[0] * c2[0] + c2[1] * c2[1] + c2[2] * c2[2]);
    // Written as !(n > limit) so that a NaN length is rejected too. g = (0, 1, 0) gives c1 = 0 and
    // ends here, before the divisions below.
    if (!(n1 > 1e-12f) || !(n2 > 1e-12f) || !std::isfinite(n1) || !std::isfinite(n2))
        return identity3();
    math::FMatrix Q(3, 3);
    for (int r = 0; r < 3; ++r) {
        Q(r, 0) = c1[r] / n1;
        Q(r, 1) = c2[r] / n2;
        Q(r, 2) = r == 2 ? 1.0f : 0.0f;
    }

    // In-plane turn by the direction of (gx, gy).
    const float vx = -gy, vy = gx;
    const float nv = std::sqrt(vx * vx + vy * vy);
    // With gx and gy both near zero the angle is undefined and nv would be a zero divisor, so Q
    // stays unturned. g = (0.6, 0, -0.8) gives a quarter turn.
    if (nv > 1.1920929e-7f) {
        const float phi = std::atan2(gx / nv, -gy / nv);
        Rotation turn;
        turn.setFromAxisAngle(Vector4d(0.0f, 0.0f, 1.0f, phi));
        float rz[9];
        turn.getRotationMatrix(rz);
        math::FMatrix Rz(3, 3);
        Rz.setFromArray(rz);
        Q = Q * Rz;
    }

    math::FMatrix H = K * Q * Kinv;
    if (!allFinite(H))
        return identity3();
    return H;
}

math::FMatrix rectifyByGravity(math::FMatrix& H, const graphics::const_Image& source, graphics::Image& destination,
                               const Vector3d& gravity, const math::FMatrix& K, int mode, float /*scale*/,
                               bool skipWarp)
{
    // Stored before the early return, so H is valid even when no picture is warped.
    H = gravityRectificationHomography(gravity, K, mode);
    if (skipWarp || !source.getData())
        return H;
    // The warp reads the source while it writes: a shared image is copied first.
    const bool sameImage = source.getData() == destination.getData();
    graphics::Image copy;
    const graphics::const_Image* from = &source;
    if (sameImage) {
        copy = graphics::Image(source.getData(), source.getWidth(), source.getHeight(), source.getStride(),
                               source.getColorFormat(), source.getPlanePaddingOffset());
        from = &copy;
    }
    if (destination.getWidth() != source.getWidth() || destination.getHeight() != source.getHeight() ||
        destination.getColorFormat() != source.getColorFormat()) {
        // The shared-pixel test has to come before this, because the assignment replaces the
        // destination it compares.
        destination = graphics::Image(source.getWidth(), source.getHeight(), source.getColorFormat());
        destination.setOriginIsUpperLeft(source.isOriginUpperLeft());
    }
    graphics::warpImage(destination, *from, H, true, 127, 4);
    return H;
}

}  // namespace tracking
}  // namespace trelvo
