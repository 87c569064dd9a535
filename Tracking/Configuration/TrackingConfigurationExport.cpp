/*
 * Turns tracking settings into indented XML with explanatory comments, written straight to a
 * stream. Small primitives produce single lines and elements, block writers combine them into
 * sections, and a head and tail pair wraps a sensor's parameters into a whole document. Nothing is
 * buffered or reordered, so the order of calls is the order of the document, and whoever opens an
 * element must also write its closing line. Block writers take the depth of their own lines and
 * leave the enclosing element to the caller. Numeric choices become words through shared text
 * tables, which are also searched to turn words back into numbers.
 */
#include "Tracking/Configuration/TrackingConfigurationExport.h"

#include <sstream>

namespace trelvo {
namespace tracking {

namespace {

// Bounds-checked table lookup. Negative values and values from count upwards fall back to entry 0,
// so with the three presets both -1 and 7 give "off". The table must have at least one entry, and
// count must not exceed its real length, since that is the only limit applied. The result points
// at a string literal, so callers never free it.
const char* pick(const char* const* texts, int32_t count, int32_t value) {
    return value >= 0 && value < count ? texts[value] : texts[0];
}

// Reverse of pick: a linear search whose result is the index of the first exact match. Case and
// surrounding spaces count, so "outdoor" gives 2 in the preset table but "Outdoor" gives 0. An
// unknown text and the first entry both give 0, so a caller that must tell them apart has to
// compare the text itself.
int32_t find(const char* const* texts, int32_t count, const std::string& text) {
    for (int32_t i = 0; i < count; ++i)
        if (text == texts[i]) return i;
    return 0;
}

// In these tables the position of a text is its numeric value, and entry 0 doubles as the
// fallback. Reordering entries therefore changes the meaning of stored numbers, and adding one
// means raising the count passed to pick and, where the table is also searched, to find. Some
// values are also tested as plain numbers further down: 3 for "all", 1 for "sensors" and 1 for
// "wide".
const char* const SENSOR_USAGE[] = {"off", "gravity", "gravity_compass", "all"};
const char* const PRESET[] = {"off", "indoor", "outdoor"};
const char* const DEBUG_RENDERING[] = {"off", "model", "normals", "normals_and_matches", "points", "bounding_boxes"};
const char* const SNAPPING_METHOD[] = {"point_magnitude_based", "point_angle_based", "point_magnitude_angle_based"};
const char* const ROTATION_ESTIMATION[] = {"off", "sensors"};
const char* const MAP_EXTENSION[] = {"narrow", "wide"};
const char* const HYBRID_MODE[] = {"hybrid", "initialize_once", "edge_only"};
const char* const PREFERRED_RESULT[] = {"edge", "edge_if_good", "feature"};

// The sign is tested before the conversion to size_t, because a negative depth would otherwise
// turn into an enormous length and make the string constructor throw. Zero and negative depths
// give an empty string.
std::string tabs(int n) { return std::string(n > 0 ? size_t(n) : 0, '\t'); }

}  // namespace

const char* executionText(bool parallel) { return parallel ? "parallel" : "sequential"; }
// The number passed to pick here and in the functions below repeats the length of the table. The
// fallback is the first entry, not the default of the settings record: snapping method 9 gives
// "point_magnitude_based", although the record starts out with 2, "point_magnitude_angle_based".
const char* hybridModeText(int32_t mode) { return pick(HYBRID_MODE, 3, mode); }
const char* preferredResultText(int32_t preferred) { return pick(PREFERRED_RESULT, 3, preferred); }
const char* sensorUsageText(int32_t usage) { return pick(SENSOR_USAGE, 4, usage); }
const char* autoInitPresetText(int32_t preset) { return pick(PRESET, 3, preset); }
const char* debugRenderingText(int32_t mode) { return pick(DEBUG_RENDERING, 6, mode); }
const char* snappingMethodText(int32_t method) { return pick(SNAPPING_METHOD, 3, method); }
const char* rotationEstimationText(int32_t estimation) { return pick(ROTATION_ESTIMATION, 2, estimation); }
const char* mapExtensionMethodText(int32_t method) { return pick(MAP_EXTENSION, 2, method); }

// These readers search the same tables that the text functions above index, so a listed value
// survives the trip both ways: debug rendering 3 becomes "normals_and_matches" and is read back as
// 3.
int32_t exportSensorUsageFromText(const std::string& text) { return find(SENSOR_USAGE, 4, text); }
int32_t exportPresetFromText(const std::string& text) { return find(PRESET, 3, text); }
int32_t exportDebugRenderingFromText(const std::string& text) { return find(DEBUG_RENDERING, 6, text); }
int32_t exportRotationEstimationFromText(const std::string& text) { return find(ROTATION_ESTIMATION, 2, text); }

// Formats through a stream of its own, so a precision or float format set on the output stream has
// no effect on the number. With the default format 0.56f becomes 0.56, 1.f becomes 1 without a
// decimal point, and 1234567.f becomes 1.23457e+06.
std::string exportFloatText(float value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// A plain line feed is used instead of std::endl, so the stream is not flushed after each of the
// many lines.
void writeExportLine(std::ostream& out, int n, const std::string& text) { out << tabs(n) << text << '\n'; }

void writeExportEmptyLine(std::ostream& out) { out << '\n'; }

// The other two overloads end up here after turning their number into text, so the layout of an
// element is defined in this one place. An empty value still gives an opening and a closing tag,
// not a self-closing one.
void writeExportElement(std::ostream& out, int n, const std::string& name, const std::string& value) {
    out << tabs(n) << '<' << name << '>' << value << "</" << name << ">\n";
}

// Going through std::to_string keeps the output stream's own number format, such as hexadecimal or
// digit grouping, out of the value.
void writeExportElement(std::ostream& out, int n, const std::string& name, int32_t value) {
    writeExportElement(out, n, name, std::to_string(value));
}

void writeExportElement(std::ostream& out, int n, const std::string& name, float value) {
    writeExportElement(out, n, name, exportFloatText(value));
}

// An unset value keeps its place in the output but is hidden from an XML reader. SearchRange
// holding 5 gives <SearchRange>5</SearchRange> when set and <!--<SearchRange>5</SearchRange>-->
// when not, so somebody editing the file can enable it by removing the comment marks.
void writeExportOptionalElement(std::ostream& out, int n, const std::string& name,
                                const OptionalParameter<float>& value) {
    if (value.isSet) {
        writeExportElement(out, n, name, value.value);
        return;
    }
    out << tabs(n) << "<!--<" << name << '>' << exportFloatText(value.value) << "</" << name << ">-->\n";
}

// The two bounds are independent, and an unset one is left out instead of being written as a
// number. A Pixel range with min 10 set and max unset gives <Pixel min="10"/>, which is how an
// open upper end is expressed. With neither bound set the element remains, without attributes.
void writeExportRangeElement(std::ostream& out, int n, const std::string& name, const OptionalRange& range) {
    out << tabs(n) << '<' << name;
    if (range.min.isSet) out << " min=\"" << exportFloatText(range.min.value) << '"';
    if (range.max.isSet) out << " max=\"" << exportFloatText(range.max.value) << '"';
    out << "/>\n";
}

namespace {

// Shared by the alignment and the tracking block, so both describe their bounds with the same
// element names and layout. The outer element sits at depth b and its contents one level deeper.
void writeSearchRangeBounds(std::ostream& out, int b, const OptionalRange& imageSize, const OptionalRange& pixel) {
    writeExportLine(out, b, "<SearchRangeBounds>");
    writeExportLine(out, b + 1,
                    "<!-- \"min\"/\"max\" search range (attribute) in relative image size [0.0, 1.0]. Default: "
                    "[0.05, 0.5] -->");
    writeExportRangeElement(out, b + 1, "ImageSize", imageSize);
    writeExportLine(out, b + 1,
                    "<!-- \"min\"/\"max\" search range (attribute) in pixels [0, inf[. Default: [5.0, inf[ -->");
    writeExportRangeElement(out, b + 1, "Pixel", pixel);
    writeExportLine(out, b, "</SearchRangeBounds>");
}

}  // namespace

// Writes the contents of the edge section at depth b, without an enclosing element of its own. The
// nested alignment and tracking blocks get b + 1 because their tags are written here at b. The
// featureTracking pointer is only read during the call, and null leaves out the whole last
// section.
void writeEdgeBlock(std::ostream& out, int b, const EdgeBasedTrackingParameters& p,
                    const FeatureTrackingExportParameters* featureTracking) {
    writeExportLine(out, b, "<!-- Basic edge parameters -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Initialization Mode. 0: snapping only, 1: snap and switch to pure feature tracking after "
                    "successful snap (do not use for parallel or pure edge tracking! -->");
    // Flags of this block are written as 1 or 0, unlike the visibility test flag of the alignment
    // block, which is written as a word.
    writeExportElement(out, b, "MapCreationActive", int32_t(p.mapCreationActive ? 1 : 0));
    writeExportLine(out, b,
                    "<!-- Edge Tracking Mode. 0: do only edge initialization, 1: do edge tracking after "
                    "initialization (do not use with MapCreationActive -->");
    writeExportElement(out, b, "EdgeBasedTracking", int32_t(p.edgeBasedTracking ? 1 : 0));
    writeExportEmptyLine(out);
    // This XML comment stays open across the next lines and is closed by the separate "-->" line.
    // Text added in between must not contain a double hyphen, which XML forbids inside a comment.
    writeExportLine(out, b, "<!-- Specifies which sensors are used to create initial pose:");
    writeExportLine(out, b + 1,
                    "\"off\",\t\t\t\t<=> Use given tracking configuration and neither of GPS, gravity or compass");
    writeExportLine(out, b + 1, "\"gravity\",\t\t\t<=> Use gravity/accelerometer if available");
    writeExportLine(out, b + 1, "\"gravity_compass\"\t<=> Use gravity/accelerometer and compass if available");
    writeExportLine(out, b + 1, "\"all\"\t\t\t\t<=> Use gravity, compass and GPS if available");
    writeExportLine(out, b, "-->");
    writeExportElement(out, b, "UseSensorsForPoseCreation", std::string(sensorUsageText(p.useSensorsForPoseCreation)));
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- <Latitude> and <Longitude> of coordinate system origin for GPS based initialization. "
                    "(Only required if UseSensorsForPoseCreation == \"all\") -->");
    // The 3 is the position of "all" in the sensor usage table and has to follow it if the table
    // changes. Other values, including those outside the table, take the else branch and give an
    // empty element. That agrees with the text written above: a value of 7 is exported as "off"
    // and gets no coordinates.
    if (p.useSensorsForPoseCreation == 3) {
        writeExportLine(out, b, "<OriginCoordinates>");
        writeExportElement(out, b + 1, "Latitude", p.originLatitude);
        writeExportElement(out, b + 1, "Longitude", p.originLongitude);
        writeExportLine(out, b, "</OriginCoordinates>");
    } else {
        writeExportLine(out, b, "<OriginCoordinates/>");
    }
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Surface model wavefront-obj file to use for occlusion and initialization of feature "
                    "tracking -->");
    writeExportElement(out, b, "TriangleMesh", p.triangleMesh);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Initial Pose Configuration -->");
    writeExportElement(out, b, "InitialPose", p.initialPose);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- <Latitude> and <Longitude> for GPS based initialization -->");
    // Fixed text, not taken from the settings. The comment opened here is closed on the last of
    // these four lines, so a reader does not see a second OriginCoordinates element.
    writeExportLine(out, b, "<!-- <OriginCoordinates>");
    writeExportLine(out, b + 1, "<Latitude/>");
    writeExportLine(out, b + 1, "<Longitude/>");
    writeExportLine(out, b, "</OriginCoordinates> -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Pose space exploration for distant initialization (may be costly!) -->");
    writeExportLine(out, b, "<AutoInit>");
    // The line is put together by hand because the explanation follows the closing tag on the same
    // line, whereas writeExportElement ends the line right after that tag.
    writeExportLine(out, b + 1,
                    std::string("<PresetType>") + autoInitPresetText(p.autoInitPreset) +
                        "</PresetType> <!-- \"off\", \"custom\", \"indoor\" or \"outdoor\" -->");
    writeExportLine(out, b, "</AutoInit>");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Edge snapping parameters (general & initialization) -->");
    writeExportLine(out, b, "<EdgeAlignment>");
    writeEdgeAlignmentBlock(out, b + 1, p.edgeAlignment);
    writeExportLine(out, b, "</EdgeAlignment>");
    writeExportLine(out, b, "<EdgeTracking>");
    writeEdgeTrackingBlock(out, b + 1, p.edgeTracking);
    writeExportLine(out, b, "</EdgeTracking>");
    // Everything below belongs to the optional feature tracking section. Output that every edge
    // block should contain has to be written before this return.
    if (!featureTracking) return;
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Parameters for Markerless 3D feature tracking following Edge Based Initialization (if "
                    "MapCreationActive == 1) -->");
    writeExportLine(out, b, "<FeatureTracking>");
    writeExportLine(out, b + 1, "<!-- Orientation assigned to the features (regular, gravity, upright) -->");
    // The orientation is a constant here. The feature tracking record has no field for it, so the
    // record's values affect only the Parameters element below.
    writeExportLine(out, b + 1, "<FeatureOrientationAssignment>regular</FeatureOrientationAssignment>");
    writeExportLine(out, b + 1, "<!-- Parameters for FeatureBasedSensorSources <SensorCOS/Parameters> node.");
    writeExportLine(out, b + 2,
                    "Should only contain <MapExtensionMethod>, <MinMatches>, <NumExtensibleFeatures> and "
                    "<MinTriangulationAngle> -->");
    writeExportLine(out, b + 1, "<Parameters>");
    // Two levels deeper than this block, since both FeatureTracking and Parameters are open at
    // this point.
    writeFeatureTrackingBlock(out, b + 2, *featureTracking);
    writeExportLine(out, b + 1, "</Parameters>");
    writeExportLine(out, b, "</FeatureTracking>");
}

// Writes the children of EdgeAlignment, whose tags come from writeEdgeBlock. Numbers are exported
// as they stand in the record: a 0 that means "use the default" according to the written
// explanations is not replaced by that default here.
void writeEdgeAlignmentBlock(std::ostream& out, int b, const EdgeAlignmentParameters& p) {
    writeExportLine(out, b, "<!-- General parameters -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Line model .obj file -->");
    writeExportElement(out, b, "LineModel", p.lineModel);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Renders internal values to screen. Useful to tune parameters");
    writeExportLine(out, b + 1,
                    "\"off\", \"model\", \"normals\", \"normals_and_matches\", \"points\", \"bounding_boxes\" -->");
    writeExportElement(out, b, "DebugRendering", std::string(debugRenderingText(p.debugRendering)));
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Snapping Parameters (initialization) -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Pose acceptance threshold in [0.0, 1.0] (default 0.6) -->");
    writeExportElement(out, b, "MinQuality", p.minQuality);
    writeExportLine(out, b,
                    "<!-- Absolute distance to search edges in image for (in [mm] world scale!) Should be ~25% of "
                    "the model size. Only one of SearchRange and SearchRangeRelative should be set. Only one of "
                    "SearchRange and SearchRangeRelative is used. Relative is preferred during execution. -->");
    // SearchRange and SearchRangeRelative are both always written, and the isSet flag of each one
    // decides separately whether it is a live element or a commented one. Nothing here makes them
    // exclusive: if both are set, both are live, and the written note tells the reader which one
    // takes precedence.
    writeExportOptionalElement(out, b, "SearchRange", p.searchRange);
    writeExportLine(out, b,
                    "<!-- Relative distance to search edges in image for (in multiple of line model sizes). "
                    "Default: ~25% of the model size. Only one of SearchRange and SearchRangeRelative should be "
                    "set. Only one of SearchRange and SearchRangeRelative is used. Relative is preferred during "
                    "execution. -->");
    writeExportOptionalElement(out, b, "SearchRangeRelative", p.searchRangeRelative);
    writeExportLine(out, b,
                    "<!-- Number of features to be used. More features increase accuracy but reduce framerate. "
                    "Should be no less than 100. Default: 200 -->");
    writeExportElement(out, b, "NumFeatures", p.numFeatures);
    writeExportLine(out, b,
                    "<!-- The amount of iterations determines the possible total search range and accuracy but "
                    "reduces framerate.");
    writeExportLine(out, b + 1, "Default: 20-->");
    writeExportElement(out, b, "NumIterations", p.numIterations);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Visibility testing parameters -->");
    writeExportLine(out, b, "<VisibilityTest>");
    writeExportLine(out, b + 1,
                    "<!-- If \"true\" points are checked for self-occlusion with the surface model. Use for full "
                    "line models that may have occluded lines. Warning: Expensive for complex surface models. -->");
    // The word form goes through the text overload. Passing the bool directly would pick the
    // integer overload and write 1 or 0 instead.
    writeExportElement(out, b + 1, "Enabled", std::string(p.visibilityTestEnabled ? "true" : "false"));
    writeExportLine(out, b + 1,
                    "<!-- Test rate for visibility test in [0.001, 1.0]. A Reduction of 90% (0.1) comes at ~ 95% "
                    "accuracy. -->");
    writeExportElement(out, b + 1, "TestRate", p.testRate);
    writeExportLine(out, b + 1,
                    "<!-- Multiplicative depth offset for visibility test around 1.0 (no offset) in relative "
                    "distance-to-point. A value bigger than 1.0 will make points visible that are further behind "
                    "an occluding surface. -->");
    writeExportElement(out, b + 1, "DepthBias", p.depthBias);
    writeExportLine(out, b, "</VisibilityTest>");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Advanced parameters -->");
    writeExportLine(out, b,
                    "<!-- Initial Edge sampling in pixels (if NumFeatures != 0 the resulting feature points are "
                    "adjusted to match the number) The closer the initial guess, the more efficient. 0: use "
                    "default -->");
    writeExportElement(out, b, "EdgeSampling", p.edgeSampling);
    writeExportLine(out, b, "<!-- As EdgeSampling, but for final score computation. -->");
    writeExportElement(out, b, "EdgeSamplingForScore", p.edgeSamplingForScore);
    writeExportLine(out, b, "<!-- As NumFeatures, but for final score computation. 0: Use NumFeatures -->");
    writeExportElement(out, b, "NumFeaturesForScore", p.numFeaturesForScore);
    writeExportLine(out, b,
                    "<!-- In which degrees of freedom to search for correct pose: \"4\" or \"6\" DoF; default = "
                    "\"6\" (use \"4\" only for gravity aligned cases like buildings) -->");
    // Held as text in the record, "6" by default, so it is written unchanged and not matched
    // against a table.
    writeExportElement(out, b, "PoseOptimization", p.poseOptimization);
    writeExportLine(out, b, "<!-- Boundaries for SearchRange in different scales -->");
    // Gets b, not b + 1, because the function writes the SearchRangeBounds tags itself.
    writeSearchRangeBounds(out, b, p.imageSizeBounds, p.pixelBounds);
    writeExportEmptyLine(out);
    // Opens a comment that runs until the separate "-->" line. The tab characters inside the
    // following texts only line up the explanations and carry no data.
    writeExportLine(out, b, "<!-- How to match point correspondences: ");
    writeExportLine(out, b + 1,
                    "\"point_magnitude_based\"\t\t\t: use strongest gradient, good for clear textureless objects");
    writeExportLine(out, b + 1,
                    "\"point_angle_based\" \t\t\t: use best gradient angle, more reliable in complex environments "
                    "but jitters more (good for pure outdoor initialization)");
    writeExportLine(out, b + 1, "\"point_magnitude_angle_based\"\t: use both (default)");
    writeExportLine(out, b, "-->");
    writeExportElement(out, b, "SnappingMethod", std::string(snappingMethodText(p.snappingMethod)));
    writeExportLine(out, b,
                    "<!-- Minimum required visibility of search normals in ]0, 1]. Causes points too close to image "
                    "border to be neglected -->");
    writeExportElement(out, b, "MinNormalVisibilityRatio", p.minNormalVisibilityRatio);
}

// Writes the children of EdgeTracking. Several names, such as MinQuality and SearchRange, also
// occur in the alignment block, so only the enclosing element tells the two sets apart. The record
// has no line model or visibility test, and the note written first refers the reader to
// EdgeAlignment for such settings.
void writeEdgeTrackingBlock(std::ostream& out, int b, const EdgeTrackingParameters& p) {
    writeExportLine(out, b, "<!-- General parameters");
    writeExportLine(out, b + 1,
                    "All parameters not specified here are used from <EdgeAlignment> (e.g. optimization, "
                    "visibility test, line model)");
    writeExportLine(out, b, "-->");
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Number of frames (>= 0) that the tracking is assumed successful after losing it. "
                    "Alleviates motion blur and camera refocus. Use higher values only with pose estimation. "
                    "Default: 2 -->");
    writeExportElement(out, b, "NumFramesToHold", p.numFramesToHold);
    writeExportLine(out, b,
                    "<!-- Number of frames that the last known pose is held after losing tracking before reverting "
                    "to initial pose. 0: infinite -->");
    writeExportElement(out, b, "NumFramesToReinit", p.numFramesToReinit);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Snapping Parameters (tracking) -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Pose acceptance threshold in [0.0, 1.0]. Should be lower than for initialization. "
                    "(default 0.45) -->");
    writeExportElement(out, b, "MinQuality", p.minQuality);
    writeExportLine(out, b,
                    "<!-- Absolute distance to search edges in image for (in [mm] world scale!) Should be ~25% of "
                    "the initialization range. Only one of SearchRange and SearchRangeRelative is used. Relative is "
                    "preferred during execution. -->");
    writeExportOptionalElement(out, b, "SearchRange", p.searchRange);
    writeExportLine(out, b,
                    "<!-- Relative distance to search edges in image for (in multiple of line model sizes). Should "
                    "be ~25% of the initialization range. Only one of SearchRange and SearchRangeRelative is used. "
                    "Relative is preferred during execution. -->");
    writeExportOptionalElement(out, b, "SearchRangeRelative", p.searchRangeRelative);
    writeExportLine(out, b,
                    "<!-- Determines total search range and accuracy but reduces framerate. Should be "
                    "significantly lower than for initialization");
    writeExportLine(out, b + 1, "Default: 4-->");
    writeExportElement(out, b, "NumIterations", p.numIterations);
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Fixed number of features. Should be 0 (to use <EdgeSampling> or significantly higher than "
                    "for initialization. -->");
    writeExportElement(out, b, "NumFeatures", p.numFeatures);
    writeExportLine(out, b,
                    "<!-- Edge sampling in pixels (as NumFeatures should be 0 this determines the number of "
                    "features). Default: 4 -->");
    writeExportElement(out, b, "EdgeSampling", p.edgeSampling);
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Advanced parameters -->");
    writeExportLine(out, b, "<!-- Estimate pose of next frame by using device sensor information if available -->");
    writeExportLine(out, b, "<PoseEstimation>");
    // Compares with 1 directly instead of using rotationEstimationText. For the present two-entry
    // table the outcome is the same, 1 giving "sensors" and everything else "off", but a third
    // entry would have to be added here as well.
    writeExportLine(out, b + 1,
                    std::string("<Rotation>") + (p.rotationEstimation == 1 ? "sensors" : "off") +
                        "</Rotation> <!-- \"off\", \"sensors\" -->");
    writeExportLine(out, b, "</PoseEstimation>");
    writeExportLine(out, b,
                    "<!-- As NumFeatures but for score computation. 0: use NumFeatures (default)-->");
    writeExportElement(out, b, "NumFeaturesForScore", p.numFeaturesForScore);
    writeExportLine(out, b,
                    "<!-- As EdgeSampling but for score computation. 0: use EdgeSampling (default) -->");
    writeExportElement(out, b, "EdgeSamplingForScore", p.edgeSamplingForScore);
    writeExportLine(out, b,
                    "<!-- Boundaries for SearchRange in different scales. Should be smaller than for "
                    "initialization. -->");
    writeSearchRangeBounds(out, b, p.imageSizeBounds, p.pixelBounds);
}

