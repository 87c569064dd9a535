/*
 * Turns one visual-search result into a TrackingData document held in memory, then copies the
 * finished text to the caller's stream. The public function first settles which kind of sensor the
 * result supports; the small writers then append XML in document order: header, reference image or
 * map, threshold, footer. writeHeader leaves its outer elements open and writeFooter closes them,
 * so the two belong around the same body and take the same identifier. The writers do not escape
 * text, hence the identifier has to be XML-escaped before it reaches them.
 */
#include "Tracking/Configuration/VisualSearchConfiguration.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/Text/StringUtils.h"
#include "Common/Messages/VisualSearchProtocol.pb.h"
#include "Tracking/Configuration/StringHelpers.h"
#include "Tracking/Framework/TrackingHelpers.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace trelvo {
namespace tracking {

namespace {

// Sizes accepted as for reference images embedded in configurations.
bool isUsableImageSize(int64_t width, int64_t height)
{
    // The 64-bit parameters keep the product from wrapping for sizes that fit 32 bits: 100000 by
    // 100000 gives 10000000000, more than a 32-bit integer holds.
    return width > 0 && height > 0 && width * height <= MAX_EMBEDDED_REFERENCE_IMAGE_PIXELS;
}

// Leaves TrackingData, Sensors, Sensor, SensorCOS and the inner Parameters open, so whatever is
// written next lands among the parameters of the coordinate system.
void writeHeader(std::ostream& out, const char* subtype, const std::string& identifier)
{
    out << "<TrackingData>\n"
        << "<Sensors>\n"
        << "<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"" << subtype << "\">\n"
        << "<SensorID>Client</SensorID>\n"
        << "<Parameters>\n";
    // Compared as a std::string because == on two char pointers would compare addresses, not text.
    if (std::string(subtype) == "fast")
        out << "<MaxObjectsToTrackInParallel>1</MaxObjectsToTrackInParallel>\n"
            << "<UseExtendedInitialization>true</UseExtendedInitialization>";
    else
        out << "<FeatureOrientationAssignment>regular</FeatureOrientationAssignment>\n";
    out << "</Parameters>\n"
        << "<SensorCOS>\n"
        << "<SensorCosID>" << identifier << "</SensorCosID>\n"
        << "<Parameters>\n";
}

void writeReferenceImage(std::ostream& out, int format, int bytesPerPixel, int widthMM, int heightMM, int widthPX,
                         int heightPX, const void* data, std::size_t length)
{
    std::string base64;
    common::base64Encode(data, length, base64, false);
    out << "<ReferenceImage Type=\"base64Binary\" Format=\"" << format << "\" BytesPerPixel=\"" << bytesPerPixel
        << "\" WidthMM=\"" << widthMM << "\" HeightMM=\"" << heightMM << "\" WidthPX=\"" << widthPX
        << "\" HeightPX=\"" << heightPX << "\">" << base64 << "</ReferenceImage>\n";
}

void writeMap(std::ostream& out, const std::string& data)
{
    std::string base64;
    common::base64Encode(data.data(), data.size(), base64, false);
    // Base64 text has no square brackets, so it cannot end the CDATA section early.
    out << "<Map Type=\"base64Binary\"><![CDATA[" << base64 << "]]></Map>\n";
}

void writeOffsets(std::ostream& out)
{
    // Zero translation and the unit quaternion (0, 0, 0, 1): the offset neither moves nor turns a
    // pose.
    out << "<TranslationOffset><x>0</x><y>0</y><z>0</z></TranslationOffset>\n"
        << "<RotationOffset><x>0</x><y>0</y><z>0</z><w>1</w></RotationOffset>\n";
}

// Closes what writeHeader opened, then adds the connection. SensorID and SensorCosID must match
// the header's text, as they tie the connection to the sensor's coordinate system; a change on one
// side has to be made on the other.
void writeFooter(std::ostream& out, const std::string& identifier)
{
    out << "</Parameters>\n"
        << "</SensorCOS>\n"
        << "</Sensor>\n"
        << "</Sensors>\n"
        << "<Connections>\n"
        << "<COS>\n"
        << "<Name>" << identifier << "</Name>\n"
        << "<Fuser Type=\"SmoothingFuser\">\n"
        << "<Parameters>\n"
        << "<AlphaRotation>0.8</AlphaRotation>\n"
        << "<AlphaTranslation>1.0</AlphaTranslation>\n"
        << "<GammaRotation>0.8</GammaRotation>\n"
        << "<GammaTranslation>1.0</GammaTranslation>\n"
        << "<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>\n"
        << "</Parameters>\n"
        << "</Fuser>\n"
        << "<SensorSource trigger=\"1\">\n"
        << "<SensorID>Client</SensorID>\n"
        << "<SensorCosID>" << identifier << "</SensorCosID>\n"
        << "<HandEyeCalibration>\n";
    writeOffsets(out);
    out << "</HandEyeCalibration>\n"
        << "<COSOffset>\n";
    writeOffsets(out);
    out << "</COSOffset>\n"
        << "</SensorSource>\n"
        << "</COS>\n"
        << "</Connections>\n"
        << "</TrackingData>";
}

// The grey reference image of the result's picture; false when the picture
// cannot be decoded or has an unusable size.
bool writeImageReference(std::ostream& out, const proto::Image& message)
{
    std::unique_ptr<graphics::Image> picture(ImageIO::loadImageFromMemory(message));
    // The checks run from left to right, so the size is read only once a picture with pixel data
    // exists, and an oversized picture is turned down before the conversion to grey.
    if (!picture || !picture->getData() || !isUsableImageSize(picture->getWidth(), picture->getHeight()))
        return false;
    graphics::Image grey;
    grey.convertToGray(*picture, false);
    if (!grey.getData() || grey.getStride() <= 0)
        return false;
    // The length is worked out from the stride, not the width, because a row in memory may be
    // longer than its pixels.
    const std::size_t length = static_cast<std::size_t>(
        graphics::Image::getImageBufferSize(grey.getStride(), grey.getHeight(), grey.getColorFormat()));
    // No physical size is read for the picture, so its pixel size doubles as millimetres: 640 by
    // 480 pixels is written as 640 by 480 mm.
    writeReferenceImage(out, message.format(), grey.getBytesPerPixel(), grey.getWidth(), grey.getHeight(),
                        grey.getWidth(), grey.getHeight(), grey.getData(), length);
    return true;
}

}  // namespace

void createTrackingConfigurationFromVisualSearchResult(const proto::VisualSearchServerResponse_Result& result,
                                                       std::ostream& output, bool& planar, bool& map,
                                                       float similarityThreshold)
{
    planar = false;
    map = false;

    if (similarityThreshold < -1.0f)
        similarityThreshold = -1.0f;
    else if (similarityThreshold > 1.0f)
        similarityThreshold = 1.0f;

    enum class Kind { None, PlanarFromImage, PlanarFromTrackingData, Map };
    Kind kind = Kind::None;
    const proto::SensorCOSParameters* parameters = nullptr;
    // An image takes precedence over tracking data. If that image later proves unusable the
    // function returns without falling back to the tracking data.
    if (result.has_image()) {
        kind = Kind::PlanarFromImage;
    } else if (result.has_trackingdata()) {
        const proto::TrackingData& data = result.trackingdata();
        // Tracking data counts only with exactly one sensor holding exactly one coordinate system;
        // two of either leave the kind at None, since the document written here describes a single
        // object.
        if (data.sensor_size() == 1 && data.sensor(0).sensorcos_size() == 1) {
            const proto::Sensor& sensor = data.sensor(0);
            // Points into result and owns nothing. It is set whenever kind is one of the two
            // tracking-data kinds, so the switch below can use it without a null test.
            parameters = &sensor.sensorcos(0).parameters();
            if (sensor.subtype() == proto::SST_PLANAR && parameters->has_referenceimage())
                kind = Kind::PlanarFromTrackingData;
            else if (sensor.subtype() == proto::SST_ML3D && parameters->has_map())
                kind = Kind::Map;
        }
    }
    if (kind == Kind::None)
        return;

    // Built aside so that a result that fails half-way writes nothing.
    const std::string identifier = escapeXml(result.identifier());
    std::ostringstream out;
    writeHeader(out, kind == Kind::Map ? "ML3D" : "fast", identifier);
    switch (kind) {
    case Kind::PlanarFromImage:
        // The header is already in the local stream at this point; returning drops it together
        // with the stream, and the caller's output stays untouched.
        if (!writeImageReference(out, result.image()))
            return;
        out << "<SimilarityThreshold>" << similarityThreshold << "</SimilarityThreshold>\n";
        break;
    case Kind::PlanarFromTrackingData: {
        const proto::ReferenceImage& image = parameters->referenceimage();
        if (!isUsableImageSize(image.widthpx(), image.heightpx()))
            return;
        writeReferenceImage(out, image.format(), image.bytesperpixel(), image.widthmm(), image.heightmm(),
                            image.widthpx(), image.heightpx(), image.data().data(), image.data().size());
        // A planar target may bring a map as well. The map is then written beside the reference
        // image, but the result is still reported as planar.
        if (parameters->has_map())
            writeMap(out, parameters->map().data());
        out << "<SimilarityThreshold>" << similarityThreshold << "</SimilarityThreshold>\n";
        break;
    }
    case Kind::Map:
        // A map gets no SimilarityThreshold element, so the caller's threshold has no effect for
        // this kind.
        writeMap(out, parameters->map().data());
        break;
    case Kind::None:
        return;
    }
    writeFooter(out, identifier);

    output << out.str();
    // Set after the text has been handed over, so that the early returns above leave both flags
    // false.
    if (kind == Kind::Map)
        map = true;
    else
        planar = true;
}

}  // namespace tracking
}  // namespace trelvo
