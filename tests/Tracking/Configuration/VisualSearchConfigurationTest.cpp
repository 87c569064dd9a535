/*
 * Checks the XML tracking configuration that createTrackingConfigurationFromVisualSearchResult
 * writes for one visual search result, along with the planar and map flags it sets. The tests fill
 * a result by hand or through setTrackingData, pass it through build, and compare the text in full
 * or look for one element in it. The configuration helper supplies the fixed frame of the expected
 * text and the test supplies the part that varies; one test spells out the whole document, so the
 * frame is not checked against the helper alone. The inputs are pictures to decode, ready-made
 * reference images or maps, and results that must give nothing.
 */
#include "Tracking/Configuration/VisualSearchConfiguration.h"

#include "Common/Files/GzipMessageStream.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/Text/StringUtils.h"
#include "Common/Messages/VisualSearchProtocol.pb.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace trelvo::proto;
using trelvo::tracking::createTrackingConfigurationFromVisualSearchResult;

// JPEG bytes of a uniform mid-grey RGB picture (decodes exactly to 128).
std::string greyJpeg(int width, int height)
{
    // The picture has three channels, yet the configurations built from it expect BytesPerPixel 1,
    // so its users also cover the reduction to one grey byte per pixel.
    trelvo::graphics::Image picture(width, height, trelvo::common::ECF_R8G8B8);
    // 128 is the byte 0x80, and three such bytes encode to "gICA" in base64, the group that recurs
    // in the expected texts.
    picture.fill(128);
    std::string jpeg;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(trelvo::ImageIO::compressToString(picture, 90, jpeg));
    return jpeg;
}

// What one builder call produced. Since the flags start as true, a check for false fails if the
// builder leaves them untouched.
struct Output {
    std::string text;
    bool planar = true;  // set before the call: the builder clears both
    bool map = true;
};

Output build(const VisualSearchServerResponse_Result& result, float threshold = 0.5f)
{
    // A new stream and new flags for each call keep one case from seeing the output of another.
    Output out;
    std::ostringstream stream;
    createTrackingConfigurationFromVisualSearchResult(result, stream, out.planar, out.map, threshold);
    out.text = stream.str();
    return out;
}

