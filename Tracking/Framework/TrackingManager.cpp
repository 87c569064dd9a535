/*
 * Loads a tracking configuration, runs its sensor on each frame and publishes tracking values for
 * the output coordinate systems. A configuration arrives as a keyword, XML text or a file;
 * loadDocument builds the sensor and fusers from it, and a failure there leaves neither.
 * processFrame then feeds the frame to the sensor, passes the poses through each fuser's
 * SensorSource objects and copies the results into the frame. configurationMutex guards the
 * sensor, fusers and loggers, valuesMutex the published values and cameraInUse. A thread that
 * needs both takes configurationMutex first.
 */
#include "Tracking/Framework/TrackingManager.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Camera/PoseMatrix.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Text/StringUtils.h"
#include "Common/System/Timer.h"
#include "Common/Xml/Xml.h"
#include "Common/Xml/XmlWellFormed.h"
#include "Tracking/Framework/DataLogger.h"
#include "Tracking/Fusion/IFuser.h"
#include "Tracking/Framework/ISensor.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/SensorSource.h"
#include "Tracking/Framework/SensorTypes.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "Tracking/GraphicsContext/TrackingGraphicsContext.h"
#include "engine/io/MemberLimits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace trelvo {
namespace tracking {

namespace {

typedef std::lock_guard<common::Mutex> Lock;

bool isValidState(ETRACKING_STATE state)
{
    return state == ETS_TRACKING || state == ETS_FOUND || state == ETS_EXTRAPOLATED;
}

bool isFinitePose(const math::FMatrix& pose)
{
    if (pose.rows != 4 || pose.cols != 4)
        return false;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(pose(r, c)))
                return false;
        }
    }
    return true;
}

bool isFinitePose(const TrackingValues& values)
{
    const Vector4d q = values.rotation.getQuaternion();
    return std::isfinite(values.translation.x) && std::isfinite(values.translation.y) &&
           std::isfinite(values.translation.z) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
           std::isfinite(q.w);
}

// Three capital letters A to Z at the start: possibly a keyword.
bool startsWithThreeCapitals(const std::string& text)
{
    // The loop reads three characters, so shorter texts have to be refused first. This is a cheap
    // filter ahead of the keyword lookup: "ABC" passes, "Abc" and "/data" do not.
    if (text.size() <= 2)
        return false;
    for (size_t i = 0; i < 3; ++i) {
        if (text[i] < 'A' || text[i] > 'Z')
            return false;
    }
    return true;
}

// False (with an error line saying where) for text that is no well-formed
// XML: the XML layer would repair it, and a repaired configuration is a guess.
bool isWellFormedConfiguration(const char* text, size_t size, const char* fileForMessages)
{
    const std::string syntaxError = xml::describeXmlSyntaxError(text, size);
    if (syntaxError.empty())
        return true;
    const std::string where = fileForMessages ? std::string(" '") + fileForMessages + "'" : std::string();
    // Text that did not come from a file and holds no '<' may have been meant as a keyword, so the
    // message quotes its first 80 bytes instead of a syntax error.
    if (!fileForMessages && std::find(text, text + size, '<') == text + size) {
        const std::string shown(text, std::min<size_t>(size, 80));
        logError("The tracking configuration '%s' is neither a known keyword nor XML", shown.c_str());
    } else {
        logError("The tracking configuration%s is not well-formed XML: %s", where.c_str(), syntaxError.c_str());
    }
    return false;
}

xml::IXml* parseConfigurationText(const std::string& text)
{
    // loadFromMemory takes the length as an int, so a longer text is refused before the cast.
    if (text.size() > 0x7fffffffu)
        return nullptr;
    if (!isWellFormedConfiguration(text.data(), text.size(), nullptr))
        return nullptr;
    xml::IXml* document = xml::createXml(true);
    if (!document)
        return nullptr;
    // Memory input is parsed leniently: text without any element is no document.
    if (!document->loadFromMemory(text.data(), static_cast<int>(text.size()), true) ||
        document->getNodeCount("/*") < 1) {
        delete document;
        return nullptr;
    }
    return document;
}

// The configuration text of a string: its keyword expansion, or itself.
xml::IXml* parseConfigurationString(const std::string& text)
{
    const std::string expanded = trackingConfigurationFromKeyword(text);
    return parseConfigurationText(expanded.empty() ? text : expanded);
}

std::string toDecimal(int value)
{
    return std::to_string(value);
}

}  // namespace

