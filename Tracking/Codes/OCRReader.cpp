/*
 * Turns quadrilaterals of a grey image into text by pulling each through a homography into one
 * shared patch, thresholding the patch and passing it to a tesseract engine. Readings stay empty
 * until setUp has started an engine and setPatchShape has allocated the patch. The patch, the
 * rectifier and the binarised buffer are overwritten by each reading, so one reader serves one
 * caller at a time. Confidence is the common currency: a reading below the limit drops to 0, and 0
 * is what the selection and the retries treat as nothing found.
 */
#include "Tracking/Codes/OCRReader.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/Codes/TesseractInit.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <fstream>

namespace trelvo {
namespace tracking {

namespace {

const int DEFAULT_CONFIDENCE_THRESHOLD = 70;
const float DEFAULT_PATCH_HEIGHT = 86.0f;
// A patch pixel is paper when it is brighter than the threshold plus this.
const int PATCH_THRESHOLD_OFFSET = 25;
// Resolution handed to the engine with each patch.
const int PATCH_RESOLUTION_PPI = 300;

// Clamping comes before narrowing, so 300 becomes 200 instead of wrapping to 44. With the paper
// offset added, the upper bound gives 225, so a fully white pixel still counts as paper.
unsigned char clampThreshold(int t) { return static_cast<unsigned char>(std::min(200, std::max(10, t))); }

}  // namespace

OCRReader::OCRReader()
    : binaryThreshold(128), rectifier(new HomographyPoseEstimator()), engine(nullptr), extractProductCodes(false),
      confidenceThreshold(DEFAULT_CONFIDENCE_THRESHOLD), patchHeight(DEFAULT_PATCH_HEIGHT), trainedData("eng")
{
}

OCRReader::~OCRReader() { releaseEngine(); }

// Resetting the pointer makes a second call harmless and lets the other methods use it as their
// test for a running engine.
void OCRReader::releaseEngine()
{
    if (engine) {
        engine->End();
        delete engine;
        engine = nullptr;
    }
}

void OCRReader::setBinaryThreshold(int threshold) { binaryThreshold = clampThreshold(threshold); }

// With the height 86, a ratio of 4 and a tolerance of 0.5 give a patch of 387 x 86. A patch that
// already has this shape is kept; a size of zero or less leaves an empty image, for which
// readQuads returns nothing.
void OCRReader::setPatchShape(float ratio, float tolerance)
{
    const int width = static_cast<int>(patchHeight * (ratio + tolerance));
    const int height = static_cast<int>(patchHeight);
    if (patch.getWidth() == width && patch.getHeight() == height && patch.getColorFormat() == common::ECF_GRAY8 &&
        patch.getData())
        return;
    if (width <= 0 || height <= 0) {
        patch = graphics::Image();
        return;
    }
    patch = graphics::Image(width, height, common::ECF_GRAY8);
}

void OCRReader::setPatchHeight(float height)
{
    // Written as a negation so that NaN is refused as well.
    if (!(height > 0.0f))
        return;
    const int w = patch.getWidth();
    const int h = patch.getHeight();
    patchHeight = height;
    // The current pixel width already includes the tolerance, hence 0 here: a 387 x 86 patch set
    // to height 43 keeps the ratio 4.5 and becomes 193 x 43. Without a patch the height just waits
    // for the next setPatchShape.
    if (w > 0 && h > 0)
        setPatchShape(static_cast<float>(w) / static_cast<float>(h), 0.0f);
}

// Takes effect at the next setUp; a running engine keeps the language it was started with.
void OCRReader::setTrainedData(const std::string& language)
{
    if (!language.empty())
        trainedData = language;
}

void OCRReader::setUp(const Path& dataPath, const std::string& whiteList, const std::string& blackList,
                      bool numericOnly, bool extract, int threshold, bool singleWord)
{
    // Zero or a negative value keeps the limit already in force.
    if (threshold > 0)
        confidenceThreshold = threshold;
    extractProductCodes = extract;

    releaseEngine();
    engine = new tesseract::TessBaseAPI();
    const Path tessdata = dataPath.joinUTF8("tessdata");
    if (initTesseractLstm(engine, tessdata.asFSEncoding().c_str(), trainedData.c_str()) != 0) {
        logError("Couldn't initialize OCR library. Possibly the file \"tessdata/%s.traineddata\" containing training "
                 "data could not be loaded from: %s",
                 trainedData.c_str(), dataPath.asUTF8());
        releaseEngine();
        return;
    }
    // The line recogniser has no numeric mode of its own: digits only is a white list.
    std::string allowed = numericOnly && whiteList.empty() ? std::string("0123456789") : whiteList;
    // The line recogniser treats the blank as a character: a list without it
    // would drop every word gap and leave a confidence of 0.
    if (!allowed.empty() && allowed.find(' ') == std::string::npos)
        allowed += ' ';
    engine->SetVariable("tessedit_char_whitelist", allowed.c_str());
    engine->SetVariable("tessedit_char_blacklist", blackList.c_str());
    engine->SetVariable("classify_bln_numeric_mode", numericOnly ? "1" : "0");
    if (singleWord)
        engine->SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    // Read last, so that a variable in the file overrides the value set above. A file that can't
    // be opened is skipped silently.
    readVariableFile(dataPath.joinUTF8("trelvoconfig"));
}

void OCRReader::readVariableFile(const Path& file)
{
    std::ifstream in;
    common::openInputFileStream(in, file, std::ios_base::in);
    if (!in)
        return;
    tesseract::TessBaseAPI* api = engine;
    readVariables(in, [api](const std::string& name, const std::string& value) {
        return api->SetVariable(name.c_str(), value.c_str());
    });
}

void OCRReader::readVariables(std::istream& in,
                              const std::function<bool(const std::string&, const std::string&)>& set)
{
    std::string name;
    std::string value;
    while (in >> name >> value) {
        // The header was taken as the name, so the pair moves on by one token: "[a] b 1" first
        // gives "[a]" and "b", then "b" and "1".
        if (!name.empty() && name[0] == '[') {
            name = value;
            if (!(in >> value))
                break;
        }
        if (!set(name, value))
            logError("Unable to set variable '%s' with value '%s' in tesseract. Only tesseract2 variables are "
                     "supported.",
                     name.c_str(), value.c_str());
    }
}

void OCRReader::rectify(const graphics::const_Image& image, const TextQuad& quad)
{
    const float W = static_cast<float>(patch.getWidth());
    const float H = static_cast<float>(patch.getHeight());
    rectifier->clear();
    rectifier->addCorrespondence(quad.corners[0].x, quad.corners[0].y, 0.0f, 0.0f);
    rectifier->addCorrespondence(quad.corners[1].x, quad.corners[1].y, 0.0f, H);
    rectifier->addCorrespondence(quad.corners[2].x, quad.corners[2].y, W, H);
    rectifier->addCorrespondence(quad.corners[3].x, quad.corners[3].y, W, 0.0f);
    const float* h = rectifier->estimateHomography();
    if (!rectifier->hasValidHomography()) {
        // No usable mapping, for instance from a degenerate quad: a blank patch keeps the previous
        // quad's text from being read again.
        patch.fill(255);
        return;
    }
    math::FMatrix m(3, 3);
    for (int i = 0; i < 9; ++i)
        m.data[i] = h[i];
    patch.fill(255);
    graphics::warpImage(patch, image, m, false, 255, 4);
}

std::string OCRReader::extractProductCode(const std::string& text)
{
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '.' && c != '\n' && c != '\t' && c != '\r')
            kept.push_back(c);
    }
    // The length is counted in bytes after the removal: "12 345.678" becomes "12345678" and then
    // "123.456.78". Any other length is returned without separators.
    if (kept.size() == 8)
        kept = kept.substr(0, 3) + "." + kept.substr(3, 3) + "." + kept.substr(6, 2);
    return kept;
}

