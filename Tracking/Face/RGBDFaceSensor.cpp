/*
 * Turns camera frames into a head pose, published under id 1 in poses and qualities. processFrame
 * follows an atomic state that sensorCommand switches: state 0 goes through face detector and
 * forest, while states 1 and 2 hand the frame to the model generator, which a forest pose starts.
 * The mutex keeps commands from changing the state, the init flags or the generator while a frame
 * is inside states 1 or 2. readConfiguration must succeed before a pose can appear, since it
 * creates estimator and generator.
 */
#include "Tracking/Face/RGBDFaceSensor.h"

#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCosParameters.h"
#include "Tracking/Face/FaceReconstructingModelGenerator.h"
#include "Tracking/Face/ForestHeadPoseEstimator.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Framework/SensorFactory.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

TRELVO_REGISTER_SENSOR(23, RGBDFaceSensor, new ::trelvo::tracking::face::RGBDFaceSensor())

namespace trelvo {
namespace tracking {
namespace face {

namespace {
const char* const NO_DEVICE_GENERATOR = "Model Generator requires system with CUDA capable device(s)";
const char* const NO_DEVICE_TRACKER = "Model Tracker requires system with CUDA capable device(s)";
const char* const NO_MODEL = "startGeneratingModel must be called before saveModel";

// The shared_ptr takes ownership of the raw pointer. An exception becomes null, which estimatePose
// answers with no pose, so the sensor can still be constructed.
std::shared_ptr<IFaceDetector> platformDetector()
{
    try {
        return std::shared_ptr<IFaceDetector>(createFaceDetector());
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

RGBDFaceSensor::RGBDFaceSensor() : RGBDFaceSensor(platformDetector()) {}

RGBDFaceSensor::RGBDFaceSensor(std::shared_ptr<IFaceDetector> detector)
    : faceDetector(std::move(detector)),
      state(0),
      showDebugVisualization(false),
      generatorNeedsInit(true),
      trackerNeedsInit(true)
{
    sensorType = 23;
}

RGBDFaceSensor::~RGBDFaceSensor()
{
    std::lock_guard<std::mutex> lock(mutex);
    estimator.reset();
    generator.reset();
    faceDetector.reset();
}

bool RGBDFaceSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    if (!Sensor::readConfiguration(xml, xpath, base))
        return false;
    SensorCosParameters::addCoordinateSystems(*this, xml, xpath, autoConnectionNames);

    const std::string forestNode = xpath + "/Parameters/NoseTipTrainedDataPath/text()";
    std::shared_ptr<IHeadPoseEstimator> forest;
    if (xml.getNodeCount(forestNode) > 0)
        forest = createForestHeadPoseEstimator(Path::fromFSEncoding(xml.getString(forestNode.c_str()).c_str()));
    else
        forest = createDefaultForestHeadPoseEstimator();
    if (!forest)
        return false;

    const bool show = xml.getString(xpath, "/Parameters/ShowDebugVisualization/text()") == "true";
    float scale = 1.0f;
    const std::string scaleNode = xpath + "/Parameters/BumpImageScale/text()";
    if (xml.getNodeCount(scaleNode) > 0)
        scale = xml.getFloat(scaleNode.c_str());
    std::shared_ptr<IModelGenerator> made;
    try {
        made = std::make_shared<FaceReconstructingModelGenerator>(scale);
    } catch (...) {
        return false;
    }
    // The new objects are built before the lock is taken, so a failed forest or generator leaves
    // the current ones in place, and model frames are not held up meanwhile.
    std::lock_guard<std::mutex> lock(mutex);
    estimator = forest;
    showDebugVisualization = show;
    generator = made;
    return generator != nullptr;
}

void RGBDFaceSensor::setCamera(const MobileCamera& c)
{
    std::lock_guard<std::mutex> lock(mutex);
    camera = c;
    if (generator)
        generator->setCamera(camera);
}

// Takes no lock itself: in states 1 and 2 processFrame calls it with the mutex held, and locking a
// std::mutex twice from one thread is undefined. pose is written only on success.
bool RGBDFaceSensor::estimatePose(Frame* frame, math::FMatrix& pose)
{
    if (!faceDetector || !estimator || !frame)
        return false;
    std::vector<Face> faces;
    faceDetector->detect(frame, faces);
    if (faces.empty())
        return false;
    size_t kept = 0;
    // The largest area wins, and the first face on a tie: 0.2 x 0.3 = 0.06 beats 0.1 x 0.4 = 0.04.
    for (size_t i = 1; i < faces.size(); ++i)
        if (faces[i].bounds.width * faces[i].bounds.height >
            faces[kept].bounds.width * faces[kept].bounds.height)
            kept = i;
    if (showDebugVisualization)
        drawFace(faces[kept], static_cast<float>(camera.getWidth()), static_cast<float>(camera.getHeight()),
                 Vector4d(255, 255, 255, 255), *frame);
    HeadPoses poses;
    estimator->estimate(faces[kept].bounds, frame, poses);
    HeadPoses::const_iterator it = poses.find(1);
    if (it == poses.end())
        return false;
    pose = it->second;
    return true;
}

void RGBDFaceSensor::toEstimation() { state = 0; }

bool RGBDFaceSensor::generatorLost() const
{
    // The engine is known to the concrete class alone, so a null or different generator never
    // counts as lost.
    const FaceReconstructingModelGenerator* g = dynamic_cast<const FaceReconstructingModelGenerator*>(generator.get());
    return g && !g->getEngine();
}

void RGBDFaceSensor::processFrame(Frame* frame)
{
    // Cleared first, so that the early returns below report no head rather than the previous
    // frame's pose.
    poses.clear();
    qualities.clear();
    if (!frame)
        return;
    math::FMatrix pose;
    switch (state.load()) {
    case 0:
        if (!estimatePose(frame, pose))
            return;
        break;
    case 1: {
        std::lock_guard<std::mutex> lock(mutex);
        // The state is read again under the lock, since a command may have changed it after the
        // switch read it; such a frame is dropped.
        if (state != 1 || !generator)
            return;
        if (generatorNeedsInit) {
            // A new build begins with a reset and then needs a forest pose to start from. Without
            // a pose the flag stays set, so the next frame tries again.
            generator->reset();
            if (!estimatePose(frame, pose))
                return;
            if (!generator->initialize(pose)) {
                logError("Unable to initialize Model Generator, verify if CUDA capable device(s) present");
                toEstimation();
                return;
            }
            generatorNeedsInit = false;
        }
        if (generator->getMode() != 0)
            generator->setMode(0);
        // A failed frame leaves state and flag alone, so building goes on with the next frame,
        // unless the engine is gone.
        if (!generator->processFrame(*frame, pose)) {
            if (generatorLost()) {
                // The device failed under the generator: start over from pose estimation.
                toEstimation();
                generatorNeedsInit = true;
            }
            return;
        }
        break;
    }
    case 2: {
        std::lock_guard<std::mutex> lock(mutex);
        if (state != 2 || !generator)
            return;
        // Unlike state 1 there is no reset here, as the existing model is what gets tracked.
        if (trackerNeedsInit) {
            if (!estimatePose(frame, pose))
                return;
            if (!generator->initialize(pose)) {
                logError("Unable to initialize Model Tracker, verify if CUDA capable device(s) present");
                toEstimation();
                return;
            }
            trackerNeedsInit = false;
        }
        if (generator->getMode() != 2)
            generator->setMode(2);
        if (!generator->processFrame(*frame, pose)) {
            // Any failed frame makes the next one start from a new forest pose, while the state
            // stays 2. If the engine is lost too, the sensor falls back to state 0 and a later
            // build starts afresh.
            trackerNeedsInit = true;
            if (generatorLost()) {
                toEstimation();
                generatorNeedsInit = true;
            }
            return;
        }
        break;
    }
    default:
        return;
    }
    // A generator that had nothing to report leaves the matrix empty.
    if (pose.rows != 4 || pose.cols != 4)
        return;
    if (showDebugVisualization)
        drawPoseAxes(pose, 100.0f, camera, *frame);
    poses[1] = pose;
    qualities[1] = 1.0f;
}

// The start commands set a flag and the state and leave the work to the next processFrame;
// saveModel and reset call the generator at once. A failed start or save logs a message and
// returns an empty string, while an unknown command returns SUCCESS.
std::string RGBDFaceSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command == "startGeneratingModel") {
        if (!gpu::hasCudaDevice()) {
            logError("%s", NO_DEVICE_GENERATOR);
            return "";
        }
        std::lock_guard<std::mutex> lock(mutex);
        generatorNeedsInit = true;
        state = 1;
        return "SUCCESS";
    }
    if (command == "startTrackingModel") {
        if (!gpu::hasCudaDevice()) {
            logError("%s", NO_DEVICE_TRACKER);
            return "";
        }
        std::lock_guard<std::mutex> lock(mutex);
        trackerNeedsInit = true;
        state = 2;
        return "SUCCESS";
    }
    if (command == "saveModel") {
        // Held through the whole save, so frames in states 1 and 2 wait until it ends; state 0
        // takes no lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (!gpu::hasCudaDevice()) {
            logError("%s", NO_DEVICE_GENERATOR);
            return "";
        }
        if (!generator) {
            logError("%s", NO_MODEL);
            return "";
        }
        if (parameter == "string") {
            std::string text;
            if (!generator->saveModel(text)) {
                logError("%s", NO_MODEL);
                return "";
            }
            return text;
        }
        Path path;
        if (!generator->saveModel(path)) {
            logError("%s", NO_MODEL);
            return "";
        }
        return std::string(path.asFSEncoding().c_str());
    }
    if (command == "reset") {
        std::lock_guard<std::mutex> lock(mutex);
        state = 0;
        if (generator)
            generator->reset();
        generatorNeedsInit = true;
        return "SUCCESS";
    }
    if (command == "getState") {
        switch (state.load()) {
        case 0:
            return "estimatingPose";
        case 1:
            return "generatingModel";
        case 2:
            return "trackingModel";
        default:
            return "";
        }
    }
    return "SUCCESS";
}

void drawPoseAxes(const math::FMatrix& pose, float length, const MobileCamera& camera, Frame& frame)
{
    if (pose.rows < 4 || pose.cols < 4)
        return;
    Eigen::Matrix3f R;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R(r, c) = pose(r, c);
    // Orthonormalise the rotation part.
    Eigen::JacobiSVD<Eigen::Matrix3f> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // U times V transposed is the orthogonal matrix nearest to R, so scale or shear in the pose
    // does not stretch the axes.
    R = svd.matrixU() * svd.matrixV().transpose();
    const Eigen::Vector3f origin(pose(0, 3), pose(1, 3), pose(2, 3));
    Eigen::Vector2f o;
    if (!camera.project(origin, o))
        return;
    const float colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int k = 0; k < 3; ++k) {
        Eigen::Vector2f end;
        // Column k of R is the pose's k-th axis in camera coordinates; with length 100 and
        // millimetres its end lies 10 cm from the origin. An end that cannot be projected drops
        // just that axis.
        if (!camera.project(origin + length * R.col(k), end))
            continue;
        frame.getVisualization().addLine(o.x(), o.y(), end.x(), end.y(), colours[k][0], colours[k][1], colours[k][2],
                                         255.0f, 0, 0.0f);
    }
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
