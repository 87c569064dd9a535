/*
 * Finds configured ID and picture markers in camera frames and reports their poses, qualities and
 * corners. readConfiguration turns each SensorCOS element into a definition and hands the list to
 * the tracking engine; processFrame then binarises, traces contours, identifies quads and stores
 * poses, with further passes at other thresholds in robust mode. A coordinate system number is the
 * definition's index plus one, and keyToCos leads from a marker key to that number. The
 * observation getters combine the engine's corner lists with the sizes in the definitions, and the
 * definitions can be written back as XML.
 */
#include "Tracking/Markers/MarkerSensor.h"

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/ContourTracer.h"
#include "Tracking/Markers/MarkerImages.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingHelpers.h"

#include <cctype>
#include <cmath>
#include <cstdio>

TRELVO_REGISTER_SENSOR(1, MarkerSensor, new ::trelvo::tracking::MarkerSensor())

namespace trelvo {
namespace tracking {

namespace {

// Used when the configured offset lies outside 1 to 254.
const unsigned char DEFAULT_THRESHOLD = 120;
const int DEFAULT_SEARCH_ITERATIONS = 5;
// A printed marker of a kilometre is far beyond any use; larger sizes only
// overflow the pose.
const float kLargestMarkerSizeMM = 1.0e6f;

// Rejects NaN, infinity, zero and negative sizes as well as those above the limit.
bool isUsableMarkerSize(float mm)
{
    return std::isfinite(mm) && mm > 0.0f && mm <= kLargestMarkerSizeMM;
}

std::string upper(std::string text)
{
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Fixed notation with six decimals, so 80 becomes "80.000000". Even the largest float needs fewer
// than 50 characters and fits the buffer.
std::string floatText(float v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(v));
    return buffer;
}

// Replaces the image unless it already has this size, and returns true when a new one was created.
// The old pixels are lost in that case.
bool ensureImage(std::unique_ptr<graphics::Image>& image, int w, int h)
{
    if (!image || image->getWidth() != w || image->getHeight() != h) {
        image.reset(new graphics::Image(w, h, common::ECF_GRAY8));
        return true;
    }
    return false;
}

}  // namespace

MarkerSensor::MarkerSensor()
    : robust(false), searchIterations(DEFAULT_SEARCH_ITERATIONS), threshold(DEFAULT_THRESHOLD), vertexThreshold(10),
      edgeRefinementMode(2), pictureKeyCounter(0)
{
    sensorType = 1;
    seedRandomFromClock();
}

MarkerSensor::~MarkerSensor() {}

// The threshold has to be read before the coordinate systems, because picture templates are
// prepared with it. The first invalid SensorCOS ends the read with false, and the engine is then
// not given the new definitions.
bool MarkerSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    keyToCos.clear();
    definitions.clear();

    const std::string parameters = xpath + "/Parameters/MarkerTrackingParameters";
    const int offset = xml.getInt(parameters, "/ThresholdOffset/text()");
    // An offset of 0 or 300 falls back to 120. The range also keeps the cast to unsigned char
    // lossless and excludes 255, which no pixel can exceed.
    threshold = offset >= 1 && offset <= 254 ? static_cast<unsigned char>(offset) : DEFAULT_THRESHOLD;
    // Only "fast", in upper or lower case, turns robust mode off; any other text leaves it on.
    robust = upper(xml.getString(parameters, "/TrackingQuality/text()")) != "FAST";
    const int iterations = xml.getInt(parameters, "/NumberOfSearchIterations/text()");
    searchIterations = iterations >= 1 ? iterations : DEFAULT_SEARCH_ITERATIONS;