// Writes only the parameter elements, so the caller supplies the surrounding Parameters tags. Only
// 1 gives "wide" and other values give "narrow", the same result as mapExtensionMethodText. The
// triangulation angle is an integer in this record, while writeLearningBlock takes it as a float.
void writeFeatureTrackingBlock(std::ostream& out, int b, const FeatureTrackingExportParameters& p) {
    writeExportLine(out, b,
                    "<!-- Specifies the map building strategy for Markerless 3D tracking following a successful "
                    "Edge Based Initialization:");
    writeExportLine(out, b + 1,
                    "\"narrow\": limited tracking range (only on the model), use for highly dynamic environments "
                    "(movement around the object or a moving object)");
    writeExportLine(out, b + 1,
                    "\"wide\": wide tracking range (whole image), more accurate, but requires environments");
    writeExportLine(out, b, "-->");
    writeExportElement(out, b, "MapExtensionMethod", std::string(p.mapExtensionMethod == 1 ? "wide" : "narrow"));
    writeExportLine(out, b, "<!-- Minimum required features to accept pose -->");
    writeExportElement(out, b, "MinMatches", p.minMatches);
    writeExportLine(out, b,
                    "<!-- Maximum number of features in the map. Default: 2500. More features will cause more "
                    "drift, less features will allow less movement. -->");
    writeExportElement(out, b, "NumExtensibleFeatures", p.numExtensibleFeatures);
    writeExportLine(out, b,
                    "<!-- Required angle (in degrees) between observations to create a new feature. Higher values "
                    "increase accuracy but require more sideways movement. Default: 4, 0: use default -->");
    writeExportElement(out, b, "MinTriangulationAngle", p.minTriangulationAngle);
}

