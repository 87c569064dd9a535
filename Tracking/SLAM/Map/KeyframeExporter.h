#ifndef TRELVO_TRACKING_SLAM_KEYFRAMEEXPORTER_H
#define TRELVO_TRACKING_SLAM_KEYFRAMEEXPORTER_H

// Writes the keyframes of a SLAM map for inspection: every keyframe picture
// as a PNG file, and a Wavefront OBJ scene with its MTL file in which every
// keyframe is a textured quad in front of its camera. All files are named
// after one base path (its extension dropped).

#include <string>

#include <trelvo/Path.h>

namespace trelvo {
namespace tracking {

class SLAMRawMap;

// Extension of the keyframe pictures.
extern const char KEYFRAME_IMAGE_EXTENSION[];

class KeyframeExporter
{
public:
    explicit KeyframeExporter(const Path& path);
    virtual ~KeyframeExporter();

    // Holds the map's read lock from the first picture to the last file.
    // Failures are logged.
    void exportKeyframes(SLAMRawMap& map);

    // base without its extension + "_KF_%05f" of the counter + suffix.
    static Path keyframeFileName(const Path& path, double counter, const char* suffix);

    Path path;
    bool exportScene;
    // Distance of the quad corners from the camera centre, along the corner rays.
    float quadDistance;
    // Corners in the camera's z = 0 plane.
    bool flatQuads;
    // The first corner at the depth of the world origin in that camera.
    bool scaleToOriginDepth;
    // A back face with a reversed normal, at half the opacity.
    bool twoSided;
    float opacity;
    float reflectance;
    bool filePerKeyframe;

private:
    void saveKeyframeImages(SLAMRawMap& map);
    void writeKeyframeScene(SLAMRawMap& map);
};

}  // namespace tracking
}  // namespace trelvo

#endif
