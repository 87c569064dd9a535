#include "Tracking/Configuration/MapConfigurationWriters.h"

#include <trelvo/TrelvoTypes.h>

#include "Common/Images/Image.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Configuration/StringHelpers.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include <sstream>

namespace trelvo {
namespace tracking {

namespace {

const char* const XML_DECLARATION = "<?xml version=\"1.0\"?>";

std::string floatText(float value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

std::string pictureBase64(const graphics::Image& picture)
{
    std::string data;
    const unsigned char* bytes = picture.getData();
    const int32_t length = picture.getBufferLength();
    if (bytes && length > 0)
        data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    std::string encoded;
    common::base64Encode(data, encoded);
    return encoded;
}

std::string referenceImageTag(const graphics::Image& picture)
{
    std::ostringstream os;
    os << "<ReferenceImage Type=\"base64Binary\" Format=\"pgm\" WidthPX=\"" << picture.getWidth()
       << "\" HeightPX=\"" << picture.getHeight() << "\" BytesPerPixel=\"1\">";
    return os.str();
}

void line(std::ostream& out, int depth, const std::string& text)
{
    out << std::string(static_cast<size_t>(depth), '\t') << text << '\n';
}

// Connections of the instant-tracking configurations; Connections at depth 0.
void writeInstantTrackingConnections(std::ostream& out, bool smoothingFuser, const char* keepPoseFrames)
{
    line(out, 0, "<Connections>");
    line(out, 1, "<COS>");
    line(out, 2, "<Name>InstantTracker</Name>");
    if (smoothingFuser) {
        line(out, 2, "<Fuser type=\"SmoothingFuser\">");
        line(out, 3, "<Parameters>");
        line(out, 4, "<ContinueLostTrackingWithOrientationSensor>true</ContinueLostTrackingWithOrientationSensor>");
        line(out, 4, std::string("<KeepPoseForNumberOfFrames>") + keepPoseFrames + "</KeepPoseForNumberOfFrames>");
        line(out, 3, "</Parameters>");
    } else {
        line(out, 2, "<Fuser type=\"BestQualityFuser\">");
        line(out, 3, "<Parameters/>");
    }
    line(out, 2, "</Fuser>");
    line(out, 2, "<SensorSource>");
    line(out, 3, "<SensorID>InstantTrackingSensor</SensorID>");
    line(out, 3, "<SensorCosID>InstantTracker</SensorCosID>");
    line(out, 2, "</SensorSource>");
    line(out, 1, "</COS>");
    line(out, 0, "</Connections>");
    out << "</TrackingData>";
}

}  // namespace

void writeInstantTracking2DConfiguration(const graphics::Image& picture, std::ostream& out, bool robust,
                                         bool smoothingFuser)
{
    line(out, 0, "<TrackingData>");
    line(out, 0, "<Sensors>");
    line(out, 1, std::string("<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"") + (robust ? "robust" : "fast") +
                     "\">");
    line(out, 2, "<SensorID>InstantTrackingSensor</SensorID>");
    line(out, 2, "<SensorCOS>");
    line(out, 3, "<SensorCosID>InstantTracker</SensorCosID>");
    line(out, 3, "<Parameters>");
    line(out, 4, referenceImageTag(picture));
    out << pictureBase64(picture) << '\n';
    line(out, 0, "</ReferenceImage>");
    line(out, 3, "</Parameters>");
    line(out, 2, "</SensorCOS>");
    line(out, 1, "</Sensor>");
    line(out, 0, "</Sensors>");
    writeInstantTrackingConnections(out, smoothingFuser, "1000");
}

void writeInstantTrackingSLAMConfiguration(const graphics::Image& picture, std::ostream& out, bool smoothingFuser)
{
    out << XML_DECLARATION << "<TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\">"
        << "<SensorID>InstantTrackingSensor</SensorID><Parameters>"
        << "<Initialization type=\"Markerless2D\"><BaseLineAngleThreshold>8.0</BaseLineAngleThreshold>"
        << "</Initialization>" << referenceImageTag(picture) << pictureBase64(picture) << "</ReferenceImage>\n"
        << "</Parameters><SensorCOS><SensorCosID>InstantTracker</SensorCosID><Parameters>"
        << "<MinTriangulationAngle>4</MinTriangulationAngle></Parameters></SensorCOS></Sensor></Sensors>";
    writeInstantTrackingConnections(out, smoothingFuser, "100");
}

std::string createXmlElement(const std::string& name, const std::string* value)
{
    if (!value)
        return std::string();
    std::ostringstream os;
    os << "<" << name << ">" << escapeXml(*value) << "</" << name << ">";
    return os.str();
}

std::string createPathXmlElement(const std::string& name, const Path* path)
{
    if (!path)
        return std::string();
    const std::string text = path->asUTF8();
    return createXmlElement(name, &text);
}

std::string createInitialTrackingStateElement(int state, bool leaveOutInitialized)
{
    if (state == ETS_INITIALIZED && leaveOutInitialized)
        return std::string();
    const std::string name =
        TrackingValues::trackingStateToString(static_cast<ETRACKING_STATE>(state)).c_str();
    return createXmlElement("InitialTrackingState", &name);
}

std::string createMapSensorCOSParameters(const Path& map, int minMatches, int numExtensibleFeatures,
                                         float minTriangulationAngle, const std::string* mapExtensionMethod,
                                         const Vector3d& gravity, const std::string* sourceSensorID,
                                         const Path* triangleMesh)
{
    std::string out;
    if (mapExtensionMethod) {
        out += "<!-- Specifies the map building strategy for Markerless 3D tracking following a successful Edge "
               "Based Initialization:";
        out += " narrow: limited tracking range, higher accuracy,";
        out += " wide: wide tracking range, lower accuracy";
        out += " -->";
        out += createXmlElement("MapExtensionMethod", mapExtensionMethod);
    }
    out += createXmlElement("SourceSensorID", sourceSensorID);
    if (minMatches != 0) {
        const std::string text = std::to_string(minMatches);
        out += createXmlElement("MinMatches", &text);
    }
    const std::string features = std::to_string(numExtensibleFeatures);
    out += createXmlElement("NumExtensibleFeatures", &features);
    const std::string angle = floatText(minTriangulationAngle);
    out += createXmlElement("MinTriangulationAngle", &angle);
    if (!map.empty())
        out += createPathXmlElement("Map", &map);
    out += createPathXmlElement("TriangleMesh", triangleMesh);
    if (gravity.squaredNorm() >= 0.01f) {
        out += "<GravityVector><X>" + floatText(gravity.x) + "</X><Y>" + floatText(gravity.y) + "</Y><Z>" +
               floatText(gravity.z) + "</Z></GravityVector>";
    }
    return out;
}

std::string createML3DTrackingConfiguration(const std::string& parameters, const std::string& orientationAssignment,
                                            int initialTrackingState, const std::string* fuser,
                                            bool restoreElementNames, const std::string& cosName)
{
    std::string block = parameters;
    if (restoreElementNames) {
        // The long method name goes before the one it contains.
        static const char* const NAMES[][2] = {
            {"minmatches>", "MinMatches>"},
            {"numextensiblefeatures>", "NumExtensibleFeatures>"},
            {"mintriangulationangle>", "MinTriangulationAngle>"},
            {"map>", "Map>"},
            {"trianglemesh>", "TriangleMesh>"},
            {"meshbasedmapextensionmethod>", "MeshBasedMapExtensionMethod>"},
            {"mapextensionmethod>", "MapExtensionMethod>"},
        };
        for (const auto& name : NAMES)
            common::replaceAll(block, name[0], name[1]);
    }

    const std::string sensorCosID = escapeXml(cosName.empty() ? std::string("Map3D") : cosName);
    const std::string outputName = escapeXml(cosName.empty() ? std::string("InstantTracker") : cosName);
    const std::string fuserText = fuser ? *fuser : createSmoothingFuserElement(0.5f, 0.8f, 0.5f, 0.8f, 1);

    std::string out = XML_DECLARATION;
    out += "<TrackingData>";
    out += createInitialTrackingStateElement(initialTrackingState, true);
    out += "<Sensors><Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"ML3D\">";
    out += "<SensorID>InstantTracker</SensorID>";
    out += "<Parameters>" + createXmlElement("FeatureOrientationAssignment", &orientationAssignment) +
           "</Parameters>";
    out += "<SensorCOS><SensorCosID>" + sensorCosID + "</SensorCosID><Parameters>" + block +
           "</Parameters></SensorCOS>";
    out += "</Sensor></Sensors>";
    out += "<Connections><COS><Name>" + outputName + "</Name>" + fuserText;
    out += "<SensorSource><SensorID>InstantTracker</SensorID><SensorCosID>" + sensorCosID +
           "</SensorCosID></SensorSource>";
    out += "</COS></Connections></TrackingData>";
    return out;
}

std::string createMapTrackingConfiguration(const Path& map, const std::string& orientationAssignment,
                                           int minMatches, int numExtensibleFeatures, float minTriangulationAngle,
                                           const Vector3d& gravity, int initialTrackingState,
                                           const std::string* mapExtensionMethod,
                                           const std::string* sourceSensorID, const Path* triangleMesh,
                                           const std::string* fuser, const std::string& cosName)
{
    const std::string block = createMapSensorCOSParameters(map, minMatches, numExtensibleFeatures,
                                                           minTriangulationAngle, mapExtensionMethod, gravity,
                                                           sourceSensorID, triangleMesh);
    return createML3DTrackingConfiguration(block, orientationAssignment, initialTrackingState, fuser, false,
                                           cosName);
}

void writeMapTrackingConfiguration(const Path& map, std::string& out, bool gravityOrientation,
                                   int numExtensibleFeatures, float minTriangulationAngle, const Vector3d& gravity,
                                   int initialTrackingState, const std::string& cosName)
{
    out = createMapTrackingConfiguration(map, gravityOrientation ? "gravity" : "regular", 0, numExtensibleFeatures,
                                         minTriangulationAngle, gravity, initialTrackingState, nullptr, nullptr,
                                         nullptr, nullptr, cosName);
}

}  // namespace tracking
}  // namespace trelvo