// configurationMutex has to be recursive: loadDocumentUnguarded holds it while clearSensor locks
// it again. identityPose is what fuseTrackingValues hands to a source that has no pose.
// cameraInUse starts as a copy of camera, so getCamera has a default to return before a camera is
// set.
TrackingManager::TrackingManager()
    : configurationMutex(true),
      valuesMutex(true),
      sensor(nullptr),
      hasConnections(false),
      identityPose(4, 4),
      frameTimer(nullptr),
      graphicsContext(nullptr)
{
    camera.setDefault();
    cameraInUse = camera;
    identityPose.setDiagonal(1.0f);
    frameTimer = common::createMonotonicTimer();
    seedRandomFromClock();
}

// The sensor goes before the graphics context, because a sensor can require that context and may
// still rely on it while being destroyed.
TrackingManager::~TrackingManager()
{
    clearSensor();
    delete frameTimer;
    frameTimer = nullptr;
    if (graphicsContext) {
        graphicsContext->release();
        delete graphicsContext;
        graphicsContext = nullptr;
    }
    loggers.clear();
}

// The caller holds configurationMutex. The map owns its fusers. The names are cleared with them,
// or the next configuration could not use the same names again.
void TrackingManager::deleteCoordinateSystems()
{
    for (std::map<int, IFuser*>::iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it)
        delete it->second;
    coordinateSystems.clear();
    cosNameSet.clear();
}

IFuser* TrackingManager::getFuser(int index) const
{
    if (index < 1)
        return nullptr;
    std::map<int, IFuser*>::const_iterator it = coordinateSystems.find(index);
    return it == coordinateSystems.end() ? nullptr : it->second;
}

// Returns to the state without a configuration. The values are cleared while configurationMutex is
// still held, so no frame can run between the two steps.
void TrackingManager::clearSensor()
{
    Lock configurationLock(configurationMutex);
    delete sensor;
    sensor = nullptr;
    deleteCoordinateSystems();
    Lock valuesLock(valuesMutex);
    trackingValues.clear();
}

// Only a real file gives a base path; for keywords and XML text it stays empty. When no document
// can be parsed, the method returns before loadDocument, so the current configuration keeps
// running.
bool TrackingManager::setTrackingConfiguration(const PathOrString& configuration)
{
    xml::IXml* document = nullptr;
    Path basePath;

    if (configuration.isString()) {
        document = parseConfigurationString(configuration.asString().c_str());
    } else if (configuration.isPath()) {
        const Path path = configuration.asPath();
        const std::string text = path.asUTF8() ? path.asUTF8() : "";
        std::string expanded;
        // A path may hold a keyword rather than a file name. The expansion is tried first, and an
        // empty result means that the path is read as a file.
        if (startsWithThreeCapitals(text))
            expanded = trackingConfigurationFromKeyword(text);
        if (!expanded.empty()) {
            document = parseConfigurationText(expanded);
        } else {
            path.getBasePath(basePath);
            document = loadTrackingConfigurationFile(path);
        }
    }
    if (!document)
        return false;

    // The document is deleted right after loading, so a sensor has to take what it needs from it
    // during readConfiguration.
    const bool result = loadDocument(document, basePath);
    delete document;
    return result;
}

bool TrackingManager::loadDocument(xml::IXml* document, const Path& basePath)
{
    // A configuration that needs more memory than there is fails like any
    // other that cannot be set up.
    try {
        return loadDocumentUnguarded(document, basePath);
    } catch (const std::bad_alloc&) {
        logError("The tracking configuration needs more memory than is available");
    } catch (const std::exception& e) {
        logError("The tracking configuration could not be set up: %s", e.what());
    }
    Lock configurationLock(configurationMutex);
    clearSensor();
    return false;
}

bool TrackingManager::loadDocumentUnguarded(xml::IXml* document, const Path& basePath)
{
    Lock configurationLock(configurationMutex);
    clearSensor();

    if (!createSensorAndConnections(*document)) {
        // Nothing of the failed attempt stays defined.
        clearSensor();
        return false;
    }

    if (!sensor->readConfiguration(*document, "/TrackingData/Sensors/Sensor", basePath)) {
        logError("Sensor '%s' could not be initialized from XML configuration", sensor->getSensorID().c_str());
        clearSensor();
        return false;
    }

    ETRACKING_STATE initialState = ETS_INITIALIZED;
    // An absent text, or one that maps to ETS_UNKNOWN, keeps ETS_INITIALIZED.
    const std::string stateText = document->getString("/TrackingData/InitialTrackingState/text()");
    if (!stateText.empty()) {
        bool found = false;
        const ETRACKING_STATE state = TrackingValues::stringToTrackingState(stateText.c_str(), &found);
        if (state != ETS_UNKNOWN)
            initialState = state;
    }

    // Needed here because setCamera can pass a camera on only to a sensor that already exists.
    sensor->setCamera(camera);

    Lock valuesLock(valuesMutex);
    const std::string typeName = sensor->getSensorTypeName();
    // Gives readers some values before the first frame. The loop covers the sensor's coordinate
    // systems, not the outputs of Connections: with one sensor system and two outputs, output 2
    // has no entry yet, and getTrackingValues answers from its fuser.
    for (int i = 1; i <= sensor->getNumberOfCoordinateSystems(); ++i) {
        TrackingValues values;
        values.coordinateSystemID = i;
        values.sensor = typeName.c_str();
        values.state = initialState;
        IFuser* fuser = getFuser(i);
        values.cosName = fuser ? fuser->getName().c_str() : sensor->getCoordinateSystemName(i).c_str();
        trackingValues[i] = values;
    }
    return true;
}

