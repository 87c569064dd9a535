/*
 * Picks the entry for one eye by its attribute value, checks how often the parts it relies on
 * occur, and reads translation and rotation only after those checks pass.
 */
#include "Common/Camera/HandEyeCalibration.h"

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

#include <string>

namespace trelvo {

bool readHandEyeCalibrationXML(xml::IXml* document, bool right, Vector3d& translation, Vector4d& rotation)
{
    const std::string entry = right ? "/HandEyeCalibration/Transform[@for='ECT_RENDERING_STEREO_RIGHT']"
                                    : "/HandEyeCalibration/Transform[@for='ECT_RENDERING_STEREO_LEFT']";
    // The null test stands first because the operands after it call through document.
    if (!document || document->getNodeCount(entry) != 1 || document->getNodeCount(entry + "/TranslationOffset/X") != 1 ||
        document->getNodeCount(entry + "/RotationOffset/W") != 1)
    {
        logError("Missing element HandEyeCalibration/Transform or invalid content");
        return false;
    }
    translation = document->getVector3d(entry, "/TranslationOffset");
    rotation = document->getVector4d(entry, "/RotationOffset");
    return true;
}

}  // namespace trelvo
