#ifndef TRELVO_TRACKING_FACE_FACEDETECTORWIN32_H
#define TRELVO_TRACKING_FACE_FACEDETECTORWIN32_H

// The desktop face detector: the face kit's profile and front engines run on
// the frame's grey image; every object they find becomes a face record with
// its rectangle, identity and the eye, nose and mouth landmarks the kit gives.

#include "Tracking/Face/IFaceDetector.h"

#include <string>

namespace Shore {
class Engine;
}

namespace trelvo {
namespace tracking {
namespace face {

class FaceDetectorWin32 : public virtual IFaceDetector {
public:
    // Registers the kit models and creates the two engines (either stays
    // null when that fails; the detector then finds nothing).
    FaceDetectorWin32();
    ~FaceDetectorWin32() override;

    FaceDetectorWin32(const FaceDetectorWin32&) = delete;
    FaceDetectorWin32& operator=(const FaceDetectorWin32&) = delete;

    void detect(Frame* frame, std::vector<Face>& faces) override;

    // Faces of an upright 8-bit grey image (rows of width bytes, first row
    // the top): the profile engine, then the front engine while the list is
    // still empty.
    void detectInImage(const unsigned char* grey, int width, int height, std::vector<Face>& faces);

    // The engine set-up call for a kit model name.
    static std::string setupCall(const char* modelName);

    bool hasFrontEngine() const { return frontEngine != nullptr; }
    bool hasProfileEngine() const { return profileEngine != nullptr; }

private:
    void convert(Shore::Engine* engine, const unsigned char* grey, int width, int height, std::vector<Face>& faces);

    Shore::Engine* frontEngine;
    Shore::Engine* profileEngine;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
