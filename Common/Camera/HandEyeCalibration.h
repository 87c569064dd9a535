#ifndef TRELVO_COMMON_HANDEYECALIBRATION_H
#define TRELVO_COMMON_HANDEYECALIBRATION_H

// Reads one stereo eye's offset from a hand-eye calibration document.

#include <trelvo/Vectors.h>

namespace trelvo {

namespace xml {
class IXml;
}

// The "Transform" entry of the right eye (right true) or the left one. The
// entry, its TranslationOffset/X and its RotationOffset/W must each appear
// exactly once; the rotation is a quaternion (x, y, z, w). On failure prints
// an error, leaves both outputs unchanged and returns false.
bool readHandEyeCalibrationXML(xml::IXml* document, bool right, Vector3d& translation, Vector4d& rotation);

}  // namespace trelvo

#endif