OCRResult OCRReader::recognizePatch()
{
    OCRResult result;
    const int w = patch.getWidth();
    const int h = patch.getHeight();
    if (!engine || !patch.getData() || w <= 0 || h <= 0)
        return result;
    // Paper 255, ink 0, rows top-down (the patch is stored bottom-up).
    const int t = binaryThreshold + PATCH_THRESHOLD_OFFSET;
    binarised.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = patch.getData() + static_cast<std::ptrdiff_t>(h - 1 - y) * patch.getStride();
        unsigned char* dst = &binarised[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] > t ? 255 : 0;
    }
    // One byte per pixel and w bytes per row, as the buffer has no padding. The image has to be
    // set before its resolution, which applies to the current image.
    engine->SetImage(binarised.data(), w, h, 1, w);
    engine->SetSourceResolution(PATCH_RESOLUTION_PPI);
    if (char* text = engine->GetUTF8Text()) {
        result.text = text;
        // The engine hands over ownership of the text array.
        delete[] text;
    }
    result.confidence = engine->MeanTextConf();
    if (extractProductCodes && !result.text.empty())
        result.text = extractProductCode(result.text);
    // Drops the recognition results but keeps the loaded language data for the next patch; the
    // text and confidence must be fetched before this.
    engine->Clear();
    result.confidence = applyConfidenceThreshold(result.confidence, confidenceThreshold);
    return result;
}

