#ifndef TRELVO_TRACKING_FACE_IFACEDETECTOR_H
#define TRELVO_TRACKING_FACE_IFACEDETECTOR_H

// Finds the faces in a frame's camera image.

#include "Common/Types/Face.h"

#include <vector>

namespace trelvo {

class Frame;

namespace tracking {
namespace face {

class IFaceDetector {
public:
    virtual ~IFaceDetector() {}
    // Appends one record per face found; an empty list means no face.
    virtual void detect(Frame* frame, std::vector<Face>& faces) = 0;
};

// The platform's detector (the face-kit detector on the desktop); the caller
// owns it. Null when it cannot be created.
IFaceDetector* createFaceDetector();

// Puts another platform's detector in place of the face-kit one (the Android
// layer's Java detector); null restores it.
void setFaceDetectorFactory(IFaceDetector* (*factory)());

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
