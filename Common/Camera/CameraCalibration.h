#ifndef TRELVO_COMMON_CAMERACALIBRATION_H
#define TRELVO_COMMON_CAMERACALIBRATION_H

// Intrinsic camera calibration documents (root element Camera). Readers
// accept element and attribute names in any letter case and build a pinhole
// or Scaramuzza camera; writers always describe the camera as a pinhole
// camera at its current resolution.
//
//   <Camera Type="pinhole|scaramuzza">
//     <CalibrationResolution><X/><Y/></CalibrationResolution>
//     <FocalLength><X/><Y/></FocalLength>
//     <PrincipalPoint><X/><Y/></PrincipalPoint>
//     <Distortion><K1/><K2/><P1/><P2/></Distortion>
//     <ScaramuzzaParameters><C/><D/><E/><World2cam/><Cam2world/>
//       <MaxToleratedDistanceFromCenter/></ScaramuzzaParameters>
//   </Camera>
//
// Every function returns true on success.

#include <string>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"

namespace trelvo {

// False, target untouched, for a null target, a file that cannot be read, a
// document that does not parse or one without a Camera element.
bool readCameraCalibrationXMLFile(const Path& path, MobileCamera* target);
bool readCameraCalibrationXML(const std::string& text, MobileCamera* target);

// Resets the target to a new camera, then reads the model that Camera/@Type
// names (absent or empty: pinhole). A failing read leaves the reset target
// with what was read before the failure.
bool readCameraCalibrationDocument(MobileCamera* target, xml::IXml& document);
bool readPinholeCalibration(xml::IXml& document, MobileCamera* target);
bool readScaramuzzaCalibration(xml::IXml& document, MobileCamera* target);

// Adds the Camera element under the first node that parentXPath selects.
bool writeCameraCalibrationDocument(const MobileCamera& source, xml::IXml& document, const std::string& parentXPath);
bool writeCameraCalibrationXML(const MobileCamera& source, const Path& path);
bool writeCameraCalibrationXMLString(const MobileCamera& source, std::string* out);

// One value per piece between single spaces (empty pieces dropped, the last
// piece always kept); a piece that does not start with a number gives 0.
void parseFloatList(const std::string& text, std::vector<float>& out);

}  // namespace trelvo

#endif
