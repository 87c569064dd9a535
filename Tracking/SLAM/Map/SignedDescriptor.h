#ifndef TRELVO_TRACKING_SLAM_SIGNEDDESCRIPTOR_H
#define TRELVO_TRACKING_SLAM_SIGNEDDESCRIPTOR_H

// The descriptor of a candidate map point with its sign, kept until the point
// becomes a feature of the map. Owns its descriptor (may be null); copies hold
// a clone of it.

#include <cstdint>

#include "Tracking/Features/Descriptor.h"

namespace trelvo {
namespace tracking {

class SignedDescriptor
{
public:
    SignedDescriptor() : descriptor(nullptr), sign(0) {}
    // Takes ownership of the descriptor.
    SignedDescriptor(Descriptor* ownedDescriptor, std::int8_t descriptorSign)
        : descriptor(ownedDescriptor), sign(descriptorSign)
    {
    }
    SignedDescriptor(const SignedDescriptor& other)
        : descriptor(other.descriptor ? other.descriptor->clone() : nullptr), sign(other.sign)
    {
    }
    SignedDescriptor& operator=(const SignedDescriptor& other)
    {
        if (this != &other) {
            Descriptor* copy = other.descriptor ? other.descriptor->clone() : nullptr;
            delete descriptor;
            descriptor = copy;
            sign = other.sign;
        }
        return *this;
    }
    virtual ~SignedDescriptor() { delete descriptor; }

    // Replaces (and releases) the descriptor held.
    void reset(Descriptor* ownedDescriptor, std::int8_t descriptorSign)
    {
        if (ownedDescriptor != descriptor)
            delete descriptor;
        descriptor = ownedDescriptor;
        sign = descriptorSign;
    }

    Descriptor* descriptor;
    std::int8_t sign;
};

}  // namespace tracking
}  // namespace trelvo

#endif
