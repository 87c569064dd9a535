/*
 * Takes the pose and quality that the inherited fuse() works out and adopts them, holds the
 * previous pose for the number of frames set by readParameters(), or resets to identity.
 */
#include "Tracking/Fusion/BestQualityFuser.h"

#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

#include <climits>

namespace trelvo {
namespace tracking {

namespace {

bool isTrackedState(ETRACKING_STATE s)
{
    return s == ETS_TRACKING || s == ETS_FOUND || s == ETS_EXTRAPOLATED;
}

}  // namespace

BestQualityFuser::BestQualityFuser() {}

BestQualityFuser::~BestQualityFuser() {}

bool BestQualityFuser::readParameters(xml::IXml& xml, const std::string& fuserPath)
{
    keepPoseFrames = xml.getInt(fuserPath, "/Parameters/KeepPoseForNumberOfFrames/text()");
    return true;
}

void BestQualityFuser::updatePose(const math::FMatrix& newPose, float newQuality)
{
    if (newQuality > 0.0f) {
        framesSinceGoodPose = 0;
        // fuse() may pass the pose field itself, already filled in, and then there is nothing to
        // copy.
        if (&newPose != &pose)
            pose = newPose;
        quality = newQuality;
        setState(isTrackedState(state) ? ETS_TRACKING : ETS_FOUND);
        return;
    }

    if (state == ETS_TRACKING)
        setState(ETS_EXTRAPOLATED);
    if (framesSinceGoodPose < INT_MAX)
        ++framesSinceGoodPose;
    if (framesSinceGoodPose > keepPoseFrames) {
        // Capping the counter keeps every further miss over the limit. With keepPoseFrames 2,
        // misses 1 and 2 hold the pose, miss 3 gives ETS_LOST and miss 4 ETS_NOT_TRACKING.
        framesSinceGoodPose = keepPoseFrames;
        math::FMatrix identity(4, 4);
        identity.setDiagonal(1.0f);
        pose = identity;
        quality = 0.0f;
        setState(isTrackedState(state) ? ETS_LOST : ETS_NOT_TRACKING);
    }
    // Inside the window pose and quality keep the last good values.
}

}  // namespace tracking
}  // namespace trelvo

TRELVO_REGISTER_FUSER("BestQualityFuser", BestQualityFuser, new ::trelvo::tracking::BestQualityFuser())
