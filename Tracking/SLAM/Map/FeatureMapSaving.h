#ifndef TRELVO_TRACKING_SLAM_FEATUREMAPSAVING_H
#define TRELVO_TRACKING_SLAM_FEATUREMAPSAVING_H

// "saveMap:<folder>": a target's 3D feature map as "map<index>.f3b" and,
// beside it, the tracking configuration "TrackingData_ML3D.xml" that tracks
// it with the 3D feature-map sensor. The parameter "DoNotSaveXML" (exactly)
// writes the maps alone. An empty folder is the working directory.

#include <set>
#include <string>
#include <vector>

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {

extern const char* const kSavedMapConfigurationName;  // "TrackingData_ML3D.xml"
extern const char* const kDoNotSaveXmlParameter;      // "DoNotSaveXML"

// "map" + index + ".f3b".
std::string savedMapFileName(int index);
// The folder named after "saveMap:" (the command from its ninth character).
std::string saveMapFolder(const std::string& command);

// Writes the map to the path; false (with an error line) when the file
// cannot be opened or written.
bool saveFeatureMapFile(const Path& path, const UniqueFeatureContainer<Feature3D>& map);

// One target's map with its index.
void saveFeatureMapWithConfiguration(const std::string& command, const std::string& parameter,
                                     const UniqueFeatureContainer<Feature3D>& map, int orientationMode, int index,
                                     const Vector3d& gravity);
// Every map of a sensor under its index, with one configuration that tracks
// them all (one coordinate system per map: "Map3D", then "Map3D_<index>").
void saveFeatureMapsWithConfiguration(const std::string& command, const std::string& parameter,
                                      const std::vector<const UniqueFeatureContainer<Feature3D>*>& maps,
                                      int orientationMode, const Vector3d& gravity);

// True when everything asked for was written. fileName is the map's name
// inside folder (and the map reference of the configuration).
bool writeMapWithConfiguration(const std::string& command, const std::string& parameter,
                               const UniqueFeatureContainer<Feature3D>& map, int orientationMode, const Path& folder,
                               const Path& fileName, const Vector3d& gravity);

// The configuration text that tracks the maps (by file name) of one sensor.
std::string savedMapsConfiguration(const std::vector<std::string>& mapFileNames, int orientationMode,
                                   const Vector3d& gravity);

// x, y and z of every map feature not in exported yet ("x y z " each, in id
// order), which then joins it; " " when there is none.
std::string exportNewMapFeatures(std::set<UniqueFeatureContainer<Feature3D>::Key>& exported,
                                 const UniqueFeatureContainer<Feature3D>& map);

}  // namespace tracking
}  // namespace trelvo

#endif
