#ifndef TRELVO_TRACKING_CODES_OCRREADER_H
#define TRELVO_TRACKING_CODES_OCRREADER_H

// Reads short printed texts out of quadrilaterals of a grey image: each quad
// is rectified into a fixed-height patch, binarised and read by tesseract in
// its four corner orders; the most confident reading is kept.

#include "Tracking/Codes/TextQuad.h"
#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"

#include "Common/Images/Image.h"

#include <trelvo/Path.h>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace trelvo {
namespace tracking {

class OCRReader {
public:
    OCRReader();
    ~OCRReader();

    OCRReader(const OCRReader&) = delete;
    OCRReader& operator=(const OCRReader&) = delete;

    // Clamped to [10, 200].
    void setBinaryThreshold(int threshold);
    unsigned char getBinaryThreshold() const { return binaryThreshold; }
    // Patch of patchHeight x (ratio + tolerance) times patchHeight pixels.
    void setPatchShape(float ratio, float tolerance);
    void setPatchHeight(float height);
    void setTrainedData(const std::string& language);

    // Creates the engine from dataPath/tessdata/<language>.traineddata. A
    // failed start leaves the reader without an engine (every reading has
    // confidence 0).
    void setUp(const Path& dataPath, const std::string& whiteList, const std::string& blackList, bool numericOnly,
               bool extractProductCodes, int confidenceThreshold, bool singleWord);
    bool hasEngine() const { return engine != nullptr; }

    std::vector<OCRResult> readQuads(const graphics::const_Image& image, const std::vector<TextQuad>& quads);
    // Up to four rounds of readQuads with a changed threshold after each empty one.
    std::vector<OCRResult> readQuadsWithRetries(const graphics::const_Image& image, const std::vector<TextQuad>& quads);

    // Fills the patch from the image through the quad (corner 0 to the
    // patch's origin, corner 1 to (0, H), 2 to (W, H), 3 to (W, 0)).
    void rectify(const graphics::const_Image& image, const TextQuad& quad);
    // Reads the current patch; confidence 0 means no reading.
    OCRResult recognizePatch();

    // Below a positive threshold a confidence counts as 0.
    static int applyConfidenceThreshold(int confidence, int threshold);
    // An engine variable as text; false without an engine or for an unknown name.
    bool getEngineVariable(const char* name, std::string& value) const;

    // Reads a variable file: whitespace-separated name and value tokens; a
    // name starting with "[" is a section header and is dropped. Each pair
    // goes to set; a refused pair is logged and reading goes on.
    static void readVariables(std::istream& in,
                              const std::function<bool(const std::string&, const std::string&)>& set);

    // Removes blanks and line breaks and groups eight characters as ddd.ddd.dd.
    static std::string extractProductCode(const std::string& text);

    const graphics::Image& getPatch() const { return patch; }
    int getConfidenceThreshold() const { return confidenceThreshold; }
    float getPatchHeight() const { return patchHeight; }
    const std::string& getTrainedData() const { return trainedData; }
    bool extractsProductCodes() const { return extractProductCodes; }

private:
    void releaseEngine();
    void readVariableFile(const Path& file);
    OCRResult read(const graphics::const_Image& image, const TextQuad& quad);

    unsigned char binaryThreshold;
    std::unique_ptr<HomographyPoseEstimator> rectifier;
    graphics::Image patch;
    tesseract::TessBaseAPI* engine;
    bool extractProductCodes;
    int confidenceThreshold;
    float patchHeight;
    std::string trainedData;
    std::vector<unsigned char> binarised;
};

}  // namespace tracking
}  // namespace trelvo

#endif