    const int count = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    // XPath positions start at 1, not 0.
    for (int i = 1; i <= count; ++i) {
        if (readCoordinateSystem(xml, xpath + "/SensorCOS[" + std::to_string(i) + "]") == 0)
            return false;
    }
    tracking.setMarkers(definitions);
    return true;
}

// Returns a new grey image that the caller owns, or null after logging when loading fails.
graphics::Image* MarkerSensor::readReferenceImage(xml::IXml& xml, const std::string& p)
{
    const std::string element = p + "/Parameters/MarkerParameters/ReferenceImage/";
    std::unique_ptr<graphics::Image> image(loadReferenceImageFromXml(xml, getBasePath(), element));
    if (!image) {
        logError("ERROR Could not read reference image %s",
                 xml.getString(p, "/Parameters/MarkerParameters/ReferenceImage/text()").c_str());
        return nullptr;
    }
    // An embedded Base64 image keeps the origin flag it was loaded with; for other types the flag
    // is set to upper left.
    if (xml.getString(element, "@Type") != "base64Binary")
        image->setOriginIsUpperLeft(true);
    std::unique_ptr<graphics::Image> grey(new graphics::Image());
    grey->convertToGray(*image, true);
    return grey.release();
}

// Reads one SensorCOS and returns its number, or 0 when the element is invalid. The definition is
// appended only at the very end, so a rejected element adds nothing to the list.
int MarkerSensor::readCoordinateSystem(xml::IXml& xml, const std::string& p)
{
    // Must equal the index that push_back gives below plus one, since storePoses and
    // definitionOfKey convert between the two.
    const int cos = static_cast<int>(definitions.size()) + 1;
    MarkerDefinition d;
    d.cosName = SensorCOSParameterParser(xml, p).getSensorCosID();

    const std::string marker = p + "/Parameters/MarkerParameters";
    d.key = xml.getInt(marker, "/MatrixID/text()");
    // Negative keys keep pictures without a MatrixID apart from ID markers: the first gets -1, the
    // second -2.
    if (d.key == 0 && xml.getInt(("count(" + marker + "/ReferenceImage)").c_str()) > 0)
        d.key = -(++pictureKeyCounter);

    float widthMM = xml.getFloat(marker, "/ReferenceImage/@WidthMM");
    float heightMM = xml.getFloat(marker, "/ReferenceImage/@HeightMM");
    // The attributes count only as a pair. With WidthMM 100, HeightMM 0 and Size 80, the marker
    // becomes 80 x 80.
    if (widthMM == 0.0f || heightMM == 0.0f)
        widthMM = heightMM = xml.getFloat(marker, "/Size/text()");

    const std::string text = xml.getString(marker, "/ReferenceImage/text()");
    const bool picture = !text.empty() && text != "(null)";
    if (picture) {
        const std::string binary = xml.getString(marker, "/ReferenceImage/@Binary");
        if (binary.empty() || binary == "0" || binary == "false") {
            d.binary = false;
        } else if (binary == "1" || binary == "true") {
            d.binary = true;
        } else {
            logError("ERROR Marker XML configuration is invalid: Binary XML attribute contains an invalid value.");
            return 0;
        }
        d.qualityThreshold = xml.getFloat(marker, "/ReferenceImage/@QualityThreshold");
        std::unique_ptr<graphics::Image> image(readReferenceImage(xml, p));
        if (!image)
            return 0;
        const int pw = image->getWidth();
        const int ph = image->getHeight();
        // With no size from either source, one pixel counts as one millimetre. Otherwise the
        // height/width ratios may differ by at most 0.05: 100 x 50 mm fits 640 x 320 px (0.5 and
        // 0.5) but not 640 x 400 px (0.625). The negated comparison also rejects NaN.
        if (widthMM == 0.0f || heightMM == 0.0f) {
            widthMM = static_cast<float>(pw);
            heightMM = static_cast<float>(ph);
        } else if (!(std::fabs(heightMM / widthMM - static_cast<float>(ph) / static_cast<float>(pw)) <= 0.05f)) {
            logError("ERROR Dimension of the template image has been determined as %f x %f, while the pixel "
                     "dimension is %d x %d. The aspect ratios differ too much for the tracker to work correctly.",
                     static_cast<double>(widthMM), static_cast<double>(heightMM), pw, ph);
            return 0;
        }
        d.markerTemplate.reset(prepareMarkerTemplate(*image, d.qualityThreshold, d.binary, threshold));
        if (!d.markerTemplate)
            return 0;
        d.referenceImageText = text;
        if (xml.getString(marker, "/ReferenceImage/@Type") == "base64Binary") {
            for (const char* name : {"Type", "WidthPX", "HeightPX", "Format", "BytesPerPixel"}) {
                const std::string value = xml.getString(marker, std::string("/ReferenceImage/@") + name);
                if (!value.empty())
                    d.embeddedImageAttributes.emplace_back(name, value);
            }
        }
    }

    // If a key occurs twice, the later coordinate system replaces the earlier one in this map.
    keyToCos[d.key] = cos;
    cosNames[cos] = d.cosName;
    // The size rule follows the element's text: "(null)" is an ID marker sized like a picture.
    if (!text.empty() && xml.getInt(("count(" + marker + "/Size)").c_str()) == 0) {
        d.sizeFromSizeElement = false;
        d.widthMM = widthMM;
        d.heightMM = heightMM;
    } else {
        d.sizeFromSizeElement = true;
        d.widthMM = d.heightMM = widthMM;
    }
    // Checked after all fallbacks, so a size that is still zero here makes the element invalid.
    if (!isUsableMarkerSize(d.widthMM) || !isUsableMarkerSize(d.heightMM)) {
        logError("ERROR Marker XML configuration is invalid: the size of marker '%s' (%g x %g mm) must be above 0 "
                 "and at most %g mm.",
                 d.cosName.c_str(), static_cast<double>(d.widthMM), static_cast<double>(d.heightMM),
                 static_cast<double>(kLargestMarkerSizeMM));
        return 0;
    }
    definitions.push_back(d);
    return cos;
}

void MarkerSensor::setCamera(const MobileCamera& camera)
{
    tracking.setCamera(camera);
}

// Runs up to searchIterations passes over one frame and stops at the first that yields a pose.
// Without robust mode there is a single pass.
void MarkerSensor::processFrame(Frame* frame)
{
    graphics::Image* image = frame ? frame->getTrackingImage() : nullptr;
    if (!image || !image->getData())
        return;
    // Cleared only once there is image data, so a frame without any leaves the previous poses and
    // qualities in place.
    poses.clear();
    qualities.clear();

    const int w = image->getWidth();
    const int h = image->getHeight();
    // The three work images are replaced together, so checking the size of one is enough.
    if (!binaryImage || !boundaryImage || !greyImage || binaryImage->getWidth() != w ||
        binaryImage->getHeight() != h) {
        binaryImage.reset();
        ensureImage(binaryImage, w, h);
        boundaryImage.reset();
        ensureImage(boundaryImage, w, h);
        greyImage.reset();
        ensureImage(greyImage, w, h);
    }
    if (!binaryImage->getData() || !boundaryImage->getData())
        return;

    // A frame that is already GRAY8 is used directly and not copied.
    const graphics::Image* grey = image;
    if (image->getColorFormat() != common::ECF_GRAY8) {
        greyImage->convertToGray(*image, true);
        grey = greyImage.get();
    }

    graphics::ContourTracer tracer;
    for (int pass = 0; pass < searchIterations; ++pass) {
        // Rows are reversed exactly when the grey image starts at the upper left, so the binary
        // image ends up with a lower-left origin in both cases. Its row order can therefore differ
        // from that of the grey image passed beside it to identifyQuad.
        graphics::thresholdImage(*grey, *binaryImage, threshold, grey->isOriginUpperLeft());
        graphics::markBoundaryPixels(*binaryImage, *boundaryImage);
        tracer.reset();
        tracer.trace(*boundaryImage);

        // Called once per pass, not once per frame, and before setPassThreshold and the first
        // identifyQuad.
        tracking.beginFrame();
        tracking.setPassThreshold(threshold);
        graphics::QuadExtractor extractor(vertexThreshold);
        extractor.setEdgeRefinementMode(edgeRefinementMode);
        for (int i = 0; i < tracer.count(); ++i) {
            const graphics::Contour& contour = tracer.contour(i);
            const std::vector<graphics::Quad> quads = extractor.extractQuads(contour, true);
            // At most one quad per contour is examined, the first, and only if the contour is
            // closed within the given distance.
            if (!quads.empty() && contour.isClosed(1.415f))
                tracking.identifyQuad(quads[0], *grey, *binaryImage);
        }
        // Comes after all quads of the pass are identified and before storePoses, so that poses
        // are estimated after the corner refinement.
        if (edgeRefinementMode != 0)
            tracking.refineCorners(extractor, *grey);
        storePoses();

        if (!poses.empty() || !robust)
            break;
        // Maps a draw to 60 to 199: 1234 % 140 is 114, which gives 174. The value goes into the
        // member, so a threshold that found a marker is where the next frame starts, and it is
        // also what writeSensorConfiguration writes as ThresholdOffset.
        threshold = static_cast<unsigned char>(sharedRandom() % 140 + 60);
    }
}

void MarkerSensor::storePoses()
{
    // Quality rises with the share of the image the marker covers, starting at 0.5. In a 640 x 480
    // image (307200 px) a marker area of 30720 gives 0.5 * (0.1 + 1) = 0.55.
    const float area = static_cast<float>(binaryImage->getWidth()) * static_cast<float>(binaryImage->getHeight());
    for (size_t i = 0; i < definitions.size(); ++i) {
        const MarkerDefinition& d = definitions[i];
        math::FMatrix pose;
        if (!tracking.estimatePose(d.key, d.widthMM, d.heightMM, pose))
            continue;
        const int cos = static_cast<int>(i) + 1;
        poses[cos] = pose;
        qualities[cos] = 0.5f * (tracking.markerArea(d.key) / area + 1.0f);
    }
}

// Returns null for an unknown key. The range check is needed because readCoordinateSystem records
// the key before its size check, so after a failed read an entry can point past the last
// definition. The pointer holds only until definitions changes.
const MarkerDefinition* MarkerSensor::definitionOfKey(int key) const
{
    std::map<int, int>::const_iterator it = keyToCos.find(key);
    if (it == keyToCos.end() || it->second < 1 || it->second > static_cast<int>(definitions.size()))
        return nullptr;
    return &definitions[static_cast<size_t>(it->second - 1)];
}

// Lists outer corners first, then inner ones, with one group of four per key and list. Keys
// without a definition are left out, as their size is unknown.
void MarkerSensor::getMarkerCorners(std::vector<CalibrationCorner>& out) const
{
    out.clear();
    for (const std::vector<MarkerCornerObservation>* list :
         {&tracking.outerCornerList(), &tracking.innerCornerList()}) {
        std::map<int, size_t> lastGroup;
        // Later groups overwrite earlier ones, so the last group of a key wins. Writing the bound
        // as i + 3 avoids unsigned wrap-around on an empty list and drops an incomplete tail: 10
        // entries give groups at 0 and 4.
        for (size_t i = 0; i + 3 < list->size(); i += 4)
            lastGroup[(*list)[i].key] = i;
        for (const std::map<int, size_t>::value_type& entry : lastGroup) {
            const MarkerDefinition* d = definitionOfKey(entry.first);
            if (!d)
                continue;
            const int cos = keyToCos.at(entry.first);
            for (size_t k = 0; k < 4; ++k) {
                const MarkerCornerObservation& o = (*list)[entry.second + k];
                // Model coordinates are fractions of the marker's sides: 0.5 on an 80 mm wide
                // marker becomes 40 mm. The marker plane is z = 0.
                out.push_back({cos, o.imageX, o.imageY, o.modelX * d->widthMM, o.modelY * d->heightMM, 0.0f});
            }
        }
    }
}

std::vector<CornerObservation> MarkerSensor::getCornerObservations()
{
    std::vector<CalibrationCorner> corners;
    getMarkerCorners(corners);
    return corners;
}

// Unlike getMarkerCorners, this keeps each outer group as its own observation, even when a key
// repeats. An inner group joins the first observation with its key or starts a new one whose outer
// corners stay missing.
std::vector<MarkerObservation> MarkerSensor::getMarkerObservations() const
{
    std::vector<MarkerObservation> result;
    // Outer corners go to slots 0 to 3 and inner ones to 4 to 7. For a key without a definition
    // the scale is 0, so the model coordinates collapse to 0 while the image coordinates remain.
    auto fill = [&](MarkerObservation& o, const std::vector<MarkerCornerObservation>& list, size_t first, int slot) {
        const MarkerDefinition* d = definitionOfKey(o.key);
        const float w = d ? d->widthMM : 0.0f;
        const float h = d ? d->heightMM : 0.0f;
        for (size_t k = 0; k < 4; ++k) {
            const MarkerCornerObservation& c = list[first + k];
            o.corners[static_cast<size_t>(slot) + k] = {c.imageX, c.imageY, c.modelX * w, c.modelY * h, 0.0f};
        }
    };
    const std::vector<MarkerCornerObservation>& outer = tracking.outerCornerList();
    const std::vector<MarkerCornerObservation>& inner = tracking.innerCornerList();
    for (size_t i = 0; i + 3 < outer.size(); i += 4) {
        MarkerObservation o;
        o.key = outer[i].key;
        fill(o, outer, i, 0);
        o.outerMissing = false;
        result.push_back(o);
    }
    for (size_t i = 0; i + 3 < inner.size(); i += 4) {
        MarkerObservation* existing = nullptr;
        for (MarkerObservation& o : result)
            if (o.key == inner[i].key) {
                existing = &o;
                break;
            }
        if (!existing) {
            result.push_back(MarkerObservation());
            // Fetched after push_back, which may move the vector's elements; the pointer is not
            // used beyond this round of the loop.
            existing = &result.back();
            existing->key = inner[i].key;
        }
        fill(*existing, inner, i, 4);
        existing->innerMissing = false;
    }
    // The pose is found in two steps, from key to coordinate system and from there to the pose;
    // either may fail.
    for (MarkerObservation& o : result) {
        std::map<int, int>::const_iterator cos = keyToCos.find(o.key);
        std::map<int, math::FMatrix>::const_iterator pose =
            cos == keyToCos.end() ? poses.end() : poses.find(cos->second);
        o.pose = pose == poses.end() ? math::FMatrix(4, 4) : pose->second;
    }
    return result;
}

void MarkerSensor::writeConfiguration(xml::IXml& xml, const std::string& parentXpath)
{
    writeSensorConfiguration(xml, parentXpath);
}

// Returns true when at least one definition was written. The Sensor node and its parameters are
// added even if there are none.
bool MarkerSensor::writeSensorConfiguration(xml::IXml& xml, const std::string& parent)
{
    xml.addNode(parent, "Sensor", "");
    // The node is added before counting, so the count is its own 1-based position: with two
    // sensors already there, this is Sensor[3].
    const std::string s = parent + "/Sensor[" + std::to_string(xml.getNodeCount(parent + "/Sensor")) + "]";
    xml.setAttribute(s.c_str(), "Type", getSensorTypeName());
    xml.addNode(s, "SensorID", sensorID);
    xml.addNode(s, "Parameters", "");
    xml.addNode(s + "/Parameters", "MarkerTrackingParameters", "");
    const std::string mtp = s + "/Parameters/MarkerTrackingParameters";
    xml.addNode(mtp, "TrackingQuality", robust ? "robust" : "fast");
    xml.addNode(mtp, "ThresholdOffset", std::to_string(static_cast<int>(threshold)));
    bool written = false;
    for (const MarkerDefinition& d : definitions) {
        xml.addNode(s, "SensorCOS", "");
        const std::string e = s + "/SensorCOS[" + std::to_string(xml.getNodeCount(s + "/SensorCOS")) + "]";
        xml.addNode(e, "SensorCosID", d.cosName);
        xml.addNode(e, "Parameters", "");
        xml.addNode(e + "/Parameters", "MarkerParameters", "");
        const std::string m = e + "/Parameters/MarkerParameters";
        // A square marker stores its side as Size; unequal sides go into the WidthMM and HeightMM
        // attributes of a picture's ReferenceImage below.
        if (d.widthMM == d.heightMM)
            xml.addNode(m, "Size", floatText(d.widthMM));
        // Generated negative keys are not written, because reading a picture without a MatrixID
        // assigns one again.
        if (d.key > 0)
            xml.addNode(m, "MatrixID", std::to_string(d.key));
        if (d.isPicture()) {
            xml.addNode(m, "ReferenceImage", d.referenceImageText);
            const std::string r = m + "/ReferenceImage";
            for (const std::pair<std::string, std::string>& a : d.embeddedImageAttributes)
                xml.setAttribute(r.c_str(), a.first, a.second);
            if (d.widthMM != d.heightMM) {
                xml.setAttribute(r.c_str(), "WidthMM", floatText(d.widthMM));
                xml.setAttribute(r.c_str(), "HeightMM", floatText(d.heightMM));
            }
            xml.setAttribute(r.c_str(), "Binary", d.binary ? "1" : "0");
            xml.setAttribute(r.c_str(), "QualityThreshold", floatText(d.qualityThreshold));
        }
        written = true;
    }
    return written;
}

// Gives text such as "2:80.000000", or an empty string when the number is out of range or the
// marker is not square.
std::string MarkerSensor::cosSizeEntry(int cos) const
{
    if (cos < 1 || cos > static_cast<int>(definitions.size()))
        return std::string();
    const MarkerDefinition& d = definitions[static_cast<size_t>(cos - 1)];
    if (d.widthMM != d.heightMM)
        return std::string();
    return std::to_string(cos) + ":" + floatText(d.widthMM);
}

// An unknown command answers with a single space, which tells it apart from a getCosSize request
// without a result, answered by an empty string.
std::string MarkerSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command != "getCosSize")
        return " ";
    if (parameter.empty())
        return std::string();
    if (parameter == "all") {
        std::string answer;
        for (size_t i = 1; i <= definitions.size(); ++i) {
            // The separator is added even around an empty entry, so with a non-square second
            // marker two spaces stand between entries 1 and 3.
            if (i > 1)
                answer += ' ';
            answer += cosSizeEntry(static_cast<int>(i));
        }
        return answer;
    }
    // Text that is not a number becomes index 0, which cosSizeEntry answers with an empty string
    // because numbering starts at 1.
    int index = 0;
    if (!common::stringToInt(parameter, index))
        index = 0;
    return cosSizeEntry(index);
}

}  // namespace tracking
}  // namespace trelvo
