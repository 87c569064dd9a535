#ifndef TRELVO_TRACKING_CODES_BARCODESENSORSOURCE_H
#define TRELVO_TRACKING_CODES_BARCODESENSORSOURCE_H

// Reads barcodes and QR codes from the camera image. A decoded code gives
// coordinate system 1 an identity pose for that frame and its text
// (format name, "::", content) as additional values; a frame without a code
// leaves the decoder's failure text there.

#include "Tracking/Codes/BarcodeDecoder.h"
#include "Tracking/Codes/OrientedBarcodeSearch.h"
#include "Tracking/Codes/RecognizedPointsMarker.h"
#include "Tracking/Framework/Sensor.h"

#include "Common/Images/Image.h"

#include <map>
#include <string>
#include <vector>

namespace trelvo {

class VisualizationLines;

namespace tracking {

// Format name -> format number (1 .. BARCODE_FORMAT_COUNT); filled once by the
// first sensor constructed, read-only afterwards.
extern std::map<std::string, int> BARCODE_FORMAT_NAMES;

struct CropBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class BarCodeSensorSource : public virtual Sensor {
public:
    BarCodeSensorSource();
    ~BarCodeSensorSource() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera&) override {}
    int getNumberOfCoordinateSystems() override { return 1; }
    int getAdditionalValues(int index, std::string& values) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override { return 0; }

    // The frame step on an 8-bit grey image of either row order. With
    // lines, recognised points are drawn there (when switched on).
    void processImage(const graphics::const_Image& grey, VisualizationLines* lines);
    void updateCropBox(int width, int height);
    // 0 on success; the failure codes of decodeBarcode otherwise.
    int decode(const BarcodeBitmap& bitmap);
    void clearResult();
    // After the plain decode and its turned retry: linear symbols read
    // along their own axis, and a row-scanned linear result kept only when
    // its scan line crossed the bars (on by default; off gives the plain
    // steps alone).
    void setOrientedSearch(bool on) { orientedSearch = on; }
    bool usesOrientedSearch() const { return orientedSearch; }

    bool isFound() const { return found; }
    const std::string& getResultText() const { return resultText; }
    const CropBox& getCropBox() const { return cropBox; }
    const BarcodeHints& getHints() const { return hints; }
    bool showsRecognizedPoints() const { return showRecognizedPoints; }
    bool usesCropBox() const { return useCropBox; }

private:
    bool found;
    bool showRecognizedPoints;
    bool useCropBox;
    int lastWidth;
    int lastHeight;
    CropBox cropBox;
    std::string resultText;
    RecognizedPointsMarker pointsMarker;
    BarcodeHints hints;
    int lastPointCount;
    bool orientedSearch = true;
    OrientedBarcodeSearch search;
    std::vector<BarRegion> regions;

    // decode, with a row-scanned linear result that ran in through the bars'
    // ends turned into a failure.
    int decodeChecked(const BarcodeBitmap& bitmap);
    int decodeAlongBars(const BarcodeBitmap& bitmap);
    // Whether the text is read again along the scan line of the last row
    // result, from a strip resampled across the bars there.
    bool confirmAlongLine(const BarcodeBitmap& bitmap, const std::string& text);
    BarcodeOutline rowOutline;     // of the last row-scanned result
    BarcodeOutline linearOutline;  // of the last linear result read along the bars
};

}  // namespace tracking
}  // namespace trelvo

#endif
