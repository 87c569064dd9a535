#ifndef TRELVO_TRACKING_MARKERS_MARKERSENSOR_H
#define TRELVO_TRACKING_MARKERS_MARKERSENSOR_H

// Tracks printed square markers: ID markers (6 x 6 code) and picture markers
// (a reference image inside or as the quad). One coordinate system per
// marker; per frame a pose and a quality for every marker found. Also hands
// out the corner observations of the last frame for calibration.

#include "Tracking/Markers/MarkerDefinition.h"
#include "Tracking/Markers/SquareMarkerTracking.h"
#include "Tracking/Framework/Sensor.h"

#include "Common/Images/Image.h"

#include <map>
#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {

// COS index, image point and model point (millimetres) of one marker corner.
typedef CornerObservation CalibrationCorner;

struct MarkerCorrespondence {
    float imageX;
    float imageY;
    float modelX;
    float modelY;
    float modelZ;
};

// One marker seen in the last frame: four outer and four inner corners.
struct MarkerObservation {
    int key = 0;
    bool outerMissing = true;
    bool innerMissing = true;
    math::FMatrix pose;
    MarkerCorrespondence corners[8] = {};
};

class MarkerSensor : public virtual Sensor {
public:
    MarkerSensor();
    ~MarkerSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    void writeConfiguration(xml::IXml& xml, const std::string& parentXpath) override;
    std::vector<CornerObservation> getCornerObservations() override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;

    // Corners of the last group of every key (outer list, then inner list, keys ascending).
    void getMarkerCorners(std::vector<CalibrationCorner>& out) const;
    std::vector<MarkerObservation> getMarkerObservations() const;

    // Adds the sensor's Sensor element; false when no COS was written.
    bool writeSensorConfiguration(xml::IXml& xml, const std::string& parentXpath);

    bool isRobust() const { return robust; }
    int getSearchIterations() const { return searchIterations; }
    unsigned char getThreshold() const { return threshold; }
    const std::vector<MarkerDefinition>& getDefinitions() const { return definitions; }
    const SquareMarkerTracking& getTracking() const { return tracking; }

private:
    // The COS index, or 0 on failure.
    int readCoordinateSystem(xml::IXml& xml, const std::string& cosPath);
    graphics::Image* readReferenceImage(xml::IXml& xml, const std::string& cosPath);
    void storePoses();
    std::string cosSizeEntry(int cos) const;
    const MarkerDefinition* definitionOfKey(int key) const;

    std::map<int, int> keyToCos;
    std::vector<MarkerDefinition> definitions;
    std::unique_ptr<graphics::Image> binaryImage;
    std::unique_ptr<graphics::Image> boundaryImage;
    std::unique_ptr<graphics::Image> greyImage;
    bool robust;
    int searchIterations;
    unsigned char threshold;
    int vertexThreshold;
    int edgeRefinementMode;
    int pictureKeyCounter;
    SquareMarkerTracking tracking;
};

}  // namespace tracking
}  // namespace trelvo

#endif
