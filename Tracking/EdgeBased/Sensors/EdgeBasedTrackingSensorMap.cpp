// Feature maps from the current view of the edge-based tracking sensor, map
// saving with a tracking configuration, and the configuration export.

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <cfloat>
#include <cstdio>
#include <sstream>
#include <vector>

#include <Eigen/Core>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"
#include "Tracking/Configuration/MapConfigurationWriters.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedSlamInitializer.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

namespace trelvo {
namespace tracking {

namespace {

// Sets how many mask levels are allocated and cleared, so the pyramid's constructor call and the
// clearing loop have to keep using the same constant.
const int MASK_LEVELS = 4;
const float MASK_SCALE = 1.5f;
const float NEAR_DEPTH = 0.1f;

// Any type other than a triangle model is cast to an octree model without a check. Callers must
// therefore pass a non-null model whose type they have already limited to these two, as the
// feature extraction does.
IntrusivePointer<scene::IMesh> meshOf(const IntrusivePointer<scene::IModel>& model) {
    if (model->getType() == scene::TriangleModelType)
        return static_cast<scene::TriangleModel*>(model.get())->getMesh();
    return static_cast<scene::OctreeModel*>(model.get())->getMesh();
}

// Binary mode keeps the line ends of the text exactly as they were built.
bool writeTextFile(const Path& path, const std::string& text) {
    FILE* f = common::openFileNoFollow(path, "wb", false);
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close comes first in the condition so that the handle is released even after a short
    // write. Its result counts too, because buffered bytes may only reach the disk, and fail, at
    // that moment.
    return std::fclose(f) == 0 && ok;
}

// Copies a file that may lie in a mounted archive.
bool copyOut(const Path& source, const Path& target) {
    std::vector<unsigned char> bytes;
    // The source is read completely before the target is opened, so a failed read leaves an
    // existing target untouched.
    if (!readAll(source, bytes)) return false;
    FILE* f = common::openFileNoFollow(target, "wb", false);
    if (!f) return false;
    // An empty source is valid and gives an empty target. The write is skipped then because the
    // data pointer of an empty vector may be null.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Plain substring search for two exact spellings; the text is not parsed as XML.
bool containsEither(const std::string& text, const char* capitals, const char* lower) {
    return text.find(capitals) != std::string::npos || text.find(lower) != std::string::npos;
}

// A missing bound leaves both ends unset. With a bound the minimum is always exported, while a
// maximum of FLT_MAX, zero or less counts as no upper limit: 5 to 20 exports both ends, 5 to
// FLT_MAX only the 5.
OptionalRange exportRange(const FloatRangePtr& bound) {
    OptionalRange range(0.f, false, 0.f, false);
    if (!bound) return range;
    range.min.set(bound->min);
    if (bound->max > 0.f && bound->max != FLT_MAX) range.max.set(bound->max);
    return range;
}

}  // namespace

// Builds the feature map in three steps: the model's silhouette is drawn into a mask, features are
// extracted from the image under that mask, and the mesh then supplies their 3D coordinates. A
// true result means that the steps ran, not that any feature was found.
bool EdgeBasedTrackingSensor::extractFeaturesWith3DCoordinatesFromCurrentView() {
    const std::shared_ptr<graphics::Image> grey = imageBuffers ? imageBuffers->getImage() : nullptr;
    if (!grey || !grey->getData() || !surfaceModel || !featureExtractor) return false;
    const int w = grey->getWidth(), h = grey->getHeight();
    graphics::ImagePyramid mask(w, h, MASK_LEVELS, MASK_SCALE, 0);
    // Both the mask projection and the final projection onto the mesh use this camera, so the pose
    // has to be set before either and must belong to the buffered image.
    camera.setPose(currentPose);

    const int type = int(surfaceModel->getType());
    // Guards the unchecked cast in meshOf().
    if (type != scene::TriangleModelType && type != scene::OctreeModelType) {
        logError("ERROR: Model of type '%i' cannot be used in "
                 "EdgeBasedTrackingSensor::extractFeaturesWith3DCoordinatesFromCurrentView()",
                 type);
        return false;
    }
    const IntrusivePointer<scene::IMesh> mesh = meshOf(surfaceModel);
    if (!mesh) return false;

    // Pixels count rows from the bottom as the camera projects; the mask and
    // the extractor work in memory rows.
    const bool upperLeft = grey->isOriginUpperLeft();
    // With a height of 480, y = 0 becomes row 479 and y = 479 becomes row 0. The mapping is its
    // own inverse, which is why the same formula converts the features back further down.
    auto toRow = [&](float v) { return upperLeft ? float(h - 1) - v : v; };
    for (int level = 0; level < MASK_LEVELS; ++level) {
        graphics::Image* l = mask.getLevel(level);
        // Rows are cleared one at a time because the stride may be larger than the width.
        for (int y = 0; y < l->getHeight(); ++y)
            std::fill_n(l->getData() + std::ptrdiff_t(y) * l->getStride(), l->getWidth(), 0);
    }
    // The mesh's triangles clipped at depth 0.1 and projected.
    scene::TriangleModel triangles;
    triangles.setMesh(mesh);
    std::vector<Eigen::Vector2f> points;
    std::vector<Eigen::Vector3f> clipped;
    triangles.projectModelTriangles(camera, -NEAR_DEPTH, points, clipped);
    // Every three consecutive points form one triangle. Writing the test as i + 2 < size keeps it
    // valid for an empty list, where size - 2 would wrap around.
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        // The three x values come first, followed by the three y values, already converted to
        // memory rows.
        const float corners[6] = {points[i].x(),        points[i + 1].x(),        points[i + 2].x(),
                                  toRow(points[i].y()), toRow(points[i + 1].y()), toRow(points[i + 2].y())};
        mask.fillTriangle(corners, 255, -1, 0.f);
    }

