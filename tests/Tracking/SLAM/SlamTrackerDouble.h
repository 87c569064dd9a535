/*
 * Implements the Slam3dPointTracker interface without doing any tracking. Setters keep a copy of
 * their last argument or bump a counter, the two pose-finding calls answer from public fields, and
 * the remaining methods do nothing or return a fixed value. A test fills in trackedPose and the
 * result flags before it drives the code under test, then reads the recorded fields. Nothing is
 * reset between calls, so the counters and the list of relocalizations grow over the object's
 * whole life.
 */
#ifndef TRELVO_TESTS_TRACKING_SLAM_SLAMTRACKERDOUBLE_H
#define TRELVO_TESTS_TRACKING_SLAM_SLAMTRACKERDOUBLE_H

// A map-point tracker that records what it is asked and answers as told.

#include <vector>

#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

class SlamTrackerDouble : public Slam3dPointTracker
{
public:
    // The arguments of one relocalizeInKeyframes call. The prior pose is kept only as present or
    // absent, and the two feature groups only as their descriptor counts.
    struct Relocalization {
        int start;
        int count;
        std::vector<int> frames;
        bool hadPriorPose;
        size_t signOne;
        size_t signZero;
    };

    void referenceAdded(int, const graphics::const_Image&, int, int, int, int, int) override {}
    void referenceRemoved(const ObservationGraph::Reference&) override {}
    bool addPatch(int, const std::shared_ptr<const graphics::ImagePyramid>&, int, int, int, int, int) override
    {
        return true;
    }
    void removeReference(const ObservationGraph::Reference&) override {}
    void setCamera(const MobileCamera&) override { ++cameras; }
    void setPose(const float* p) override
    {
        // Reads sixteen floats, so p must point to a full 4 x 4 matrix. The copy stays readable
        // after the caller's buffer is gone.
        pose.assign(p, p + 16);
        ++poses;
    }
    void setMotionState(const float* m) override { motion.assign(m, m + 6); }
    void setFeatureExtractor(FeatureExtractor* e) override { extractor = e; }
    void setMinCorrelation(float v) override { minCorrelation = v; }
    void setMaxReprojectionError(float v) override { maxReprojectionError = v; }
    void setMaxNumberOfPoints(int v) override { maxPoints = v; }
    const Descriptor* setReferenceDescriptor(int, const Descriptor&, int) override { return nullptr; }
    void setReferenceDescriptor(int, const Feature2D&) override {}
    std::unique_ptr<SignedDescriptor> getReferenceDescriptor(int) override { return nullptr; }
    void removeFrame(int) override {}
    bool trackFromMotion(const graphics::ImagePyramid&, float* out, std::vector<LocatedPoint>&) override
    {
        // The pose is written whatever trackResult says, so a caller that ignores a false result
        // still sees trackedPose.
        for (int i = 0; i < 16; ++i)
            out[i] = trackedPose[i];
        return trackResult;
    }
    bool relocalizeInKeyframes(const SignedFeatureGroup& one, const SignedFeatureGroup& zero,
                               const std::vector<int>& order, int start, int count, int, const float* prior,
                               const graphics::ImagePyramid&, float* out, std::vector<LocatedPoint>&) override
    {
        // The braces fill Relocalization by position, so its field order must match this list.
        relocalizations.push_back({start, count, order, prior != nullptr, one.descriptors.size(),
                                   zero.descriptors.size()});
        for (int i = 0; i < 16; ++i)
            out[i] = trackedPose[i];
        return relocalizeResult;
    }
    bool relocalizeAll(const graphics::ImagePyramid&, const FeatureContainer<Feature2D>&, float*,
                       std::vector<LocatedPoint>&) override
    {
        // Fails without touching the output pose or the points.
        return false;
    }
    void setLocatedPoints(const std::vector<LocatedPoint>& p) override { located = p; }
    void getLocatedPoints(std::vector<LocatedPoint>& p) const override { p = located; }
    void setGravity(const float*) override {}
    void setAlignWithGravity(bool a) override { alignWithGravity = a; }

    int cameras = 0;
    int poses = 0;
    std::vector<float> pose;
    std::vector<float> motion;
    FeatureExtractor* extractor = nullptr;
    float minCorrelation = 0.f;
    float maxReprojectionError = 0.f;
    int maxPoints = 0;
    bool alignWithGravity = false;
    bool trackResult = true;
    bool relocalizeResult = false;
    // Identity by default, which reads the same in row-major and column-major order.
    float trackedPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<LocatedPoint> located;
    std::vector<Relocalization> relocalizations;
};

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif
