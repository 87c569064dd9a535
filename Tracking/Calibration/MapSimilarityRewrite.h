#ifndef TRELVO_TRACKING_CALIBRATION_MAPSIMILARITYREWRITE_H
#define TRELVO_TRACKING_CALIBRATION_MAPSIMILARITYREWRITE_H

// Rewrites a saved map into another coordinate system through a similarity
// transform: a map point X becomes M (s X, 1), with M = [R | t; 0 0 0 1]
// (4 x 4, row-major) and s > 0. A map that cannot be read is never replaced.

#include <trelvo/Path.h>

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

// A 3D feature map (.f3b): positions transformed, viewing directions turned by
// R. False, with an error line, when the file cannot be read (it is then left
// untouched) or written.
bool transformFeatureMapFile(const Path& path, const math::FMatrix& offset, float scale);

// A SLAM map file (path relative to baseFolder unless absolute): keyframe
// poses K become K_s M^-1 (K_s: K with its translation times s), points are
// transformed. False, with an error line, when the file cannot be read (it is
// then left untouched) or written.
bool transformSlamMapFile(const Path& path, const Path& baseFolder, const math::FMatrix& offset, float scale);

}  // namespace tracking
}  // namespace trelvo

#endif