// The configuration around the coordinate system's parameters.
std::string configuration(bool planar, const std::string& id, const std::string& cosParameters)
{
    // Identity offsets: no translation, and the quaternion with w = 1, which is no rotation. They
    // appear twice, under HandEyeCalibration and under COSOffset.
    const std::string offsets = "<TranslationOffset><x>0</x><y>0</y><z>0</z></TranslationOffset>\n"
                                "<RotationOffset><x>0</x><y>0</y><z>0</z><w>1</w></RotationOffset>\n";
    // The id is inserted in three places as it stands, so callers must pass it already escaped.
    // The planar parameters end without a line feed, which puts the closing Parameters tag on the
    // same line; the 3D ones end with a line feed. The texts are compared byte for byte, so this
    // difference has to stay.
    return std::string("<TrackingData>\n<Sensors>\n<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"") +
           (planar ? "fast" : "ML3D") + "\">\n<SensorID>Client</SensorID>\n<Parameters>\n" +
           (planar ? "<MaxObjectsToTrackInParallel>1</MaxObjectsToTrackInParallel>\n"
                     "<UseExtendedInitialization>true</UseExtendedInitialization>"
                   : "<FeatureOrientationAssignment>regular</FeatureOrientationAssignment>\n") +
           "</Parameters>\n<SensorCOS>\n<SensorCosID>" + id + "</SensorCosID>\n<Parameters>\n" + cosParameters +
           "</Parameters>\n</SensorCOS>\n</Sensor>\n</Sensors>\n<Connections>\n<COS>\n<Name>" + id +
           "</Name>\n<Fuser Type=\"SmoothingFuser\">\n<Parameters>\n<AlphaRotation>0.8</AlphaRotation>\n"
           "<AlphaTranslation>1.0</AlphaTranslation>\n<GammaRotation>0.8</GammaRotation>\n"
           "<GammaTranslation>1.0</GammaTranslation>\n<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>\n"
           "</Parameters>\n</Fuser>\n<SensorSource trigger=\"1\">\n<SensorID>Client</SensorID>\n<SensorCosID>" +
           id + "</SensorCosID>\n<HandEyeCalibration>\n" + offsets + "</HandEyeCalibration>\n<COSOffset>\n" +
           offsets + "</COSOffset>\n</SensorSource>\n</COS>\n</Connections>\n</TrackingData>";
}

// Adds one sensor with one coordinate system, the shape that the builder accepts. With both
// switches off, mutable_parameters is not called and the parameters stay absent. The sensor is
// appended, so a second call on the same result would give two sensors.
void setTrackingData(VisualSearchServerResponse_Result& result, SensorSubType subType, bool withImage, bool withMap)
{
    TrackingData* data = result.mutable_trackingdata();
    data->set_version(TDV_1_0);
    Sensor* sensor = data->add_sensor();
    sensor->set_type(ST_FEATURE_BASED);
    sensor->set_subtype(subType);
    // Neither this name nor the coordinate system's name below may reach the output: the expected
    // texts hold "Client" and the result's identifier in their places.
    sensor->set_sensorid("ignored");
    SensorCOS* cos = sensor->add_sensorcos();
    cos->set_sensorcosid("ignored too");
    if (withImage) {
        ReferenceImage* image = cos->mutable_parameters()->mutable_referenceimage();
        // The format only shows up as the attribute Format="2"; the expected text carries the data
        // bytes unchanged, as "UkdCcmdi".
        image->set_format(IF_PNG);
        image->set_bytesperpixel(3);
        image->set_widthmm(210);
        image->set_heightmm(297);
        // Two pixels by one at 3 bytes each make 6 bytes, the length of the data below, so size
        // and data must be changed together.
        image->set_widthpx(2);
        image->set_heightpx(1);
        image->set_data("RGBrgb");
    }
    // The explicit length 8 keeps the zero byte inside the map data; built from the bare literal,
    // the string would end after "map".
    if (withMap)
        cos->mutable_parameters()->mutable_map()->set_data(std::string("map\0data", 8));
}

// Sends the response through gzip serialisation and parsing first, so the builder works on a
// message as it is received, absent fields included.
TEST(VisualSearchConfiguration, ResponseRoundTripGivesThePlanarConfigurationOfItsImage)
{
    VisualSearchServerResponse response;
    VisualSearchServerResponse_Result* sent = response.add_result();
    sent->set_identifier("poster-1");
    sent->set_score(0.9f);
    sent->mutable_image()->set_data(greyJpeg(4, 2));

    std::string body;
    // These steps use ASSERT because result(0) must not be read unless the parse gave a result.
    ASSERT_TRUE(trelvo::serializeToGzipString(response, 1, body));
    VisualSearchServerResponse received;
    ASSERT_TRUE(trelvo::parseFromGzipString(received, body));
    ASSERT_EQ(received.result_size(), 1);
    // The format was not set and must still be absent after the round trip. The expected text then
    // has Format="3", where a format of IF_PNG gives "2".
    EXPECT_FALSE(received.result(0).image().has_format());

    const Output out = build(received.result(0));
    EXPECT_TRUE(out.planar);
    EXPECT_FALSE(out.map);
    // 4 by 2 pixels give 8 grey bytes: two groups of three become "gICAgICA" and the last two
    // bytes become "gIA=". No millimetre size is given, so the pixel size 4 by 2 is expected there
    // too.
    EXPECT_EQ(out.text,
              "<TrackingData>\n"
              "<Sensors>\n"
              "<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"fast\">\n"
              "<SensorID>Client</SensorID>\n"
              "<Parameters>\n"
              "<MaxObjectsToTrackInParallel>1</MaxObjectsToTrackInParallel>\n"
              "<UseExtendedInitialization>true</UseExtendedInitialization></Parameters>\n"
              "<SensorCOS>\n"
              "<SensorCosID>poster-1</SensorCosID>\n"
              "<Parameters>\n"
              "<ReferenceImage Type=\"base64Binary\" Format=\"3\" BytesPerPixel=\"1\" WidthMM=\"4\" HeightMM=\"2\" "
              "WidthPX=\"4\" HeightPX=\"2\">gICAgICAgIA=\n"
              "</ReferenceImage>\n"
              "<SimilarityThreshold>0.5</SimilarityThreshold>\n"
              "</Parameters>\n"
              "</SensorCOS>\n"
              "</Sensor>\n"
              "</Sensors>\n"
              "<Connections>\n"
              "<COS>\n"
              "<Name>poster-1</Name>\n"
              "<Fuser Type=\"SmoothingFuser\">\n"
              "<Parameters>\n"
              "<AlphaRotation>0.8</AlphaRotation>\n"
              "<AlphaTranslation>1.0</AlphaTranslation>\n"
              "<GammaRotation>0.8</GammaRotation>\n"
              "<GammaTranslation>1.0</GammaTranslation>\n"
              "<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>\n"
              "</Parameters>\n"
              "</Fuser>\n"
              "<SensorSource trigger=\"1\">\n"
              "<SensorID>Client</SensorID>\n"
              "<SensorCosID>poster-1</SensorCosID>\n"
              "<HandEyeCalibration>\n"
              "<TranslationOffset><x>0</x><y>0</y><z>0</z></TranslationOffset>\n"
              "<RotationOffset><x>0</x><y>0</y><z>0</z><w>1</w></RotationOffset>\n"
              "</HandEyeCalibration>\n"
              "<COSOffset>\n"
              "<TranslationOffset><x>0</x><y>0</y><z>0</z></TranslationOffset>\n"
              "<RotationOffset><x>0</x><y>0</y><z>0</z><w>1</w></RotationOffset>\n"
              "</COSOffset>\n"
              "</SensorSource>\n"
              "</COS>\n"
              "</Connections>\n"
              "</TrackingData>");
}

TEST(VisualSearchConfiguration, ConfigurationsFromTrackingData)
{
    // planar is the expected flag and also selects the frame of the expected text; the map flag
    // must be its opposite.
    struct Case {
        const char* name;
        SensorSubType subType;
        bool withImage;
        bool withMap;
        bool planar;
        std::string cosParameters;
    };
    const std::string referenceImage =
        "<ReferenceImage Type=\"base64Binary\" Format=\"2\" BytesPerPixel=\"3\" WidthMM=\"210\" HeightMM=\"297\" "
        "WidthPX=\"2\" HeightPX=\"1\">UkdCcmdi\n</ReferenceImage>\n";
    // The line feed that ends the base64 text lies inside the CDATA section. Base64 uses neither
    // "]" nor ">", so the data cannot close the section early.
    const std::string mapElement = "<Map Type=\"base64Binary\"><![CDATA[bWFwAGRhdGE=\n]]></Map>\n";
    const std::string threshold = "<SimilarityThreshold>0.5</SimilarityThreshold>\n";
    // The subtype decides the kind, not the data that happens to be present: a planar sensor keeps
    // a map beside its image, while a 3D one drops the image. The threshold belongs to the planar
    // kind only and follows the map.
    const std::vector<Case> cases = {
        {"planar reference image", SST_PLANAR, true, false, true, referenceImage + threshold},
        {"planar with image and map", SST_PLANAR, true, true, true, referenceImage + mapElement + threshold},
        {"3D map", SST_ML3D, false, true, false, mapElement},
        {"3D map beside a reference image", SST_ML3D, true, true, false, mapElement},
    };
    for (const Case& c : cases) {
        VisualSearchServerResponse_Result result;
        result.set_identifier("object");
        setTrackingData(result, c.subType, c.withImage, c.withMap);
        const Output out = build(result);
        EXPECT_EQ(out.planar, c.planar) << c.name;
        EXPECT_EQ(out.map, !c.planar) << c.name;
        EXPECT_EQ(out.text, configuration(c.planar, "object", c.cosParameters)) << c.name;
    }
}

TEST(VisualSearchConfiguration, ResultsThatFitNeitherKindGiveNothing)
{
    // prepare changes a result that so far holds nothing but an identifier.
    struct Case {
        const char* name;
        std::function<void(VisualSearchServerResponse_Result&)> prepare;
    };
    // Beyond wrong counts and sizes, the list covers payloads that do not match the subtype: an
    // image alone is not enough for a 3D map sensor, nor a map alone for a planar one.
    const std::vector<Case> cases = {
        {"empty result", [](VisualSearchServerResponse_Result&) {}},
        {"tracking data without sensors", [](VisualSearchServerResponse_Result& r) { r.mutable_trackingdata(); }},
        {"two sensors",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             // Repeated message fields hold their elements by pointer, so sensor 0 stays valid as
             // the source while the list grows.
             r.mutable_trackingdata()->add_sensor()->CopyFrom(r.trackingdata().sensor(0));
         }},
        {"two sensor coordinate systems",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             Sensor* sensor = r.mutable_trackingdata()->mutable_sensor(0);
             // The copy is identical to the first, which leaves the number of coordinate systems
             // as the only reason to refuse the result.
             sensor->add_sensorcos()->CopyFrom(sensor->sensorcos(0));
         }},
        {"no parameters",
         [](VisualSearchServerResponse_Result& r) { setTrackingData(r, SST_PLANAR, false, false); }},
        {"3D map subtype with a reference image only",
         [](VisualSearchServerResponse_Result& r) { setTrackingData(r, SST_ML3D, true, false); }},
        {"planar subtype with a map only",
         [](VisualSearchServerResponse_Result& r) { setTrackingData(r, SST_PLANAR, false, true); }},
        {"image that is not a picture",
         [](VisualSearchServerResponse_Result& r) { r.mutable_image()->set_data("not a JPEG"); }},
        {"empty image", [](VisualSearchServerResponse_Result& r) { r.mutable_image(); }},
        {"reference image of width 0",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             r.mutable_trackingdata()->mutable_sensor(0)->mutable_sensorcos(0)->mutable_parameters()
                 ->mutable_referenceimage()->set_widthpx(0);
         }},
        {"reference image of negative height",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             r.mutable_trackingdata()->mutable_sensor(0)->mutable_sensorcos(0)->mutable_parameters()
                 ->mutable_referenceimage()->set_heightpx(-1);
         }},
        {"reference image whose pixel count overflows 32 bits",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             ReferenceImage* image = r.mutable_trackingdata()->mutable_sensor(0)->mutable_sensorcos(0)
                                         ->mutable_parameters()->mutable_referenceimage();
             // 65536 * 65537 = 4295032832, which is 2^32 + 65536. Cut to 32 bits the product is
             // 65536, a harmless-looking pixel count, so a size check needs wider arithmetic.
             image->set_widthpx(65536);
             image->set_heightpx(65537);
         }},
        {"reference image above the size cap",
         [](VisualSearchServerResponse_Result& r) {
             setTrackingData(r, SST_PLANAR, true, false);
             ReferenceImage* image = r.mutable_trackingdata()->mutable_sensor(0)->mutable_sensorcos(0)
                                         ->mutable_parameters()->mutable_referenceimage();
             // 8193 * 8192 = 67117056 pixels, one column more than 8192 by 8192. This product fits
             // in 32 bits, so the case is separate from the overflow above.
             image->set_widthpx(8193);
             image->set_heightpx(8192);
         }},
    };
    for (const Case& c : cases) {
        VisualSearchServerResponse_Result result;
        result.set_identifier("x");
        c.prepare(result);
        const Output out = build(result);
        EXPECT_FALSE(out.planar) << c.name;
        EXPECT_FALSE(out.map) << c.name;
        // Not even the opening tag may reach the stream, so a builder that starts writing before
        // it has accepted the result fails here.
        EXPECT_EQ(out.text, "") << c.name;
    }
}

