#include "Tracking/Codes/BarCodeSensorSource.h"

#include "Common/Types/Frame.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCosParameters.h"
#include "Tracking/Framework/SensorFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

TRELVO_REGISTER_SENSOR(9, BarCodeSensorSource, new ::trelvo::tracking::BarCodeSensorSource())

namespace trelvo {
namespace tracking {

namespace {

// The shorter side's share of the crop box, as a float.
const float CROP_SHARE = 0.9f;
// A row-scanned linear result stands when its scan line is within this
// angle of the bars' normal; steeper lines may have entered through the
// bars' ends and read part of a symbol as another one.
const float MAX_SCAN_SKEW_DEGREES = 18.0f;

math::FMatrix identity4()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

}  // namespace

std::map<std::string, int> BARCODE_FORMAT_NAMES;

BarCodeSensorSource::BarCodeSensorSource()
    : found(false), showRecognizedPoints(false), useCropBox(false), lastWidth(0), lastHeight(0), lastPointCount(0)
{
    sensorType = 9;
    static std::once_flag filled;
    std::call_once(filled, [] {
        if (BARCODE_FORMAT_NAMES.empty()) {
            for (int n = 1; n <= BARCODE_FORMAT_COUNT; ++n)
                BARCODE_FORMAT_NAMES[barcodeFormatName(n)] = n;
        }
    });
}

BarCodeSensorSource::~BarCodeSensorSource() {}

bool BarCodeSensorSource::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    const int cosCount = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    for (int i = 1; i <= cosCount; ++i)
        SensorCosParameters::addCoordinateSystem(*this, xml, xpath + "/SensorCOS[" + std::to_string(i) + "]");

    hints.formats = 0;
    const std::string formats = xpath + "/Parameters/UsedFormats/Format";
    const int formatCount = xml.getInt(("count(" + formats + ")").c_str());
    for (int i = 1; i <= formatCount; ++i) {
        const std::string name = xml.getString((formats + "[" + std::to_string(i) + "]/text()").c_str());
        const auto named = BARCODE_FORMAT_NAMES.find(name);
        const int number = named == BARCODE_FORMAT_NAMES.end() ? 0 : named->second;
        hints.formats |= barcodeFormatBit(number);
    }
    if (formatCount == 0) {
        for (int n = 1; n <= BARCODE_FORMAT_COUNT; ++n)
            hints.formats |= barcodeFormatBit(n);
    }

