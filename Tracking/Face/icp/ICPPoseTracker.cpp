/*
 * Estimates the rigid pose that aligns the current frame's vertex and normal maps with the
 * model's, by iterative closest point from coarse to fine sampling. track() maps both buffers and
 * hands their pointers to icpStep(), which wraps the device work in a callback; icpSolve() calls
 * it once per iteration for a 6x6 linear system and solves that on the host. The pose kept in the
 * tracker is both the starting guess and the result, so each call continues from the last pose
 * that was accepted.
 */
#include "Tracking/Face/icp/ICPPoseTracker.h"

#include "Tracking/Face/frame/VertexMapBuffer.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/gpu/MappedResources.h"
#include "Tracking/Face/icp/IcpLaunchers.h"

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>
#include <cstring>

namespace trelvo {
namespace tracking {
namespace cuda {

// Works on copies of the pose and writes them back only at the end, so a false return leaves the
// caller's rotation and translation as they were.
bool icpSolve(const IcpSystem& system, float* rotation, float* translation, const ICPParameters& p)
{
    typedef Eigen::Matrix<float, 6, 6, Eigen::RowMajor> Matrix6;
    typedef Eigen::Matrix<float, 6, 1> Vector6;
    // The sampling step starts at 2^(levels - 1) and halves per level: 3 levels use 4, 2, 1.
    int step = static_cast<int>(std::pow(2.0f, static_cast<float>(p.levels - 1)));
    Eigen::Matrix3f Rcurr = Eigen::Map<const Eigen::Matrix3f>(rotation);  // column-major
    Eigen::Vector3f tcurr(translation[0], translation[1], translation[2]);
    for (int level = p.levels - 1; level >= 0; --level) {
        // Only levels 0 to 3 have an iteration count; a higher level runs no iterations but still
        // halves the step.
        const int n = (level >= 0 && level < 4) ? p.iterations[level] : 0;
        float prevDet = 0.0f;
        int stalls = 0;
        bool done = false;
        for (int i = 0; i < n && !done; ++i) {
            Matrix6 A;
            Vector6 b;
            system(Rcurr.data(), tcurr.data(), step, A.data(), b.data());
            const float det = A.partialPivLu().determinant();
            // A near-singular system does not fix all six unknowns. NaN needs its own test because
            // it compares false with the threshold.
            if (std::isnan(det) || std::fabs(det) < 1e-15f)
                return false;
            // Counts iterations whose determinant barely moved, not necessarily in a row. Since
            // prevDet starts at 0, a first determinant below 1e-4 counts too.
            if (std::fabs(prevDet - det) < 1e-4f)
                ++stalls;
            prevDet = det;
            const Vector6 x = A.llt().solve(b);
            // The solution holds the angles about x, y and z in x(0) to x(2) and the shift in x(3)
            // to x(5). The combined rotation applies x first, then y, then z.
            const Eigen::Quaternionf q = Eigen::Quaternionf(Eigen::AngleAxisf(x(2), Eigen::Vector3f::UnitZ())) *
                                         Eigen::Quaternionf(Eigen::AngleAxisf(x(1), Eigen::Vector3f::UnitY())) *
                                         Eigen::Quaternionf(Eigen::AngleAxisf(x(0), Eigen::Vector3f::UnitX()));
            const Eigen::Matrix3f Rinc = q.toRotationMatrix();
            const Eigen::Vector3f tinc(x(3), x(4), x(5));
            // The increment is applied on the left of the current pose, so the old translation has
            // to be rotated as well.
            tcurr = Rinc * tcurr + tinc;
            Rcurr = Rinc * Rcurr;
            done = (Rinc - Eigen::Matrix3f::Identity()).norm() < p.rotationEpsilon && tinc.norm() < p.translationEpsilon;
        }
        step /= 2;
        // Looked at only after the level has ended, so six stalled iterations reject the pose even
        // if the last one met both epsilons.
        if (stalls >= 6)
            return false;
    }
    std::memcpy(rotation, Rcurr.data(), 9 * sizeof(float));
    std::memcpy(translation, tcurr.data(), 3 * sizeof(float));
    return true;
}

}  // namespace cuda

namespace face {

ICPPoseTracker::ICPPoseTracker(const ICPParameters& parameters) : tracking_(false)
{
    // One buffer cell per 8 x 8 pixel block, rounded up: a 640 x 480 image gives 80 x 60.
    tracking::cuda::allocICPBuffers(gpu::blocksFor(static_cast<unsigned>(parameters.width), 8),
                          gpu::blocksFor(static_cast<unsigned>(parameters.height), 8));
    tracking::cuda::uploadICPConstants(parameters);
    resetPose();
}

ICPPoseTracker::~ICPPoseTracker() { tracking::cuda::freeICPBuffers(); }

void ICPPoseTracker::resetPose()
{
    static const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(R, I, sizeof(R));
    t[0] = t[1] = t[2] = 0.0f;
}

bool ICPPoseTracker::track(VertexMapBuffer& currentMaps, VertexMapBuffer& modelMaps, const ImageRegion& region,
                           const ICPParameters& parameters)
{
    gpu::MappedResources mapped({currentMaps.getVertexResource(), modelMaps.getVertexResource()});
    // The map pointers are fetched only once the resources are mapped, and used before unmap(). If
    // something throws in between, the destructor of mapped does the unmapping.
    currentMaps.takeMappedPointers();
    modelMaps.takeMappedPointers();
    const bool ok = icpStep(modelMaps.getVertices(), modelMaps.getNormals(), currentMaps.getVertices(),
                            currentMaps.getNormals(), R, t, region, parameters);
    mapped.unmap();
    return ok;
}

bool ICPPoseTracker::icpStep(const float* modelVertices, const float* modelNormals, const float* frameVertices,
                             const float* frameNormals, float* rotation, float* translation, const ImageRegion& region,
                             const ICPParameters& parameters)
{
    const uint16_t rows = static_cast<uint16_t>(parameters.height);
    const uint16_t columns = static_cast<uint16_t>(parameters.width);
    tracking::cuda::IcpSystem system = [&](const float* Rc, const float* tc, int step, float* A, float* b) {
        // Inverse pose: R^T and -R^T t (column-major).
        float Rinv[9];
        float tinv[3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Rinv[c * 3 + r] = Rc[r * 3 + c];
        // Each entry is minus the dot product of a column of R with t. For a quarter turn about z
        // and t = (1, 0, 0) this gives (0, 1, 0).
        for (int r = 0; r < 3; ++r)
            tinv[r] = -(Rc[r * 3 + 0] * tc[0] + Rc[r * 3 + 1] * tc[1] + Rc[r * 3 + 2] * tc[2]);
        // The launch below takes no pose argument, so the pose of this iteration has to be
        // uploaded before it.
        tracking::cuda::uploadICPPose(Rc, tc, Rinv, tinv);
        tracking::cuda::uploadICPConstants(parameters);
        tracking::cuda::launchMatchAndEstimateCovariance(frameVertices, frameNormals, modelVertices, modelNormals, A, b, rows,
                                               columns, step, region);
    };
    return tracking::cuda::icpSolve(system, rotation, translation, parameters);
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