// Builds the sensor and one fuser for each COS under Connections. On false it may leave a sensor
// and some fusers behind, which the caller removes with clearSensor.
bool TrackingManager::createSensorAndConnections(xml::IXml& xml)
{
    if (xml.getInt("count(/TrackingData)") != 1) {
        logError("Found multiple XML root elements");
        return false;
    }
    if (xml.getInt("count(/TrackingData/Sensors/Sensor)") != 1) {
        logError("Found more than one sensor");
        return false;
    }

    // One Connections element, even an empty one, switches off the automatic coordinate systems of
    // fuseTrackingValues.
    hasConnections = xml.getNodeCount("/TrackingData/Connections") == 1;
    const int outputCount = xml.getNodeCount("/TrackingData/Connections/COS");

    const std::string type = xml.getString("/TrackingData/Sensors/Sensor[1]/@Type");
    const std::string subtype = xml.getString("/TrackingData/Sensors/Sensor[1]/@Subtype");
    delete sensor;
    sensor = createSensor(type, subtype);
    if (!sensor) {
        logError("Could not create a sensor of type '%s'; known types: %s", type.c_str(),
                 creatableSensorTypeNames().c_str());
        return false;
    }

    std::map<std::string, int> sensorCosNames;
    const int sensorCosCount = xml.getNodeCount("/TrackingData/Sensors/Sensor/SensorCOS");
    // Maps each SensorCOS id to its 1-based position, the index under which the sensor's poses are
    // looked up later. insert keeps an existing entry, so a repeated id refers to its first
    // SensorCOS.
    for (int i = 1; i <= sensorCosCount; ++i) {
        SensorCOSParameterParser parser(xml, "/TrackingData/Sensors/Sensor/SensorCOS[" + toDecimal(i) + "]/");
        sensorCosNames.insert(std::make_pair(parser.getSensorCosID(), i));
    }

    for (int j = 1; j <= outputCount; ++j) {
        IFuser* fuser = createCoordinateSystem(xml, j, sensorCosNames);
        if (!fuser)
            return false;
        coordinateSystems[j] = fuser;
    }
    return true;
}

IFuser* TrackingManager::createCoordinateSystem(xml::IXml& xml, int index,
                                                const std::map<std::string, int>& sensorCosNames)
{
    const std::string prefix = "/TrackingData/Connections/COS[" + toDecimal(index) + "]/";

    IFuser* fuser = createFuser(xml.getString(prefix, "/Fuser/@Type"));
    if (!fuser) {
        logError("Could not create the fuser of coordinate system %d", index);
        return nullptr;
    }
    fuser->readParameters(xml, prefix + "/Fuser/");

    std::string name = xml.getString(prefix, "/Name/text()");
    if (name.empty())
        name = "COS" + toDecimal(index);
    fuser->setName(name);

    // Default names take part in this test as well: if the first system is named "COS2", an
    // unnamed second one becomes "COS2" too and the load fails.
    if (cosNameSet.count(fuser->getName()) != 0) {
        const std::string message = "\nParsing error: <Cos>/<Name> is not unique. Name: " + name +
                                    " was assigned at least twice";
        logError("%s", message.c_str());
        delete fuser;
        return nullptr;
    }
    cosNameSet.insert(fuser->getName());

    const int sourceCount = xml.getNodeCount(prefix + "SensorSource");
    for (int i = 1; i <= sourceCount; ++i) {
        const std::string sourcePrefix = prefix + "SensorSource[" + toDecimal(i) + "]/";
        const std::string id = xml.getString(sourcePrefix, "/SensorCosID/text()");
        // An id without a SensorCOS causes only a warning. The source keeps index -1, which
        // matches none of the 1-based positions, and the fuser's other sources are still added.
        int sensorCosIndex = -1;
        std::map<std::string, int>::const_iterator it = sensorCosNames.find(id);
        if (it != sensorCosNames.end()) {
            sensorCosIndex = it->second;
        } else {
            const std::string message = "\nParsing error: <SensorCosID>: " + id +
                                        " is referenced in the <Connections>, but " + "not defined in <Sensors>";
            logWarning("%s", message.c_str());
        }

        math::FMatrix cosOffset(4, 4);
        math::FMatrix handEye(4, 4);
        readPoseOffset(xml, sourcePrefix + "COSOffset", cosOffset);
        readPoseOffset(xml, sourcePrefix + "HandEyeCalibration", handEye);
        fuser->addSensorSource(new SensorSource(handEye, cosOffset, sensorCosIndex));
    }
    return fuser;
}

