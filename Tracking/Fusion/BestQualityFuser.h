#ifndef TRELVO_TRACKING_BESTQUALITYFUSER_H
#define TRELVO_TRACKING_BESTQUALITYFUSER_H

// Keeps the last good pose for a number of frames after the quality dropped
// to zero before the coordinate system counts as lost.

#include "Tracking/Fusion/Fuser.h"

namespace trelvo {
namespace tracking {

class BestQualityFuser : public Fuser {
public:
    BestQualityFuser();
    ~BestQualityFuser() override;

    // KeepPoseForNumberOfFrames (0 when missing or not a number); true.
    bool readParameters(xml::IXml& xml, const std::string& fuserPath) override;
    void updatePose(const math::FMatrix& pose, float quality) override;
};

}  // namespace tracking
}  // namespace trelvo

#endif