// Writes the contents of the fuser's Parameters element. The first three values are integers and
// are exported unchanged, not reduced to 0 or 1.
void writeFuserBlock(std::ostream& out, int b, const FuserExportParameters& p) {
    writeExportLine(out, b, "<!-- After all is lost, old pose is kept for this number of frames -->");
    writeExportElement(out, b, "KeepPoseForNumberOfFrames", p.keepPoseForNumberOfFrames);
    writeExportLine(out, b,
                    "<!-- If set, resulting pose is aligned with gravity (usually not recommended for model "
                    "tracking) -->");
    writeExportElement(out, b, "GravityAssistance", p.gravityAssistance);
    writeExportLine(out, b, "<!-- If set, lost tracking is continued with device Orientation sensors. Recommendable -->");
    writeExportElement(out, b, "ContinueLostTrackingWithOrientationSensor", p.continueLostTrackingWithOrientationSensor);
    writeExportEmptyLine(out);
    // One explanation covers the four elements after it. The comment is closed at the end of its
    // fourth line, so the example lines in between remain part of it.
    writeExportLine(out, b,
                    "<!-- Alpha is in the range [0...1] and determines how strong a new pose is compared to the "
                    "last.");
    writeExportLine(out, b + 1, "alpha = 0.9: less smoothing");
    writeExportLine(out, b + 1, "alpha = 0.1: alot smoothing");
    writeExportLine(out, b + 1,
                    "Values other than 1.0 reduce jitter but allow only slower movement for edge tracking -->");
    writeExportElement(out, b, "AlphaTranslation", p.alphaTranslation);
    writeExportElement(out, b, "GammaTranslation", p.gammaTranslation);
    writeExportElement(out, b, "AlphaRotation", p.alphaRotation);
    writeExportElement(out, b, "GammaRotation", p.gammaRotation);
}