// Reads an offset given as a translation and a quaternion. True means that pose holds an offset
// from the XML. False covers two cases, a refused number and an offset that amounts to identity,
// so it does not by itself signal an error.
bool readPoseOffset(xml::IXml& xml, const std::string& xpath, math::FMatrix& pose)
{
    const Vector3d t = xml.getVector3d(xpath, "/TranslationOffset");
    const Vector4d q = xml.getVector4d(xpath, "/RotationOffset");

    if (pose.rows != 4 || pose.cols != 4)
        pose = math::FMatrix(4, 4);
    // The texts decide: a value out of the float range would read as 0.
    static const char* const components[7] = {"/TranslationOffset/X", "/TranslationOffset/Y", "/TranslationOffset/Z",
                                              "/RotationOffset/X",    "/RotationOffset/Y",    "/RotationOffset/Z",
                                              "/RotationOffset/W"};
    for (const char* component : components) {
        const std::string text = xml.getString(xpath, component);
        // Parsing as double keeps an out-of-range number visible: "1e39" is finite here but above
        // the largest float, about 3.4e38, and is refused. An absent component counts as 0, and so
        // does text that does not start with a number.
        const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
            logError("Pose offset %s refused: %s (%s) is not a finite number", xpath.c_str(), component + 1,
                     text.c_str());
            pose.setDiagonal(1.0f);
            return false;
        }
    }
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && (q.w == 0.0f || q.w == 1.0f) && t.x == 0.0f &&
        t.y == 0.0f && t.z == 0.0f) {
        pose.setDiagonal(1.0f);
        return false;
    }
    const float translation[3] = {t.x, t.y, t.z};
    math::poseToMatrix(pose, q, translation);
    return true;
}

xml::IXml* loadTrackingConfigurationFile(const Path& path)
{
    // Read once, front to back: a member of a package inflates straight into
    // the bytes, and one that inflates past the text limit is refused.
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path, vela::io::MEMBER_LIMIT_TEXT, true);
    if (!reader || !reader->isOpen()) {
        logError("Could not create file reader for file '%s'.", path.asStringForLogging());
        return nullptr;
    }
    const int64_t size = reader->getSize();
    if (size < 0 || size > 0x7fffffff) {
        logError("Could not read the tracking configuration from the file system.");
        return nullptr;
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    // An empty file skips the read, since the data pointer of an empty vector may be null. A short
    // read is a failure, because a truncated configuration must not reach the parser.
    const uint32_t count = size > 0 ? reader->read(bytes.data(), static_cast<uint32_t>(size)) : 0;
    if (static_cast<int64_t>(count) < size) {
        logError("Could not read the tracking configuration from the file system.");
        return nullptr;
    }
    if (!isWellFormedConfiguration(bytes.data(), bytes.size(), path.asStringForLogging()))
        return nullptr;
    xml::IXml* document = xml::createXml(true);
    if (!document)
        return nullptr;
    if (!document->loadFromMemory(bytes.data(), static_cast<int>(bytes.size()), true) ||
        document->getNodeCount("/*") < 1) {
        delete document;
        return nullptr;
    }
    return document;
}

// Accepts a configuration given as nested elements, XML text, a keyword or a file name, tested in
// that order. basePath serves only to complete a relative file name.
bool TrackingManager::setTrackingConfigurationFromXml(xml::IXml& xml, const std::string& xpath,
                                                      const Path& basePath)
{
    if (xml.getNodeCount(xpath + "/TrackingData") >= 1)
        return setTrackingConfiguration(PathOrString(xml.getXml(xpath, false).c_str()));

    std::string text = xml.getString(xpath.c_str());
    common::trim(text);
    // XML held as text is recognised by its declaration or by a closing TrackingData tag in any
    // letter case. Text with neither is taken as a keyword or a file name.
    if (text.find("<?xml") == std::string::npos &&
        common::toLower(text).find("</trackingdata") == std::string::npos) {
        if (startsWithThreeCapitals(text)) {
            const std::string expanded = trackingConfigurationFromKeyword(text);
            if (!expanded.empty())
                return setTrackingConfiguration(PathOrString(expanded.c_str()));
        }
        const Path file = Path::fromUTF8(text.c_str());
        if (file.isAbsolutePath())
            return setTrackingConfiguration(PathOrString(file));
        return setTrackingConfiguration(PathOrString(basePath.join(file)));
    }
    return setTrackingConfiguration(PathOrString(text.c_str()));
}

