/*
 * Finds a geo-coded marker in camera frames and reports its pose and location. readConfiguration
 * sets the threshold, the search effort and the marker sizes, and setCamera must run before
 * processFrame can search, because it creates the working images. Each search pass thresholds the
 * grey image, marks and traces boundaries, extracts quads and offers them to tracking until one is
 * accepted. The pose goes into poses, while getLLA asks tracking for the location.
 */
#include "Tracking/Markers/LLAMarkerSensor.h"

#include "Common/Types/Frame.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/ContourTracer.h"
#include "Tracking/Markers/MarkerImages.h"
#include "Tracking/Markers/QuadExtractor.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"

#include <cctype>

// The number matches the sensorType set in the constructor.
TRELVO_REGISTER_SENSOR(3, LLAMarkerSensor, new ::trelvo::tracking::LLAMarkerSensor())

namespace trelvo {
namespace tracking {

LLAMarkerSensor::LLAMarkerSensor()
    : imagesReady(false), robust(false), searchIterations(5), threshold(120), vertexThreshold(10)
{
    sensorType = 3;
    seedRandomFromClock();
}

LLAMarkerSensor::~LLAMarkerSensor() {}

bool LLAMarkerSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    const std::string parameters = xpath + "/Parameters/MarkerTrackingParameters";
    const int offset = xml.getInt(parameters, "/ThresholdOffset/text()");
    threshold = offset >= 1 && offset <= 254 ? static_cast<unsigned char>(offset) : 120;
    std::string quality = xml.getString(parameters, "/TrackingQuality/text()");
    // toupper is undefined for negative char values, hence the cast to unsigned char.
    for (char& c : quality)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    robust = quality == "ROBUST";
    const int iterations = xml.getInt(parameters, "/NumberOfSearchIterations/text()");
    // A count outside 1 to 14 leaves the current value, which is 5 after construction, whereas an
    // unusable threshold offset selects 120.
    if (iterations >= 1 && iterations <= 14)
        searchIterations = iterations;

    // Sizes of an earlier configuration do not carry over.
    sizeByKey.clear();
    const int count = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    for (int i = 1; i <= count; ++i) {
        const std::string p = xpath + "/SensorCOS[" + std::to_string(i) + "]";
        // Numbering continues after the names already present, starting at 1 when there are none.
        const int cos = static_cast<int>(cosNames.size()) + 1;
        const std::string name = SensorCOSParameterParser(xml, p).getSensorCosID();
        float size = xml.getFloat(p, "/Parameters/MarkerParameters/Size/text()");
        // The negated test also catches NaN, besides zero and negative sizes.
        if (!(size >= 0.00001f))
            size = 1.0f;
        const int key = xml.getInt(p, "/Parameters/MarkerParameters/MatrixID/text()");
        // Sizes are stored by MatrixID, so a repeated ID keeps the last size, yet each element
        // gets its own name entry.
        sizeByKey[key] = size;
        cosNames[cos] = name;
    }
    return true;
}

void LLAMarkerSensor::createImages(int width, int height)
{
    binaryImage.reset(new graphics::Image(width, height, common::ECF_GRAY8));
    boundaryImage.reset(new graphics::Image(width, height, common::ECF_GRAY8));
    greyImage.reset(new graphics::Image(width, height, common::ECF_GRAY8));
}

void LLAMarkerSensor::setCamera(const MobileCamera& camera)
{
    tracking.setCamera(camera);
    createImages(static_cast<int>(camera.getWidth()), static_cast<int>(camera.getHeight()));
    imagesReady = true;
}

void LLAMarkerSensor::processFrame(Frame* frame)
{
    graphics::Image* image = frame ? frame->getTrackingImage() : nullptr;
    // A frame without image data leaves the earlier poses in place; with image data they are
    // cleared, even if no marker is found.
    if (!image || !image->getData())
        return;
    poses.clear();
    if (!imagesReady)
        return;
    // The working images must match the frame, whose size may differ from that of the camera given
    // to setCamera.
    if (image->getWidth() != binaryImage->getWidth() || image->getHeight() != binaryImage->getHeight())
        createImages(image->getWidth(), image->getHeight());
    if (!binaryImage->getData() || !boundaryImage->getData())
        return;
    const graphics::Image* grey = image;
    if (image->getColorFormat() != common::ECF_GRAY8) {
        greyImage->convertToGray(*image, true);
        grey = greyImage.get();
    }

    graphics::ContourTracer tracer;
    graphics::QuadExtractor extractor(vertexThreshold);
    for (int pass = 0; pass < searchIterations; ++pass) {
        // The tracer overwrites the boundary image with labels, so it is built again in each pass.
        graphics::thresholdImage(*grey, *binaryImage, threshold, grey->isOriginUpperLeft());
        graphics::markBoundaryPixels(*binaryImage, *boundaryImage);
        tracer.reset();
        tracer.trace(*boundaryImage);
        for (int i = 0; i < tracer.count(); ++i) {
            const std::vector<graphics::Quad> quads = extractor.extractQuads(tracer.contour(i), true);
            if (quads.empty())
                continue;
            math::FMatrix pose;
            int rotations = 0;
            if (tracking.track(quads, *binaryImage, sizeByKey, pose, rotations)) {
                poses[1] = pose;
                // This leaves only the contour loop; the pose just stored then ends the passes as
                // well, so one marker is taken per frame.
                break;
            }
        }
        if (!poses.empty() || !robust)
            break;
        // A non-negative random number gives a level from 20 to 229. It is kept in the member, so
        // the next frame starts with the level that last worked or, after a failed search, with
        // the last one drawn.
        threshold = static_cast<unsigned char>(sharedRandom() % 210 + 20);
    }
}

bool LLAMarkerSensor::getLLA(LLACoordinate& lla)
{
    // The accuracy starts at -1, so it stays negative, and the result is false, unless tracking
    // replaces it.
    double latitude = 0.0, longitude = 0.0, altitude = 0.0, accuracy = -1.0;
    tracking.getLLA(latitude, longitude, altitude, accuracy);
    if (accuracy >= 0.0) {
        lla = LLACoordinate(latitude, longitude, altitude, accuracy);
        return true;
    }
    lla = LLACoordinate(0.0, 0.0, 0.0, -1.0);
    return false;
}

}  // namespace tracking
}  // namespace trelvo
