#ifndef TRELVO_TESTS_SUPPORT_MARKERFRAMERENDERER_H
#define TRELVO_TESTS_SUPPORT_MARKERFRAMERENDERER_H

// Synthetic camera frames of printed markers at known poses, for tests and
// benchmarks: a pinhole camera looking along -z (x right, y up), markers
// drawn by perspective mapping with 3 x 3 supersampling, then optional blur,
// lighting change, noise and occluding rectangles.
//
// Image points are given as the tracking chain sees them: x the column, y the
// row counted from the bottom of the picture (the frame itself is stored top
// row first).

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"

#include <array>
#include <cstdint>
#include <vector>

namespace trelvo {
namespace testsupport {

// Marker (model, millimetres, plane z = 0) to camera.
struct MarkerPose {
    float R[9];
    float t[3];
};

// The marker centred at (x, y, -distance) facing the camera, turned by
// rollDeg about its normal and tilted by tiltXDeg / tiltYDeg about the
// camera's x and y axes.
MarkerPose facingPose(float distance, float x, float y, float rollDeg, float tiltXDeg = 0.0f, float tiltYDeg = 0.0f);

struct ImagePoint {
    float x;
    float y;
};

enum class MarkerKind { Id, Geo, Picture, Grid };

struct RenderOptions {
    unsigned char dark = 30;
    unsigned char bright = 225;
    unsigned char background = 140;
    float blurSigma = 0.0f;
    float noiseSigma = 0.0f;
    // Brightness gain from 1 - gradient / 2 at the left to 1 + gradient / 2 at the right.
    float lightGradient = 0.0f;
    unsigned seed = 1;
};

class MarkerScene {
public:
    MarkerScene(int width, int height, float focal);

    // The camera of the scene (intrinsics at the frame size).
    MobileCamera camera() const;
    int width() const { return w; }
    int height() const { return h; }

    // Returns the marker's index.
    int addIdMarker(uint64_t cells, float sizeMM, const MarkerPose& pose);
    int addGeoMarker(const std::array<uint8_t, 81>& cells, float sizeMM, const MarkerPose& pose);
    // picture: 8-bit grey, top row first; drawn inside a black frame (model
    // square +-1/4, white ring to +-1/3, frame to +-1/2).
    int addPictureMarker(const graphics::const_Image& picture, float sizeMM, const MarkerPose& pose);
    // A grid of n x n cells (1 dark, row 0 at the top of the print) covering
    // the model square +-1/2, with a white quiet zone of quietCells around it:
    // for peers' markers (their own borders included in the cells).
    int addCellGridMarker(const std::vector<uint8_t>& cells, int n, float sizeMM, const MarkerPose& pose,
                          float quietCells);
    // Rectangle in frame pixels (x, row from the top) painted with a grey value.
    void addOccluder(int x, int y, int width, int height, unsigned char value);

    // A new ECF_GRAY8 frame, top row first (origin upper-left).
    graphics::Image render(const RenderOptions& options) const;

    int markerCount() const { return static_cast<int>(markers.size()); }
    const MarkerPose& pose(int marker) const { return markers[static_cast<size_t>(marker)].pose; }
    // Projection of model point (x, y) in units of the marker side.
    ImagePoint project(int marker, float x, float y) const;
    // Outer corners in model order (-1/2, -1/2), (-1/2, 1/2), (1/2, 1/2), (1/2, -1/2).
    std::array<ImagePoint, 4> outerCorners(int marker) const;
    // Whether the marker lies inside the image with a margin.
    bool fullyVisible(int marker, float margin) const;

private:
    struct Marker {
        MarkerKind kind;
        uint64_t idCells;
        std::array<uint8_t, 81> geoCells;
        std::vector<unsigned char> picture;  // rows from the bottom
        int pictureWidth;
        int pictureHeight;
        std::vector<uint8_t> grid;
        int gridSize;
        float quiet;
        float size;
        MarkerPose pose;
        float G[9];     // model units -> image
        float Ginv[9];  // image -> model units
    };
    struct Occluder {
        int x, y, width, height;
        unsigned char value;
    };

    int add(Marker m);
    // Reflectance in 0 .. 1 at model point (x, y); false outside the marker.
    bool shade(const Marker& m, float x, float y, float& value) const;

    int w;
    int h;
    float f;
    std::vector<Marker> markers;
    std::vector<Occluder> occluders;
};

// A grey test picture (top row first) with asymmetric structure, so that its
// four orientations differ.
graphics::Image makeTestPicture(int width, int height, unsigned seed);

}  // namespace testsupport
}  // namespace trelvo

#endif
