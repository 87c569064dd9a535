#ifndef TRELVO_TRACKING_FACE_HEADRECONSTRUCTOR_H
#define TRELVO_TRACKING_FACE_HEADRECONSTRUCTOR_H

// The GPU and OpenGL engine of the face reconstruction: preprocesses each
// depth frame, creates the head model, tracks it by ICP and fuses the frame
// into it (generation), or only tracks it (tracking). Coordinates are the
// OpenGL camera frame of the depth image in metres, looking down -z.
//
// Construction and the passes throw gpu::GpuFailure when the device fails;
// the engine is then unusable and is deleted by its owner.

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class OffscreenMapRenderer;
class HeadModelStore;
class ICPPoseTracker;

struct HeadBoxes {
    ImageRegion frameBox;  // camera-image order
    ImageRegion modelBox;  // rotated order of the read-back maps
};

// The boxes around a head centre (x, y, z) in metres.
HeadBoxes computeHeadBoxes(const float* centre);
// Row-major rigid pose of a head position (metres) and Euler angles
// (degrees), and its inverse.
void buildInitialPose(const float* position, const float* angles, float* pose, float* inverse);

class HeadReconstructor : public OpenGLExtensionLoader {
public:
    HeadReconstructor(int width, int height, int scale, const float* projection);
    ~HeadReconstructor();

    HeadReconstructor(const HeadReconstructor&) = delete;
    HeadReconstructor& operator=(const HeadReconstructor&) = delete;

    bool generationPass(const uint16_t* depth, const uint8_t* rgb, const float* position, const float* angles);
    bool trackingPass(const uint16_t* depth, const uint8_t* rgb, const float* position, const float* angles);
    // Needs no OpenGL context: the map sets are cleared by the next pass.
    void reset();
    void renderModel(bool colourSetA);
    void resetIcp(bool tracking);

    // The head pose of the last tracked frame (row-major, millimetres) as the
    // generator reports it.
    void resultPose(float* pose) const;

    bool modelExists() const { return modelExists_; }
    bool trackingValid() const { return trackingValid_; }
    void clearTrackingValid() { trackingValid_ = false; }
    void requestUpdate() { updateRequested = true; }
    bool icpTracking() const;
    HeadModelStore& getModel() { return *model; }
    OffscreenMapRenderer& getRenderer() { return *renderer; }
    ICPPoseTracker& getIcp() { return *icp; }
    const HeadBoxes& getBoxes() const { return boxes; }
    const float* getCurrentPose() const { return currentPose; }

private:
    void setCentre(const float* centre);
    void centreFromTrackedPose(float* centre) const;
    void loadCurrentPoseFromIcp();
    void invertIcpIntoCurrentPose();
    void renderModelMaps();
    void clearMapsIfPending();
    // Head selection (when asked), map transforms, ICP, and on success the
    // new pose, the model maps and the fusion of the frame into them.
    bool trackAndMerge(bool selectHead);

    std::unique_ptr<OffscreenMapRenderer> renderer;
    std::unique_ptr<HeadModelStore> model;
    std::unique_ptr<ICPPoseTracker> icp;
    float currentPose[16];
    float initialPose[16];
    float initialPoseInverse[16];
    float anchorPose[16];
    float lastTrackedPose[16];
    float radiusMargin;
    bool updateRequested;
    bool modelExists_;
    bool trackingValid_;
    bool applyOffset;
    bool clearMapsPending;
    float trackingOffset[3];
    int width;
    int height;
    HeadBoxes boxes;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
