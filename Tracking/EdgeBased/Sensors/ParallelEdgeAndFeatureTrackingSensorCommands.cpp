// The hybrid sensor's text commands and its exported tracking configuration.

#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <sstream>

#include "Common/Text/StringUtils.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/SensorXmlReader.h"

namespace trelvo {
namespace tracking {

namespace {

void writeHybridBlock(std::ostream& out, int b, const HybridTrackingParameters& p)
{
    writeExportLine(out, b, "<!-- Hybrid configuration -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Execute single or multi-threaded: \"0\"/\"sequential\" or \"1\"/\"parallel\" (default) -->");
    writeExportElement(out, b, "Execution", std::string(executionText(p.parallelExecution)));
    writeExportLine(out, b,
                    "<!-- Debug visualization of features (for edge, see "
                    "EdgeTracker/Parameters/EdgeAlignment/DebugRendering) -->");
    writeExportElement(out, b, "DrawFeatures", std::string(p.drawFeatures ? "true" : "false"));
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Mode");
    writeExportLine(out, b + 1,
                    "\"hybrid\" (default) : executes both edge and feature tracking continuously and supports each "
                    "where possible; use for models that are reliably edge-trackable from all views");
    writeExportLine(out, b + 1,
                    "\"initialize_once\"  : initializes only once with edge initialization, then continue with "
                    "feature tracking; use for incomplete models, 2D models or other models not reliably trackable "
                    "with edges");
    writeExportLine(out, b + 1,
                    "\"edge_only\"        : Initialize and track only with edges only. Same behavior as "
                    "EdgeBasedTrackingSensor. Use for model centered tracking with highly dynamic environment.");
    writeExportLine(out, b + 1, "-->");
    writeExportLine(out, b, std::string("<Mode>") + hybridModeText(p.mode) + "</Mode> ");
    writeExportLine(out, b, "<!-- Result configuration");
    writeExportLine(out, b + 1,
                    "\"edge\" (default)   : prefer edge pose when edge tracking succeeded; choose for poorly "
                    "textured environments and good edge model");
    writeExportLine(out, b + 1,
                    "\"edge_if_good\"     : prefer edge pose only when edge tracking was good, feature result "
                    "otherwise; use when tracking quality varies strongly from different angles or "
                    "EdgeTracking/MinQuality threshold has to be set very low");
    writeExportLine(out, b + 1,
                    "\"feature\"          : prefer feature result when available, uses edge only for "
                    "reinitialization; jitters less but may jump from time to time");
    writeExportLine(out, b + 1, "-->");
    writeExportLine(out, b,
                    std::string("<PreferredResult>") + preferredResultText(p.preferredResult) + "</PreferredResult> ");
    writeExportEmptyLine(out);
    writeExportLine(out, b, "<!-- Advanced Parameters -->");
    writeExportEmptyLine(out);
    writeExportLine(out, b,
                    "<!-- Number of desired features to initialize feature tracking with from edge based "
                    "initialization -->");
    writeExportElement(out, b, "NumDesiredInitialFeatures", p.numDesiredInitialFeatures);
    writeExportLine(out, b,
                    " <!-- Quality value in ]0.0, 1.0] at which edge results are considered \"good\" and used for map "
                    "recreation.Default: Uses (InitMinQuality^0.85), 0: uses default -->");
    writeExportOptionalElement(out, b, "EBSMapCreationQualityThreshold", p.ebsMapCreationQualityThreshold);
    writeExportLine(out, b,
                    "<!-- Quality value in ]0.0, 1.0] at which edge results are considered \"close\" and do not "
                    "trigger full reset. Default: Uses (TrackingMinQuality^1.25), 0: uses default -->");
    writeExportOptionalElement(out, b, "EBSVerificationQualityThreshold", p.ebsVerificationQualityThreshold);
    writeExportLine(out, b,
                    "<!-- Part of model that needs to be visible for edge tracking pose to be considered as result. "
                    "Prevents losing pose when only part of the model is visible. -->");
    writeExportElement(out, b, "EBSRequiredModelVisibilityRatio", p.ebsRequiredModelVisibilityRatio);
    writeExportLine(out, b,
                    " <!-- Part of model that needs to be visible for edge tracking pose to be considered good enough "
                    "for feature map creation. -->");
    writeExportElement(out, b, "EBSMapCreationRequiredModelVisibilityRatio",
                       p.ebsMapCreationRequiredModelVisibilityRatio);
    writeExportLine(out, b,
                    "<!-- Restart Configuration: threshold for counter of unsuccessful consecutive edge based "
                    "tracking poses, until complete restart. Should be equal to or higher than "
                    "EdgeTracking/NumFramesToReinit -->");
    writeExportElement(out, b, "LostLocalTrackingRestartThreshold", p.lostLocalTrackingRestartThreshold);
    writeExportLine(out, b,
                    "<!-- Restart Configuration: threshold in pixels for difference between edge/feature poses to "
                    "trigger reinitialization. Default: 10 -->");
    writeExportElement(out, b, "ReprojectionErrorThreshold", p.reprojectionErrorThreshold);
}

}  // namespace

std::string writeHybridConfiguration(const HybridTrackingParameters& p)
{
    std::ostringstream out;
    writeSensorDocumentHead(out, "ParallelEdgeAndFeatureTrackingSensor", "HybridTracking");
    writeExportLine(out, 4, "<HybridTracking>");
    writeHybridBlock(out, 5, p);
    writeExportLine(out, 4, "</HybridTracking>");
    writeExportLine(out, 4, "<EdgeTracker>");
    writeExportLine(out, 5, "<Parameters>");
    writeEdgeBlock(out, 6, p.edgeParameters, nullptr);
    writeExportLine(out, 5, "</Parameters>");
    writeExportLine(out, 4, "</EdgeTracker>");
    writeExportLine(out, 4, "<!-- Parameters for SLAM feature tracking -->");
    writeExportLine(out, 4, "<SLAM version=\"" + p.slamVersion + "\">");
    writeExportLine(out, 5, "<Parameters>");
    writeExportLine(out, 5, "</Parameters>");
    writeExportLine(out, 5, "<SensorCOS>");
    writeExportLine(out, 6, "<SensorCosID>SLAM</SensorCosID>");
    writeExportLine(out, 6, "<Parameters>");
    writeExportLine(out, 7, std::string("<Learning enabled=\"") + (p.slamLearningEnabled ? "true" : "false") + "\">");
    writeLearningBlock(out, 8, p.slamMinNumberOfObservations, p.slamMinTriangulationAngle, p.slamSimilarityThreshold);
    writeExportLine(out, 7, "</Learning>");
    writeExportLine(out, 6, "</Parameters>");
    writeExportLine(out, 5, "</SensorCOS>");
    writeExportLine(out, 4, "</SLAM>");
    writeSensorDocumentTail(out, "HybridTracking", p.fuser);
    return out.str();
}

void ParallelEdgeAndFeatureTrackingSensor::fillParameters(HybridTrackingParameters& p)
{
    p = HybridTrackingParameters();
    p.parallelExecution = parallelExecution;
    p.drawFeatures = drawFeatures;
    p.mode = stringToHybridMode(hybridModeToString(mode));
    p.preferredResult = stringToPreferredResult(preferredResultToString(preferredResult));
    p.numDesiredInitialFeatures = numDesiredInitialFeatures;
    p.ebsMapCreationQualityThreshold = ebsMapCreationQualityThreshold;
    p.ebsVerificationQualityThreshold = ebsVerificationQualityThreshold;
    p.ebsRequiredModelVisibilityRatio = ebsRequiredModelVisibilityRatio;
    p.ebsMapCreationRequiredModelVisibilityRatio = ebsMapCreationRequiredModelVisibilityRatio;
    p.lostLocalTrackingRestartThreshold = lostLocalTrackingRestartThreshold;
    p.reprojectionErrorThreshold = reprojectionErrorThreshold;
    if (edgeTracker) edgeTracker->getEdgeBasedTrackingParameters(p.edgeParameters);
    if (featureTracker && featureTracker->getInnerType() == 21) {
        p.slamVersion = slamVersion;
        p.slamLearningEnabled = slamLearningEnabled;
        p.slamMinNumberOfObservations = slamMinNumberOfObservations;
        p.slamMinTriangulationAngle = slamMinTriangulationAngle;
        p.slamSimilarityThreshold = slamSimilarityThreshold;
    }
    if (!fuserXml.empty()) p.fuser = fuser;
}

std::string ParallelEdgeAndFeatureTrackingSensor::exportConfig()
{
    HybridTrackingParameters p;
    fillParameters(p);
    return writeHybridConfiguration(p);
}

std::string ParallelEdgeAndFeatureTrackingSensor::sensorCommand(const std::string& command,
                                                                const std::string& value)
{
    const std::string c = common::toLower(command);
    if (c == "drawfeatures") {
        drawFeatures = !isFalseText(value);
        if (featureTracker) featureTracker->sensorCommand("drawFeatures", value);
        return "Done";
    }
    if (c == "isdrawingfeatures") return drawFeatures ? "true" : "false";
    if (c == "setexecution") {
        const std::string lower = common::toLower(value);
        if (lower == "sequential")
            parallelExecution = false;
        else if (lower == "parallel")
            parallelExecution = true;
        else
            return "illegal parameter";
        return "Done";
    }
    if (c == "getexecution") return parallelExecution ? "parallel" : "sequential";
    if (c == "setmode") {
        bool ok = true;
        mode = stringToHybridMode(value, &ok);
        return ok ? "Done" : "Invalid mode string";
    }
    if (c == "getmode") return hybridModeToString(mode);
    if (c == "setpreferredresult") {
        bool ok = true;
        preferredResult = stringToPreferredResult(value, &ok);
        return ok ? "Done" : "Invalid preferred result string";
    }
    if (c == "getpreferredresult") return preferredResultToString(preferredResult);
    if (c == "setparallelfeaturetrackingactive") {
        parallelFeatureTrackingActive = !isFalseText(value, true);
        return parallelFeatureTrackingActive ? "true" : "false";
    }
    if (c == "setparalleledgetrackingactive") {
        parallelEdgeTrackingActive = !isFalseText(value, true);
        return parallelEdgeTrackingActive ? "true" : "false";
    }
    if (c == "exportconfig") return exportConfig();
    if (c == "reset") {
        if (featureTracker) {
            featureTrackingInitialized = false;
            lastFeaturePoseValid = false;
        }
        if (edgeTracker) edgeTracker->clearDefaultPose();
    }
    std::string reply;
    if (edgeTracker) reply += edgeTracker->sensorCommand(command, value);
    if (featureTracker) reply += featureTracker->sensorCommand(command, value);
    return reply;
}

}  // namespace tracking
}  // namespace trelvo
