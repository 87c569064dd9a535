#ifndef TRELVO_TRACKING_EDGEBASED_SCENETYPES_H
#define TRELVO_TRACKING_EDGEBASED_SCENETYPES_H

#include "Common/Files/FileReader.h"

namespace trelvo {

// The holder of one reference of a RefCounted scene object.
template <class T>
using IntrusivePointer = RefCountedPtr<T>;

}  // namespace trelvo

#endif
