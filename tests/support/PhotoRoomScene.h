#ifndef TRELVO_TESTS_SUPPORT_PHOTOROOMSCENE_H
#define TRELVO_TESTS_SUPPORT_PHOTOROOMSCENE_H

// Camera frames of a room corner ray cast here, independently of the SDK's
// renderer and trackers: a floor, a back wall and a side wall textured with
// Debian's opencv-doc sample photos (loaded with OpenCV), and a poster (its
// own photo) hung on the back wall. World frame: millimetres, z up, the
// floor is z = 0, the back wall y = kBackWallY, the side wall x = kSideWallX.
//
// Poses are world -> camera, row-major 4 x 4, camera x right, y up, looking
// along -z. Frames come in the tracking layout: 8-bit grey, bottom row first
// (pixel (u, v) with v counted from the bottom), u = cx + f X / -Z,
// v = cy + f Y / -Z for a camera-frame point (X, Y, Z). Each pixel is one
// ray through its centre into a trilinear sample of the texture's levels by
// the ray's footprint. Only built where OpenCV's imgcodecs is installed.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

struct PhotoRoomOptions {
    int width = 640;
    int height = 480;
    float focal = 525.f;
    int frames = 400;
    // Camera centres on a gentle arc in front of the corner; the camera looks
    // at a point that moves along the back wall.
    double startX = -350.0;
    double endX = 350.0;
};

class PhotoRoomScene {
public:
    static constexpr double kBackWallY = 1800.0;
    static constexpr double kSideWallX = -1100.0;

    explicit PhotoRoomScene(const PhotoRoomOptions& options = PhotoRoomOptions());

    // The photos were found and loaded.
    bool ready() const { return m_ready; }
    const std::string& error() const { return m_error; }

    const PhotoRoomOptions& options() const { return m_options; }
    MobileCamera camera() const;
    int frameCount() const { return m_options.frames; }

    // World -> camera pose of path frame i.
    Eigen::Matrix4d pathPose(int frame) const;
    // Camera centre of a world -> camera pose.
    static Eigen::Vector3d centre(const Eigen::Matrix4d& pose);

    // The noise-free frame seen with the pose.
    graphics::Image render(const Eigen::Matrix4d& pose) const;
    // A copy with seeded Gaussian noise of sigma grey levels (rounded, clamped).
    static graphics::Image withNoise(const graphics::const_Image& clean, float sigma, uint32_t seed);

    // The poster as printed (8-bit grey, first row at its top edge), its size
    // in millimetres, and the pose of the poster's own frame in the world
    // (origin at its centre, x to its right edge, y to its top edge, z out of
    // the wall): poster -> world.
    const graphics::Image& posterPicture() const { return m_posterPicture; }
    double posterWidth() const;
    double posterHeight() const;
    Eigen::Matrix4d posterToWorld() const;
    // Writes the poster picture as an image file (format by extension).
    bool writePoster(const std::string& path) const;

private:
    struct Texture {
        // Float grey levels, mip chain by halving, level 0 first.
        std::vector<std::vector<float>> levels;
        std::vector<int> widths;
        std::vector<int> heights;
    };
    struct Plane {
        Eigen::Vector3d origin;  // corner at texture (0, 0): the picture's top-left
        Eigen::Vector3d right;   // unit, along texture columns
        Eigen::Vector3d down;    // unit, along texture rows
        double width;            // mm along right
        double height;           // mm along down
        int texture;
        Eigen::Vector3d normal;  // right x down
    };

    bool loadTexture(const char* file, Texture& out, int maxSide);
    float sample(const Texture& texture, int level, double s, double t) const;
    float shade(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, double pixelAngle) const;

    PhotoRoomOptions m_options;
    bool m_ready = false;
    std::string m_error;
    std::vector<Texture> m_textures;
    std::vector<Plane> m_planes;
    graphics::Image m_posterPicture;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
