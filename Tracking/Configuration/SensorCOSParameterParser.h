#ifndef TRELVO_TRACKING_SENSORCOSPARAMETERPARSER_H
#define TRELVO_TRACKING_SENSORCOSPARAMETERPARSER_H

// Reads the settings of one SensorCOS element and its Parameters child. Every
// getter is one lookup relative to the element; missing values give defaults.

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include "Common/Files/FileReader.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"

#include <string>

namespace trelvo {

namespace graphics {
class Image;
}

namespace xml {
class IXml;
}

namespace tracking {

class SensorCOSParameterParser {
public:
    // xml must outlive the parser; cosPath is the SensorCOS element without a
    // trailing slash.
    SensorCOSParameterParser(xml::IXml& xml, const std::string& cosPath);
    virtual ~SensorCOSParameterParser();

    std::string getSensorCosID() const;
    // "true" in any case or "1".
    bool getDrawFeatures() const;
    // 0 (also missing or unreadable) gives defaultValue.
    int getMinMatches(int defaultValue) const;
    float getMinTriangulationAngle(float defaultValue) const;
    float getInlierThreshold(float defaultValue) const;
    // The OBJ model named by TriangleMesh, resolved against basePath; null
    // when none is named or it cannot be loaded.
    IntrusivePointer<scene::IModel> loadTriangleMesh(const Path& basePath) const;
    std::string getMeshBasedMapExtensionMethod() const;
    std::string getMapExtensionMethod() const;
    bool getOptimizeReferenceImageFeatures() const;
    bool getInitializeAsynchronously() const;
    // A configured 0 stays 0; only a missing element gives defaultValue.
    int getNumExtensibleFeatures(int defaultValue) const;
    // False (outputs untouched) without a GravityVector element; otherwise
    // the vector as written and the cosine of GravityToleranceAngle (degrees,
    // 20 when missing or 0).
    bool getGravityVector(Vector3d& gravity, float& cosTolerance) const;
    bool loadMapFeatures(const Path& basePath, UniqueFeatureContainer<Feature3D>& container) const;
    // Descriptor kind of the map file; 0 when it cannot be read.
    int getMapVersion(const Path& basePath) const;
    // The ReferenceImage (owned by the caller) or null, outputs untouched.
    // A missing WidthMM or HeightMM follows from the other one and the
    // image's aspect ratio; without either, one pixel is one millimetre.
    graphics::Image* loadReferenceImage(const Path& basePath, float& widthMM, float& heightMM) const;

private:
    std::string text(const char* relativePath) const;
    bool textIsTrue(const char* relativePath) const;
    bool exists(const char* relativePath) const;

    xml::IXml& xml;
    std::string cosPath;
};

}  // namespace tracking
}  // namespace trelvo

#endif
