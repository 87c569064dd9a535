/*
 * Gives 2D and 3D features value semantics around a descriptor they own through a raw pointer.
 * Copying clones the descriptor, moving hands it over, and the destructor deletes it, so no two
 * features share one. The 3D feature leaves the descriptor to its base and adds only depth and
 * normal.
 */
#include "Tracking/Features/Feature.h"

#include "Common/System/Logging.h"

namespace trelvo {
namespace tracking {

Feature2D::Feature2D(int descriptorType)
    : x(0.0f), y(0.0f), descriptor(createDescriptor(descriptorType)), orientation(0), level(0),
      id(kUnassignedId), polarity(true)
{
    if (!descriptor)
        logError("Trying to use an invalid descriptor type");
}

Feature2D::Feature2D(const Feature2D& other)
    : x(other.x), y(other.y), descriptor(other.descriptor ? other.descriptor->clone() : nullptr),
      orientation(other.orientation), level(other.level), id(other.id), polarity(other.polarity)
{
}

// Being noexcept, this lets std::vector move features when it reallocates instead of cloning their
// descriptors.
Feature2D::Feature2D(Feature2D&& other) noexcept
    : x(other.x), y(other.y), descriptor(other.descriptor), orientation(other.orientation),
      level(other.level), id(other.id), polarity(other.polarity)
{
    // Without this both destructors would delete the same descriptor. The moved-from feature then
    // reports descriptor type 0.
    other.descriptor = nullptr;
}

void Feature2D::copyFieldsFrom(const Feature2D& other)
{
    x = other.x;
    y = other.y;
    orientation = other.orientation;
    level = other.level;
    id = other.id;
    polarity = other.polarity;
}

Feature2D& Feature2D::operator=(const Feature2D& other)
{
    if (&other == this)
        return *this;
    copyFieldsFrom(other);
    // With equal types the bytes go into the existing descriptor, so no allocation takes place and
    // pointers to it stay valid.
    if (descriptor && other.descriptor && descriptor->getType() == other.descriptor->getType()) {
        descriptor->assign(*other.descriptor);
    } else if (descriptor || other.descriptor) {
        // The clone is made before the old descriptor is deleted, so a throwing clone leaves this
        // feature with a valid one.
        Descriptor* copy = other.descriptor ? other.descriptor->clone() : nullptr;
        delete descriptor;
        descriptor = copy;
    }
    return *this;
}

Feature2D::~Feature2D()
{
    delete descriptor;
}

Feature3D::Feature3D(int descriptorType)
    : Feature2D(descriptorType), z(0.0f), normal(0.0f, 0.0f, 0.0f), hasNormal(false)
{
}

Feature3D::Feature3D(const Feature2D& f) : Feature2D(f), z(0.0f), normal(0.0f, 0.0f, 0.0f), hasNormal(false)
{
}

Feature3D::Feature3D(const Feature3D& other)
    : Feature2D(other), z(other.z), normal(other.normal), hasNormal(other.hasNormal)
{
}

// The cast moves only the base part, so z, normal and hasNormal of other can still be read
// afterwards.
Feature3D::Feature3D(Feature3D&& other) noexcept
    : Feature2D(static_cast<Feature2D&&>(other)), z(other.z), normal(other.normal), hasNormal(other.hasNormal)
{
}

Feature3D& Feature3D::operator=(const Feature3D& other)
{
    if (&other == this)
        return *this;
    Feature2D::operator=(other);
    hasNormal = other.hasNormal;
    normal = other.normal;
    z = other.z;
    return *this;
}

Feature3D::~Feature3D() = default;

void Feature3D::resetFrom(const Feature2D& f)
{
    z = 0.0f;
    normal = Vector3d(0.0f, 0.0f, 0.0f);
    hasNormal = false;
    Feature2D::operator=(f);
}

}  // namespace tracking
}  // namespace trelvo