TEST(VisualSearchConfiguration, ImageWinsOverTrackingData)
{
    VisualSearchServerResponse_Result result;
    result.set_identifier("both");
    // On its own this tracking data gives a 3D map configuration, so a planar result can only come
    // from the picture.
    setTrackingData(result, SST_ML3D, false, true);
    result.mutable_image()->set_data(greyJpeg(2, 2));
    // The bytes are JPEG although the format says PNG. The picture must be decoded all the same,
    // with the stated format passed on as "2".
    result.mutable_image()->set_format(IF_PNG);
    const Output out = build(result);
    EXPECT_TRUE(out.planar);
    EXPECT_FALSE(out.map);
    // Four grey bytes encode to "gICA" for the first three and "gA==" for the last.
    EXPECT_EQ(out.text, configuration(true, "both",
                                      "<ReferenceImage Type=\"base64Binary\" Format=\"2\" BytesPerPixel=\"1\" "
                                      "WidthMM=\"2\" HeightMM=\"2\" WidthPX=\"2\" HeightPX=\"2\">gICAgA==\n"
                                      "</ReferenceImage>\n<SimilarityThreshold>0.5</SimilarityThreshold>\n"));
}

TEST(VisualSearchConfiguration, ThresholdIsClampedToPlusMinusOne)
{
    // 2 becomes 1 and -5 becomes -1, while values within the range pass unchanged. Whole numbers
    // are written without a decimal point, and 0.5 and -0.25 are exact in binary, so their text
    // has no rounding digits.
    const std::vector<std::pair<float, std::string>> cases = {
        {2.0f, "1"}, {-5.0f, "-1"}, {0.5f, "0.5"}, {-0.25f, "-0.25"}, {1.0f, "1"}};
    for (const auto& c : cases) {
        VisualSearchServerResponse_Result result;
        // The identifier stays unset because only the threshold element is looked for.
        setTrackingData(result, SST_PLANAR, true, false);
        const Output out = build(result, c.first);
        EXPECT_NE(out.text.find("<SimilarityThreshold>" + c.second + "</SimilarityThreshold>\n"), std::string::npos)
            << c.first;
    }
}

