#ifndef TRELVO_TRACKING_FACE_FACERECONSTRUCTINGMODELGENERATOR_H
#define TRELVO_TRACKING_FACE_FACERECONSTRUCTINGMODELGENERATOR_H

// Fuses the depth frames of a 640 x 480 depth camera into a head model on
// the compute device and tracks it by ICP (HeadReconstructor). Runs on the
// thread that holds the hidden tracking OpenGL context.
//
// A device failure never ends the process: the call that met it returns
// false (after "ERROR: CUDA error code=%d"), the engine is dropped and the
// next initialize builds a new one.

#include "Tracking/Face/IModelGenerator.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class HeadReconstructor;

// The projection of a 640 x 480 camera with focal length 525, near 0.01,
// far 4 (column-major), used when no camera was set.
void defaultReconstructionProjection(float* projection);

class FaceReconstructingModelGenerator : public OpenGLExtensionLoader, public virtual IModelGenerator {
public:
    explicit FaceReconstructingModelGenerator(float bumpImageScale);
    ~FaceReconstructingModelGenerator() override;

    bool initialize(const math::FMatrix& pose) override;
    void setCamera(const MobileCamera& camera) override;
    bool processFrame(Frame& frame, math::FMatrix& pose) override;
    void reset() override;
    bool saveModel(Path& path) override;
    bool saveModel(std::string& text) override;
    void setMode(int mode) override;
    int getMode() override { return mode; }

    HeadReconstructor* getEngine() const { return engine.get(); }
    const float* getProjection() const { return projection; }
    int modelScale() const { return static_cast<int>(bumpImageScale); }

private:
    bool hasEntryPoints() const;
    // Drops the engine after a device failure.
    void dropEngine();

    std::unique_ptr<HeadReconstructor> engine;
    math::FMatrix pose;
    float bumpImageScale;
    float projection[16];
    int mode;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
