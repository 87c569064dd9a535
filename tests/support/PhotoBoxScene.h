#ifndef TRELVO_TESTS_SUPPORT_PHOTOBOXSCENE_H
#define TRELVO_TESTS_SUPPORT_PHOTOBOXSCENE_H

// A photo-textured box on a photo-textured ground, drawn by OpenCV with the
// exact homography of every plane (ground and the visible faces) from a
// known pose: the camera looks along -z (x right, y up), 640 x 480, focal
// 600. The box (200 x 150 x 100 mm, centred at the origin) stands on the
// ground plane y = -75; its faces carry one photo, shaded per face, the
// ground another (tiled). Independent of the tracker's projection code.

#include <memory>
#include <string>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "tests/support/EdgeBoxScene.h"

namespace trelvo {
namespace testsupport {

class PhotoBoxScene {
public:
    // groundPhoto and facePhoto are file names in OpenCV's sample folder.
    PhotoBoxScene(const std::string& groundPhoto, const std::string& facePhoto, float groundTileMM = 1200.f);
    bool ok() const { return valid; }

    const EdgeBox& box() const { return theBox; }
    MobileCamera camera() const;

    // Frame k of n of an orbit: the camera circles the box at 650 mm,
    // 35 degrees above the ground, looking at the box centre; the azimuth
    // runs over sweepDegrees from startDegrees.
    void orbitPose(int k, int n, float* pose16, float startDegrees = 20.f, float sweepDegrees = 120.f,
                   float distance = 650.f, float elevationDegrees = 35.f) const;
    // The camera at the given azimuth and elevation looking at target
    // (model coordinates).
    static void lookAtPose(float azimuthDegrees, float elevationDegrees, float distance, const float* target,
                           float* pose16);

    // A flat print (8-bit grey, top row first) lying on the ground, centred
    // at (x, z), sizeMM wide: its rows run along +x, its top edge towards -z.
    void setGroundPrint(const graphics::Image& print, float centreX, float centreZ, float sizeMM);

    // 8-bit grey, top row first.
    graphics::Image render(const float* pose16, float blurSigma = 0.f, float noiseSigma = 0.f,
                           unsigned seed = 1) const;

private:
    EdgeBox theBox;
    bool valid = false;
    float tile = 600.f;
    float printCentre[2] = {0.f, 0.f};
    float printSize = 0.f;
    struct Mats;
    std::shared_ptr<Mats> mats;
};

// The box's 3D lines and OBJ surface for a scene box.
void writePhotoBoxFiles(const PhotoBoxScene& scene, const std::string& linesPath, const std::string& objPath);

}  // namespace testsupport
}  // namespace trelvo

#endif
