#include "Tracking/Configuration/SensorCOSParameterParser.h"

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/TrackingHelpers.h"

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace trelvo {
namespace tracking {

namespace {

// 0 when the text does not start with a number.
float readFloat(const std::string& text)
{
    std::istringstream in(text);
    float value = 0.0f;
    if (!(in >> value))
        return 0.0f;
    return value;
}

}  // namespace

SensorCOSParameterParser::SensorCOSParameterParser(xml::IXml& document, const std::string& path)
    : xml(document), cosPath(path)
{
}

SensorCOSParameterParser::~SensorCOSParameterParser() {}

std::string SensorCOSParameterParser::text(const char* relativePath) const
{
    return xml.getString(cosPath, relativePath);
}

bool SensorCOSParameterParser::textIsTrue(const char* relativePath) const
{
    return common::equalsNoCase(text(relativePath), "true");
}

bool SensorCOSParameterParser::exists(const char* relativePath) const
{
    return xml.getInt(("count(" + cosPath + relativePath + ")").c_str()) != 0;
}

std::string SensorCOSParameterParser::getSensorCosID() const
{
    return text("/SensorCosID");
}

bool SensorCOSParameterParser::getDrawFeatures() const
{
    const std::string value = text("/Parameters/DrawFeatures");
    return common::equalsNoCase(value, "true") || value == "1";
}

int SensorCOSParameterParser::getMinMatches(int defaultValue) const
{
    const int value = xml.getInt(cosPath, "/Parameters/MinMatches");
    return value == 0 ? defaultValue : value;
}

float SensorCOSParameterParser::getMinTriangulationAngle(float defaultValue) const
{
    const float value = static_cast<float>(xml.getDouble(cosPath, "/Parameters/MinTriangulationAngle"));
    return value == 0.0f ? defaultValue : value;
}

float SensorCOSParameterParser::getInlierThreshold(float defaultValue) const
{
    const float value = static_cast<float>(xml.getDouble(cosPath, "/Parameters/InlierThreshold"));
    return value == 0.0f ? defaultValue : value;
}

IntrusivePointer<scene::IModel> SensorCOSParameterParser::loadTriangleMesh(const Path& basePath) const
{
    const std::string name = text("/Parameters/TriangleMesh");
    if (name.empty())
        return IntrusivePointer<scene::IModel>();
    const Path path = basePath.joinUTF8(name.c_str());
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path);
    if (!reader || !reader->isOpen()) {
        logError("Loading failed, could not open file '%s'", path.asStringForLogging());
        return IntrusivePointer<scene::IModel>();
    }
    scene::ObjModelLoader loader(false);
    IntrusivePointer<scene::IModel> mesh = loader.load(reader);
    if (!mesh)
        logError("Unable to load surface model!");
    return mesh;
}

std::string SensorCOSParameterParser::getMeshBasedMapExtensionMethod() const
{
    return text("/Parameters/MeshBasedMapExtensionMethod");
}

std::string SensorCOSParameterParser::getMapExtensionMethod() const
{
    return text("/Parameters/MapExtensionMethod");
}

bool SensorCOSParameterParser::getOptimizeReferenceImageFeatures() const
{
    return textIsTrue("/Parameters/OptimizeReferenceImageFeatures");
}

bool SensorCOSParameterParser::getInitializeAsynchronously() const
{
    return textIsTrue("/Parameters/InitializeAsynchronously");
}

int SensorCOSParameterParser::getNumExtensibleFeatures(int defaultValue) const
{
    if (!exists("/Parameters/NumExtensibleFeatures"))
        return defaultValue;
    return xml.getInt(cosPath, "/Parameters/NumExtensibleFeatures");
}

bool SensorCOSParameterParser::getGravityVector(Vector3d& gravity, float& cosTolerance) const
{
    if (!exists("/Parameters/GravityVector"))
        return false;
    gravity = Vector3d(xml.getFloat(cosPath, "/Parameters/GravityVector/X/text()"),
                       xml.getFloat(cosPath, "/Parameters/GravityVector/Y/text()"),
                       xml.getFloat(cosPath, "/Parameters/GravityVector/Z/text()"));
    float angle = xml.getFloat(cosPath, "/Parameters/GravityToleranceAngle/text()");
    if (angle == 0.0f)
        angle = 20.0f;
    cosTolerance = static_cast<float>(std::cos(angle * M_PI / 180.0));
    return true;
}

bool SensorCOSParameterParser::loadMapFeatures(const Path& basePath,
                                               UniqueFeatureContainer<Feature3D>& container) const
{
    RefCountedPtr<IFileReader> reader = xml::readBase64Binary(xml, cosPath + "/Parameters/Map[1]", basePath);
    if (reader && reader->isOpen())
        return loadFeatureMap3D(container, reader) != 0;
    logError("Error parsing tracking configuration, feature map could not be loaded");
    return false;
}

int SensorCOSParameterParser::getMapVersion(const Path& basePath) const
{
    RefCountedPtr<IFileReader> reader = xml::readBase64Binary(xml, cosPath + "/Parameters/Map[1]", basePath);
    if (!reader) {
        logWarning("Error parsing tracking configuration, missing or invalid <Map> parameter");
        return 0;
    }
    if (!reader->isOpen()) {
        logError("Error parsing tracking configuration, reference file not found: %s",
                 reader->getPath().asStringForLogging());
        return 0;
    }
    int version = 0;
    int descriptorType = 0;
    bool isPlanar = false;
    readFeatureMapHeader(reader, version, descriptorType, isPlanar);
    return descriptorType;
}

graphics::Image* SensorCOSParameterParser::loadReferenceImage(const Path& basePath, float& widthMM,
                                                               float& heightMM) const
{
    graphics::Image* image = loadReferenceImageFromXml(xml, basePath, cosPath + "/Parameters/ReferenceImage/");
    if (!image)
        return nullptr;
    const std::vector<std::string> names = {"ReferenceImage/@WidthMM", "ReferenceImage/@HeightMM"};
    std::map<std::string, std::string> values;
    xml.getValues((cosPath + "/Parameters").c_str(), names, values);
    widthMM = readFloat(values[names[0]]);
    heightMM = readFloat(values[names[1]]);
    const float w = static_cast<float>(image->getWidth());
    const float h = static_cast<float>(image->getHeight());
    if (widthMM == 0.0f && heightMM == 0.0f) {
        widthMM = w;
        heightMM = h;
    } else if (heightMM == 0.0f) {
        heightMM = w > 0.0f ? widthMM * h / w : 0.0f;
    } else if (widthMM == 0.0f) {
        widthMM = h > 0.0f ? heightMM * w / h : 0.0f;
    }
    return image;
}

}  // namespace tracking
}  // namespace trelvo
