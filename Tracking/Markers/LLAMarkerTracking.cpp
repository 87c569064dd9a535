/*
 * Turns candidate quads into a decoded geographic position and a camera pose. For each usable
 * quad, track fits a homography between the image and a unit square centred on the origin, and
 * decode projects frame points and code cells through it to sample the binary image. Only a quad
 * that decodes goes on to the pose step. The estimator holds the current homography, and the
 * position fields hold the result of the latest decode, which getLLA copies out.
 */
#include "Tracking/Markers/LLAMarkerTracking.h"

#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"
#include "Tracking/Markers/GeoMarkerCode.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

// Rounds halves away from zero and reads the binary pixel; false off the image.
bool binaryAt(const graphics::const_Image& binary, float x, float y, unsigned char& value)
{
    const float rx = std::round(x);
    const float ry = std::round(y);
    // Written as a negated in-range test so that NaN, for which each comparison is false, also
    // returns false before the casts to int.
    if (!(rx >= 0.0f && rx <= static_cast<float>(binary.getWidth() - 1) && ry >= 0.0f &&
          ry <= static_cast<float>(binary.getHeight() - 1)))
        return false;
    value = binary.getData()[static_cast<std::ptrdiff_t>(static_cast<int>(ry)) * binary.getStride() +
                             static_cast<int>(rx)];
    return true;
}

}  // namespace

LLAMarkerTracking::LLAMarkerTracking()
    : estimator(new HomographyPoseEstimator()), rotations(0), latitude(0.0), longitude(0.0), altitude(0.0),
      accuracy(-1.0)
{
    for (int k = 0; k < GEO_CODE_CELLS; ++k)
        geoCellCentre(k, gridX[k], gridY[k]);
    for (int k = 0; k < GEO_FRAME_POINTS; ++k)
        geoFramePoint(k, frameX[k], frameY[k]);
}

LLAMarkerTracking::~LLAMarkerTracking() {}

void LLAMarkerTracking::setCamera(const MobileCamera& c)
{
    camera = c;
}

bool LLAMarkerTracking::decode(const graphics::const_Image& binary)
{
    // Reset first, so that every failed exit below leaves accuracy at -1.
    latitude = longitude = altitude = 0.0;
    accuracy = -1.0;
    if (!binary.getData())
        return false;
    estimator->transformPoints(GEO_FRAME_POINTS, frameX, frameY, frameImageX, frameImageY);
    // The first eight frame points must be bright and the others dark; one mismatch ends the
    // attempt before the cells are sampled.
    for (int k = 0; k < GEO_FRAME_POINTS; ++k) {
        unsigned char v = 0;
        if (!binaryAt(binary, frameImageX[k], frameImageY[k], v) || v != (k < 8 ? 1 : 0))
            return false;
    }
    estimator->transformPoints(GEO_CODE_CELLS, gridX, gridY, gridImageX, gridImageY);
    uint8_t cells[GEO_CODE_CELLS];
    for (int k = 0; k < GEO_CODE_CELLS; ++k) {
        unsigned char v = 0;
        if (!binaryAt(binary, gridImageX[k], gridImageY[k], v))
            return false;
        // Flips the polarity: binary 0 is dark, and a dark cell counts as 1.
        cells[k] = v == 0 ? 1 : 0;
    }
    double la = 0.0, lo = 0.0, al = 0.0;
    if (!decodeGeoCells(cells, rotations, la, lo, al))
        return false;
    latitude = la;
    longitude = lo;
    altitude = al;
    accuracy = 1.0;
    return true;
}

bool LLAMarkerTracking::track(const std::vector<graphics::Quad>& quads, const graphics::const_Image& binary,
                              const std::map<int, float>& sizeByKey, math::FMatrix& pose, int& outRotations)
{
    static const float MX[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    static const float MY[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    for (const graphics::Quad& q : quads) {
        if (q.size() != 4)
            continue;
        bool finite = true;
        for (const graphics::QuadPoint& p : q)
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        if (!finite)
            continue;
        const float d02x = q[0].x - q[2].x, d02y = q[0].y - q[2].y;
        const float d13x = q[1].x - q[3].x, d13y = q[1].y - q[3].y;
        // Compares squared lengths, 196 being 14 squared: a 10 x 10 px square has 200 and passes,
        // a 9 x 9 one has 162 and is skipped.
        if (d02x * d02x + d02y * d02y < 196.0f || d13x * d13x + d13y * d13y < 196.0f)
            continue;
        estimator->clear();
        for (int k = 0; k < 4; ++k)
            estimator->addCorrespondence(q[static_cast<size_t>(k)].x, q[static_cast<size_t>(k)].y, MX[k], MY[k]);
        estimator->estimateHomography();
        // Never decode through the previous quad's homography.
        if (!estimator->hasValidHomography() || !decode(binary))
            continue;

        std::map<int, float>::const_iterator it = sizeByKey.find(1);
        const float size = it == sizeByKey.end() ? 1.0f : it->second;
        estimator->computePose(camera, size, true);
        // Camera pose times Rz^rotations (Rz: a quarter turn about the marker's z axis).
        math::FMatrix result = camera.getPose();
        // One turn moves column 1 into column 0 and the negated column 0 into column 1; the z axis
        // and the translation stay. Two turns negate both columns.
        for (int r = 0; r < rotations; ++r) {
            math::FMatrix next(4, 4);
            for (int i = 0; i < 4; ++i) {
                next(i, 0) = result(i, 1);
                next(i, 1) = -result(i, 0);
                next(i, 2) = result(i, 2);
                next(i, 3) = result(i, 3);
            }
            result = next;
        }
        // The camera looks along -z: a marker seen in the image lies at negative z.
        if (!(result(2, 3) < 0.0f))
            continue;
        // The outputs are written only here, so a false return leaves the caller's pose and
        // rotations as they were.
        pose = result;
        outRotations = rotations;
        return true;
    }
    return false;
}

void LLAMarkerTracking::getLLA(double& la, double& lo, double& al, double& acc) const
{
    la = latitude;
    lo = longitude;
    al = altitude;
    acc = accuracy;
}

}  // namespace tracking
}  // namespace trelvo
