// The marker sensor: configuration, commands, the frame step on rendered
// frames (detection rate, IDs, corners, poses), qualities and observations.
#include "Common/Types/Frame.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "Tracking/Markers/MarkerSensor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Matches the text built by document below, which contains exactly one sensor.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

// XML of one ID marker. The size goes through std::to_string and so appears with six decimals, for
// example 60.000000.
std::string idCos(const std::string& name, int id, float size)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><MarkerParameters><Size>" +
           std::to_string(size) + "</Size><MatrixID>" + std::to_string(id) +
           "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
}

// Wraps the pieces into a complete configuration. Both arguments are pasted in as raw XML, so they
// must already be well formed and escaped.
std::string document(const std::string& trackingParameters, const std::string& cos)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\">"
           "<SensorID>Markers</SensorID><Parameters><MarkerTrackingParameters>" +
           trackingParameters + "</MarkerTrackingParameters></Parameters>" + cos +
           "</Sensor></Sensors></TrackingData>";
}

// An embedded grey reference image.
std::string embeddedPicture(const graphics::Image& img, const std::string& attributes, const std::string& sizeXml)
{
    // Rows are joined at their pixel width, which drops stride padding: the encoded data must hold
    // exactly WidthPX times HeightPX bytes.
    std::string raw;
    for (int y = 0; y < img.getHeight(); ++y)
        raw.append(reinterpret_cast<const char*>(img.getData() + y * img.getStride()),
                   static_cast<size_t>(img.getWidth()));
    std::string b64;
    common::base64Encode(raw, b64);
    // The attributes and the size element are left to the caller, so a test can give the size by
    // Size, by WidthMM and HeightMM, or not at all.
    return "<Parameters><MarkerParameters>" + sizeXml + "<ReferenceImage Type=\"base64Binary\" WidthPX=\"" +
           std::to_string(img.getWidth()) + "\" HeightPX=\"" + std::to_string(img.getHeight()) +
           "\" BytesPerPixel=\"1\" " + attributes + ">" + b64 + "</ReferenceImage></MarkerParameters></Parameters>";
}

std::string pictureCos(const std::string& name, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID>" + parameters + "</SensorCOS>";
}

// Keeps the document, the sensor and the outcome of the last load together. The document is
// declared first and therefore outlives the sensor on destruction.
struct Loaded {
    std::unique_ptr<xml::IXml> xml;
    std::unique_ptr<MarkerSensor> sensor;
    bool result = false;
    std::string log;
};

// Loads a configuration and records the result and everything logged meanwhile. It returns void
// because the fatal ASSERT macros cannot be used in a function that returns a value. That is why
// the outcome is kept in the structure.
void load(Loaded& l, const std::string& text, const Path& base = Path())
{
    l.xml.reset(xml::createXml(true));
    ASSERT_TRUE(l.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    // A second load into the same structure reuses the sensor. The test of the running picture
    // keys relies on this.
    if (!l.sensor)
        l.sensor.reset(new MarkerSensor());
    // The global log level is saved and put back, so the messages wanted here do not change what
    // other tests print.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*l.xml, SENSOR_PATH, base);
    // Ends the capture started above. The two calls have to stay paired, because only one capture
    // of stderr can be active at a time.
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
}

// A frame that owns a copy of the image as its tracking image.
struct FrameHolder {
    Frame frame;
    explicit FrameHolder(const graphics::Image& img) { frame.setTrackingImage(new graphics::Image(img)); }
    ~FrameHolder() { frame.release(); }
};

// Largest difference between single entries of the two rotation matrices, with the true one stored
// row by row. For a turn about one coordinate axis, a limit of 0.05 corresponds to nearly three
// degrees.
float rotationError(const math::FMatrix& pose, const ts::MarkerPose& truth)
{
    float worst = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::fabs(pose(r, c) - truth.R[3 * r + c]));
    return worst;
}

// Euclidean distance between the two positions, in the millimetres of the scene. The callers
// divide it by the camera distance to get a relative error.
float translationError(const math::FMatrix& pose, const ts::MarkerPose& truth)
{
    return std::sqrt(std::pow(pose(0, 3) - truth.t[0], 2.0f) + std::pow(pose(1, 3) - truth.t[1], 2.0f) +
                     std::pow(pose(2, 3) - truth.t[2], 2.0f));
}

}  // namespace

