#ifndef TRELVO_TRACKING_EDGEBASED_CORRESPONDENCE_H
#define TRELVO_TRACKING_EDGEBASED_CORRESPONDENCE_H

// One 2D-3D correspondence: a model point, the image point it was observed
// at, a weight and the pyramid level of the observation.

#include <cstdint>

namespace trelvo {
namespace tracking {

class ICorrespondence {
public:
    // Model point.
    virtual float getX() const = 0;
    virtual float getY() const = 0;
    virtual float getZ() const = 0;
    // Observed image point.
    virtual float getImageX() const = 0;
    virtual float getImageY() const = 0;
    virtual float getWeight() const = 0;
    virtual int32_t getLevel() const = 0;
    virtual ~ICorrespondence() = default;
};

// A correspondence held by value.
class DummyCorrespondence : public ICorrespondence {
public:
    float imageX;
    float imageY;
    float X;
    float Y;
    float Z;
    float weight;
    int32_t level;

    DummyCorrespondence() : imageX(0.f), imageY(0.f), X(0.f), Y(0.f), Z(0.f), weight(1.f), level(0) {}
    DummyCorrespondence(float u, float v, float x, float y, float z, float w = 1.f, int32_t l = 0)
        : imageX(u), imageY(v), X(x), Y(y), Z(z), weight(w), level(l) {}
    explicit DummyCorrespondence(const ICorrespondence& other)
        : imageX(other.getImageX()), imageY(other.getImageY()), X(other.getX()), Y(other.getY()),
          Z(other.getZ()), weight(other.getWeight()), level(other.getLevel()) {}

    float getX() const override { return X; }
    float getY() const override { return Y; }
    float getZ() const override { return Z; }
    float getImageX() const override { return imageX; }
    float getImageY() const override { return imageY; }
    float getWeight() const override { return weight; }
    int32_t getLevel() const override { return level; }
};

}  // namespace tracking
}  // namespace trelvo

#endif
