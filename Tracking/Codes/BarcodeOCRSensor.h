#ifndef TRELVO_TRACKING_CODES_BARCODEOCRSENSOR_H
#define TRELVO_TRACKING_CODES_BARCODEOCRSENSOR_H

// Reads barcodes and printed text at once without slowing the frame loop: a
// barcode worker decodes, a text worker reads, and the tracking thread only
// finds text regions, hands work to idle workers and publishes finished
// results. Coordinate system 1 carries barcode results, 2 text results, each
// for one frame with an identity pose, a quality and the text.

#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Codes/CodeReaderThreads.h"
#include "Tracking/Codes/OCRReader.h"
#include "Tracking/Codes/TextRegionFinder.h"
#include "Tracking/Framework/Sensor.h"

#include <map>
#include <memory>
#include <string>

namespace trelvo {
namespace tracking {

class BarcodeOCRSensor : public virtual Sensor {
public:
    BarcodeOCRSensor();
    ~BarcodeOCRSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    int getNumberOfCoordinateSystems() override { return 2; }
    void getPoses(std::map<int, math::FMatrix>& out) override { out = cosPoses; }
    int getAdditionalValues(int index, std::string& values) override;
    std::map<int, float>* getQualities() override { return &cosQualities; }
    int getRequiredSensors() override { return 0; }

    // True when the fourteen characters are digits whose last one is the GS1
    // check digit of the first thirteen.
    static bool passesGs1Check(const std::string& digits);

    const TextRegionBounds& getBounds() const { return bounds; }
    const FixedTextRect* getFixedRect() const { return fixedRect.get(); }
    bool drawsRectangles() const { return drawRectangles; }
    const TextRegionFinder& getRegionFinder() const { return regionFinder; }
    const OCRReader& getOCRReader() const { return ocrReader; }
    BarCodeSensorSource* getBarcodeSensor() const { return barcodeSensor.get(); }
    bool isBarcodeWorkerBusy() { return barcodeThread.isBusy(); }
    bool isTextWorkerBusy() { return ocrThread.isBusy(); }

private:
    void stopWorkers();
    void publishBarcode(const std::string& text, Frame* frame);

    std::unique_ptr<FixedTextRect> fixedRect;
    bool drawRectangles;
    TextRegionBounds bounds;
    TextRegionFinder regionFinder;
    graphics::Image workingImage;
    OCRReader ocrReader;
    std::unique_ptr<BarCodeSensorSource> barcodeSensor;
    OCRDetectorThread ocrThread;
    BarcodeReaderThread barcodeThread;
    std::map<int, std::string> cosValues;
    std::map<int, float> cosQualities;
    std::map<int, math::FMatrix> cosPoses;
};

}  // namespace tracking
}  // namespace trelvo

#endif