    // This is checked before the map is touched, so a failure here keeps the features of the
    // previous call.
    if (!imageBuffers->updatePyramid(currentFrame) || !imageBuffers->getPyramid()) {
        logError("ERROR: Image pyramid could not be created.");
        return false;
    }
    // An existing map is emptied and refilled in place, so whoever shares the pointer sees the new
    // features. Without the clear, features from an earlier view would mix with those of this one.
    if (featureMap)
        featureMap->clear();
    else
        featureMap = std::make_shared<FeatureMap>(descriptorKind, 5000);
    featureExtractor->extractFeaturesPerLevel(*imageBuffers->getPyramid(), *featureMap, numDesiredFeaturesInMap, &mask,
                                              0.6f, 0);
    // Features come back in memory rows, but the camera projects with rows counted from the
    // bottom. The flip must happen before the projection onto the mesh, or the viewing rays would
    // hit the model mirrored vertically.
    if (upperLeft)
        for (auto& entry : *featureMap) entry.second.y = float(h - 1) - entry.second.y;
    mesh->projectFeaturesOntoMesh(camera, featureMap.get());
    return true;
}

// Writes the mesh copy, the map and then the configuration into the temporary directory and
// returns the configuration's path, or an empty path on failure. The file names are fixed, so a
// later save to the same directory replaces the earlier one. The configuration comes last, so it
// is only written once the map has been saved.
Path EdgeBasedTrackingSensor::saveMap() {
    const Path folder = common::getTempDirectory();
    if (folder.empty() || !featureMap) return Path();
    const Path configurationPath = folder.joinUTF8("tracking.xml");
    const Path mapPath = folder.joinUTF8("map.raw");
    // The configuration refers to the mesh by its bare file name, which resolves because the copy
    // lies beside it.
    const Path meshName = triangleMeshPath.getFileNameWithoutDirectory();
    const Path meshCopy = folder.join(meshName);

    if (!triangleMeshPath.empty()) {
        // The trailing separator has to go before the extension can be read: "model.zip/" becomes
        // "model.zip", and its extension marks the base as an archive.
        const Path base = getBasePath().withoutSeparatorAtEnd();
        const bool archive = !base.empty() && common::toLower(base.getFileExtension().asUTF8()) == "zip";
        if (archive) mountArchive(base);
        // A failed copy only produces a warning and saving continues, so the archive is unmounted
        // on this path as well.
        if (!copyOut(triangleMeshPath, meshCopy))
            logWarning("WARNING: Failed to copy triangle mesh '%s' to '%s'.", triangleMeshPath.asUTF8(),
                       meshCopy.asUTF8());
        if (archive) unmountArchive(base);
    }

    if (!saveFeatureMap3D(*featureMap, createSimpleFileWriter(mapPath))) {
        logError("ERROR: Failed to save feature point map to '%s'.", mapPath.asUTF8());
        return Path();
    }

    const std::string orientation = SensorParameterParser::featureOrientationAssignmentToString(featureOrientationAssignment);
    // asUTF8() is tested for null because a std::string must not be built from a null pointer.
    const std::string meshText = meshName.asUTF8() ? meshName.asUTF8() : "";
    std::string configuration;
    // Configured feature parameters are kept and only the missing elements are added. Parameters
    // holding just NumExtensibleFeatures with 500 keep the 500 and gain the source sensor, map and
    // mesh elements. Without configured parameters the other branch generates a complete
    // configuration from fixed values.
    if (!featureTrackingParametersXml.empty()) {
        std::string parameters = featureTrackingParametersXml;
        if (!containsEither(parameters, "<SourceSensorID>", "<sourcesensorid>"))
            parameters = "<SourceSensorID>" + sensorID + "</SourceSensorID>" + parameters;
        if (!containsEither(parameters, "<Map>", "<map>")) parameters += "<Map>map.raw</Map>";
        if (!containsEither(parameters, "<TriangleMesh>", "<trianglemesh>"))
            parameters += "<TriangleMesh>" + meshText + "</TriangleMesh>";
        if (!containsEither(parameters, "<NumExtensibleFeatures>", "<numextensiblefeatures>"))
            parameters += "<NumExtensibleFeatures>3000</NumExtensibleFeatures>";
        configuration = createML3DTrackingConfiguration(parameters, orientation, ETS_REGISTERED,
                                                        fuserXml.empty() ? nullptr : &fuserXml, true, "TrackingPose");
    } else {
        const Path mapName = Path::fromUTF8("map.raw");
        // The mesh and the fuser are passed as null when they are not configured, rather than as
        // empty text.
        configuration = createMapTrackingConfiguration(mapName, orientation, 20, 3000, 0.f, Vector3d(0.f, 0.f, 0.f),
                                                       ETS_REGISTERED, nullptr, &sensorID,
                                                       triangleMeshPath.empty() ? nullptr : &meshName,
                                                       fuserXml.empty() ? nullptr : &fuserXml, "TrackingPose");
    }
    if (!writeTextFile(configurationPath, configuration)) {
        logError("Failed to save tracking data file '%s'", configurationPath.asUTF8());
        return Path();
    }
    return configurationPath;
}

// Starts from a default record, so nothing from an earlier use survives. Members ending in Init
// fill the alignment part, those ending in Track the tracking part. Missing snapping is only
// logged; the fields read from it then keep their defaults.
void EdgeBasedTrackingSensor::getEdgeBasedTrackingParameters(EdgeBasedTrackingParameters& record) {
    record = EdgeBasedTrackingParameters();
    if (!snapping) logError("EdgeBasedTrackingSensor::getEdgeBasedTrackingParameters(): No refiner found");
    record.mapCreationActive = mapCreationActive;
    record.edgeBasedTracking = edgeTrackingActive;
    record.triangleMesh = triangleMeshFileName;
    record.initialPose = innerConfigurationText;
    // Enum values cross over to the export types through their text form, so the numeric values on
    // the two sides need not agree.
    record.useSensorsForPoseCreation = exportSensorUsageFromText(sensorUsageToString(sensorUsage));
    record.originLatitude = originLatitude;
    record.originLongitude = originLongitude;
    record.autoInitPreset = exportPresetFromText(variationPresetToString(variationPreset));

    EdgeAlignmentParameters& a = record.edgeAlignment;
    a.lineModel = lineModelFileName;
    a.debugRendering = exportDebugRenderingFromText(debugRenderingToString(debugRenderMode));
    a.minQuality = minQualityInit;
    // The value travels with a flag telling whether it was given.
    a.searchRange = OptionalParameter<float>(absoluteSearchRangeInit, absoluteSearchRangeGivenInit);
    a.searchRangeRelative = OptionalParameter<float>(relativeSearchRangeInit, relativeSearchRangeGivenInit);
    a.numFeatures = numDesiredControlPointsInit;
    a.numIterations = numIterationsInit;
    if (snapping) {
        const GeometryBasedVisibilityTester& v = snapping->getControlPointSampler().getVisibilityTester();
        a.visibilityTestEnabled = v.getMethod() != EVTM_OFF;
        a.depthBias = v.getDepthBias();
        // The export holds the reciprocal of the tester's rate: a rate of 4 is written as 0.25.
        a.testRate = 1.f / float(v.getTestRate());
    }
    a.edgeSampling = static_cast<int32_t>(edgeSamplingInit);
    a.edgeSamplingForScore = static_cast<int32_t>(edgeSamplingForScoreInit);
    a.numFeaturesForScore = numDesiredControlPointsForScoreInit;
    a.poseOptimization = fourDoF ? "4" : "6";
    a.imageSizeBounds = exportRange(searchRangeBoundsImageSizeInit);
    a.pixelBounds = exportRange(searchRangeBoundsPixelInit);
    if (snapping) {
        a.snappingMethod = snapping->getEdgeSearch().getMatchingMethod();
        a.minNormalVisibilityRatio = snapping->getEdgeSearch().getMinNormalVisibilityRatio();
    }

    EdgeTrackingParameters& t = record.edgeTracking;
    t.numFramesToHold = numFramesToHold;
    t.numFramesToReinit = numFramesToReinit;
    t.minQuality = minQualityTrack;
    t.searchRange = OptionalParameter<float>(absoluteSearchRangeTrack, absoluteSearchRangeGivenTrack);
    t.searchRangeRelative = OptionalParameter<float>(relativeSearchRangeTrack, relativeSearchRangeGivenTrack);
    t.numIterations = numIterationsTrack;
    t.numFeatures = numDesiredControlPointsTrack;
    t.edgeSampling = static_cast<int32_t>(edgeSamplingTrack);
    t.rotationEstimation = exportRotationEstimationFromText(poseEstimationTypeToString(poseEstimationRotation));
    t.numFeaturesForScore = numDesiredControlPointsForScoreTrack;
    t.edgeSamplingForScore = static_cast<int32_t>(edgeSamplingForScoreTrack);
    t.imageSizeBounds = exportRange(searchRangeBoundsImageSizeTrack);
    t.pixelBounds = exportRange(searchRangeBoundsPixelTrack);
}

// The fuser and the feature tracking values are copied only if their XML was configured; otherwise
// the record keeps its defaults for them.
void EdgeBasedTrackingSensor::getFullParameters(EdgeBasedTrackingExportParameters& record) {
    record = EdgeBasedTrackingExportParameters();
    getEdgeBasedTrackingParameters(record.tracking);
    if (!fuserXml.empty()) record.fuser = fuser;
    if (!featureTrackingParametersXml.empty()) {
        FeatureTrackingExportParameters& ft = record.featureTracking;
        // The comparison ignores case; any text other than "wide", including an empty one, gives
        // 0.
        ft.mapExtensionMethod = common::toLower(mapExtensionMethod) == "wide" ? 1 : 0;
        ft.minMatches = minMatches;
        ft.minTriangulationAngle = minTriangulationAngle;
        ft.numExtensibleFeatures = numExtensibleFeatures;
    }
}

void EdgeBasedTrackingSensor::exportConfig(std::string& text) {
    EdgeBasedTrackingExportParameters record;
    getFullParameters(record);
    text = writeDefaultConfiguration(record);
}

// Works from the record alone and reads no sensor state. Head, edge block and tail must be written
// in this order because together they form one document.
std::string EdgeBasedTrackingSensor::writeDefaultConfiguration(const EdgeBasedTrackingExportParameters& record) {
    std::ostringstream out;
    writeSensorDocumentHead(out, "EdgeBasedTrackingSensor", "EdgeBasedTracking");
    writeEdgeBlock(out, 4, record.tracking, &record.featureTracking);
    writeSensorDocumentTail(out, "EdgeBasedTracking", record.fuser);
    return out.str();
}

// Accepts only this very sensor and returns null for any other pointer, so callers must check the
// result.
std::shared_ptr<SlamInitializer> EdgeBasedTrackingSensor::createSlamInitializer(EdgeBasedTrackingSensor* sensor) {
    if (sensor != this) return nullptr;
    return std::make_shared<EdgeBasedSlamInitializer>(this);
}

}  // namespace tracking
}  // namespace trelvo