// ---------------------------------------------------------------- frames

void TrackingManager::processFrame(Frame* frame)
{
    if (!frame)
        return;
    // Held until the loggers have run, so the sensor, fusers and loggers cannot change during a
    // frame. Methods that lock configurationMutex wait for the frame to finish; getCamera and
    // copyTrackingValues need only valuesMutex and so do not wait for the sensor's work.
    Lock configurationLock(configurationMutex);

    // This return also skips the copy of the values and the loggers, so the frame keeps the
    // tracking values it came with.
    if (sensor && sensor->requiresGPUContext() && !graphicsContext) {
        logError("This sensor requires a GPU context, but none exists. Is background processing enabled?");
        return;
    }

    if (sensor) {
        frameTimer->reset();
        frameTimer->start();
        for (std::map<int, IFuser*>::iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it)
            it->second->setSensorValues(frame);
        if (frame->isRenderable()) {
            const graphics::Image* image = frame->getRenderingImage();
            if (camera.setResolution(image->getWidth(), image->getHeight())) {
                sensor->setCamera(camera);
                Lock valuesLock(valuesMutex);
                cameraInUse = camera;
            }
        }
        try {
            sensor->processFrame(frame);
            frameFailureLogged = false;
        } catch (const std::exception& e) {
            // The frame goes untracked; one line until a frame succeeds again.
            if (!frameFailureLogged)
                logError("Tracking the frame failed: %s", e.what());
            frameFailureLogged = true;
        }
        // Taken before fusion, so the time covers the fusers' setSensorValues, the camera update
        // and the sensor, but not fuseTrackingValues. The factor turns seconds into milliseconds:
        // 0.016 becomes 16. Fusion follows a failed frame as well.
        const double trackingTimeMs = static_cast<double>(frameTimer->getTime()) * 1000.0;
        fuseTrackingValues(trackingTimeMs, frame->getCapturedImageTimestamp());
    }

    {
        // The map is copied under the lock and swapped in outside it, so the frame's old values
        // are freed without holding up readers. Without a sensor the map is empty, and the swap
        // clears the frame's values.
        std::map<int32_t, TrackingValues> copy;
        {
            Lock valuesLock(valuesMutex);
            copy = trackingValues;
        }
        frame->getTrackingValues().swap(copy);
    }

    for (size_t i = 0; i < loggers.size(); ++i)
        loggers[i]->log(frame);
}

// Needs a sensor and a caller that holds configurationMutex, as processFrame provides. The poses
// and qualities are fetched once, before valuesMutex is taken, and then shared by the sources of
// all fusers.
void TrackingManager::fuseTrackingValues(double trackingTimeMs, double timestampInSeconds)
{
    std::map<int, math::FMatrix> poses;
    sensor->getPoses(poses);
    std::map<int, float> qualities;
    if (std::map<int, float>* reported = sensor->getQualities())
        qualities = *reported;

    // Without Connections, each pose index the sensor reports gets a default fuser with one
    // source. It is created once and kept for later frames. Until an index first appears it has no
    // fuser, and getCoordinateSystemID cannot find its name.
    if (!hasConnections) {
        for (std::map<int, math::FMatrix>::const_iterator it = poses.begin(); it != poses.end(); ++it) {
            const int k = it->first;
            if (coordinateSystems.count(k) != 0)
                continue;
            IFuser* fuser = createFuser("");
            if (!fuser)
                continue;
            fuser->addSensorSource(new SensorSource(k));
            if (std::map<int, std::string>* names = sensor->getAutoConnectionNames()) {
                std::map<int, std::string>::const_iterator name = names->find(k);
                if (name != names->end())
                    fuser->setName(name->second);
            }
            coordinateSystems[k] = fuser;
        }
    }

    const std::string typeName = sensor->getSensorTypeName();
    Lock valuesLock(valuesMutex);
    // Clearing and refilling under one lock lets readers see the values of a whole frame, not a
    // mix of two.
    trackingValues.clear();
    for (std::map<int, IFuser*>::iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it) {
        const int k = it->first;
        IFuser* fuser = it->second;

        std::vector<SensorSource*>& sources = fuser->getSensorSources();
        for (size_t i = 0; i < sources.size(); ++i) {
            SensorSource* source = sources[i];
            const int c = source->getSensorCosIndex();
            std::map<int, math::FMatrix>::const_iterator pose = poses.find(c);
            if (pose != poses.end()) {
                // A pose without a reported quality gets 1.0. A source without a pose is still
                // set, with quality 0, because it would otherwise keep the measurement of the
                // previous frame.
                std::map<int, float>::const_iterator quality = qualities.find(c);
                source->setMeasurement(pose->second, quality != qualities.end() ? quality->second : 1.0f);
            } else {
                source->setMeasurement(identityPose, 0.0f);
            }
        }

        fuser->fuse();
        math::FMatrix fused(4, 4);
        fuser->getPose(fused);

        TrackingValues values;
        values.state = fuser->getState();
        values.coordinateSystemID = k;
        values.cosName = fuser->getName().c_str();
        values.quality = fuser->getQuality();
        // Pose, location and additional values are filled in only for a positive quality.
        // Otherwise they keep their defaults, and finite stays true because nothing was converted.
        bool finite = true;
        if (values.quality > 0.0f) {
            if (fused.rows == 4 && fused.cols == 4) {
                finite = isFinitePose(fused);
                math::matrixToPose(values, fused);
                finite = finite && isFinitePose(values);
            }
            {
                // The caller already holds this mutex, so this is a recursive lock. It does not
                // reverse the order of the two mutexes, even though valuesMutex is held here.
                Lock again(configurationMutex);
                sensor->getLLA(values.llaCoordinate);
            }
            std::string additional;
            if (sensor->getAdditionalValues(k, additional) > 0)
                values.additionalValues = additional.c_str();
        }
        // A pose that is not finite is never reported with a tracking state.
        if (!finite && isValidState(values.state)) {
            // insert reports true only when k was not yet in the set, so a run of bad frames gives
            // one message. A later finite result removes k, and the next failure is logged again.
            if (nonFinitePoses.insert(k).second)
                logError("Coordinate system %d (%s) is reported as not tracked: its pose is not finite (check the "
                         "offsets and hand-eye calibration in the tracking configuration)",
                         k, fuser->getName().c_str());
            values.state = ETS_NOT_TRACKING;
            values.quality = 0.0f;
            values.translation = Vector3d();
            values.rotation = Rotation();
        } else if (finite) {
            nonFinitePoses.erase(k);
        }
        values.timeElapsed = static_cast<double>(static_cast<float>(fuser->getTimeElapsed()));
        values.trackingTimeMs = trackingTimeMs;
        values.timestampInSeconds = timestampInSeconds;
        values.sensor = typeName.c_str();
        trackingValues[k] = values;
    }
}