// Takes loose values instead of a record and writes only the three elements with their
// explanations, so the caller provides the enclosing element. A similarity of 0.7f is written as
// 0.7 and an angle of 5.f as 5.
void writeLearningBlock(std::ostream& out, int b, int32_t minNumberOfObservations, float minTriangulationAngle,
                        float similarityThreshold) {
    writeExportLine(out, b,
                    "<!-- How often a point has to be seen from different keyframes to triangulate it. Decreasing "
                    "improves map creation speed but reduces quality. Default: 3 -->");
    writeExportElement(out, b, "MinNumberOfObservations", minNumberOfObservations);
    writeExportLine(out, b,
                    "<!-- Minimum required angle in degree that a potential new 3D point has to span w.r.t. camera "
                    "centers so that it is added to the map. Decreasing reduces required movement but reduces "
                    "quality. Default: 5.0  -->");
    writeExportElement(out, b, "MinTriangulationAngle", minTriangulationAngle);
    writeExportLine(out, b,
                    "<!-- Minimal similarity treshold used for the individual feature correspondences in [0..1]. "
                    "Higher (stricter) values reduce map filling speed but increase quality. Default: 0.7 -->");
    writeExportElement(out, b, "SimilarityThreshold", similarityThreshold);
}

// Starts a document and leaves TrackingData, Sensors, Sensor and Parameters open. The caller then
// writes the parameter elements, which belong at depth 4, and finishes with
// writeSensorDocumentTail on the same stream. Nothing may be written before this call, because an
// XML declaration is only valid at the very start of a document.
void writeSensorDocumentHead(std::ostream& out, const std::string& sensorType, const std::string& sensorId) {
    writeExportLine(out, 0, "<?xml version=\"1.0\"?>");
    writeExportLine(out, 0, "<TrackingData>");
    writeExportLine(out, 1, "<Sensors>");
    writeExportLine(out, 2, "<Sensor type=\"" + sensorType + "\">");
    writeExportElement(out, 3, "SensorID", sensorId);
    writeExportLine(out, 3, "<Parameters>");
}

