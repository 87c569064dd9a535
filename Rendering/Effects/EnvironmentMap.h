#ifndef TRELVO_RENDERING_ENVIRONMENTMAP_H
#define TRELVO_RENDERING_ENVIRONMENTMAP_H

// Resampling a latitude-longitude panorama into the six faces of a cube map.

#include <trelvo/Rotation.h>
#include <trelvo/Vectors.h>

#include <vector>

namespace vela {
namespace video {
class IImage;
}
}  // namespace vela

namespace trelvo {

// A view of a lat-long image (not owned).
class EnvMapLatLong {
public:
    explicit EnvMapLatLong(vela::video::IImage* image);
    // Pixel position of a unit direction.
    void getPixelCoordinates(const Vector3d& direction, float& u, float& v) const;
    // Bilinear red, green and blue; columns wrap, rows clamp.
    void sample(const Vector3d& direction, unsigned char rgb[3]) const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }

private:
    vela::video::IImage* image;
    int width;
    int height;
};

// One face of side s: RGBA pixels, row-major.
class EnvMapCubeImageSide {
public:
    EnvMapCubeImageSide(int face, int side);
    virtual ~EnvMapCubeImageSide();

    Vector3d getDirection(float column, float row) const;
    void setDataPixel(int x, int y, int r, int g, int b);
    void fillFromLatLong(const EnvMapLatLong& latLong);

    int getFace() const { return face; }
    int getSide() const { return side; }
    const unsigned char* getData() const { return data.data(); }

private:
    int face;
    int side;
    std::vector<unsigned char> data;
    Rotation rotation;
};

// Face side for a panorama width: 16 doubled while below width / 4 and 2048.
int environmentFaceSide(int panoramaWidth);

}  // namespace trelvo

#endif