// ---------------------------------------------------------------- queries

TrackingValues TrackingManager::getTrackingValues(int index)
{
    {
        Lock valuesLock(valuesMutex);
        std::map<int32_t, TrackingValues>::const_iterator it = trackingValues.find(index);
        if (it != trackingValues.end())
            return it->second;
    }
    Lock configurationLock(configurationMutex);
    TrackingValues values;
    IFuser* fuser = sensor ? getFuser(index) : nullptr;
    if (fuser) {
        values.coordinateSystemID = index;
        values.cosName = fuser->getName().c_str();
        values.quality = fuser->getQuality();
        values.timeElapsed = fuser->getTimeElapsed();
        values.state = fuser->getState();
        values.sensor = sensor->getSensorTypeName().c_str();
    }
    return values;
}

std::map<int32_t, TrackingValues> TrackingManager::copyTrackingValues()
{
    Lock valuesLock(valuesMutex);
    return trackingValues;
}

// The numbers are those of SensorTypes.cpp. Types 4, 5, 6, 9 and 10, such as compass and barcode
// sensors, never count as tracking, while 7, 16, 18 and 22 always do. The others need a coordinate
// system in state tracking or found; an extrapolated one is not enough, unlike in isValidState.
// Without a sensor the type is 0, and the same test finds no values.
bool TrackingManager::isTracking()
{
    int type = 0;
    {
        Lock configurationLock(configurationMutex);
        type = sensor ? sensor->getSensorType() : 0;
    }
    switch (type) {
    case 4: case 5: case 6: case 9: case 10:
        return false;
    case 7: case 16: case 18: case 22:
        return true;
    default:
        break;
    }
    Lock valuesLock(valuesMutex);
    for (std::map<int32_t, TrackingValues>::const_iterator it = trackingValues.begin(); it != trackingValues.end();
         ++it) {
        if (it->second.state == ETS_TRACKING || it->second.state == ETS_FOUND)
            return true;
    }
    return false;
}

int TrackingManager::getNumberOfValidCoordinateSystems()
{
    Lock configurationLock(configurationMutex);
    if (!sensor)
        return 0;
    int count = 0;
    for (std::map<int, IFuser*>::const_iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it) {
        if (isValidState(it->second->getState()))
            ++count;
    }
    return count;
}

int TrackingManager::getNumberOfDefinedCoordinateSystems()
{
    Lock configurationLock(configurationMutex);
    // Without Connections the fusers appear only as poses arrive, so the map may still be too
    // small; the sensor's own count is used instead.
    if (hasConnections)
        return static_cast<int>(coordinateSystems.size());
    return sensor ? sensor->getNumberOfCoordinateSystems() : 0;
}