// Counterpart of writeSensorDocumentHead: closes the elements left open there and adds the
// connections. It needs the same sensorId as the head, because the sources in the connections
// refer to the sensor by that ID. With another ID they would name a sensor that the document does
// not define.
void writeSensorDocumentTail(std::ostream& out, const std::string& sensorId, const FuserExportParameters& fuser) {
    // Each name is used twice, once to declare a SensorCOS and once in the source of a COS.
    // Sharing the constant keeps declaration and reference identical.
    const std::string trackingPose = "TrackingPose";
    const std::string initialPose = "InitialPose";
    // Declares one coordinate system inside the Sensor element, so it has to run before that
    // element is closed. The lambda captures by reference, which is fine because it is only called
    // within this function.
    auto cosName = [&](const char* comment, const std::string& cos) {
        writeExportLine(out, 3, comment);
        writeExportLine(out, 3, "<SensorCOS>");
        writeExportElement(out, 4, "SensorCosID", cos);
        writeExportLine(out, 3, "</SensorCOS>");
    };
    // Links a COS to a coordinate system declared above. For sensorId "S1" and "TrackingPose" it
    // writes the Name TrackingPose and a SensorSource holding S1 and TrackingPose. The depths are
    // fixed for use directly inside a COS element at depth 2.
    auto source = [&](const std::string& cos) {
        writeExportElement(out, 3, "Name", cos);
        writeExportLine(out, 3, "<SensorSource>");
        writeExportElement(out, 4, "SensorID", sensorId);
        writeExportElement(out, 4, "SensorCosID", cos);
        writeExportLine(out, 3, "</SensorSource>");
    };
    // Closes the Parameters element opened by the head, so the sensor's parameter elements must be
    // complete by now.
    writeExportLine(out, 3, "</Parameters>");
    writeExportEmptyLine(out);
    cosName("<!-- COS 1 Name -->", trackingPose);
    cosName("<!-- COS 2 Name -->", initialPose);
    writeExportLine(out, 2, "</Sensor>");
    writeExportLine(out, 1, "</Sensors>");
    writeExportEmptyLine(out);
    writeExportLine(out, 1, "<Connections>");
    writeExportLine(out, 2, "<!-- COS 1 contains the tracking pose -->");
    writeExportLine(out, 2, "<COS>");
    writeExportLine(out, 3, "<Fuser Type=\"SmoothingFuser\">");
    writeExportLine(out, 4, "<Parameters>");
    // Depth 5 places the values inside the Parameters element of the Fuser, which is separate from
    // the sensor's own Parameters closed above.
    writeFuserBlock(out, 5, fuser);
    writeExportLine(out, 4, "</Parameters>");
    writeExportLine(out, 3, "</Fuser>");
    source(trackingPose);
    writeExportLine(out, 2, "</COS>");
    writeExportLine(out, 2, "<!-- COS 2 contains the initial pose -->");
    writeExportLine(out, 2, "<COS>");
    // The initial pose is linked without a Fuser element, so the values in the fuser record apply
    // to the tracking pose only.
    source(initialPose);
    writeExportLine(out, 2, "</COS>");
    writeExportLine(out, 1, "</Connections>");
    writeExportLine(out, 0, "</TrackingData>");
}

}  // namespace tracking
}  // namespace trelvo