TEST(MarkerSensorConfiguration, TrackingParameters)
{
    struct Case {
        const char* parameters;
        int threshold;
        bool robust;
        int iterations;
    };
    // Values outside the accepted range fall back to the default without failing the load. A
    // threshold counts from 1 to 254, so 0, 255 and -3 all give 120. The word fast is recognised
    // in any case and every other text means robust. An iteration count below 1 gives 5.
    const Case cases[] = {
        {"", 120, true, 5},
        {"<ThresholdOffset>0</ThresholdOffset>", 120, true, 5},
        {"<ThresholdOffset>255</ThresholdOffset>", 120, true, 5},
        {"<ThresholdOffset>-3</ThresholdOffset>", 120, true, 5},
        {"<ThresholdOffset>254</ThresholdOffset>", 254, true, 5},
        {"<ThresholdOffset>1</ThresholdOffset>", 1, true, 5},
        {"<TrackingQuality>Fast</TrackingQuality>", 120, false, 5},
        {"<TrackingQuality>FAST</TrackingQuality>", 120, false, 5},
        {"<TrackingQuality>robust</TrackingQuality>", 120, true, 5},
        {"<TrackingQuality></TrackingQuality>", 120, true, 5},
        {"<TrackingQuality>quick</TrackingQuality>", 120, true, 5},
        {"<NumberOfSearchIterations>0</NumberOfSearchIterations>", 120, true, 5},
        {"<NumberOfSearchIterations>40</NumberOfSearchIterations>", 120, true, 40},
        {"<NumberOfSearchIterations>-2</NumberOfSearchIterations>", 120, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Loaded l;
        load(l, document(c.parameters, idCos("A", 3, 60)));
        EXPECT_TRUE(l.result);
        EXPECT_EQ(c.threshold, l.sensor->getThreshold());
        EXPECT_EQ(c.robust, l.sensor->isRobust());
        EXPECT_EQ(c.iterations, l.sensor->getSearchIterations());
        EXPECT_EQ(1, l.sensor->getNumberOfCoordinateSystems());
        EXPECT_EQ("A", l.sensor->getCoordinateSystemName(1));
    }
}

TEST(MarkerSensorConfiguration, SizesThatGiveNoUsablePoseAreRefused)
{
    struct Case {
        const char* sizeXml;
        bool accepted;
    };
    // The upper limit is inclusive: 1000000 passes and 1000001 does not. A float holds both values
    // exactly, so the two stay distinct. A missing Size is refused in the same way as a bad one.
    const Case cases[] = {
        {"<Size>60</Size>", true},
        {"<Size>0.5</Size>", true},
        {"<Size>1000000</Size>", true},
        {"<Size>nan</Size>", false},
        {"<Size>NaN</Size>", false},
        {"<Size>inf</Size>", false},
        {"<Size>-inf</Size>", false},
        {"<Size>0</Size>", false},
        {"<Size>1e38</Size>", false},
        {"<Size>1000001</Size>", false},
        {"<Size>-60</Size>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeXml);
        Loaded l;
        // The marker is written out by hand because idCos takes a number and could not produce
        // texts such as NaN or a missing element.
        load(l, document("", "<SensorCOS><SensorCosID>A</SensorCosID><Parameters><MarkerParameters>" +
                                 std::string(c.sizeXml) +
                                 "<MatrixID>3</MatrixID></MarkerParameters></Parameters></SensorCOS>"));
        EXPECT_EQ(c.accepted, l.result);
        // Checks both directions: a refused size must name the marker in the log, and an accepted
        // one must not.
        EXPECT_EQ(!c.accepted, l.log.find("the size of marker 'A'") != std::string::npos) << l.log;
    }
    // Picture markers sized by their reference image attributes.
    graphics::Image picture(40, 40, common::ECF_GRAY8);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            picture.getData()[y * picture.getStride() + x] = static_cast<unsigned char>((x * 7 + y * 13) % 200 + 30);
    // These texts do read as numbers, so they are taken as the size and then refused by the range
    // check.
    for (const char* attributes : {"WidthMM=\"-40\" HeightMM=\"-40\"", "WidthMM=\"1e38\" HeightMM=\"1e38\""}) {
        SCOPED_TRACE(attributes);
        Loaded l;
        load(l, document("", pictureCos("P", embeddedPicture(picture, attributes, ""))));
        EXPECT_FALSE(l.result);
        EXPECT_NE(l.log.find("the size of marker 'P'"), std::string::npos) << l.log;
    }
    // Texts that read as no number leave the picture its pixel size.
    Loaded unread;
    // Differs from a Size element of nan, which is refused: an unreadable attribute counts as not
    // given, and the 40 x 40 pixels become the size.
    load(unread, document("", pictureCos("P", embeddedPicture(picture, "WidthMM=\"nan\" HeightMM=\"nan\"", ""))));
    EXPECT_TRUE(unread.result) << unread.log;
}

TEST(MarkerSensorConfiguration, PictureKeysBinaryAttributeAndAspect)
{
    // The stated size has a ratio of 50 / 100 = 0.5. This picture has 104 / 200 = 0.52 and is
    // accepted, so a small difference is tolerated, while the other one with 120 / 200 = 0.6 is
    // refused.
    const graphics::Image picture = ts::makeTestPicture(200, 104, 1);
    const graphics::Image wrongAspect = ts::makeTestPicture(200, 120, 1);
    const std::string rect = "WidthMM=\"100\" HeightMM=\"50\"";
    struct Case {
        const char* name;
        std::string cos;
        bool result;
        const char* message;
    };
    // Binary accepts only true, false, 1 and 0 among the spellings tried. Unlike TrackingQuality
    // it is case sensitive, and a wrong value fails the whole load.
    const Case cases[] = {
        {"binary true", pictureCos("P", embeddedPicture(picture, rect + " Binary=\"true\"", "")), true, ""},
        {"binary 1", pictureCos("P", embeddedPicture(picture, rect + " Binary=\"1\"", "")), true, ""},
        {"binary false", pictureCos("P", embeddedPicture(picture, rect + " Binary=\"false\"", "")), true, ""},
        {"binary 0", pictureCos("P", embeddedPicture(picture, rect + " Binary=\"0\"", "")), true, ""},
        {"binary absent", pictureCos("P", embeddedPicture(picture, rect, "")), true, ""},
        {"binary TRUE", pictureCos("P", embeddedPicture(picture, rect + " Binary=\"TRUE\"", "")), false,
         "ERROR: ERROR Marker XML configuration is invalid: Binary XML attribute contains an invalid value.\n"},
        {"aspect 0.6 against 0.5", pictureCos("P", embeddedPicture(wrongAspect, rect, "")), false,
         "ERROR: ERROR Dimension of the template image has been determined as 100.000000 x 50.000000, while the "
         "pixel dimension is 200 x 120. The aspect ratios differ too much for the tracker to work correctly.\n"},
        {"unreadable file", pictureCos("P", "<Parameters><MarkerParameters><ReferenceImage>missing.png"
                                            "</ReferenceImage></MarkerParameters></Parameters>"),
         false, "ERROR Could not read reference image missing.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l;
        // The ID marker in front puts the picture at index 1 and shows what remains when the
        // second entry fails.
        load(l, document("", idCos("Before", 5, 40) + c.cos));
        EXPECT_EQ(c.result, l.result);
        if (c.result) {
            EXPECT_TRUE(l.log.empty()) << l.log;
            ASSERT_EQ(2u, l.sensor->getDefinitions().size());
            const MarkerDefinition& d = l.sensor->getDefinitions()[1];
            // A picture without a MatrixID gets a negative key. It is -1 in every case because
            // each case starts with a new sensor.
            EXPECT_EQ(-1, d.key);
            EXPECT_FALSE(d.sizeFromSizeElement);
            EXPECT_EQ(100.0f, d.widthMM);
            EXPECT_EQ(50.0f, d.heightMM);
            ASSERT_TRUE(d.markerTemplate);
            // The template size shows which matcher the picture was prepared for: 32 for binary,
            // 64 for grey.
            EXPECT_EQ(d.binary ? 32 : 64, d.markerTemplate->getWidth());
        } else {
            EXPECT_NE(std::string::npos, l.log.find(c.message)) << l.log;
            // The COS read before the failure stays.
            EXPECT_EQ(1u, l.sensor->getDefinitions().size());
        }
    }

    // Keys -1, -2, ... continue over later configurations of the same sensor;
    // a MatrixID with a reference image keeps the ID as its key.
    const graphics::Image square = ts::makeTestPicture(80, 80, 7);
    const std::string p = embeddedPicture(square, "", "<Size>70</Size>");
    // embeddedPicture already opens the Parameters and MarkerParameters elements. Its opening tags
    // are cut off and replaced by ones that are followed by the MatrixID, so the tags stay
    // balanced.
    const std::string withId = "<Parameters><MarkerParameters><MatrixID>9</MatrixID>" +
                               embeddedPicture(picture, "", "").substr(std::string("<Parameters><MarkerParameters>").size());
    Loaded l;
    load(l, document("", pictureCos("P1", p) + pictureCos("P2", p) + pictureCos("P3", withId)));
    ASSERT_TRUE(l.result) << l.log;
    ASSERT_EQ(3u, l.sensor->getDefinitions().size());
    EXPECT_EQ(-1, l.sensor->getDefinitions()[0].key);
    EXPECT_EQ(-2, l.sensor->getDefinitions()[1].key);
    // The picture with its own ID uses up no negative key, so the next one handed out is -3.
    EXPECT_EQ(9, l.sensor->getDefinitions()[2].key);
    EXPECT_TRUE(l.sensor->getDefinitions()[0].sizeFromSizeElement);
    // One Size value covers both sides of this square picture, and it wins over the 80 pixels.
    EXPECT_EQ(70.0f, l.sensor->getDefinitions()[0].heightMM);
    // No WidthMM/HeightMM and no Size: the pixel dimensions.
    EXPECT_EQ(200.0f, l.sensor->getDefinitions()[2].widthMM);
    EXPECT_EQ(104.0f, l.sensor->getDefinitions()[2].heightMM);
    // The definitions are replaced, so P4 is at index 0, but the key counter of the sensor runs on
    // from -2.
    load(l, document("", pictureCos("P4", p)));
    ASSERT_TRUE(l.result);
    EXPECT_EQ(-3, l.sensor->getDefinitions()[0].key);

    // "(null)" names no image: an ID marker, sized by the picture rule without Size.
    load(l, document("", pictureCos("N", "<Parameters><MarkerParameters><MatrixID>6</MatrixID><ReferenceImage "
                                         "WidthMM=\"40\" HeightMM=\"20\">(null)</ReferenceImage>"
                                         "</MarkerParameters></Parameters>")));
    ASSERT_TRUE(l.result) << l.log;
    const MarkerDefinition& n = l.sensor->getDefinitions()[0];
    EXPECT_EQ(6, n.key);
    // The key alone does not tell the two kinds apart: P3 above is a picture with key 9, and this
    // is an ID marker that carries a ReferenceImage element.
    EXPECT_FALSE(n.isPicture());
    EXPECT_FALSE(n.markerTemplate);
    EXPECT_FALSE(n.sizeFromSizeElement);
    EXPECT_EQ(40.0f, n.widthMM);
    EXPECT_EQ(20.0f, n.heightMM);
}

TEST(MarkerSensorConfiguration, CosSizeCommandAndWrittenConfiguration)
{
    const graphics::Image picture = ts::makeTestPicture(60, 40, 2);
    Loaded l;
    // Coordinate systems 1 and 3 are sized by a Size element, while number 2 takes its size from
    // the image attributes. The answers and the written XML below both depend on that difference.
    load(l, document("<TrackingQuality>fast</TrackingQuality><ThresholdOffset>90</ThresholdOffset>",
                     idCos("A", 1, 40) +
                         pictureCos("B", embeddedPicture(picture, "WidthMM=\"30\" HeightMM=\"20\" Binary=\"1\" "
                                                                  "QualityThreshold=\"0.7\"",
                                                         "")) +
                         idCos("C", 2, 80)));
    ASSERT_TRUE(l.result) << l.log;
    MarkerSensor& s = *l.sensor;
    struct Case {
        const char* command;
        const char* parameter;
        const char* answer;
    };
    // The command reports only coordinate systems sized by a Size element, so all skips number 2
    // and asking for 2 gives an empty text. Indexes out of range and texts that are no number are
    // also answered with an empty text. A single space means that the command itself is unknown,
    // and names are case sensitive.
    const Case cases[] = {
        {"getCosSize", "all", "1:40.000000  3:80.000000"},
        {"getCosSize", "1", "1:40.000000"},
        {"getCosSize", "2", ""},
        {"getCosSize", "3", "3:80.000000"},
        {"getCosSize", "", ""},
        {"getCosSize", "0", ""},
        {"getCosSize", "4", ""},
        {"getCosSize", "-1", ""},
        {"getCosSize", "abc", ""},
        {"getcossize", "all", " "},
        {"somethingElse", "", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, s.sensorCommand(c.command, c.parameter)) << c.command << " " << c.parameter;
    MarkerSensor empty;
    // The command is known even without a configuration, so the answer is empty and not the single
    // space.
    EXPECT_EQ("", empty.sensorCommand("getCosSize", "all"));

    std::unique_ptr<xml::IXml> out(xml::createXml(false));
    // The target document already contains an empty Sensors element, and the sensor adds its own
    // element below it.
    const std::string root = "<?xml version=\"1.0\"?><TrackingData><Sensors/></TrackingData>";
    ASSERT_TRUE(out->loadFromMemory(root.data(), static_cast<int>(root.size()), false));
    EXPECT_TRUE(s.writeSensorConfiguration(*out, "/TrackingData/Sensors"));
    const std::string S = "/TrackingData/Sensors/Sensor[1]";
    EXPECT_EQ("MarkerBasedSensorSource", out->getString((S + "/@Type").c_str()));
    EXPECT_EQ("Markers", out->getString((S + "/SensorID/text()").c_str()));
    EXPECT_EQ("fast", out->getString((S + "/Parameters/MarkerTrackingParameters/TrackingQuality/text()").c_str()));
    EXPECT_EQ("90", out->getString((S + "/Parameters/MarkerTrackingParameters/ThresholdOffset/text()").c_str()));
    // The loaded configuration gave no iteration count, and none is written.
    EXPECT_EQ(0, out->getNodeCount(S + "/Parameters/MarkerTrackingParameters/NumberOfSearchIterations"));
    EXPECT_EQ(3, out->getNodeCount(S + "/SensorCOS"));
    // An ID marker is written with Size and MatrixID and without an image.
    const std::string m1 = S + "/SensorCOS[1]/Parameters/MarkerParameters";
    EXPECT_EQ("A", out->getString((S + "/SensorCOS[1]/SensorCosID/text()").c_str()));
    EXPECT_EQ("40.000000", out->getString((m1 + "/Size/text()").c_str()));
    EXPECT_EQ("1", out->getString((m1 + "/MatrixID/text()").c_str()));
    EXPECT_EQ(0, out->getNodeCount(m1 + "/ReferenceImage"));
    // The picture is written the way it was read: its size stays in the attributes, and its
    // internal key of -1 does not appear as a MatrixID.
    const std::string m2 = S + "/SensorCOS[2]/Parameters/MarkerParameters";
    EXPECT_EQ(0, out->getNodeCount(m2 + "/Size"));
    EXPECT_EQ(0, out->getNodeCount(m2 + "/MatrixID"));
    EXPECT_EQ("30.000000", out->getString((m2 + "/ReferenceImage/@WidthMM").c_str()));
    EXPECT_EQ("20.000000", out->getString((m2 + "/ReferenceImage/@HeightMM").c_str()));
    EXPECT_EQ("1", out->getString((m2 + "/ReferenceImage/@Binary").c_str()));
    EXPECT_EQ("0.700000", out->getString((m2 + "/ReferenceImage/@QualityThreshold").c_str()));
    EXPECT_FALSE(out->getString((m2 + "/ReferenceImage/text()").c_str()).empty());
    // The written configuration loads again (embedded images keep their attributes).
    EXPECT_EQ("base64Binary", out->getString((m2 + "/ReferenceImage/@Type").c_str()));
    char* text = nullptr;
    int size = 0;
    // The buffer belongs to the caller. It is copied together with its size and then freed with
    // delete[].
    out->saveToBuffer(&text, &size);
    const std::string written(text, static_cast<size_t>(size));
    delete[] text;
    // Round trip: a new sensor reads the written text, and all three coordinate systems and the
    // fast mode must survive.
    Loaded again;
    load(again, written);
    EXPECT_TRUE(again.result) << again.log;
    EXPECT_EQ(3, again.sensor->getNumberOfCoordinateSystems());
    EXPECT_FALSE(again.sensor->isRobust());
}


TEST(MarkerSensorTracking, RenderedIdMarkersTrackWithBoundedErrors)
{
    std::string cos;
    std::vector<int> ids;
    // The product id * 37 stays below 512 for these twelve, so the IDs run from 38 to 445 in steps
    // of 37 and are all different. The marker at position s of ids belongs to coordinate system s
    // + 1.
    for (int id = 1; id <= 12; ++id) {
        cos += idCos("M" + std::to_string(id), id * 37 % 512 + 1, 60);
        ids.push_back(id * 37 % 512 + 1);
    }
    Loaded l;
    load(l, document("<TrackingQuality>fast</TrackingQuality>", cos));
    ASSERT_TRUE(l.result);

    struct Case {
        const char* name;
        float blur, noise, light;
        bool occlude;
    };
    const Case cases[] = {
        {"clean", 0.0f, 0.0f, 0.0f, false},
        {"blur and noise", 1.0f, 4.0f, 0.0f, false},
        {"lighting change", 0.6f, 2.0f, 0.5f, false},
        {"occluded", 0.6f, 2.0f, 0.0f, true},
    };
    // One generator with a fixed seed serves all cases in turn. Adding or reordering cases changes
    // the poses of those that follow.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int visible = 0, found = 0, cornerCount = 0;
    float worstCorner = 0.0f, cornerSum = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 4; ++frame) {
            ts::MarkerScene scene(640, 480, 700.0f);
            // Four markers in a grid, 60 mm at 500..900 mm: 45..85 px.
            std::vector<int> frameIds;
            for (int k = 0; k < 4; ++k) {
                // Twelve slots with four per frame: the first three frames show every ID once, and
                // the fourth shows slots 0 to 3 again in new poses.
                const int slot = (frame * 4 + k) % 12;
                const float distance = 500.0f + 400.0f * u(rng);
                // The offset grows with the distance, so the place in the image stays fixed: 700 *
                // 0.22 = 154 pixels to the side of the centre and 700 * 0.16 = 112 above or below
                // it. The centres are thus at least 224 pixels apart and markers of 85 pixels
                // cannot overlap, whatever distance is drawn.
                const float x = (k % 2 == 0 ? -1.0f : 1.0f) * distance * 0.22f;
                const float y = (k < 2 ? -1.0f : 1.0f) * distance * 0.16f;
                // Any roll is allowed, and each of the two tilts stays within 20 degrees either
                // way.
                scene.addIdMarker(ts::idMarkerCells(ids[static_cast<size_t>(slot)], ID_MARKER_MASK), 60.0f,
                                  ts::facingPose(distance, x, y, 360.0f * u(rng), 40.0f * (u(rng) - 0.5f),
                                                 40.0f * (u(rng) - 0.5f)));
                frameIds.push_back(slot);
            }
            if (c.occlude)
                scene.addOccluder(0, 0, 200, 150, 90);  // covers part of the top-left marker (k = 2)
            ts::RenderOptions options;
            options.blurSigma = c.blur;
            options.noiseSigma = c.noise;
            options.lightGradient = c.light;
            // The seed depends on the frame number only, so the same four noise seeds are used in
            // each case.
            options.seed = static_cast<unsigned>(frame + 1);
            l.sensor->setCamera(scene.camera());
            FrameHolder f(scene.render(options));
            l.sensor->processFrame(&f.frame);
            std::map<int, math::FMatrix> poses;
            l.sensor->getPoses(poses);
            std::vector<CalibrationCorner> corners;
            l.sensor->getMarkerCorners(corners);
            std::set<int> expected;
            for (int k = 0; k < 4; ++k) {
                const int cosIndex = frameIds[static_cast<size_t>(k)] + 1;
                // The hidden marker is expected too: the sensor need not find it, but reporting it
                // would not be a false ID.
                expected.insert(cosIndex);
                const bool occluded = c.occlude && k == 2;  // the top-left one
                // Covered markers, and those that come within two pixels of the image border or
                // cross it, are left out of the detection rate and of the error limits.
                if (occluded || !scene.fullyVisible(k, 2.0f))
                    continue;
                ++visible;
                // A miss is not reported here. It shows up at the end as found being smaller than
                // visible.
                if (!poses.count(cosIndex))
                    continue;
                ++found;
                const ts::MarkerPose& truth = scene.pose(k);
                EXPECT_LT(rotationError(poses[cosIndex], truth), 0.05f);
                // The limit is relative: 2 % is 10 mm for a marker 500 mm away and 18 mm at 900
                // mm.
                EXPECT_LT(translationError(poses[cosIndex], truth) / std::fabs(truth.t[2]), 0.02f);
                // Refined outer corners against the true ones, in model-corner order.
                const std::array<ts::ImagePoint, 4> truthCorners = scene.outerCorners(k);
                for (const CalibrationCorner& cc : corners) {
                    // Keeps the outer corners of this marker only. They lie at x = -30 or 30, half
                    // the 60 mm side, while the inner border has its corners at 20.
                    if (cc.tag != cosIndex || std::fabs(std::fabs(cc.x) - 30.0f) > 1e-3f)
                        continue;
                    // Turns the signs of the model corner into its index: (-, -) is 0, (-, +) is
                    // 1, (+, +) is 2 and (+, -) is 3. A wrong order would compare different
                    // corners and give errors of a whole marker side.
                    const size_t m = cc.x < 0 ? (cc.y < 0 ? 0 : 1) : (cc.y > 0 ? 2 : 3);
                    const float e = std::hypot(cc.imageX - truthCorners[m].x, cc.imageY - truthCorners[m].y);
                    worstCorner = std::max(worstCorner, e);
                    cornerSum += e;
                    ++cornerCount;
                }
            }
            // Never an ID that is not in the frame.
            for (const std::map<int, math::FMatrix>::value_type& p : poses)
                EXPECT_TRUE(expected.count(p.first)) << "COS " << p.first;
        }
    }
    // Every fully visible marker of these sizes and tilts is found in one pass.
    EXPECT_EQ(visible, found);
    // Without corners the mean below would divide by zero and the limit on the worst corner would
    // hold without checking anything.
    ASSERT_GT(cornerCount, 0);
    EXPECT_LT(cornerSum / cornerCount, 0.25f);
    EXPECT_LT(worstCorner, 1.0f);
}

TEST(MarkerSensorTracking, QualitiesCornersAndObservations)
{
    Loaded l;
    load(l, document("<TrackingQuality>fast</TrackingQuality>", idCos("A", 5, 60) + idCos("B", 6, 60) + idCos("Unseen", 7, 60)));
    ASSERT_TRUE(l.result);
    ts::MarkerScene one(320, 240, 400.0f);
    one.addIdMarker(ts::idMarkerCells(5, ID_MARKER_MASK), 60.0f, ts::facingPose(300.0f, 0.0f, 0.0f, 30.0f, 10.0f));
    l.sensor->setCamera(one.camera());
    {
        // The frame is released at the end of the block. Everything read afterwards comes from the
        // sensor, which keeps its results until the next frame.
        FrameHolder f(one.render(ts::RenderOptions()));
        l.sensor->processFrame(&f.frame);
    }
    // The map is keyed by coordinate system index. Only the marker that was seen has an entry, so
    // the other two are absent instead of present with quality 0.
    std::map<int, float>* q = l.sensor->getQualities();
    ASSERT_EQ(1u, q->size());
    // 0.5 (A / (W H) + 1) with A the outer quad's area.
    const std::array<ts::ImagePoint, 4> c = one.outerCorners(0);
    float area = 0.0f;
    // Shoelace sum over the four corners. The two products are subtracted in the order that makes
    // the area positive for the corner order used here, and the check below confirms the sign.
    for (int k = 0; k < 4; ++k)
        area += c[static_cast<size_t>((k + 1) % 4)].x * c[static_cast<size_t>(k)].y -
                c[static_cast<size_t>(k)].x * c[static_cast<size_t>((k + 1) % 4)].y;
    area *= 0.5f;
    EXPECT_GT(area, 0.0f);
    // The side is about 60 * 400 / 300 = 80 pixels, so the area is near 6400 of 76800 pixels and
    // the quality about 0.54. The value can come from 0.5 up to 1 for a marker that fills the
    // image.
    EXPECT_NEAR(0.5f * (area / (320.0f * 240.0f) + 1.0f), q->at(1), 0.002f);

    // Both borders seen: eight correspondences, the observation carries the pose.
    std::vector<CalibrationCorner> corners;
    l.sensor->getMarkerCorners(corners);
    ASSERT_EQ(8u, corners.size());
    for (const CalibrationCorner& cc : corners) {
        EXPECT_EQ(1, cc.tag);
        // Outer corners lie at half the side, 30 mm, and inner ones at a third of it, 20 mm. All
        // lie in the marker plane, z = 0.
        EXPECT_TRUE(std::fabs(std::fabs(cc.x) - 30.0f) < 1e-3f || std::fabs(std::fabs(cc.x) - 20.0f) < 1e-3f);
        EXPECT_EQ(0.0f, cc.z);
    }
    EXPECT_EQ(8u, l.sensor->getCornerObservations().size());
    std::vector<MarkerObservation> obs = l.sensor->getMarkerObservations();
    ASSERT_EQ(1u, obs.size());
    // The observation carries the marker ID 5, whereas the corner tags, poses and qualities use
    // the coordinate system index 1.
    EXPECT_EQ(5, obs[0].key);
    EXPECT_FALSE(obs[0].outerMissing);
    EXPECT_FALSE(obs[0].innerMissing);
    math::FMatrix pose;
    ASSERT_TRUE(l.sensor->getPose(1, pose));
    // Exact equality is intended: both must hand out the same stored pose, not two separate
    // estimates.
    EXPECT_EQ(pose(0, 3), obs[0].pose(0, 3));
    // The outer corners come first in the observation, at positions 0 to 3, followed by the inner
    // ones from position 4.
    EXPECT_NEAR(30.0f, std::fabs(obs[0].corners[0].modelX), 1e-3f);
    EXPECT_NEAR(20.0f, std::fabs(obs[0].corners[4].modelX), 1e-3f);

    // Two markers by their outer borders: both qualities 0.5.
    ts::MarkerScene two(320, 240, 400.0f);
    two.addIdMarker(ts::idMarkerCells(5, ID_MARKER_MASK), 60.0f, ts::facingPose(400.0f, -60.0f, 0.0f, 0.0f));
    two.addIdMarker(ts::idMarkerCells(6, ID_MARKER_MASK), 60.0f, ts::facingPose(400.0f, 60.0f, 0.0f, 0.0f));
    {
        FrameHolder f(two.render(ts::RenderOptions()));
        l.sensor->processFrame(&f.frame);
    }
    q = l.sensor->getQualities();
    ASSERT_EQ(2u, q->size());
    // With two markers in view the area plays no part and the value is exactly 0.5, so a
    // comparison without tolerance is right.
    EXPECT_EQ(0.5f, q->at(1));
    EXPECT_EQ(0.5f, q->at(2));
    EXPECT_EQ(2u, l.sensor->getMarkerObservations().size());

    // An ID without a COS gives nothing; a frame without an image keeps nothing.
    ts::MarkerScene other(320, 240, 400.0f);
    // ID 100 is a valid marker but not configured. The frame must also clear the two results of
    // the frame before it.
    other.addIdMarker(ts::idMarkerCells(100, ID_MARKER_MASK), 60.0f, ts::facingPose(300.0f, 0.0f, 0.0f, 0.0f));
    {
        FrameHolder f(other.render(ts::RenderOptions()));
        l.sensor->processFrame(&f.frame);
    }
    EXPECT_TRUE(l.sensor->getQualities()->empty());
    EXPECT_TRUE(l.sensor->getMarkerObservations().empty());
    // The vector still holds the eight corners from the first scene, so this also shows that the
    // call empties its output instead of appending to it.
    l.sensor->getMarkerCorners(corners);
    EXPECT_TRUE(corners.empty());
    Frame noImage;
    // A frame without an image and a null frame are both legal input. The test only requires that
    // the calls return.
    l.sensor->processFrame(&noImage);
    l.sensor->processFrame(nullptr);
}

TEST(MarkerSensorTracking, RobustSearchRetriesOnRandomThresholds)
{
    // A dim frame: at threshold 250 nothing is bright, so fast mode finds
    // nothing while the robust search draws thresholds in 60 .. 199.
    ts::MarkerScene scene(320, 240, 400.0f);
    scene.addIdMarker(ts::idMarkerCells(11, ID_MARKER_MASK), 60.0f, ts::facingPose(300.0f, 0.0f, 0.0f, 10.0f));
    // Rendered once and shown to both modes, so the search mode is the only difference between
    // them.
    const graphics::Image image = scene.render(ts::RenderOptions());
    struct Case {
        const char* quality;
        bool found;
    };
    for (const Case& c : {Case{"fast", false}, Case{"robust", true}}) {
        SCOPED_TRACE(c.quality);
        Loaded l;
        // The configured threshold is bound to fail. Thirty iterations instead of the default five
        // give the robust search more chances to draw a usable one.
        load(l, document(std::string("<ThresholdOffset>250</ThresholdOffset><NumberOfSearchIterations>30"
                                     "</NumberOfSearchIterations><TrackingQuality>") +
                             c.quality + "</TrackingQuality>",
                         idCos("A", 11, 60)));
        l.sensor->setCamera(scene.camera());
        FrameHolder f(image);
        l.sensor->processFrame(&f.frame);
        EXPECT_EQ(c.found ? 1u : 0u, l.sensor->getQualities()->size());
        if (c.found) {
            // The threshold that led to success replaces the configured 250 and stays in the
            // sensor, so it has to lie in the drawn range. Fast mode leaves the configured value
            // alone.
            EXPECT_GE(l.sensor->getThreshold(), 60);
            EXPECT_LE(l.sensor->getThreshold(), 199);
        } else {
            EXPECT_EQ(250, l.sensor->getThreshold());
        }
    }
}

TEST(MarkerSensorTracking, PictureMarkersGreyAndBinaryInBothRowOrders)
{
    const graphics::Image pictureA = ts::makeTestPicture(64, 64, 21);
    const graphics::Image pictureB = ts::makeTestPicture(64, 64, 22);
    Loaded l;
    // The order grey, binary, ID is the order in which the scene adds its markers below. That is
    // what allows pose m + 1 of the sensor to be compared with marker m of the scene.
    load(l, document("<TrackingQuality>fast</TrackingQuality>",
                     pictureCos("Grey", embeddedPicture(pictureA, "QualityThreshold=\"0.6\"", "<Size>80</Size>")) +
                         pictureCos("Bin", embeddedPicture(pictureB, "Binary=\"1\" QualityThreshold=\"0.8\"",
                                                           "<Size>80</Size>")) +
                         idCos("Id", 2, 80)));
    ASSERT_TRUE(l.result) << l.log;
    // Upright, a quarter turn and an oblique angle. The two pictures turn in opposite directions,
    // so an orientation counted the wrong way round cannot pass at 90 degrees.
    for (float roll : {0.0f, 90.0f, 200.0f}) {
        SCOPED_TRACE(roll);
        ts::MarkerScene scene(640, 480, 600.0f);
        scene.addPictureMarker(pictureA, 80.0f, ts::facingPose(500.0f, -90.0f, 0.0f, roll, 10.0f));
        scene.addPictureMarker(pictureB, 80.0f, ts::facingPose(500.0f, 90.0f, 0.0f, -roll, 0.0f, 15.0f));
        scene.addIdMarker(ts::idMarkerCells(2, ID_MARKER_MASK), 80.0f, ts::facingPose(500.0f, 0.0f, 120.0f, roll));
        ts::RenderOptions options;
        options.blurSigma = 0.7f;
        options.noiseSigma = 2.0f;
        const graphics::Image topDown = scene.render(options);
        // The same frame with its rows stored from the bottom. The poses must not depend on the
        // row order, so both versions are checked against the same truth.
        graphics::Image bottomUp;
        bottomUp.convertToGray(topDown, true);
        for (const graphics::Image* img : std::initializer_list<const graphics::Image*>{&topDown, &bottomUp}) {
            l.sensor->setCamera(scene.camera());
            FrameHolder f(*img);
            l.sensor->processFrame(&f.frame);
            std::map<int, math::FMatrix> poses;
            l.sensor->getPoses(poses);
            // Has to be fatal: looking up a missing pose with the [] operator below would quietly
            // insert a default matrix and compare that.
            ASSERT_EQ(3u, poses.size()) << (img == &topDown ? "top-down" : "bottom-up");
            for (int m = 0; m < 3; ++m) {
                EXPECT_LT(rotationError(poses[m + 1], scene.pose(m)), 0.05f) << m;
                // All three markers lie at a distance of 500, so 0.02 allows an error of 10 mm.
                EXPECT_LT(translationError(poses[m + 1], scene.pose(m)) / 500.0f, 0.02f) << m;
            }
        }
    }
}

TEST(MarkerSensorTracking, MarkerKeywordTracksThroughTheManager)
{
    // The same path as in an application: the keyword text creates the sensor, and the pose is
    // read from the values stored in the frame instead of from the sensor.
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString("MARKER ID=3 SIZE=60")));
    ts::MarkerScene scene(640, 480, 600.0f);
    const int m = scene.addIdMarker(ts::idMarkerCells(3, ID_MARKER_MASK), 60.0f,
                                    ts::facingPose(450.0f, 20.0f, -10.0f, 45.0f, 20.0f));
    manager.setCamera(scene.camera());
    FrameHolder f(scene.render(ts::RenderOptions()));
    manager.processFrame(&f.frame);
    // A reference into the frame, so it can be used only while f is alive.
    const std::map<int32_t, TrackingValues>& values = f.frame.getTrackingValues();
    ASSERT_EQ(1u, values.size());
    const TrackingValues& v = values.begin()->second;
    // This is the first frame the manager sees, so the marker may be reported as just found or
    // already as tracking.
    EXPECT_TRUE(v.state == ETS_FOUND || v.state == ETS_TRACKING);
    EXPECT_NEAR(scene.pose(m).t[0], v.translation.x, 5.0f);
    EXPECT_NEAR(scene.pose(m).t[1], v.translation.y, 5.0f);
    // The depth gets a wider limit than the sideways position because it rests on the apparent
    // size of the marker alone: 9 mm is 2 % of the 450 mm distance.
    EXPECT_NEAR(scene.pose(m).t[2], v.translation.z, 9.0f);
}