std::string TrackingManager::getCoordinateSystemName(int index)
{
    Lock configurationLock(configurationMutex);
    IFuser* fuser = getFuser(index);
    return fuser ? fuser->getName() : std::string();
}

// 0 stands for not found, an index no configured coordinate system has. The map is in index order,
// so of equal names the lowest index wins.
int TrackingManager::getCoordinateSystemID(const std::string& name)
{
    Lock configurationLock(configurationMutex);
    for (std::map<int, IFuser*>::const_iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it) {
        if (it->second->getName() == name)
            return it->first;
    }
    return 0;
}

int TrackingManager::getSensorType()
{
    Lock configurationLock(configurationMutex);
    return sensor ? sensor->getSensorType() : 0;
}

// Goes through the type number, so the canonical name comes back: type 26 gives
// "FeatureBasedSensorSource". The result is empty without a sensor and for types 12 and 13.
std::string TrackingManager::getSensorTypeName()
{
    return sensorTypeToString(getSensorType());
}

int TrackingManager::getRequiredSensors()
{
    Lock configurationLock(configurationMutex);
    if (!sensor)
        return 0;
    int flags = sensor->getRequiredSensors();
    for (std::map<int, IFuser*>::const_iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it)
        flags |= it->second->getRequiredSensors();
    return flags;
}

void TrackingManager::setCamera(const MobileCamera& newCamera)
{
    Lock configurationLock(configurationMutex);
    camera = newCamera;
    if (sensor)
        sensor->setCamera(camera);
    Lock valuesLock(valuesMutex);
    cameraInUse = camera;
}

MobileCamera TrackingManager::getCamera()
{
    Lock valuesLock(valuesMutex);
    return cameraInUse;
}

// On false, pose and additionalValues may already have been overwritten, unlike in getCosRelation,
// which writes its result only on success.
bool TrackingManager::getCosPose(int index, math::FMatrix& pose, std::string& additionalValues)
{
    Lock configurationLock(configurationMutex);
    IFuser* fuser = sensor ? getFuser(index) : nullptr;
    if (!fuser)
        return false;
    const ETRACKING_STATE state = fuser->getPose(pose);
    sensor->getAdditionalValues(index, additionalValues);
    return isValidState(state) && isFinitePose(pose);
}

// Gives inverse(B) * A, the pose of a relative to b. With unrotated poses at (3, 0, 0) and (1, 0,
// 0) the result is a shift of (2, 0, 0).
bool TrackingManager::getCosRelation(int a, int b, math::FMatrix& pose)
{
    {
        Lock configurationLock(configurationMutex);
        IFuser* fuserA = getFuser(a);
        IFuser* fuserB = getFuser(b);
        if (!fuserA || !fuserB || !isValidState(fuserA->getState()) || !isValidState(fuserB->getState()))
            return false;
    }
    math::FMatrix poseA(4, 4);
    math::FMatrix poseB(4, 4);
    {
        // The mutex was free for a moment, so the fusers may have been replaced; they are looked
        // up and tested again instead of being reused.
        Lock configurationLock(configurationMutex);
        IFuser* fuserA = sensor ? getFuser(a) : nullptr;
        IFuser* fuserB = sensor ? getFuser(b) : nullptr;
        if (!fuserA || !fuserB || !isValidState(fuserA->getPose(poseA)) || !isValidState(fuserB->getPose(poseB)))
            return false;
    }
    if (poseA.rows != 4 || poseA.cols != 4 || poseB.rows != 4 || poseB.cols != 4)
        return false;
    math::FMatrix inverseB(4, 4);
    math::invertRigidTransform(inverseB, poseB);
    const math::FMatrix relation = inverseB * poseA;
    if (!isFinitePose(relation))
        return false;
    pose = relation;
    return true;
}

// Works only with exactly one source, since an offset on one of several would alter just a part of
// what is fused. The new offset takes effect with the next processed frame.
void TrackingManager::setCosOffset(int index, const TrackingValues& offset)
{
    Lock configurationLock(configurationMutex);
    IFuser* fuser = getFuser(index);
    if (!fuser) {
        logError("\nWarning cos offset can not be applied to this cos. It does not exist.");
        return;
    }
    std::vector<SensorSource*>& sources = fuser->getSensorSources();
    if (sources.size() != 1) {
        logError("Warning setCosOffset was not successfully applied.Offset can not be applied to fused poses from "
                 "different <SensorSource>s");
        return;
    }
    math::FMatrix pose(4, 4);
    math::poseToMatrix(offset, pose);
    sources[0]->setCosOffset(pose);
}

