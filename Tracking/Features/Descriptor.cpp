/*
 * Maps the type numbers 1 to 4 to descriptor lengths and to new objects.
 */
#include "Tracking/Features/Descriptor.h"

namespace trelvo {
namespace tracking {

// Must agree with the Length arguments of the FixedDescriptor classes, because length() answers
// from this table and not from the object.
int descriptorLength(int descriptorType)
{
    switch (descriptorType) {
    case 1: return 48;
    case 2: return 36;
    case 3: return 36;
    case 4: return 64;
    default: return -1;
    }
}

Descriptor::~Descriptor() = default;

void Descriptor::setParameter(std::int32_t) {}

bool Descriptor::hasParameter(std::int32_t) const
{
    return false;
}

Descriptor* createDescriptor(int descriptorType)
{
    switch (descriptorType) {
    case 1: return new Descriptor48();
    case 2: return new Descriptor36A();
    case 3: return new Descriptor36B();
    case 4: return new Descriptor64();
    default: return nullptr;
    }
}

}  // namespace tracking
}  // namespace trelvo