TEST(VisualSearchConfiguration, IdentifierIsEscapedInAllThreePlaces)
{
    VisualSearchServerResponse_Result result;
    // Holds the five characters that XML has predefined entities for, and a closing tag that would
    // end the element early if it were copied raw.
    result.set_identifier("a<b>&\"c'</SensorCosID>");
    setTrackingData(result, SST_ML3D, false, true);
    const Output out = build(result);
    ASSERT_TRUE(out.map);
    // The "&" must not be replaced after the others, or "&lt;" would turn into "&amp;lt;".
    const std::string escaped = "a&lt;b&gt;&amp;&quot;c&apos;&lt;/SensorCosID&gt;";
    EXPECT_EQ(out.text, configuration(false, escaped,
                                      "<Map Type=\"base64Binary\"><![CDATA[bWFwAGRhdGE=\n]]></Map>\n"));

    // A real parser confirms that the text is well formed, which the string comparison cannot
    // show. The options bar network access and silence parser messages.
    xmlDocPtr document = xmlReadMemory(out.text.data(), static_cast<int>(out.text.size()), "configuration.xml",
                                       nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // EXPECT lets the test run on to the release below; xmlFreeDoc accepts a null document.
    EXPECT_NE(document, nullptr);
    xmlFreeDoc(document);

    // An absent identifier is the empty text.
    VisualSearchServerResponse_Result unnamed;
    setTrackingData(unnamed, SST_ML3D, false, true);
    EXPECT_EQ(build(unnamed).text,
              configuration(false, "", "<Map Type=\"base64Binary\"><![CDATA[bWFwAGRhdGE=\n]]></Map>\n"));
}

TEST(VisualSearchConfiguration, VgaImageGivesItsGreyPixels)
{
    VisualSearchServerResponse_Result result;
    result.set_identifier("vga");
    result.mutable_image()->set_data(greyJpeg(640, 480));
    const Output out = build(result);
    ASSERT_TRUE(out.planar);
    const std::string opening = "<ReferenceImage Type=\"base64Binary\" Format=\"3\" BytesPerPixel=\"1\" WidthMM=\"640\" "
                                "HeightMM=\"480\" WidthPX=\"640\" HeightPX=\"480\">";
    const std::size_t begin = out.text.find(opening);
    ASSERT_NE(begin, std::string::npos);
    // The search starts at the opening tag, so the text cut out below is exactly the element's
    // content.
    const std::size_t end = out.text.find("</ReferenceImage>\n", begin);
    ASSERT_NE(end, std::string::npos);
    const std::string base64 = out.text.substr(begin + opening.size(), end - begin - opening.size());
    // Lines of 64 characters, each ended by a line feed.
    std::string firstLine;
    // 16 groups of "gICA" make one full line of 64 characters, which covers 48 pixels.
    for (int i = 0; i < 16; ++i)
        firstLine += "gICA";
    EXPECT_EQ(base64.substr(0, 65), firstLine + "\n");
    EXPECT_EQ(base64.back(), '\n');
    std::string pixels;
    // The text still contains its line feeds, so the decoder has to skip them.
    ASSERT_TRUE(trelvo::common::base64Decode(base64, pixels));
    // 640 * 480 = 307200 pixels at one byte each; the count is divisible by 3, so the base64 text
    // needs no padding.
    EXPECT_EQ(pixels, std::string(307200, '\x80'));
}

}  // namespace