TrackingValues TrackingManager::getCosOffset(int index)
{
    Lock configurationLock(configurationMutex);
    IFuser* fuser = getFuser(index);
    if (!fuser) {
        logError("\nWarning cos offset can not be applied to this cos. It does not exist.");
        return TrackingValues();
    }
    std::vector<SensorSource*>& sources = fuser->getSensorSources();
    math::FMatrix pose(4, 4);
    if (sources.size() == 1 && sources[0]->getCosOffset().rows == 4 && sources[0]->getCosOffset().cols == 4)
        pose = sources[0]->getCosOffset();
    TrackingValues values;
    math::matrixToPose(values, pose);
    values.coordinateSystemID = index;
    return values;
}

// ---------------------------------------------------------------- commands

std::vector<CornerObservation> TrackingManager::getCornerObservations()
{
    Lock configurationLock(configurationMutex);
    return sensor ? sensor->getCornerObservations() : std::vector<CornerObservation>();
}

// The sensor gets the command first, then the loggers. The caller receives the sensor's answer, or
// a single space without a sensor; the loggers' answer is dropped.
std::string TrackingManager::sensorCommand(const std::string& command, const std::string& parameter)
{
    std::string answer = " ";
    Lock configurationLock(configurationMutex);
    if (sensor) {
        answer = sensor->sensorCommand(command, parameter);
        // The sensor confirms an unload by returning the parameter unchanged. Only then are the
        // fuser and its published values dropped, so a refused unload leaves both in place.
        if (command == "unloadCOS" && answer == parameter) {
            int n = 0;
            common::stringToInt(parameter, n);
            {
                Lock valuesLock(valuesMutex);
                trackingValues.erase(n);
            }
            std::map<int, IFuser*>::iterator it = coordinateSystems.find(n);
            if (it != coordinateSystems.end()) {
                delete it->second;
                coordinateSystems.erase(it);
            }
        } else if (command == "unloadAllCOS" && answer == parameter) {
            {
                Lock valuesLock(valuesMutex);
                trackingValues.clear();
            }
            for (std::map<int, IFuser*>::iterator it = coordinateSystems.begin(); it != coordinateSystems.end(); ++it)
                delete it->second;
            coordinateSystems.clear();
        }
    }
    handleLoggerCommand(command, parameter);
    return answer;
}

// Relies on configurationMutex held by sensorCommand, because processFrame walks the same logger
// list. Commands and logger names it does not know have no effect and still answer "OK".
std::string TrackingManager::handleLoggerCommand(const std::string& command, const std::string& parameter)
{
    if (command == "addLogger") {
        if (parameter == "PoseLogger")
            loggers.push_back(std::make_shared<PoseLogger>());
    } else if (command == "removeAllLoggers") {
        loggers.clear();
    } else if (command == "startLogging") {
        Path prefix;
        if (!parameter.empty()) {
            prefix = Path::fromUTF8(parameter.c_str());
        } else {
            // Only into the private temp folder, never into the current folder.
            const Path temp = common::getTempDirectory();
            if (temp.empty()) {
                logError("Pose logging not started: the private temp folder cannot be used; pass a file prefix");
                return "OK";
            }
            char stamp[32];
            // Whole seconds form the file prefix: 12.9 gives "12_". A 64-bit number takes at most
            // 20 characters, so it fits the buffer together with the underscore and the
            // terminating zero.
            std::snprintf(stamp, sizeof(stamp), "%lld_",
                          static_cast<long long>(std::floor(common::getSystemTimeSeconds())));
            prefix = temp.withSeparatorAtEnd().joinUTF8(stamp);
        }
        for (size_t i = 0; i < loggers.size(); ++i)
            loggers[i]->start(prefix);
    } else if (command == "stopLogging") {
        for (size_t i = 0; i < loggers.size(); ++i)
            loggers[i]->stop();
    }
    return "OK";
}

// ---------------------------------------------------------------- context

bool TrackingManager::createGraphicsContext()
{
    // False also means that a context already exists, which then stays in use. A context whose
    // create fails is released and deleted before graphicsContext is set, so the member does not
    // point to a half-made one.
    Lock configurationLock(configurationMutex);
    if (graphicsContext)
        return false;
    TrackingGraphicsContext* context = new (std::nothrow) TrackingGraphicsContext();
    if (!context)
        return false;
    if (!context->create()) {
        context->release();
        delete context;
        return false;
    }
    graphicsContext = context;
    return true;
}

bool TrackingManager::destroyGraphicsContext()
{
    Lock configurationLock(configurationMutex);
    if (!graphicsContext)
        return false;
    graphicsContext->release();
    delete graphicsContext;
    graphicsContext = nullptr;
    return true;
}

// The manager keeps ownership; the pointer is valid only until destroyGraphicsContext or the
// destructor runs.
TrackingGraphicsContext* TrackingManager::getGraphicsContext()
{
    Lock configurationLock(configurationMutex);
    return graphicsContext;
}

}  // namespace tracking
}  // namespace trelvo
