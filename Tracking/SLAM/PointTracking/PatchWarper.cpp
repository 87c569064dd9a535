/*
 * Predicts where and how a keyframe patch appears in a new view, resamples it accordingly and
 * searches for it in the image pyramid. setCamera and setPoses have to come first; predict then
 * derives the pixel, the pyramid level and the 2x2 warp, and warpAndSearch uses them to fill the
 * patch buffer and start the search. The template and window sums left in the buffer are what
 * correlation needs to score the match. The scale table and the area limits both come from
 * setPyramid and must agree with each other.
 */
#include "Tracking/SLAM/PointTracking/PatchWarper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionPatch.h"

namespace trelvo {
namespace tracking {

namespace {

// Variance in squared grey levels below which a window counts as uniform and cannot be correlated.
constexpr float kFlatVariance = 1.1920929e-7f;

// R X + t of a column-major pose.
inline void transformPoint(const float* pose, const float* p, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = pose[i] * p[0] + pose[4 + i] * p[1] + pose[8 + i] * p[2] + pose[12 + i];
}

// R^T d of a column-major pose.
inline void rotateBack(const float* pose, const float* d, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = pose[4 * i] * d[0] + pose[4 * i + 1] * d[1] + pose[4 * i + 2] * d[2];
}

inline void cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// --- PyramidScaleTable -------------------------------------------------------------

PyramidScaleTable::PyramidScaleTable(int levels, float factor)
{
    // At least one level is kept, so clampLevel has a valid index to return even when levels is
    // zero or negative.
    const int n = std::max(levels, 1);
    scales.resize(static_cast<std::size_t>(n));
    inverseScales.resize(static_cast<std::size_t>(n));
    // A factor of 1.5 gives scales 1, 1.5, 2.25, 3.375 and the reciprocals 1, 0.667, 0.444, 0.296.
    float s = 1.f;
    for (int i = 0; i < n; ++i) {
        scales[static_cast<std::size_t>(i)] = s;
        inverseScales[static_cast<std::size_t>(i)] = 1.f / s;
        s *= factor;
    }
}

int PyramidScaleTable::clampLevel(int level) const
{
    const int last = static_cast<int>(scales.size()) - 1;
    return level < 0 ? 0 : (level > last ? last : level);
}

// --- Views -------------------------------------------------------------------------

vision::ImageU8 PatchBuffer::view()
{
    return vision::ImageU8{data.data(), width, height, stride};
}

// The view borrows the buffer's memory and drops the const, so whoever receives it must only read,
// and must not keep it past a resize of data.
vision::ImageU8 PatchBuffer::view() const
{
    return vision::ImageU8{const_cast<uint8_t*>(data.data()), width, height, stride};
}

vision::ImageU8 imageView(const graphics::const_Image& image)
{
    return vision::ImageU8{const_cast<uint8_t*>(image.getData()), image.getWidth(), image.getHeight(),
                           image.getStride()};
}

// --- PatchWarper ---------------------------------------------------------------------

PatchWarper::PatchWarper()
    : inverseAreaScale(0.f), numLevels(0), maxAreaScale(0.f), searchRadius(0), minViewCosine(0.f), maxViewSine(1.f)
{
    // With an all-zero current pose the viewing axis in predict is zero, so the facing test turns
    // down every point until setPoses is called.
    std::memset(referencePose, 0, sizeof(referencePose));
    std::memset(currentPose, 0, sizeof(currentPose));
    setPyramid(4, 1.5f);
    setMaxViewAngle(70.f);
}

PatchWarper::~PatchWarper() = default;

void PatchWarper::setPyramid(int levels, float factor)
{
    numLevels = levels;
    const double f = factor;
    // The largest patch-to-image area ratio still handled at one level; the smallest is 1 / f^2.
    // For f = 1.5 the range is 0.444 to 1.5.
    maxAreaScale = static_cast<float>(f * f - 0.5 * f);
    inverseAreaScale = static_cast<float>(1.0 / (f * f));
    scaleTable.reset(new PyramidScaleTable(levels, factor));
}

void PatchWarper::setMaxViewAngle(float degrees)
{
    // An angle outside 0 to 90 lifts the limit: with a cosine of 0, only the test for facing away
    // remains in predict.
    if (degrees < 0.f || degrees > 90.f) {
        minViewCosine = 0.f;
        maxViewSine = 1.f;
        return;
    }
    const double pi = 3.14159265358979323846;
    // 70 degrees gives a cosine of 0.342 and a sine of 0.940.
    minViewCosine = static_cast<float>(std::cos(degrees / 180.0 * pi));
    maxViewSine = static_cast<float>(std::cos((90.0 - degrees) / 180.0 * pi));
}

void PatchWarper::setCamera(const ICameraModel* model)
{
    if (!model)
        return;
    cameraModel.reset(model->clone());
    // This copy can die at the end of the call because createPatchWarp takes over the parameter
    // values and not the model.
    std::unique_ptr<ICameraModel> copy(model->clone());
    IPatchWarp* warp = createPatchWarp(*copy);
    if (!warp) {
        logWarning("Unknown camera model is loaded; tracking will not work correctly");
        return;
    }
    warpModel.reset(warp);
}

void PatchWarper::setPoses(const float* reference, const float* current)
{
    std::memcpy(referencePose, reference, sizeof(referencePose));
    std::memcpy(currentPose, current, sizeof(currentPose));
}

bool PatchWarper::imageToNormalizedRay(const ICameraModel& camera, const float* pixel, float* ray)
{
    Eigen::Vector3f r;
    // A ray with z = 0 never meets the plane z = 1, so it cannot be normalized.
    if (!camera.imageToRay(Eigen::Vector2f(pixel[0], pixel[1]), r) || r.z() == 0.f)
        return false;
    ray[0] = r.x() / r.z();
    ray[1] = r.y() / r.z();
    ray[2] = 1.f;
    return true;
}

bool PatchWarper::projectToPixel(const ICameraModel& camera, const float* cameraPoint, int32_t* pixel)
{
    Eigen::Vector2f uv;
    if (!camera.project(Eigen::Vector3f(cameraPoint[0], cameraPoint[1], cameraPoint[2]), uv))
        return false;
    // Adding a half before the truncating cast rounds non-negative coordinates to the nearest
    // pixel: 10.6 becomes 11 and 10.4 becomes 10.
    pixel[0] = static_cast<int32_t>(uv.x() + 0.5f);
    pixel[1] = static_cast<int32_t>(uv.y() + 0.5f);
    return true;
}

// Finds the first level at which the area ratio falls within the limits, or -1. Each level divides
// the ratio by the squared factor. With factor 1.5 and four levels, s = 3 drops to 1.33 and gives
// level 1, s = 8 needs three steps to 0.70 and gives level 3, and s = 20 is still 1.76 after three
// steps and is refused.
int PatchWarper::levelForAreaScale(float s) const
{
    int level = 0;
    if (s > maxAreaScale) {
        level = -1;
        for (int i = 1; i < numLevels; ++i) {
            s *= inverseAreaScale;
            if (s <= maxAreaScale) {
                level = i;
                break;
            }
        }
        if (level < 0)
            return -1;
    }
    // Refuses patches that would shrink too far even at the finest level, and negative ratios,
    // which stand for a mirrored patch.
    if (s < inverseAreaScale)
        return -1;
    return level;
}

// Stops at the first test that fails. plane and prediction may be partly filled by then, so they
// are meaningful only when true is returned.
bool PatchWarper::predict(const ICameraModel& camera, const float* centre, const float* size, float levelScale,
                          const float* point, PatchPrediction& prediction, PatchPlane& plane)
{
    if (!warpModel)
        return false;
    // The plane spanned by one-pixel steps of the keyframe patch at the point's depth.
    float xc[3];
    transformPoint(referencePose, point, xc);
    Eigen::Vector2f uv;
    if (!camera.project(Eigen::Vector3f(xc[0], xc[1], xc[2]), uv))
        return false;
    float d[2][3];
    const float steps[2][2] = {{uv.x() + 1.f, uv.y()}, {uv.x(), uv.y() + 1.f}};
    for (int k = 0; k < 2; ++k) {
        float ray[3];
        if (!imageToNormalizedRay(camera, steps[k], ray))
            return false;
        // The ray has z = 1, so scaling it by the depth puts the neighbouring pixel in the plane
        // of constant depth through the point. For an undistorted pinhole with focal length 500
        // and depth 2, one pixel is a step of 0.004.
        for (int i = 0; i < 3; ++i)
            d[k][i] = ray[i] * xc[2] - xc[i];
        d[k][2] = 0.f;
    }
    rotateBack(referencePose, d[0], plane.axisU);
    rotateBack(referencePose, d[1], plane.axisV);
    for (int i = 0; i < 3; ++i) {
        plane.point[i] = point[i];
        // One pixel of a patch cut at a coarser level spans levelScale base pixels, so the axes
        // grow by the same amount.
        plane.axisU[i] *= levelScale;
        plane.axisV[i] *= levelScale;
    }

    // Facing test against the new view's viewing axis.
    float n[3];
    cross(plane.axisU, plane.axisV, n);
    // The third row of the current rotation is the camera's z axis in world coordinates. The patch
    // normal U x V points away from the keyframe camera, so a positive product means both cameras
    // see the same side.
    const float v[3] = {currentPose[2], currentPose[6], currentPose[10]};
    const float dot = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    if (dot <= 0.f)
        return false;
    const float vn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Compares the cosine of the viewing angle with its limit without dividing by the two lengths.
    if (vn * nn * minViewCosine > dot)
        return false;

    float xn[3];
    transformPoint(currentPose, point, xn);
    int32_t pixel[2];
    if (!projectToPixel(camera, xn, pixel))
        return false;
    prediction.x = pixel[0];
    prediction.y = pixel[1];

    float a[4];
    if (!warpModel->computeWarp(currentPose, plane.point, Vector3d(plane.axisU[0], plane.axisU[1], plane.axisU[2]),
                                Vector3d(plane.axisV[0], plane.axisV[1], plane.axisV[2]), a))
        return false;
    // a = (du/dU, dv/dU, du/dV, dv/dV): A = [a0 a2; a1 a3].
    float A[4] = {a[0], a[2], a[1], a[3]};
    // The determinant is the signed area, in base-level pixels of the new image, that one patch
    // pixel covers.
    const float s = A[3] * A[0] - A[2] * A[1];
    const int level = levelForAreaScale(s);
    if (level < 0)
        return false;
    // Image motion in pixels of the chosen level, whatever level the patch
    // was cut at, so that the warp matches the level searched.
    const float k = scaleTable->inverseScale(level);
    for (float& e : A)
        e *= k;
    // Taken again because scaling by k changed the matrix. The inverse leads from pixels of the
    // chosen level back to patch pixels, the direction needed for resampling.
    const float det = A[0] * A[3] - A[1] * A[2];
    if (det == 0.f)
        return false;
    const float inv = 1.f / det;
    prediction.warp[0] = A[3] * inv;
    prediction.warp[1] = -A[1] * inv;
    prediction.warp[2] = -A[2] * inv;
    prediction.warp[3] = A[0] * inv;
    const float hw = size[0] * 0.5f;
    const float hh = size[1] * 0.5f;
    // Places the middle of the patch exactly on centre. With an identity warp, size 8 x 8 and
    // centre (100, 80), the offset is (96, 76).
    prediction.offset[0] = centre[0] - (prediction.warp[0] * hw + prediction.warp[1] * hh);
    prediction.offset[1] = centre[1] - (prediction.warp[2] * hw + prediction.warp[3] * hh);
    prediction.level = level;
    return true;
}

bool PatchWarper::warpAndSearch(const PatchPrediction& prediction, const vision::ImageU8& keyframeImage,
                                const graphics::ImagePyramid& current, int32_t* position, PatchBuffer& patch)
{
    // This matrix takes a patch pixel to its place in the keyframe image; warpPatch is given the
    // inverse.
    const float m[9] = {prediction.warp[0], prediction.warp[1], prediction.offset[0],
                        prediction.warp[2], prediction.warp[3], prediction.offset[1],
                        0.f,                0.f,                1.f};
    float toPatch[9];
    if (vision::invertMatrix3(toPatch, m) != 0)
        return false;
    // The caller has to size the buffer beforehand, as nothing here allocates the pixels.
    if (patch.height <= 0 || patch.data.size() < static_cast<std::size_t>(patch.stride) * patch.height)
        return false;
    // Scratch with one entry per patch row. It only grows and is reused by later calls, so
    // concurrent calls on one object would share it.
    if (m_spans.size() < static_cast<std::size_t>(patch.height))
        m_spans.resize(static_cast<std::size_t>(patch.height));
    vision::ImageU8 destination = patch.view();
    if (vision::warpPatch(&destination, &keyframeImage, m_spans.data(), toPatch, nullptr, nullptr, true) != 0)
        return false;
    uint32_t sum = 0;
    vision::imageSum(&sum, &destination);
    patch.templateSum = static_cast<int32_t>(sum);
    patch.windowSum = patch.templateSum;

    const int level = prediction.level;
    const graphics::const_Image* image = current.getLevel(level);
    if (!image || level < 0 || level >= numLevels)
        return false;
    const float s = scaleTable->inverseScale(level);
    // Moves the centre of the base-level pixel to the chosen level. At scale 1.5, x = 101 gives
    // 101.5 / 1.5 = 67.67 and so 67. From here on position is in pixels of that level.
    position[0] = static_cast<int32_t>((static_cast<float>(prediction.x) + 0.5f) * s);
    position[1] = static_cast<int32_t>((static_cast<float>(prediction.y) + 0.5f) * s);
    return search(imageView(*image), patch, position);
}

// position brings in the starting point; it and windowSum are passed by pointer so that the search
// can update them. templateSum must already match the pixels in the buffer.
bool PatchWarper::search(const vision::ImageU8& image, PatchBuffer& patch, int32_t* position) const
{
    vision::ImageU8 templ = patch.view();
    int32_t sad = 0;
    return vision::searchPatch(&image, &templ, patch.templateSum, searchRadius, &position[0], &position[1],
                               &patch.windowSum, &sad) == 0;
}

// Zero-mean normalized correlation, 1 for a perfect match up to brightness and contrast. Both sums
// must belong to exactly the windows compared, since the means are taken from them. Template {10,
// 20} against {30, 50} gives 100 / (10 * 5 * 2) = 1.
float PatchWarper::correlation(const PatchBuffer& patch, int32_t templateSum, const vision::ImageU8& image,
                               int32_t windowSum, const int32_t* position)
{
    const int w = patch.width;
    const int h = patch.height;
    // A window 8 wide at x = 100 covers 96 to 103. One that leaves the image scores 0.
    const int x0 = position[0] - w / 2;
    const int y0 = position[1] - h / 2;
    if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > image.width || y0 + h > image.height)
        return 0.f;
    const float n = static_cast<float>(w * h);
    const float mt = static_cast<float>(templateSum) / n;
    const float mi = static_cast<float>(windowSum) / n;
    float sti = 0.f, stt = 0.f, sii = 0.f;
    for (int r = 0; r < h; ++r) {
        const uint8_t* t = patch.data.data() + r * patch.stride;
        const uint8_t* p = image.data + static_cast<std::ptrdiff_t>(y0 + r) * image.stride + x0;
        for (int c = 0; c < w; ++c) {
            const float dt = static_cast<float>(t[c]) - mt;
            const float di = static_cast<float>(p[c]) - mi;
            sti += di * dt;
            stt += dt * dt;
            sii += di * di;
        }
    }
    // A uniform window would make the divisor below zero or nearly so.
    if (stt / n < kFlatVariance || sii / n < kFlatVariance)
        return 0.f;
    return sti / (std::sqrt(sii / n) * std::sqrt(stt / n) * n);
}

int32_t PatchWarper::rectangleSum(const vision::ImageU8& image, const int32_t* centre, const int32_t* size)
{
    // Adding the full size to the halved start keeps odd sizes intact: centre 10 with size 5 runs
    // from 8 to 13.
    const vision::Rect rect{centre[0] - size[0] / 2, centre[1] - size[1] / 2, centre[0] - size[0] / 2 + size[0],
                            centre[1] - size[1] / 2 + size[1]};
    vision::ImageU8 view;
    // Failure is reported as the largest int32_t and not as 0, because 0 is the genuine sum of a
    // black rectangle.
    if (vision::makeImageView(&view, &image, &rect) != 0)
        return 2147483647;
    uint32_t sum = 0;
    if (vision::imageSum(&sum, &view) != 0)
        return 2147483647;
    return static_cast<int32_t>(sum);
}

}  // namespace tracking
}  // namespace trelvo
