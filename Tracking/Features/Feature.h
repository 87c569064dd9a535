#ifndef TRELVO_TRACKING_FEATURES_FEATURE_H
#define TRELVO_TRACKING_FEATURES_FEATURE_H

#include <cstdint>

#include <trelvo/Vectors.h>

#include "Tracking/Features/Descriptor.h"

namespace trelvo {
namespace tracking {

// A point feature with its own descriptor. For image features x, y are the
// full-resolution pixel position; for map features the first two coordinates.
class Feature2D
{
public:
    static constexpr std::int32_t kUnassignedId = -999999;

    // A zeroed feature with a zero-filled descriptor of the type (1 to 4); any
    // other type logs an error and leaves the feature without a descriptor.
    explicit Feature2D(int descriptorType);
    Feature2D(const Feature2D& other);
    Feature2D(Feature2D&& other) noexcept;
    // Copies the fields and the descriptor bytes into the descriptor already held.
    // Should the descriptor types differ, this feature takes a copy of the
    // source's descriptor instead (or none, when the source has none).
    Feature2D& operator=(const Feature2D& other);
    ~Feature2D();

    // Descriptor type of this feature, 0 without a descriptor.
    int getDescriptorType() const { return descriptor ? descriptor->getType() : 0; }

    float x;
    float y;
    Descriptor* descriptor;  // owned
    std::uint8_t orientation;
    std::int32_t level;
    std::int32_t id;
    bool polarity;

protected:
    void copyFieldsFrom(const Feature2D& other);
};

// A feature of a 3D map: (x, y, z) and a surface normal.
class Feature3D : public Feature2D
{
public:
    explicit Feature3D(int descriptorType);
    explicit Feature3D(const Feature2D& f);
    Feature3D(const Feature3D& other);
    Feature3D(Feature3D&& other) noexcept;
    Feature3D& operator=(const Feature3D& other);
    ~Feature3D();

    // Clears z and the normal, then takes f's 2D part.
    void resetFrom(const Feature2D& f);

    void setNormal(const Vector3d& n)
    {
        normal = n;
        hasNormal = true;
    }
    Vector3d getNormal() const { return normal; }

    float z;
    Vector3d normal;
    bool hasNormal;
};

}  // namespace tracking
}  // namespace trelvo

#endif
