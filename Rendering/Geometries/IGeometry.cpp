#include <trelvo/IGeometry.h>

namespace trelvo {

IGeometry::~IGeometry() {}

}  // namespace trelvo
