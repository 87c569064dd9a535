/*
 * Leaves barcode decoding and text reading to two workers and publishes their finished results in
 * maps that are rebuilt for each frame. readConfiguration stops both workers, replaces their
 * settings and starts them again. processFrame then polls: an idle worker either has a result to
 * collect or is given a new job, so a result appears in a later call than the one that submitted
 * its image. The busy flags are the handover: processFrame touches the barcode sensor and the text
 * reader only while their worker is idle.
 */
#include "Tracking/Codes/BarcodeOCRSensor.h"

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

TRELVO_REGISTER_SENSOR(7, BarcodeOCRSensor, new ::trelvo::tracking::BarcodeOCRSensor())

namespace trelvo {
namespace tracking {

namespace {

const float DEFAULT_RATIO = 5.0f;
const float DEFAULT_TOLERANCE = 1.25f;
const char* const ITF_PREFIX = "ITF::";
// Five characters of "ITF::" plus fourteen digits.
const size_t ITF14_TEXT_LENGTH = 19;

math::FMatrix identity4()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

}  // namespace

BarcodeOCRSensor::BarcodeOCRSensor() : drawRectangles(false)
{
    sensorType = 7;
    ocrReader.setPatchShape(DEFAULT_RATIO, DEFAULT_TOLERANCE);
    // Set before the start, because the worker's loop ends at its first wake without a reader.
    ocrThread.setReader(&ocrReader);
    ocrThread.start();
}

BarcodeOCRSensor::~BarcodeOCRSensor() { stopWorkers(); }

// Each join lets a running job finish and clears the pointer its worker holds, so setReader or
// setSensor has to be called again before the next start.
void BarcodeOCRSensor::stopWorkers()
{
    ocrThread.join();
    barcodeThread.join();
}

// Weights 3 and 1 alternate from the left over the first thirteen digits. For 00012345678905 the
// sum is 85, so the check digit is 10 - 5 = 5, which matches. The outer % 10 turns 10 into 0 when
// the sum ends in 0.
bool BarcodeOCRSensor::passesGs1Check(const std::string& d)
{
    if (d.size() != 14)
        return false;
    int sum = 0;
    for (size_t i = 0; i < 14; ++i) {
        if (d[i] < '0' || d[i] > '9')
            return false;
        if (i < 13)
            sum += (i % 2 == 0 ? 3 : 1) * (d[i] - '0');
    }
    return d[13] - '0' == (10 - sum % 10) % 10;
}

bool BarcodeOCRSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    if (!Sensor::readConfiguration(xml, xpath, base))
        return false;

    // Both workers stay idle while their sensor and engine are replaced.
    stopWorkers();
    barcodeSensor.reset();
    // Restarts the text worker on every way out from here on, the failing ones included. The
    // reader is handed over again because join cleared it.
    struct RestartText {
        BarcodeOCRSensor& s;
        ~RestartText()
        {
            s.ocrThread.setReader(&s.ocrReader);
            s.ocrThread.start();
        }
    } restart{*this};

    const std::string barcodePath = xpath + "/Parameters/Barcode";
    if (xml.getInt(("count(" + barcodePath + ")").c_str()) == 1) {
        std::unique_ptr<BarCodeSensorSource> sensor(new BarCodeSensorSource());
        if (sensor->readConfiguration(xml, barcodePath, base)) {
            // The worker gets a plain pointer and barcodeSensor stays the owner, so the worker
            // must be joined before this is reset. If the configuration fails, barcodeSensor stays
            // null and text reading goes on alone.
            barcodeSensor = std::move(sensor);
            barcodeThread.setSensor(barcodeSensor.get());
            barcodeThread.start();
        } else {
            logWarning("Failed to initialize barcode reader from XML configuration");
        }
    }

    const std::string ocr = xpath + "/Parameters/OCR";
    const auto has = [&](const char* name) {
        return xml.getInt(("count(" + ocr + "/@" + name + ")").c_str()) > 0;
    };
    const auto number = [&](const char* name) { return xml.getFloat((ocr + "/@" + name).c_str()); };
    const auto text = [&](const char* name) { return xml.getString((ocr + "/@" + name).c_str()); };

    if (has("FixedRectX1") && has("FixedRectY1") && has("FixedRectX2") && has("FixedRectY2")) {
        const float x1 = number("FixedRectX1");
        const float y1 = number("FixedRectY1");
        const float x2 = number("FixedRectX2");
        const float y2 = number("FixedRectY2");
        const auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
        // Corners are stored as origin and size: (0.1, 0.2) to (0.6, 0.5) gives width 0.5 and
        // height 0.3.
        if (x1 < x2 && y1 < y2 && unit(x1) && unit(y1) && unit(x2) && unit(y2)) {
            fixedRect.reset(new FixedTextRect());
            fixedRect->x = x1;
            fixedRect->y = y1;
            fixedRect->width = x2 - x1;
            fixedRect->height = y2 - y1;
        } else {
            logError("%s", "\nCouldn't set fixed rectangle coordinates. Make sure that the following is satisfied\n"
                           "\tAll arguments should be given as the ratio of image coordinates, and have to be in the "
                           "range 0 to 1.\n\tFurther, following has to be satisfied: x1 < x2 and y1 < y2.");
        }
    }