    const auto present = [&](const char* name) {
        return xml.getInt(("count(" + xpath + "/Parameters/" + name + ")").c_str()) > 0;
    };
    hints.tryHarder = present("TryHarder");
    showRecognizedPoints = present("BarCodeShowRecognizedPoints");
    useCropBox = present("BarCodeUseCropBox");
    return true;
}

void BarCodeSensorSource::updateCropBox(int w, int h)
{
    if (w == lastWidth && h == lastHeight)
        return;
    if (useCropBox) {
        // The float share times the side in double precision: 480 gives 431.
        int a = static_cast<int>(static_cast<double>(std::min(w, h)) * static_cast<double>(CROP_SHARE));
        a -= a % 8;
        cropBox.left = (w - a) / 2;
        cropBox.top = (h - a) / 2;
        cropBox.width = a;
        cropBox.height = a;
    } else {
        cropBox.left = 0;
        cropBox.top = 0;
        cropBox.width = w;
        cropBox.height = h;
    }
    lastWidth = w;
    lastHeight = h;
}

void BarCodeSensorSource::processFrame(Frame* frame)
{
    if (!frame || !frame->isTrackable())
        return;
    const graphics::Image* grey = frame->getGrayImage();
    graphics::Image converted;
    if (!grey || !grey->getData()) {
        // A frame without a captured timestamp has no cached grey image.
        converted.convertToGray(*frame->getTrackingImage(), true);
        grey = &converted;
    }
    processImage(*grey, &frame->getVisualization());
}

void BarCodeSensorSource::processImage(const graphics::const_Image& grey, VisualizationLines* lines)
{
    const int w = grey.getWidth();
    const int h = grey.getHeight();
    if (grey.getColorFormat() != common::ECF_GRAY8 || !grey.getData() || w <= 0 || h <= 0)
        return;
    updateCropBox(w, h);

    // The decoder reads rows top-down: a bottom-up image is read in place
    // from its last row with a negative stride; the image is never changed.
    const int stride = grey.getStride();
    BarcodeBitmap bitmap;
    bitmap.pixels = grey.isOriginUpperLeft() ? grey.getData() : grey.getData() + static_cast<std::ptrdiff_t>(h - 1) * stride;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.stride = grey.isOriginUpperLeft() ? stride : -stride;
    bitmap.left = cropBox.left;
    bitmap.top = cropBox.top;
    bitmap.cropWidth = cropBox.width;
    bitmap.cropHeight = cropBox.height;

    if (showRecognizedPoints && lines) {
        pointsMarker.setLines(lines, h);
        pointsMarker.setCropBox(cropBox.left, cropBox.top, cropBox.width, cropBox.height);
        hints.resultPointCallback = &pointsMarker;
    }
    int r = decodeChecked(bitmap);
    if (r != 0 && !hints.tryHarder) {
        pointsMarker.setLines(nullptr, 0);
        r = decodeChecked(bitmap.rotateCounterClockwise());
    }
    if (orientedSearch && (r != 0 || isLinearBarcodeText(resultText))) {
        if (r != 0) {
            r = decodeAlongBars(bitmap);
        } else {
            // Row scans can misread a symbol as another one; the reading
            // along the symbol's axis decides.
            // Row scans can misread a symbol as another one: the text stands
            // when it reads again across the bars along its scan line, else
            // the reading along the symbol's axis decides.
            const std::string rowText = resultText;
            if (confirmAlongLine(bitmap, rowText)) {
                linearOutline = rowOutline;
            } else {
                r = decodeAlongBars(bitmap);
                if (r != 0 && resultText == rowText)
                    resultText = "zxing::ReaderException: No barcode found";
            }
        }
        // The corners of a linear result are in crop-box pixels whichever
        // step read it: they are drawn.
        if (r == 0 && hints.resultPointCallback) {
            if (showRecognizedPoints && lines)
                pointsMarker.setLines(lines, h);
            for (int i = 0; i < 4; ++i)
                hints.resultPointCallback->foundPossibleResultPoint(linearOutline.x[i], linearOutline.y[i]);
        }
    }
    found = r == 0;
    lastPointCount = pointsMarker.getPointCount();
    pointsMarker.setLines(nullptr, 0);
}

int BarCodeSensorSource::decode(const BarcodeBitmap& bitmap)
{
    poses.clear();
    const int r = decodeBarcode(bitmap, hints, resultText);
    if (r == 0)
        poses[1] = identity4();
    return r;
}

int BarCodeSensorSource::decodeChecked(const BarcodeBitmap& bitmap)
{
    if (!orientedSearch)
        return decode(bitmap);
    // Points are told only for a result that stands.
    ResultPointCallback* callback = hints.resultPointCallback;
    hints.resultPointCallback = nullptr;
    poses.clear();
    BarcodeOutline outline;
    int r = decodeBarcode(bitmap, hints, resultText, &outline);
    hints.resultPointCallback = callback;
    rowOutline = outline;
    if (r == 0 && isLinearBarcodeText(resultText) &&
        !OrientedBarcodeSearch::crossesBars(bitmap, outline.x[0], outline.y[0], outline.x[1], outline.y[1],
                                            MAX_SCAN_SKEW_DEGREES)) {
        resultText = "zxing::ReaderException: No barcode found";
        r = BARCODE_READER_FAILURE;
    }
    if (r == 0) {
        poses[1] = identity4();
        // A linear result's corners are told once it stands.
        if (callback && !isLinearBarcodeText(resultText))
            for (int i = 0; i < 4; ++i)
                callback->foundPossibleResultPoint(outline.x[i], outline.y[i]);
    }
    return r;
}

bool BarCodeSensorSource::confirmAlongLine(const BarcodeBitmap& bitmap, const std::string& text)
{
    const float dx = rowOutline.x[1] - rowOutline.x[0], dy = rowOutline.y[1] - rowOutline.y[0];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 8.0f)
        return false;
    BarRegion line;
    line.cx = 0.5f * (rowOutline.x[0] + rowOutline.x[1]);
    line.cy = 0.5f * (rowOutline.y[0] + rowOutline.y[1]);
    line.nx = dx / length;
    line.ny = dy / length;
    line.tx = -line.ny;
    line.ty = line.nx;
    line.halfHeight = 10.0f;
    // The scan line ends at the outer bars: room for the quiet zones, then
    // more; fine bars also at a quarter-pixel shift of the samples.
    const float cx = line.cx, cy = line.cy;
    for (float room : {0.12f, 0.25f})
        for (float shift : {0.0f, 0.25f}) {
            line.halfLength = 0.5f * length + std::max(16.0f, room * length);
            line.cx = cx + shift * line.nx;
            line.cy = cy + shift * line.ny;
            std::string again;
            if (search.decodeRegion(bitmap, line, hints, again, nullptr, 2) == 0 && again == text)
                return true;
        }
    return false;
}

int BarCodeSensorSource::decodeAlongBars(const BarcodeBitmap& bitmap)
{
    poses.clear();
    search.findRegions(bitmap, regions);
    int r = BARCODE_READER_FAILURE;
    std::string failure;
    for (const BarRegion& region : regions) {
        BarcodeOutline outline;
        std::string text;
        r = search.decodeRegion(bitmap, region, hints, text, &outline);
        if (r != 0) {
            // Once more with more room beyond the outer bars, where three
            // profiles must agree.
            BarRegion longer = region;
            longer.halfLength *= 1.2f;
            r = search.decodeRegion(bitmap, longer, hints, text, &outline, 3);
        }
        // A tall region may have joined bar-like clutter beside the symbol:
        // windows of it along the bars, 48 pixels apart (at most six).
        const float window = 32.0f;
        const int windows = region.halfHeight > 1.5f * window
                                ? std::min(6, 2 + static_cast<int>((2.0f * (region.halfHeight - window)) / 48.0f))
                                : 0;
        for (int k = 0; r != 0 && k < windows; ++k) {
            const float offset =
                -(region.halfHeight - window) + 2.0f * (region.halfHeight - window) * static_cast<float>(k) /
                                                    static_cast<float>(windows - 1);
            BarRegion part = region;
            part.halfHeight = window;
            part.cx = region.cx + offset * region.tx;
            part.cy = region.cy + offset * region.ty;
            r = search.decodeRegion(bitmap, part, hints, text, &outline, 3);
        }
        if (r != 0) {
            failure = text;
            continue;
        }
        resultText = text;
        poses[1] = identity4();
        linearOutline = outline;
        return r;
    }
    if (!failure.empty())
        resultText = failure;
    return r;
}

void BarCodeSensorSource::clearResult()
{
    found = false;
    resultText.clear();
}

int BarCodeSensorSource::getAdditionalValues(int, std::string& values)
{
    if (resultText.empty())
        return 0;
    values = resultText;
    return 1;
}

std::string BarCodeSensorSource::sensorCommand(const std::string& command, const std::string&)
{
    if (command == "getNumberOfPossiblePoints")
        return common::toString(lastPointCount);
    return " ";
}

}  // namespace tracking
}  // namespace trelvo