int OCRReader::applyConfidenceThreshold(int confidence, int threshold)
{
    // With a limit of 70, 69 becomes 0 and 70 stays. A limit of 0 turns off this test, but
    // negative confidences still become 0.
    if (confidence < 0 || (threshold > 0 && confidence < threshold))
        return 0;
    return confidence;
}

bool OCRReader::getEngineVariable(const char* name, std::string& value) const
{
    return engine && engine->GetVariableAsString(name, &value);
}

OCRResult OCRReader::read(const graphics::const_Image& image, const TextQuad& quad)
{
    rectify(image, quad);
    OCRResult r = recognizePatch();
    // Stores the corner order used for this reading, so the winning result also tells which way up
    // the text was.
    r.quad = quad;
    return r;
}

std::vector<OCRResult> OCRReader::readQuads(const graphics::const_Image& image, const std::vector<TextQuad>& quads)
{
    std::vector<OCRResult> results;
    if (!engine || !patch.getData() || image.getColorFormat() != common::ECF_GRAY8 || !image.getData())
        return results;
    // Each quad costs four recognitions, compared first within opposite orders and then between
    // the two winners. Confidences of 80, 90, 80 and 75 for rotations 0 to 3 give rotation 2 as
    // first, since a tie there goes to the later one, and rotation 1 as second, which is kept with
    // 90. A quad with four zeros adds no result, so the list can be shorter than the input.
    for (const TextQuad& q : quads) {
        const OCRResult r0 = read(image, q);
        const OCRResult r2 = read(image, q.rotated(2));
        const OCRResult& first = r2.confidence < r0.confidence ? r0 : r2;
        const OCRResult r3 = read(image, q.rotated(3));
        const OCRResult r1 = read(image, q.rotated(1));
        const OCRResult& second = r1.confidence < r3.confidence ? r3 : r1;
        if (first.confidence > 0 || second.confidence > 0)
            results.push_back(first.confidence < second.confidence ? second : first);
    }
    return results;
}

std::vector<OCRResult> OCRReader::readQuadsWithRetries(const graphics::const_Image& image,
                                                       const std::vector<TextQuad>& quads)
{
    for (int round = 0; round < 4; ++round) {
        std::vector<OCRResult> results = readQuads(image, quads);
        if (!results.empty())
            return results;
        // A remainder of 10 moves 128 to 93. The steps add up from round to round within the
        // clamp, and the last value stays in force for later calls, so a threshold that worked is
        // tried first next time.
        setBinaryThreshold(binaryThreshold + sharedRandom() % 90 - 45);
    }
    return std::vector<OCRResult>();
}

}  // namespace tracking
}  // namespace trelvo
