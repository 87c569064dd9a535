/*
 * Wires the parts of a target together and keeps the tracking map's listener list in step with the
 * point tracker's lifetime. The map is given a raw pointer while the tracking state owns the
 * tracker, so each exchange unregisters the old one, swaps, and registers the new one.
 */
#include "Tracking/SLAM/Sensors/SLAMTarget.h"

namespace trelvo {
namespace tracking {

SLAMTarget::SLAMTarget() : trackingMap(SLAMRawMap::TRACKING_MAP), levelWeights{1.f, 1.f / 2.25f, 1.f / (2.25f * 2.25f),
                                                                          1.f / (2.25f * 2.25f * 2.25f)}
{
    trackingState.setGraph(&trackingMap.sharedGraph());
    // Copies the target's own values over the defaults, so trackers created later do not start
    // from the -1 placeholders.
    trackingState.trackerSettings.applyTargetSettings();
    keyframeSelector = createKeyframeSelector(trackingMap, &mapper);
    synchronous = false;
    mapper.setRefinementContext(&refinementContext);
    mapper.getMap().setSynchronizationSource(&trackingMap);
    trackingMap.setSynchronizationSource(&mapper.getMap());
}

SLAMTarget::~SLAMTarget()
{
    mapper.shutdown();
    // Unregistered while the tracker still exists; the members, tracker and map included, are
    // destroyed after this body.
    if (Slam3dPointTracker* tracker = trackingState.getPointTracker())
        trackingMap.removeListener(tracker);
    keyframeSelector.reset();
}

void SLAMTarget::replacePointTracker(std::unique_ptr<Slam3dPointTracker> tracker)
{
    // Has to come before setPointTracker, which destroys the old tracker and would leave the map
    // with a dangling pointer.
    if (Slam3dPointTracker* old = trackingState.getPointTracker())
        trackingMap.removeListener(old);
    trackingState.setPointTracker(std::move(tracker));
    if (Slam3dPointTracker* now = trackingState.getPointTracker())
        trackingMap.addListener(now);
}

void SLAMTarget::configurePointTracker(Slam3dPointTracker& tracker)
{
    tracker.setMinCorrelation(status.trackingSimilarityThreshold);
    tracker.setMaxNumberOfPoints(status.maxNumberOfFeaturesToTrack);
    tracker.setMaxReprojectionError(status.maximumReprojectionError);
    tracker.setFeatureExtractor(trackingState.getFeatureExtractor());
    tracker.setAlignWithGravity(status.alignZAxisWithGravity);
}

void SLAMTarget::createTrackers(int option)
{
    if (Slam3dPointTracker* old = trackingState.getPointTracker())
        trackingMap.removeListener(old);
    trackingState.createTrackers(option);
    if (Slam3dPointTracker* now = trackingState.getPointTracker())
        trackingMap.addListener(now);
}

}  // namespace tracking
}  // namespace trelvo
