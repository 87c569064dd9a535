// Text commands of the edge-based tracking sensor.

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <cmath>
#include <sstream>

#include "Common/Text/StringUtils.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"
#include "Tracking/EdgeBased/Sensors/SensorXmlReader.h"
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"
#include "Tracking/Framework/TrackingManager.h"

namespace trelvo {
namespace tracking {

namespace {

// Writes a value with the stream's default format, so a float comes out with at most six
// significant digits: 0.05f gives "0.05" and 1234567.f gives "1.23457e+06". A number read back
// through a reply can therefore differ slightly from the stored one.
template <class T>
std::string toText(T value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// A number read from the text; false (target untouched) when none parses.
template <class T>
bool parse(const std::string& text, T& out) {
    // Extraction skips leading blanks and stops at the first character that does not fit, ignoring
    // the rest. Read as an int, "12 px" gives 12 and "2.5" gives 2; "abc", an empty text or an int
    // out of range fails.
    std::istringstream s(text);
    // Reads into a local first because a failed extraction may still write to its target; the
    // caller's variable changes only on success.
    T value;
    if (!(s >> value)) return false;
    out = value;
    return true;
}

// Finds the name at any position and respects case. The commands tested this way carry their value
// in the same text, so an equality test would miss them.
bool contains(const std::string& text, const char* name) { return text.find(name) != std::string::npos; }

// The value of a tuning command: the text after the name and its colon.
std::string valueAfter(const std::string& command, const char* name) {
    // Assumes the command starts with the name and skips one separator after it, whichever
    // character that is. "VQA_Set_NumIterations:5" has a name of 21 characters, so the value
    // starts at 22 and is "5". For the bare name 22 lies past the end, where substr would throw,
    // so the answer is the empty text.
    const size_t at = std::string(name).size() + 1;
    return at <= command.size() ? command.substr(at) : std::string();
}

// Each pair holds the name this sensor accepts, then the name passed to the nested tracking
// manager. forwardedCommand ignores case when it compares the first name but sends the second
// exactly as written here.
const char* const FORWARDED[][2] = {
    {"rotateInitialPoseWorldRad", "rotateWorldRad"},
    {"rotateInitialPoseWorldDeg", "rotateWorldDeg"},
    {"rotateInitialPoseCameraRad", "rotateCameraRad"},
    {"rotateInitialPoseCameraDeg", "rotateCameraDeg"},
    {"translateInitialPoseWorld", "translateWorld"},
    {"translateInitialPoseCamera", "translateCamera"},
    {"setInitialPoseQuaternionAndTranslationWorld", "setQuaternionAndTranslationWorld"},
    {"setInitialPoseQuaternionAndTranslationCamera", "setQuaternionAndTranslationCamera"},
    {"setInitialPoseTransformationWorld", "setTransformationWorld"},
    {"setInitialPoseTransformationCamera", "setTransformationCamera"},
    {"getInitialPoseQuaternionAndTranslationWorld", "getQuaternionAndTranslationWorld"},
    {"getInitialPoseQuaternionAndTranslationCamera", "getQuaternionAndTranslationCamera"},
    {"getInitialPoseTransformationWorld", "getTransformationWorld"},
    {"getInitialPoseTransformationCamera", "getTransformationCamera"},
};

// Exact, case-sensitive comparison with a list of aliases. Unlike contains, it keeps
// "setSearchRange" apart from "setSearchRangeTrack", where the shorter name is part of the longer
// one.
bool oneOf(const std::string& command, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (command == n) return true;
    return false;
}

}  // namespace

// Passes a command on to the nested tracking manager and returns its reply. Without a nested
// manager the reply is empty, so callers need no null check of their own.
std::string EdgeBasedTrackingSensor::nestedCommand(const std::string& command, const std::string& parameter) {
    return innerTrackingManager ? innerTrackingManager->sensorCommand(command, parameter) : std::string();
}

// Handles commands that carry their value in their own text. It dereferences snapping, so the
// caller must have checked that pointer. Changes go straight to the live snapping, sampler and
// evaluators, not to the Init and Track fields; after VQA_Set_Num_Desired_Control_Points, for
// example, getNumDesiredSamplePoints still answers the stored field. The reply is read back after
// the change, so it shows the value now in force.
bool EdgeBasedTrackingSensor::tuningCommand(const std::string& command, std::string& reply) {
    EdgeBasedSnapping& s = *snapping;
    ControlPointSampler& sampler = s.getControlPointSampler();
    auto is = [&](const char* name) { return contains(command, name); };
    auto value = [&](const char* name) { return valueAfter(command, name); };
    float f = 0.f;
    int32_t i = 0;
    // The numeric rows share this pattern: a value that does not parse leaves the setting alone,
    // and the reply gives the current one. Sending the bare name of such a setter therefore works
    // as a query.
    if (is("VQA_Set_NormalLength_in_mm")) {
        if (parse(value("VQA_Set_NormalLength_in_mm"), f)) s.setNormalLength(f);
        reply = toText(s.getNormalLength());
    } else if (is("VQA_Set_MinNormalVisibilityRatio")) {
        if (parse(value("VQA_Set_MinNormalVisibilityRatio"), f)) s.getEdgeSearch().setMinNormalVisibilityRatio(f);
        reply = toText(s.getEdgeSearch().getMinNormalVisibilityRatio());
    } else if (is("VQA_Set_AngleThreshold_in_rad")) {
        if (parse(value("VQA_Set_AngleThreshold_in_rad"), f)) s.setAngleThreshold(f);
        reply = toText(s.getAngleThreshold());
    } else if (is("VQA_Set_NumIterations")) {
        if (parse(value("VQA_Set_NumIterations"), i)) s.setMaxIterations(i);
        reply = toText(s.getMaxIterations());
    } else if (is("VQA_Set_EdgeSampling_in_pix")) {
        // The pose range evaluator samples with its own spacing, so it gets the same number as the
        // snapping's sampler; otherwise the two would work on differently spaced control points.
        if (parse(value("VQA_Set_EdgeSampling_in_pix"), f)) {
            sampler.setControlPointSpacing(f);
            if (poseRangeEvaluator) poseRangeEvaluator->setControlPointSpacing(f);
        }
        reply = toText(sampler.getControlPointSpacing());
    } else if (is("VQA_Set_SnappingMethod_string")) {
        // The rows that take a method name have no parse check. Whatever the converter answers is
        // set, even for an empty value, so a bare name is not a pure query here. The reply names
        // the method that resulted.
        const std::string v = value("VQA_Set_SnappingMethod_string");
        s.getEdgeSearch().setMatchingMethod(stringToMatchingMethod(v));
        reply = matchingMethodToString(s.getEdgeSearch().getMatchingMethod());
    } else if (is("VQA_Set_OptimizationMethod_string")) {
        s.setOptimizationMethod(stringToOptimizationMethod(value("VQA_Set_OptimizationMethod_string")));
        reply = optimizationMethodToString(s.getOptimizationMethod());
    } else if (is("VQA_Set_WeightingMethod_string")) {
        s.setWeightingFunction(stringToWeightingMethod(value("VQA_Set_WeightingMethod_string")));
        reply = weightingMethodToString(s.getWeightingMethod());
    } else if (is("VQA_Set_PoseOptimization_numDoF")) {
        // Only 4 and 6 are accepted. Any other value returns false before fourDoF is touched;
        // sensorCommand then goes on to its own commands, finds no match and answers the empty
        // text.
        if (!parse(value("VQA_Set_PoseOptimization_numDoF"), i) || (i != 4 && i != 6)) return false;
        fourDoF = i == 4;
        reply = fourDoF ? "4" : "6";
    } else if (is("VQA_Set_MaxNumberOf2DCandidatesPerModelPoint")) {
        if (parse(value("VQA_Set_MaxNumberOf2DCandidatesPerModelPoint"), i)) s.setMaxCandidatesPerModelPoint(i);
        reply = toText(s.getMaxCandidatesPerModelPoint());
    } else if (is("VQA_Set_MedianOfMedianCutOffInitial")) {
        if (parse(value("VQA_Set_MedianOfMedianCutOffInitial"), f)) s.setMedianCutOffInitial(f);
        reply = toText(s.getMedianCutOffInitial());
    } else if (is("VQA_Set_MedianOfMedianCutOffRefinement")) {
        if (parse(value("VQA_Set_MedianOfMedianCutOffRefinement"), f)) s.setMedianCutOffRefinement(f);
        reply = toText(s.getMedianCutOffRefinement());
    } else if (is("VQA_Set_SnappingTerminatingThresholdMinReprErrorChange")) {
        // Zero and negative thresholds are ignored, and the reply then shows the threshold still
        // in use.
        if (parse(value("VQA_Set_SnappingTerminatingThresholdMinReprErrorChange"), f) && f > 0.f)
            s.setConvergenceThreshold(f);
        reply = toText(s.getConvergenceThreshold());
    } else if (is("VQA_Set_Num_Desired_Control_Points")) {
        // Sampler and range evaluator are changed together here too, so both aim for the same
        // number of control points.
        if (parse(value("VQA_Set_Num_Desired_Control_Points"), i)) {
            sampler.setNumDesiredControlPoints(i);
            if (poseRangeEvaluator) poseRangeEvaluator->setNumDesiredControlPoints(i);
        }
        reply = toText(sampler.getNumDesiredControlPoints());
    } else if (is("VQA_Get_Num_Desired_Control_Points")) {
        reply = toText(sampler.getNumDesiredControlPoints());
    } else if (is("VQA_Get_EBS_Num_Iter_Performed")) {
        reply = toText(s.getIterationCount());
    } else if (is("VQA_Set_EBS_Threshold")) {
        // Takes only values from 0 to 1 and changes the evaluator's threshold without touching
        // minQualityInit, whereas setMinQuality writes both. Without an evaluator nothing is set
        // and the reply is 0.
        if (qualityEvaluator && parse(value("VQA_Set_EBS_Threshold"), f) && f >= 0.f && f <= 1.f)
            qualityEvaluator->setThreshold(f);
        reply = toText(qualityEvaluator ? qualityEvaluator->getThreshold() : 0.f);
    } else if (is("VQA_Get_EBS_Threshold")) {
        reply = toText(qualityEvaluator ? qualityEvaluator->getThreshold() : 0.f);
    } else if (is("VQA_SetVisibilityTestMethod")) {
        sampler.getVisibilityTester().setMethod(stringToVisibilityTestMethod(value("VQA_SetVisibilityTestMethod")));
        reply = visibilityTestMethodToString(sampler.getVisibilityTester().getMethod());
    } else if (is("VQA_SetEdgeModel")) {
        const std::string path = value("VQA_SetEdgeModel");
        // Loads the OBJ file into the sampler's own line model. Failure is answered with a single
        // blank, not an empty text, which sets it apart from the reply to an unknown command.
        reply = sampler.getLineModel().loadObj(Path::fromUTF8(path.c_str())) ? "Done" : " ";
    } else {
        // No name matched: reply is still untouched, and the caller goes on to its other commands.
        return false;
    }
    return true;
}

// Translates an initial-pose command into the nested manager's name for it and passes the
// parameter on unchanged. For example, "rotateInitialPoseWorldDeg" is sent as "rotateWorldDeg".
bool EdgeBasedTrackingSensor::forwardedCommand(const std::string& command, const std::string& parameter,
                                               std::string& reply) {
    // Both sides are lowered, so these commands match in any case, unlike the other commands of
    // this sensor.
    const std::string lower = common::toLower(command);
    for (const auto& entry : FORWARDED) {
        if (lower != common::toLower(entry[0])) continue;
        // Nothing to forward to without a nested configuration.
        reply = nestedCommand(entry[1], parameter);
        // True means the name was recognised, not that the nested manager carried it out; the
        // reply may still be empty.
        return true;
    }
    return false;
}

// Entry point for the text commands. Tuning commands come first, then names searched for inside
// the command, then exact names, then settingCommand and finally forwardedCommand; the first match
// answers. Since the substring tests run before the exact ones, a new exact command must not
// contain one of the earlier names, such as "initialize", or it will never be reached.
std::string EdgeBasedTrackingSensor::sensorCommand(const std::string& command, const std::string& P) {
    std::string reply;
    // The null check must stay in front, because tuningCommand dereferences snapping. Without a
    // snapping the tuning names fall through the tests below and end in the empty reply.
    if (snapping && tuningCommand(command, reply)) return reply;

    int32_t i = 0;
    float f = 0.f;
    if (contains(command, "VQA_Set_Num_Shared_Variations")) {
        // The count changes only when a sampler exists and the value is zero or more. The sampler
        // is reset along with it, so it does not carry on from a state built up under the old
        // count. In the other cases the command just answers the current count.
        if (poseVariationSampler && parse(valueAfter(command, "VQA_Set_Num_Shared_Variations"), i) && i >= 0) {
            numSharedVariationsPerFrame = i;
            poseVariationSampler->reset();
        }
        return toText(numSharedVariationsPerFrame);
    }
    if (contains(command, "VQA_Get_Num_Shared_Variations")) return toText(numSharedVariationsPerFrame);
    if (contains(command, "VQA_Set_Num_Desired_Features_In_The_Map")) {
        // Zero, negative and unreadable values are ignored, so this command cannot bring the
        // wanted number of features below one.
        if (parse(valueAfter(command, "VQA_Set_Num_Desired_Features_In_The_Map"), i) && i > 0)
            numDesiredFeaturesInMap = i;
        return toText(numDesiredFeaturesInMap);
    }
    if (contains(command, "touchesMoved")) {
        // The two drag distances stand in the command itself, separated by a blank, as in
        // "touchesMoved:2 3". The separate parameter is not read.
        std::istringstream s(valueAfter(command, "touchesMoved"));
        float dx = 0.f, dy = 0.f;
        // Length of the gravity vector's part in the x-y plane. It becomes zero when gravity
        // points straight along z, and the check below then also prevents a division by zero.
        const float n = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y);
        // Without in-plane gravity there is no image direction to move along.
        if ((s >> dx >> dy) && n > 0.f) {
            // u and w form a unit vector, so the drag is only turned by the device's roll and
            // keeps its length before the factor 5. With gravity (0, -1, 0), u is 0 and w is 1: a
            // drag of (2, 3) takes 10 from the x offset and adds 15 to the y offset. With gravity
            // (1, 0, 0) the same drag adds 15 to x and 10 to y.
            const float u = gravity.x / n, w = -gravity.y / n;
            poseOffset(0, 3) -= 5.f * (w * dx - u * dy);
            poseOffset(1, 3) += 5.f * (u * dx + w * dy);
        }
        return "Done";
    }
    if (contains(command, "VQA_FreezeGPS")) {
        // Clears the flag only; the position and location already held stay as they are, and no
        // command here sets the flag again.
        gpsEnabled = false;
        return std::string();
    }
    if (contains(command, "VQA_CreateMapFromCurrentView")) {
        // Only a map extracted now is saved.
        const bool extracted = extractFeaturesWith3DCoordinatesFromCurrentView();
        // The extraction has already run at this point, so the feature map may have changed
        // although nothing is saved. "Dynamic" is answered whether or not the extraction
        // succeeded.
        if (!saveMapConfiguration) return "Dynamic";
        if (!extracted) return std::string();
        const Path saved = saveMap();
        return saved.empty() ? std::string() : std::string(saved.asUTF8());
    }
    if (contains(command, "setTrackingManager")) {
        // An empty path is turned down before the reset, so the nested manager in use survives it.
        if (P.empty()) return " ";
        // Destroys the old manager before the new one is constructed. With the second reset alone,
        // the new manager would be built while the old one still existed.
        innerTrackingManager.reset();
        innerTrackingManager.reset(new TrackingManager());
        // The camera is handed over before the configuration is loaded. If loading fails, the new
        // manager stays in place and the old one is gone; only the reply " " shows the failure.
        innerTrackingManager->setCamera(camera);
        return innerTrackingManager->setTrackingConfiguration(PathOrString(Path::fromUTF8(P.c_str()))) ? "Done" : " ";
    }
    if (contains(command, "initialize")) {
        // Records the request and returns at once. The empty reply says nothing about whether an
        // initialisation succeeds; requestMapStatus takes the raised flag into account.
        initializeRequested = true;
        return std::string();
    }
    if (command == "requestMapStatus") {
        // The status depends on the mode first: with map creation off or edge tracking on, the
        // answer is "Not Done" whatever the pose. Otherwise a tracked pose or a pending
        // initialisation request gives "Done", and having neither gives "Not Available".
        if (!mapCreationActive || edgeTrackingActive) return "Not Done";
        return tracked || initializeRequested ? "Done" : "Not Available";
    }
    if (command == "getMapPath") {
        // Extracts a new map and saves it without asking saveMapConfiguration, unlike
        // VQA_CreateMapFromCurrentView. An empty reply means that either the extraction or the
        // saving failed.
        if (!extractFeaturesWith3DCoordinatesFromCurrentView()) return std::string();
        const Path saved = saveMap();
        return saved.empty() ? std::string() : std::string(saved.asUTF8());
    }
    if (command == "setMapCreationActive") {
        mapCreationActive = !isFalseText(P);
        return "Done";
    }
    if (command == "getMapCreationActive") return mapCreationActive ? "true" : "false";
    if (oneOf(command, {"setEdgeTrackingActive", "setEdgeTrackingMode"})) {
        edgeTrackingActive = !isFalseText(P, true);
        // Runs only when edge tracking is switched off; switching it on leaves the parameters in
        // force unchanged.
        if (!edgeTrackingActive) applyInitializationParameters();
        return "Done";
    }
    if (oneOf(command, {"getEdgeTrackingActive", "getEdgeTrackingMode"})) return edgeTrackingActive ? "true" : "false";
    // Only extracts the map and writes no file; getMapPath is the command that also saves it.
    if (command == "createMapFromCurrentView") return extractFeaturesWith3DCoordinatesFromCurrentView() ? "true" : "false";
    if (contains(command, "setScoreXRatioThreshold:")) {
        // The position comes from find, so the value is located even when text stands before the
        // name. The colon is part of the name searched for. "Done" is answered even if no number
        // follows or there is no evaluator.
        const size_t at = command.find("setScoreXRatioThreshold:") + std::string("setScoreXRatioThreshold:").size();
        if (qualityEvaluator && parse(command.substr(at), f)) qualityEvaluator->setThreshold(f);
        return "Done";
    }
    if (oneOf(command, {"setMinQuality", "setMinQualityInit"})) {
        // Text that is no number gets the same reply as a number outside 0 to 1, and in both cases
        // nothing changes.
        if (!parse(P, f)) return "value out of range";
        if (f < 0.f || f > 1.f) return "value out of range";
        minQualityInit = f;
        // The initialisation quality is also given to the evaluator at once, while
        // setMinQualityTrack below only stores its value.
        if (qualityEvaluator) qualityEvaluator->setThreshold(f);
        return "Done";
    }
    if (command == "setMinQualityTrack") {
        if (!parse(P, f) || f < 0.f || f > 1.f) return "value out of range";
        minQualityTrack = f;
        return "Done";
    }
    if (oneOf(command, {"getMinQuality", "getMinQualityInit"})) return toText(minQualityInit);
    if (command == "getMinQualityTrack") return toText(minQualityTrack);
    // Quality is the product of the last score and the last ratio, so either one can pull it down:
    // 0.8 and 0.5 give 0.4. This answer needs no snapping, whereas getCurrentScoreXRatio answers
    // "0" without one.
    if (oneOf(command, {"getScoreXRatio", "getQuality", "getQualityInit"})) return toText(lastScore * lastRatio);
    if (settingCommand(command, P, reply)) return reply;
    if (forwardedCommand(command, P, reply)) return reply;
    // An unknown command also ends in an empty reply, which a caller cannot tell from a known
    // command that answers nothing.
    return std::string();
}

// Reads and writes the sensor's settings by exact name and returns whether the name was known; the
// text goes into reply. Names without a phase and names ending in Init answer with the
// initialisation value. Setters without a phase mostly write both phases. Init values also go to
// the live objects, while Track values are only stored in their fields. Most setters answer "Done"
// even if the parameter did not parse and nothing changed.
bool EdgeBasedTrackingSensor::settingCommand(const std::string& command, const std::string& P, std::string& reply) {
    // Rows that need the snapping: setters "No refiner", number getters "0".
    static const std::initializer_list<const char*> NEED_SNAPPING_SETTERS = {
        "setVisibilityTestMethod", "setVisibilityTestEnabled", "setDebugRenderMode", "setSamplingDensity",
        "setEdgeSampling", "setSamplingDensityInit", "setEdgeSamplingInit", "setSamplingDensityTrack",
        "setEdgeSamplingTrack", "setScoreSamplingDensity", "setSamplingDensityForScore", "setScoreEdgeSampling",
        "setEdgeSamplingForScore", "setScoreSamplingDensityInit", "setSamplingDensityForScoreInit",
        "setScoreEdgeSamplingInit", "setEdgeSamplingForScoreInit", "setScoreSamplingDensityTrack",
        "setSamplingDensityForScoreTrack", "setScoreEdgeSamplingTrack", "setEdgeSamplingForScoreTrack",
        "setVisibilityTestRate", "setVisibilityTestDepthBias", "setNumDesiredSamplePoints", "setNumFeatures",
        "setNumDesiredSamplePointsInit", "setNumFeaturesInit", "setNumDesiredSamplePointsTrack",
        "setNumFeaturesTrack", "setNumDesiredSamplePointsForScore", "setNumFeaturesForScore",
        "setNumDesiredSamplePointsForScoreInit", "setNumFeaturesForScoreInit",
        "setNumDesiredSamplePointsForScoreTrack", "setNumFeaturesForScoreTrack", "setNormalLength",
        "setSearchRange", "setNormalLengthInit", "setSearchRangeInit", "setNormalLengthTrack", "setSearchRangeTrack",
        "setNormalLengthPercent", "setSearchRangePercent", "setNormalLengthPercentInit", "setSearchRangePercentInit",
        "setNormalLengthRelative", "setSearchRangeRelative", "setNormalLengthRelativeInit",
        "setSearchRangeRelativeInit", "setNormalLengthPercentTrack", "setSearchRangePercentTrack",
        "setNormalLengthRelativeTrack", "setSearchRangeRelativeTrack", "setVisibilityTestSamplingRate",
        "translatePose", "rotatePose", "resetInitialPose", "setSensorUsage", "reset", "setNumFramesToReinit",
        "setNumFramesToHold", "getVisibilityTestEnabled", "getDebugRenderMode", "getLineModelSize",
        "getNormalLengthPercent", "getSearchRangePercent", "getNormalLengthPercentInit", "getSearchRangePercentInit",
        "getNormalLengthRelative", "getSearchRangeRelative", "getNormalLengthRelativeInit",
        "getSearchRangeRelativeInit", "getNormalLengthPercentTrack", "getSearchRangePercentTrack",
        "getNormalLengthRelativeTrack", "getSearchRangeRelativeTrack", "getSensorUsage"};
    // The two lists matter only while there is no snapping, and a name in neither of them is then
    // treated as unknown. A new command that needs the snapping must be added to one of them.
    // Being static, the lists keep their arrays alive between calls.
    static const std::initializer_list<const char*> NEED_SNAPPING_GETTERS = {
        "getSamplingDensity", "getEdgeSampling", "getSamplingDensityInit", "getEdgeSamplingInit",
        "getSamplingDensityTrack", "getEdgeSamplingTrack", "getScoreSamplingDensity", "getSamplingDensityForScore",
        "getScoreEdgeSampling", "getEdgeSamplingForScore", "getScoreSamplingDensityInit",
        "getSamplingDensityForScoreInit", "getScoreEdgeSamplingInit", "getEdgeSamplingForScoreInit",
        "getScoreSamplingDensityTrack", "getSamplingDensityForScoreTrack", "getScoreEdgeSamplingTrack",
        "getEdgeSamplingForScoreTrack", "getVisibilityTestRate", "getNumDesiredSamplePoints", "getNumFeatures",
        "getNumDesiredSamplePointsInit", "getNumFeaturesInit", "getNumDesiredSamplePointsTrack",
        "getNumFeaturesTrack", "getNumDesiredSamplePointsForScore", "getNumFeaturesForScore",
        "getNumDesiredSamplePointsForScoreInit", "getNumFeaturesForScoreInit",
        "getNumDesiredSamplePointsForScoreTrack", "getNumFeaturesForScoreTrack", "getNormalLength",
        "getSearchRange", "getNormalLengthInit", "getSearchRangeInit", "getNormalLengthTrack", "getSearchRangeTrack",
        "getNumSamplePointsInImage", "getNumSamplePointsVisible", "getNumVisibilityTestsDone",
        "getVisibilityTestSamplingRate", "getNum3D2DCorrespondences", "getCurrentScoreXRatio",
        "getNumFramesToReinit", "getNumFramesToHold"};

    // This command and those up to exportConfig are answered before the check for a snapping,
    // because they have a reply of their own without one, here "off".
    if (command == "getVisibilityTestMethod") {
        reply = snapping ? visibilityTestMethodToString(snapping->getControlPointSampler().getVisibilityTester().getMethod())
                         : "off";
        return true;
    }
    if (command == "getVisibilityTestDepthBias") {
        reply = snapping ? toText(snapping->getControlPointSampler().getVisibilityTester().getDepthBias()) : "1.0";
        return true;
    }
    if (command == "getFeatureTrackingMapExtensionMethod") {
        reply = mapExtensionMethod;
        return true;
    }
    if (command == "setFeatureTrackingMapExtensionMethod") {
        // Lowered before it is compared and stored, so "Wide" is accepted and read back as "wide".
        // Any other word leaves the old method in place.
        const std::string lower = common::toLower(P);
        if (lower != "narrow" && lower != "wide") {
            reply = "invalid parameter";
            return true;
        }
        mapExtensionMethod = lower;
        reply = "Done";
        return true;
    }
    if (command == "exportConfig") {
        reply.clear();
        // Without a snapping the command still counts as handled, but its text stays empty.
        if (snapping) exportConfig(reply);
        return true;
    }
    // Everything after this block uses snapping through references, so commands that need it must
    // stay below this point.
    if (!snapping) {
        if (oneOf(command, NEED_SNAPPING_SETTERS)) {
            reply = "No refiner";
            return true;
        }
        if (oneOf(command, NEED_SNAPPING_GETTERS)) {
            reply = "0";
            return true;
        }
        return false;
    }

    ControlPointSampler& sampler = snapping->getControlPointSampler();
    GeometryBasedVisibilityTester& visibility = sampler.getVisibilityTester();
    Line3dModel& lines = sampler.getLineModel();
    int32_t i = 0;
    float f = 0.f;
    // Sets the usual reply and returns true, so that "return done()" both answers the command and
    // marks it as handled; answer below does the same for other texts.
    auto done = [&]() {
        reply = "Done";
        return true;
    };
    auto answer = [&](const std::string& text) {
        reply = text;
        return true;
    };
    // Worked out before the name is known, so any command that gets this far pays for the bounding
    // box. The diagonal is the model's size used for relative search ranges: a box of 3 x 4 x 0
    // has a diagonal of 5.
    const scene::BoundingBox box = lines.getBoundingBox();
    const float diagonal = (box.maxCorner - box.minCorner).norm();
    const bool hasLines = lines.getSegmentCount() > 0;

    if (command == "setVisibilityTestMethod") {
        visibility.setMethod(stringToVisibilityTestMethod(P));
        return done();
    }
    if (command == "setVisibilityTestEnabled") {
        if (P == "1" || P == "on" || P == "true") {
            // Switching the test on selects the fast ray method and does not bring back the method
            // used before it was switched off.
            visibility.setMethod(EVTM_RAY_FAST);
            return done();
        }
        if (P == "0" || P == "off" || P == "false") {
            visibility.setMethod(EVTM_OFF);
            return done();
        }
        return answer("unknown parameter");
    }
    if (command == "getVisibilityTestEnabled") return answer(visibility.getMethod() != EVTM_OFF ? "true" : "false");
    if (command == "setDebugRenderMode") {
        debugRenderMode = stringToDebugRendering(P);
        return done();
    }
    if (command == "getDebugRenderMode") return answer(debugRenderingToString(debugRenderMode));
    if (oneOf(command, {"setSamplingDensity", "setEdgeSampling"})) {
        // Spacing is read as a whole number although it is stored as a float, so "2.5" sets 2. The
        // tuning command VQA_Set_EdgeSampling_in_pix accepts fractions.
        if (parse(P, i)) {
            edgeSamplingInit = edgeSamplingTrack = float(i);
            sampler.setControlPointSpacing(float(i));
            if (poseRangeEvaluator) poseRangeEvaluator->setControlPointSpacing(float(i));
        }
        return done();
    }
    if (oneOf(command, {"setSamplingDensityInit", "setEdgeSamplingInit"})) {
        if (parse(P, i)) {
            edgeSamplingInit = float(i);
            sampler.setControlPointSpacing(float(i));
            if (poseRangeEvaluator) poseRangeEvaluator->setControlPointSpacing(float(i));
        }
        return done();
    }
    if (oneOf(command, {"setSamplingDensityTrack", "setEdgeSamplingTrack"})) {
        // Stored only; the live sampler and the range evaluator keep the spacing they have.
        if (parse(P, i)) edgeSamplingTrack = float(i);
        return done();
    }
    if (oneOf(command, {"getSamplingDensity", "getEdgeSampling", "getSamplingDensityInit", "getEdgeSamplingInit"}))
        return answer(toText(edgeSamplingInit));
    if (oneOf(command, {"getSamplingDensityTrack", "getEdgeSamplingTrack"})) return answer(toText(edgeSamplingTrack));
    if (oneOf(command, {"setScoreSamplingDensity", "setSamplingDensityForScore", "setScoreEdgeSampling",
                        "setEdgeSamplingForScore"})) {
        // The spacing used for scoring belongs to the quality evaluator and is separate from the
        // snapping's sampler, so alignment and scoring can use different densities.
        if (parse(P, i)) {
            edgeSamplingForScoreInit = edgeSamplingForScoreTrack = float(i);
            if (qualityEvaluator) qualityEvaluator->setControlPointSpacing(float(i));
        }
        return done();
    }
    if (oneOf(command, {"setScoreSamplingDensityInit", "setSamplingDensityForScoreInit", "setScoreEdgeSamplingInit",
                        "setEdgeSamplingForScoreInit"})) {
        if (parse(P, i)) {
            edgeSamplingForScoreInit = float(i);
            if (qualityEvaluator) qualityEvaluator->setControlPointSpacing(float(i));
        }
        return done();
    }
    if (oneOf(command, {"setScoreSamplingDensityTrack", "setSamplingDensityForScoreTrack", "setScoreEdgeSamplingTrack",
                        "setEdgeSamplingForScoreTrack"})) {
        if (parse(P, i)) edgeSamplingForScoreTrack = float(i);
        return done();
    }
    if (oneOf(command, {"getScoreSamplingDensity", "getSamplingDensityForScore", "getScoreEdgeSampling",
                        "getEdgeSamplingForScore", "getScoreSamplingDensityInit", "getSamplingDensityForScoreInit",
                        "getScoreEdgeSamplingInit", "getEdgeSamplingForScoreInit"}))
        return answer(toText(edgeSamplingForScoreInit));
    if (oneOf(command, {"getScoreSamplingDensityTrack", "getSamplingDensityForScoreTrack", "getScoreEdgeSamplingTrack",
                        "getEdgeSamplingForScoreTrack"}))
        return answer(toText(edgeSamplingForScoreTrack));
    if (command == "setVisibilityTestRate") {
        if (!parse(P, f)) return done();
        if (f <= 0.f) return answer("Rate not in ]0.0, 1.0]");
        // The lower bound keeps the divisor in the next line positive; a rate of 0.0001 would
        // otherwise divide by about zero.
        f = std::min(1.f, std::max(0.01f, f));
        // The tester takes a whole interval, not a fraction. Taking off 0.0001 lifts the quotient
        // slightly, so that the cut to an integer does not land one too low: 0.2 gives 1 / 0.1999
        // = 5.0025, hence 5. Rates in between are rounded, so 0.3 becomes 3 and reads back as
        // 0.333333.
        visibility.setTestRate(static_cast<int32_t>(1.f / (f - 0.0001f)));
        return done();
    }
    if (command == "getVisibilityTestRate") return answer(toText(1.f / float(visibility.getTestRate())));
    if (command == "setVisibilityTestDepthBias") {
        if (!parse(P, f)) return done();
        if (f <= 0.f) return answer("Depth bias needs to be bigger than 0.0 (around 1.0)");
        visibility.setDepthBias(f);
        return done();
    }
    if (oneOf(command, {"setNumDesiredSamplePoints", "setNumFeatures"})) {
        if (parse(P, i)) {
            // Both phases get the number, but the live sampler is set just once, since it holds a
            // single value at a time.
            numDesiredControlPointsInit = numDesiredControlPointsTrack = i;
            sampler.setNumDesiredControlPoints(i);
            if (poseRangeEvaluator) poseRangeEvaluator->setNumDesiredControlPoints(i);
        }
        return done();
    }
    if (oneOf(command, {"setNumDesiredSamplePointsInit", "setNumFeaturesInit"})) {
        if (parse(P, i)) {
            numDesiredControlPointsInit = i;
            sampler.setNumDesiredControlPoints(i);
            if (poseRangeEvaluator) poseRangeEvaluator->setNumDesiredControlPoints(i);
        }
        return done();
    }
    if (oneOf(command, {"setNumDesiredSamplePointsTrack", "setNumFeaturesTrack"})) {
        if (parse(P, i)) numDesiredControlPointsTrack = i;
        return done();
    }
    if (oneOf(command, {"getNumDesiredSamplePoints", "getNumFeatures", "getNumDesiredSamplePointsInit",
                        "getNumFeaturesInit"}))
        return answer(toText(numDesiredControlPointsInit));
    if (oneOf(command, {"getNumDesiredSamplePointsTrack", "getNumFeaturesTrack"}))
        return answer(toText(numDesiredControlPointsTrack));
    if (oneOf(command, {"setNumDesiredSamplePointsForScore", "setNumFeaturesForScore"})) {
        if (parse(P, i)) {
            numDesiredControlPointsForScoreInit = numDesiredControlPointsForScoreTrack = i;
            // Goes to the quality evaluator only, so the number of points used for the alignment
            // itself does not change.
            if (qualityEvaluator) qualityEvaluator->setNumDesiredControlPoints(i);
        }
        return done();
    }
    if (oneOf(command, {"setNumDesiredSamplePointsForScoreInit", "setNumFeaturesForScoreInit"})) {
        if (parse(P, i)) {
            numDesiredControlPointsForScoreInit = i;
            if (qualityEvaluator) qualityEvaluator->setNumDesiredControlPoints(i);
        }
        return done();
    }
    if (oneOf(command, {"setNumDesiredSamplePointsForScoreTrack", "setNumFeaturesForScoreTrack"})) {
        if (parse(P, i)) numDesiredControlPointsForScoreTrack = i;
        return done();
    }
    if (oneOf(command, {"getNumDesiredSamplePointsForScore", "getNumFeaturesForScore",
                        "getNumDesiredSamplePointsForScoreInit", "getNumFeaturesForScoreInit"}))
        return answer(toText(numDesiredControlPointsForScoreInit));
    if (oneOf(command, {"getNumDesiredSamplePointsForScoreTrack", "getNumFeaturesForScoreTrack"}))
        return answer(toText(numDesiredControlPointsForScoreTrack));
    if (oneOf(command, {"setNormalLength", "setSearchRange", "setNormalLengthInit", "setSearchRangeInit"})) {
        if (parse(P, f)) {
            searchRangeInit = f;
            snapping->setNormalLength(f);
            // Marks the range as given in absolute terms. From then on the relative getters derive
            // their answer from searchRangeInit instead of repeating a relative value set earlier.
            absoluteSearchRangeGivenInit = true;
            absoluteSearchRangeInit = f;
        }
        return done();
    }
    if (oneOf(command, {"setNormalLengthTrack", "setSearchRangeTrack"})) {
        if (parse(P, f)) {
            searchRangeTrack = f;
            absoluteSearchRangeGivenTrack = true;
            absoluteSearchRangeTrack = f;
        }
        return done();
    }
    if (oneOf(command, {"setNormalLengthPercent", "setSearchRangePercent", "setNormalLengthPercentInit",
                        "setSearchRangePercentInit", "setNormalLengthRelative", "setSearchRangeRelative",
                        "setNormalLengthRelativeInit", "setSearchRangeRelativeInit"})) {
        // A relative range refers to the size of the line model, so it is refused while the model
        // has no segments. The Percent and Relative names run the same code, and nothing is
        // divided by 100 here.
        if (!hasLines) return answer("No line model");
        if (parse(P, f)) setRelativeSearchRangeInit(f);
        return done();
    }
    if (oneOf(command, {"setNormalLengthPercentTrack", "setSearchRangePercentTrack", "setNormalLengthRelativeTrack",
                        "setSearchRangeRelativeTrack"})) {
        if (!hasLines) return answer("No line model");
        if (parse(P, f)) setRelativeSearchRangeTrack(f);
        return done();
    }
    const bool relativeInit = oneOf(command, {"getNormalLengthPercent", "getSearchRangePercent",
                                              "getNormalLengthPercentInit", "getSearchRangePercentInit",
                                              "getNormalLengthRelative", "getSearchRangeRelative",
                                              "getNormalLengthRelativeInit", "getSearchRangeRelativeInit"});
    const bool relativeTrack = oneOf(command, {"getNormalLengthPercentTrack", "getSearchRangePercentTrack",
                                               "getNormalLengthRelativeTrack", "getSearchRangeRelativeTrack"});
    if (relativeInit || relativeTrack) {
        if (!hasLines) return answer("No line model");
        // A relative value is repeated as it was given only if no absolute range was set for the
        // same phase; otherwise it is worked out from the range in use.
        const bool relativeGiven = relativeInit ? relativeSearchRangeGivenInit && !absoluteSearchRangeGivenInit
                                                : relativeSearchRangeGivenTrack && !absoluteSearchRangeGivenTrack;
        if (relativeGiven) return answer(toText(relativeInit ? relativeSearchRangeInit : relativeSearchRangeTrack));
        // A model whose lines all collapse to one point has segments but a zero diagonal, which
        // would make the division below meaningless.
        if (diagonal == 0.f) return answer("Line model has no extent");
        // The answer is a fraction of the diagonal, also for the Percent names: a range of 10 on a
        // model with a diagonal of 200 gives 0.05.
        return answer(toText((relativeInit ? searchRangeInit : searchRangeTrack) / diagonal));
    }
    if (oneOf(command, {"getNormalLength", "getSearchRange", "getNormalLengthInit", "getSearchRangeInit"}))
        return answer(toText(searchRangeInit));
    if (oneOf(command, {"getNormalLengthTrack", "getSearchRangeTrack"})) return answer(toText(searchRangeTrack));
    if (command == "getNumSamplePointsInImage") return answer(toText(sampler.getSampledCount()));
    if (command == "getNumSamplePointsVisible") return answer(toText(sampler.getVisibleCount()));
    if (command == "getNumVisibilityTestsDone") return answer(toText(sampler.getTestsDone()));
    if (command == "setVisibilityTestSamplingRate") {
        // Sets the whole interval directly, where setVisibilityTestRate takes a fraction: an
        // interval of 5 here matches a rate of 0.2 there.
        if (parse(P, i)) visibility.setTestRate(i);
        return done();
    }
    if (command == "getVisibilityTestSamplingRate") return answer(toText(visibility.getTestRate()));
    if (command == "getNum3D2DCorrespondences") return answer(toText(snapping->getCorrespondenceCount()));
    if (command == "getCurrentScoreXRatio") return answer(toText(lastScore * lastRatio));
    if (command == "getLineModelSize") return answer(hasLines ? toText(diagonal) : "No line model");
    if (command == "translatePose" || command == "rotatePose") {
        std::istringstream s(P);
        float a = 0.f, b = 0.f;
        // Numbers missing from the parameter count as zero, so "30" alone moves or turns by the
        // first value only.
        s >> a >> b;
        // Without a nested configuration there is no initial pose to move.
        if (!innerTrackingManager) return answer(std::string());
        if (command == "translatePose") {
            // The first value is negated and the third is fixed at zero: "30 20" is sent as "-30
            // 20 0".
            innerTrackingManager->sensorCommand("translateCamera", toText(-a) + " " + toText(b) + " " + toText(0));
        } else {
            // The turn about x is passed on only with sensor usage off; in the other modes just
            // the turn about z remains. "50 20" becomes "0.2 0 0.5" with usage off and "0 0 0.5"
            // otherwise.
            const float x = sensorUsage == ESU_OFF ? b / 100.f : 0.f;
            innerTrackingManager->sensorCommand("rotateWorld", toText(x) + " " + toText(0) + " " + toText(a / 100.f));
        }
        return done();
    }
    // Sends the stored initial pose text to the nested manager and returns that manager's reply,
    // which is empty when there is none.
    if (command == "resetInitialPose") return answer(nestedCommand("setTransformationWorld", initialPoseText));
    if (command == "setSensorUsage") {
        bool known = false;
        const ESENSOR_USAGE usage = stringToSensorUsage(P, &known);
        // An unknown word changes nothing. The reply is read from the field afterwards, so the
        // caller sees the usage really in force and not the one asked for.
        if (known) setSensorUsage(usage);
        return answer(sensorUsageToString(sensorUsage));
    }
    if (command == "getSensorUsage") return answer(sensorUsageToString(sensorUsage));
    if (command == "reset") {
        // Only the state is set; no pose, map or setting is changed by this command itself.
        state = 2;
        return done();
    }
    if (command == "setNumFramesToReinit" || command == "setNumFramesToHold") {
        // The conditional picks which of the two fields is assigned. Values below 1 are stored as
        // 0, so "-3" reads back as 0.
        if (parse(P, i)) (command == "setNumFramesToReinit" ? numFramesToReinit : numFramesToHold) = i < 1 ? 0 : i;
        return done();
    }
    if (command == "getNumFramesToReinit") return answer(toText(numFramesToReinit));
    if (command == "getNumFramesToHold") return answer(toText(numFramesToHold));
    // Not a setting: false lets sensorCommand try the forwarded initial-pose commands next.
    return false;
}

}  // namespace tracking
}  // namespace trelvo
