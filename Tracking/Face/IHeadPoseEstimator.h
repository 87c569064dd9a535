#ifndef TRELVO_TRACKING_FACE_IHEADPOSEESTIMATOR_H
#define TRELVO_TRACKING_FACE_IHEADPOSEESTIMATOR_H

// Frames to head poses, keyed by coordinate-system id: 4x4 row-major
// matrices, rotation in the upper 3x3, translation in the last column.
// Every operation does nothing unless an estimator overrides it.

#include "Common/Math/Matrix.h"
#include "Common/Types/Face.h"

#include <cstdint>
#include <map>

namespace trelvo {

class Frame;
class MobileCamera;

namespace tracking {

typedef std::map<uint32_t, math::FMatrix> HeadPoses;

class IHeadPoseEstimator {
public:
    virtual ~IHeadPoseEstimator() {}
    // The head inside a face rectangle (normalised, as Face::bounds).
    virtual void estimate(const Face::Bounds& /*face*/, Frame* /*frame*/, HeadPoses& /*poses*/) {}
    virtual void estimate(Frame* /*frame*/, HeadPoses& /*poses*/) {}
    virtual void setCamera(const MobileCamera& /*camera*/) {}
    virtual void setShowDetectedFaces(bool /*show*/) {}
};

}  // namespace tracking
}  // namespace trelvo

#endif