    const int threshold = static_cast<int>(number("BinaryThreshold"));
    // Tested before the cast to unsigned char, which would turn 256 into 0.
    if (threshold < 1 || threshold > 255) {
        logError("BarcodeOCRSensor: Binary threshold from XML file is %d, but must be in range [1, 255]", threshold);
        return false;
    }
    regionFinder.setThreshold(static_cast<unsigned char>(threshold));

    if (has("PatchHeight"))
        ocrReader.setPatchHeight(number("PatchHeight"));
    if (has("TrainedData"))
        ocrReader.setTrainedData(text("TrainedData"));

    const float r = number("Ratio");
    const float t = number("RatioTolerance");
    // r >= t keeps ratioMin from going below zero; ratioMinWide can still be negative. Ratio 5
    // with tolerance 1.25 gives 3.75 to 6.25, and 2.5 to 7.5 for the wide band. Values that fail
    // are tolerated when there is a fixed rectangle, and the bounds then stay as they were.
    if (r > 0.0f && t > 0.0f && r >= t) {
        bounds.ratioMin = r - t;
        bounds.ratioMax = r + t;
        bounds.ratioMinWide = r - 2.0f * t;
        bounds.ratioMaxWide = r + 2.0f * t;
        ocrReader.setPatchShape(r, t);
    } else if (!fixedRect) {
        logError("BarcodeOCRSensor: Aspect ratio from XML-file is %f with tolerance %f, but the ratio and the "
                 "tolerance must be positive and must satisfy: aspectRatio >= tolerance",
                 static_cast<double>(r), static_cast<double>(t));
        return false;
    }
    drawRectangles = number("DrawRectangles") > 0.0f;

    // The text worker is still stopped here, so the reader can be changed without a lock.
    ocrReader.setUp(getBasePath(), text("WhiteList"), text("BlackList"), number("NumericOnlyMode") > 0.0f,
                    number("ExtractProductCodes") > 0.0f, static_cast<int>(number("ConfidenceThreshold")),
                    number("SingleWord") > 0.0f);
    return true;
}

void BarcodeOCRSensor::setCamera(const MobileCamera& camera) { regionFinder.setCamera(camera); }

int BarcodeOCRSensor::getAdditionalValues(int index, std::string& values)
{
    std::map<int, std::string>::const_iterator it = cosValues.find(index);
    if (it == cosValues.end())
        return 0;
    values = it->second;
    return 1;
}

// An ITF text of any other length than fourteen characters is dropped, and its lines stay with the
// worker until the next submit clears them. One with a wrong check digit is still published, but
// under another name and with quality 0.1.
void BarcodeOCRSensor::publishBarcode(const std::string& text, Frame* frame)
{
    if (text.compare(0, 5, ITF_PREFIX) != 0) {
        cosPoses[1] = identity4();
        cosValues[1] = text;
        cosQualities[1] = 1.0f;
    } else if (text.size() == ITF14_TEXT_LENGTH) {
        const std::string digits = text.substr(5);
        cosPoses[1] = identity4();
        if (passesGs1Check(digits)) {
            cosValues[1] = text;
            cosQualities[1] = 1.0f;
        } else {
            cosValues[1] = "ITF_invalid::" + digits;
            cosQualities[1] = 0.1f;
        }
    } else {
        return;
    }
    // The points drawn by the worker join the frame that shows the result.
    if (frame)
        barcodeThread.takeLines(frame->getVisualization());
}

void BarcodeOCRSensor::processFrame(Frame* frame)
{
    cosValues.clear();
    cosQualities.clear();
    cosPoses.clear();

    if (barcodeSensor && !barcodeThread.isBusy()) {
        std::string text;
        if (barcodeSensor->isFound() && barcodeSensor->getAdditionalValues(1, text) > 0) {
            // Without this the same code would be published again in the next call. No new image
            // is submitted in this call.
            barcodeSensor->clearResult();
            publishBarcode(text, frame);
        } else if (frame && frame->isTrackable()) {
            const graphics::Image* grey = frame->getGrayImage();
            graphics::Image converted;
            if (!grey || !grey->getData()) {
                converted.convertToGray(*frame->getTrackingImage(), true);
                grey = &converted;
            }
            // submit copies the pixels, so converted may go out of scope afterwards.
            barcodeThread.submit(*grey);
        }
    }

    // Runs ahead of the busy test, so regions are searched on each call; the quads are dropped
    // while the worker is still reading.
    TextRegionSearch search = regionFinder.findTextRegions(frame, bounds, fixedRect.get(), drawRectangles);
    workingImage = search.workingImage;
    if (ocrThread.isBusy())
        return;
    const std::vector<OCRResult> results = ocrThread.takeResults();
    if (!results.empty()) {
        bool first = true;
        for (const OCRResult& r : results) {
            // If all confidences are 0, coordinate system 2 stays empty for this frame.
            if (r.confidence == 0)
                continue;
            cosValues[2] = r.text;
            if (first) {
                cosQualities[2] = static_cast<float>(r.confidence) * 0.01f;
                cosPoses[2] = identity4();
                first = false;
            }
        }
        return;
    }
    if (!search.quads.empty()) {
        // Allowed only because the worker is idle here; during a job it uses the same reader.
        ocrReader.setBinaryThreshold(regionFinder.getThreshold());
        ocrThread.submit(workingImage, search.quads, search.reshapePatch, search.patchRatio);
    }
}

}  // namespace tracking
}  // namespace trelvo
