#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include "Common/System/Logging.h"
#include "Tracking/Configuration/StringHelpers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>
#include <vector>

namespace trelvo {
namespace tracking {

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\"?>";

// The shortest text that reads back as the same float: 60, 60.9, -40.
std::string shortestFloatText(float value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (result.ec != std::errc())
        return std::to_string(value);
    return std::string(buffer, result.ptr);
}

// Lines of an indented document; every line ends with a line feed.
class LineWriter {
public:
    void line(int depth, const std::string& text)
    {
        m_text.append(static_cast<std::string::size_type>(depth), '\t');
        m_text += text;
        m_text += '\n';
    }
    // Each entry may start with extra tabs of its own.
    void lines(int depth, const std::vector<std::string>& entries)
    {
        for (const std::string& entry : entries)
            line(depth, entry);
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

std::string element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

// A float as a stream writes it by default.
std::string floatText(float value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

// Truncation toward zero that stays defined for NaN and huge values.
int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

struct PresetCOS {
    std::string id;
    std::vector<std::string> parameters;  // children of Parameters; none: no Parameters element
};

struct PresetConnection {
    std::string name;
    std::vector<std::string> fuser;  // the whole Fuser element; empty: none
    std::string sensorID;
    std::string sensorCOSID;
    std::vector<std::string> extra;  // further children of SensorSource
};

std::string buildPreset(const std::string& type, const std::string& sensorID,
                        const std::vector<std::string>& parameters, const std::vector<PresetCOS>& coordinateSystems,
                        const std::vector<PresetConnection>& connections)
{
    LineWriter w;
    w.line(0, kDeclaration);
    w.line(0, "<TrackingData>");
    w.line(1, "<Sensors>");
    w.line(2, "<Sensor type=\"" + type + "\">");
    w.line(3, element("SensorID", sensorID));
    if (parameters.empty()) {
        w.line(3, "<Parameters/>");
    } else {
        w.line(3, "<Parameters>");
        w.lines(4, parameters);
        w.line(3, "</Parameters>");
    }
    for (const PresetCOS& cos : coordinateSystems) {
        w.line(3, "<SensorCOS>");
        w.line(4, element("SensorCosID", cos.id));
        if (!cos.parameters.empty()) {
            w.line(4, "<Parameters>");
            w.lines(5, cos.parameters);
            w.line(4, "</Parameters>");
        }
        w.line(3, "</SensorCOS>");
    }
    w.line(2, "</Sensor>");
    w.line(1, "</Sensors>");
    if (!connections.empty()) {
        w.line(1, "<Connections>");
        for (const PresetConnection& c : connections) {
            w.line(2, "<COS>");
            w.line(3, element("Name", c.name));
            w.lines(3, c.fuser);
            w.line(3, "<SensorSource trigger=\"1\">");
            w.line(4, element("SensorID", c.sensorID));
            w.line(4, element("SensorCosID", c.sensorCOSID));
            w.lines(4, c.extra);
            w.line(3, "</SensorSource>");
            w.line(2, "</COS>");
        }
        w.line(1, "</Connections>");
    }
    w.line(0, "</TrackingData>");
    return w.text();
}

const std::vector<std::string> kPresetSmoothingFuser = {
    "<Fuser type=\"SmoothingFuser\">",
    "\t<Parameters>",
    "\t\t<AlphaRotation>0.7</AlphaRotation>",
    "\t\t<AlphaTranslation>0.7</AlphaTranslation>",
    "\t\t<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>",
    "\t</Parameters>",
    "</Fuser>",
};

const std::vector<std::string> kPresetBestQualityFuser = {
    "<Fuser type=\"BestQualityFuser\">",
    "\t<Parameters/>",
    "</Fuser>",
};

// One sensor COS with a smoothing-fused output of the same name.
std::string buildSmoothedPreset(const std::string& type, const std::string& sensorID,
                                const std::vector<std::string>& parameters, const std::string& cosName,
                                const std::vector<std::string>& extra = {})
{
    return buildPreset(type, sensorID, parameters, {{cosName, {}}},
                       {{cosName, kPresetSmoothingFuser, sensorID, cosName, extra}});
}

std::string buildDummy()
{
    return buildPreset("DummySensorSource", "Dummy", {element("updateInterval", "40")},
                       {{"DummyTracker",
                         {"<Pose>", "\t<Translation>", "\t\t<x>0.0</x>", "\t\t<y>0.0</y>", "\t\t<z>0.0</z>",
                          "\t</Translation>", "\t<Rotation>", "\t\t<x>0.0</x>", "\t\t<y>0.0</y>", "\t\t<z>0.0</z>",
                          "\t\t<w>1.0</w>", "\t</Rotation>", "</Pose>"}}},
                       {{"DummyTracker", {}, "Dummy", "DummyTracker", {}}});
}

std::string buildLLA()
{
    return buildPreset("LLACompassSensorSource", "LLACompass",
                       {"<MarkerTrackingParameters>", "\t<trackingQuality>fast</trackingQuality>",
                        "\t<thresholdOffset>70</thresholdOffset>",
                        "\t<numberOfSearchIterations>1</numberOfSearchIterations>", "</MarkerTrackingParameters>"},
                       {{"LLACompassTracker", {}},
                        {"LLAMarkerTracker",
                         {"<MarkerParameters>", "\t<Size>300</Size>", "\t<MatrixID>1</MatrixID>", "</MarkerParameters>"}}},
                       {{"LLACompassTracker", kPresetSmoothingFuser, "LLACompass", "LLACompassTracker", {}},
                        {"LLAMarkerTracker", kPresetBestQualityFuser, "LLACompass", "LLAMarkerTracker", {}}});
}

std::string buildBarCode(const std::string& sensorID, const std::vector<std::string>& formats)
{
    std::vector<std::string> parameters = {"<BarCodeShowRecognizedPoints/>", "<BarCodeUseCropBox/>"};
    if (!formats.empty()) {
        parameters.push_back("<UsedFormats>");
        for (const std::string& format : formats)
            parameters.push_back("\t" + element("Format", format));
        parameters.push_back("</UsedFormats>");
    }
    return buildPreset("BarCodeSensorSource", sensorID, parameters, {}, {});
}

std::string buildMapBuilding(const std::string& sensorID, const std::string& cosID,
                             const std::vector<std::string>& parameters)
{
    return buildPreset("MapBuildingSensorSource", sensorID, parameters, {{cosID, {}}}, {});
}

const std::vector<std::string> kOrientationFloorOffset = {
    "<COSOffset>",
    "\t<TranslationOffset>",
    "\t\t<x>0.0</x>",
    "\t\t<y>0.0</y>",
    "\t\t<z>-1300.0</z>",
    "\t</TranslationOffset>",
    "\t<RotationOffset>",
    "\t\t<x>0.0</x>",
    "\t\t<y>0.0</y>",
    "\t\t<z>0.0</z>",
    "\t\t<w>1.0</w>",
    "\t</RotationOffset>",
    "</COSOffset>",
};

}  // namespace

const std::string PRESET_DUMMY = buildDummy();
const std::string PRESET_GPS = buildSmoothedPreset("GPSCompassSensorSource", "GPSCompass", {}, "GPSCompassTracker");
const std::string PRESET_ORIENTATION = buildSmoothedPreset(
    "GPSCompassSensorSource", "Orientation",
    {element("LocationProvider", "none"), element("IgnoreCompass", "true"), element("UseFusion", "false")},
    "OrientationTracker");
const std::string PRESET_ORIENTATION_FUSION = buildSmoothedPreset(
    "GPSCompassSensorSource", "OrientationFusion",
    {element("LocationProvider", "none"), element("IgnoreCompass", "true"), element("UseFusion", "true")},
    "OrientationFusionTracker");
const std::string PRESET_ORIENTATION_FLOOR =
    buildSmoothedPreset("GPSCompassSensorSource", "OrientationFloor",
                        {element("LocationProvider", "none"), element("IgnoreCompass", "true")},
                        "OrientationFloorTracker", kOrientationFloorOffset);
const std::string PRESET_LLA = buildLLA();
const std::string PRESET_CODE = buildBarCode("BarCodeReader", {});
const std::string PRESET_QRCODE = buildBarCode("QRCodeReader", {"QR_CODE"});
const std::string PRESET_ZUDAZAROVU = buildBarCode("ZudazaRovu", {"QR_CODE", "EAN_13", "EAN_8", "UPC_A"});
const std::string PRESET_INSTANT_2D = buildMapBuilding("Instant2D", "Instant2D", {element("UseGravity", "false")});
const std::string PRESET_INSTANT_2D_GRAVITY =
    buildMapBuilding("Instant2DGravity", "Instant2DGravity", {element("UseGravity", "true")});
const std::string PRESET_INSTANT_2D_GRAVITY_EXTRAPOLATED =
    buildMapBuilding("Instant2DGravityExtrapolated", "Instant2DGravityExtrapolated",
                     {element("UseGravity", "true"), element("UseSensorExtrapolation", "true")});
const std::string PRESET_INSTANT_2D_GRAVITY_SLAM = buildMapBuilding(
    "MLInitialization", "ML2DInit", {element("UseGravity", "true"), element("UseSLAM", "true")});
const std::string PRESET_INSTANT_2D_GRAVITY_SLAM_EXTRAPOLATED =
    buildMapBuilding("MLInitialization", "ML2DInit",
                     {element("UseGravity", "true"), element("UseSLAM", "true"),
                      element("UseSensorExtrapolation", "true")});
const std::string PRESET_FACE =
    buildPreset("FaceTrackingSensor", "Face",
                {element("UseRealTimeFaceDetection", "true"), element("ShowDetectedFaces", "false")},
                {{"FaceTracker", {}}}, {});

std::string createIDMarkerConfiguration(unsigned int markerID, float markerSizeMM, bool robust, unsigned int threshold)
{
    if (markerID < 1 || markerID > 512) {
        logError("Invalid marker ID: %i (valid IDs are 1 to 512)", static_cast<int>(markerID));
        return std::string();
    }
    if (threshold > 255) {
        logError("Invalid marker threshold: %i (valid thresholds are 0 to 255)", static_cast<int>(threshold));
        return std::string();
    }
    LineWriter w;
    w.line(0, kDeclaration);
    w.line(0, "<TrackingData>");
    w.line(1, "<Sensors>");
    w.line(2, "<Sensor type=\"MarkerBasedSensorSource\">");
    w.line(3, element("SensorID", "MarkerTracking"));
    w.line(3, "<Parameters>");
    w.line(4, "<MarkerTrackingParameters>");
    w.line(5, element("trackingQuality", robust ? "robust" : "fast"));
    w.line(5, element("thresholdOffset", std::to_string(threshold)));
    w.line(4, "</MarkerTrackingParameters>");
    w.line(3, "</Parameters>");
    w.line(3, "<SensorCOS>");
    w.line(4, element("SensorCosID", "IDMarker"));
    w.line(4, "<Parameters>");
    w.line(5, "<MarkerParameters>");
    w.line(6, element("Size", shortestFloatText(markerSizeMM)));
    w.line(6, element("MatrixID", std::to_string(markerID)));
    w.line(5, "</MarkerParameters>");
    w.line(4, "</Parameters>");
    w.line(3, "</SensorCOS>");
    w.line(2, "</Sensor>");
    w.line(1, "</Sensors>");
    w.line(1, "<Connections>");
    w.line(2, "<COS>");
    w.line(3, element("Name", "IDMarker"));
    w.line(3, "<Fuser type=\"BestQualityFuser\">");
    w.line(4, "<Parameters/>");
    w.line(3, "</Fuser>");
    w.line(3, "<SensorSource trigger=\"1\">");
    w.line(4, element("SensorID", "MarkerTracking"));
    w.line(4, element("SensorCosID", "IDMarker"));
    w.line(3, "</SensorSource>");
    w.line(2, "</COS>");
    w.line(1, "</Connections>");
    w.line(0, "</TrackingData>");
    return w.text();
}

std::string createGPSOriginConfiguration(double latitude, double longitude)
{
    std::string out = kDeclaration;
    out += "<TrackingData><Sensors><Sensor type=\"GPSCompassSensorSource\">";
    out += element("SensorID", "GPS");
    out += "<Parameters>";
    out += element("IncludeTranslation", "true");
    out += "<OriginCoordinates>";
    out += element("Latitude", doubleToString(latitude, 20, false));
    out += element("Longitude", doubleToString(longitude, 20, false));
    out += "</OriginCoordinates></Parameters><SensorCOS>";
    out += element("SensorCosID", "GPS1");
    out += "</SensorCOS></Sensor></Sensors></TrackingData>";
    return out;
}

std::string createSLAMConfiguration(const Path& mapPath, bool alignZAxisWithGravity, float minTriangulationAngle,
                                    bool rgbdInitialization, bool firstCameraAsOrigin, bool drawFeatures,
                                    bool withConnections, const std::string& sensorID, const std::string& sensorCOSID,
                                    bool smoothingFuser)
{
    const std::string angle = floatText(minTriangulationAngle);
    const bool withAngle = minTriangulationAngle > 0.f;
    const std::string origin = element("CoordinateSystemOrigin", coordinateSystemOriginName(firstCameraAsOrigin));

    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    line(kDeclaration);
    line("<TrackingData>");
    line("<Sensors>");
    line("<Sensor Type=\"SLAMSensorSource\" Version=\"2\">");
    line(element("SensorID", escapeXml(sensorID.empty() ? std::string("SLAM") : sensorID)));
    line("<Parameters>");
    line("</Parameters>");
    line("<SensorCOS>");
    line(element("SensorCosID", escapeXml(sensorCOSID)));
    line("<Parameters>");
    if (rgbdInitialization) {
        line("<Initialization Type=\"rgbd\">");
        line(origin);
    } else if (mapPath.empty()) {
        line("<Initialization Type=\"baseline\">");
        line(origin);
        if (withAngle)
            line(element("MinTriangulationAngle", angle));
    } else {
        line("<Initialization Type=\"map\">");
        line(element("Map", escapeXml(mapPath.asUTF8())));
    }
    if (!drawFeatures)
        out += element("DrawFeatures", "false");
    line("</Initialization>");
    line("<Tracking>");
    line(element("AlignZAxisWithGravity", boolText(alignZAxisWithGravity)));
    line("</Tracking>");
    if (rgbdInitialization || mapPath.empty()) {
        line("<Learning Enabled=\"true\">");
        line(element("MinNumberOfObservations", "3"));
        if (withAngle)
            line(element("MinTriangulationAngle", angle));
        line("</Learning>");
    } else {
        line("<Learning Enabled=\"false\"/>");
    }
    line("</Parameters>");
    line("</SensorCOS>");
    line("</Sensor>");
    line("</Sensors>");
    if (withConnections) {
        out += "<Connections><COS>";
        out += element("Name", escapeXml(sensorID));
        if (smoothingFuser)
            out += createSmoothingFuserElement(0.5f, 0.8f, 0.5f, 0.8f, 1);
        out += "<SensorSource>";
        out += element("SensorID", escapeXml(sensorID));
        out += element("SensorCosID", escapeXml(sensorCOSID));
        out += "</SensorSource></COS></Connections>";
    }
    line("</TrackingData>");
    return out;
}

std::string createStereoInitializationConfiguration(float baseLineAngleThreshold, bool gravity,
                                                    int numExtensibleFeatures, bool drawFeatures,
                                                    bool returnPoseDuringInitialization, bool egomotionEstimation)
{
    std::string out = kDeclaration;
    out += "<TrackingData><Sensors><Sensor Type=\"SLAMInitializationSensorSource\">";
    out += element("SensorID", "StereoInitialization1");
    out += "<Parameters>";
    out += element("BaseLineAngleThreshold", intToString(truncateToInt(baseLineAngleThreshold)) + "\t\t");
    out += element("DrawFeatures", boolText(drawFeatures));
    out += element("ReturnPoseDuringInitialization", boolText(returnPoseDuringInitialization));
    out += element("UseEgomotionEstimation", boolText(egomotionEstimation));
    if (gravity)
        out += element("FeatureOrientationAssignment", "gravity");
    if (numExtensibleFeatures > 0)
        out += element("NumExtensibleFeatures", intToString(numExtensibleFeatures));
    out += element("MapName", "slam.raw");
    out += "</Parameters><SensorCOS>";
    out += element("SensorCosID", "Map3D");
    out += "</SensorCOS></Sensor></Sensors></TrackingData>";
    return out;
}

std::string createSmoothingFuserElement(float alphaRotation, float alphaTranslation, float gammaRotation,
                                        float gammaTranslation, unsigned int keepPoseForNumberOfFrames)
{
    std::string out = "<Fuser Type=\"SmoothingFuser\"><Parameters>";
    out += element("AlphaRotation", floatText(alphaRotation));
    out += element("AlphaTranslation", floatText(alphaTranslation));
    out += element("GammaRotation", floatText(gammaRotation));
    out += element("GammaTranslation", floatText(gammaTranslation));
    out += element("KeepPoseForNumberOfFrames", std::to_string(keepPoseForNumberOfFrames));
    out += "</Parameters></Fuser>";
    return out;
}

std::string coordinateSystemOriginName(bool firstCamera)
{
    return firstCamera ? "FirstCamera" : "DominantPlane";
}

}  // namespace tracking
}  // namespace trelvo
