#ifndef TRELVO_TRACKING_MARKERS_LLAMARKERSENSOR_H
#define TRELVO_TRACKING_MARKERS_LLAMARKERSENSOR_H

// Tracks square markers that carry their own geographic position in a 9 x 9
// code: the pose of the first one found (coordinate system 1) and its decoded
// location through getLLA.

#include "Tracking/Markers/LLAMarkerTracking.h"
#include "Tracking/Framework/Sensor.h"

#include "Common/Images/Image.h"

#include <map>
#include <memory>

namespace trelvo {
namespace tracking {

class LLAMarkerSensor : public virtual Sensor {
public:
    LLAMarkerSensor();
    ~LLAMarkerSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void setCamera(const MobileCamera& camera) override;
    void processFrame(Frame* frame) override;
    // The last decoded position: true when its accuracy is at least 0.
    bool getLLA(LLACoordinate& lla) override;

    bool isRobust() const { return robust; }
    int getSearchIterations() const { return searchIterations; }
    unsigned char getThreshold() const { return threshold; }
    const std::map<int, float>& getSizes() const { return sizeByKey; }

private:
    void createImages(int width, int height);

    std::map<int, float> sizeByKey;
    std::unique_ptr<graphics::Image> binaryImage;
    std::unique_ptr<graphics::Image> boundaryImage;
    std::unique_ptr<graphics::Image> greyImage;
    bool imagesReady;
    bool robust;
    int searchIterations;
    unsigned char threshold;
    int vertexThreshold;
    LLAMarkerTracking tracking;
};

}  // namespace tracking
}  // namespace trelvo

#endif
