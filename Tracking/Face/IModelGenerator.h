#ifndef TRELVO_TRACKING_FACE_IMODELGENERATOR_H
#define TRELVO_TRACKING_FACE_IMODELGENERATOR_H

// A generator of a head model from depth frames, driven by the RGB-D face
// sensor: mode 0 builds the model while following the head, mode 2 tracks an
// existing model. Poses are 4 x 4 row-major, translation in millimetres.

#include "Common/Math/Matrix.h"

#include <trelvo/Path.h>

#include <string>

namespace trelvo {

class Frame;
class MobileCamera;

namespace tracking {

class IModelGenerator {
public:
    virtual ~IModelGenerator() {}
    virtual bool initialize(const math::FMatrix& pose) = 0;
    virtual void setCamera(const MobileCamera& camera) = 0;
    virtual bool processFrame(Frame& frame, math::FMatrix& pose) = 0;
    virtual void reset() = 0;
    virtual bool saveModel(Path& path) = 0;
    virtual bool saveModel(std::string& text) = 0;
    virtual void setMode(int mode) = 0;
    virtual int getMode() = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
