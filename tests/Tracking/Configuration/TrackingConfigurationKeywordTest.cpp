/*
 * Checks trackingConfigurationFromKeyword, which turns a short text such as "GPS" or "MARKER ID=5
 * SIZE=80" into tracking configuration XML. The tests are tables of input text, expected XML and
 * expected stderr text, run through one shared helper that compares both outputs exactly. Expected
 * XML comes from the literals below, from a marker template with filled-in values, or from the
 * generator functions that the keyword call should match. The last test leaves keywords aside and
 * loads the PRESET_ strings with the XML parser, to show that they are well formed and hold the
 * expected sensor type, ID and node counts.
 */
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Compared character by character with the result, so the tabs, the line breaks and the final
// newline are part of the expectation. The XML declaration starts right after the opening
// parenthesis because a line break there would become the first character of the text. The pose is
// neutral: zero translation and the identity quaternion (0, 0, 0, 1).
const char* const kDummy = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="DummySensorSource">
			<SensorID>Dummy</SensorID>
			<Parameters>
				<updateInterval>40</updateInterval>
			</Parameters>
			<SensorCOS>
				<SensorCosID>DummyTracker</SensorCosID>
				<Parameters>
					<Pose>
						<Translation>
							<x>0.0</x>
							<y>0.0</y>
							<z>0.0</z>
						</Translation>
						<Rotation>
							<x>0.0</x>
							<y>0.0</y>
							<z>0.0</z>
							<w>1.0</w>
						</Rotation>
					</Pose>
				</Parameters>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>DummyTracker</Name>
			<SensorSource trigger="1">
				<SensorID>Dummy</SensorID>
				<SensorCosID>DummyTracker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// The sensor's Parameters element is present but empty, and must stay in its self-closing form to
// match. Smoothing is set on the output COS under Connections, not on the sensor.
const char* const kGPS = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="GPSCompassSensorSource">
			<SensorID>GPSCompass</SensorID>
			<Parameters/>
			<SensorCOS>
				<SensorCosID>GPSCompassTracker</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>GPSCompassTracker</Name>
			<Fuser type="SmoothingFuser">
				<Parameters>
					<AlphaRotation>0.7</AlphaRotation>
					<AlphaTranslation>0.7</AlphaTranslation>
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
				</Parameters>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>GPSCompass</SensorID>
				<SensorCosID>GPSCompassTracker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// Uses the same sensor type and fuser settings as kGPS; what differs are the IDs and the three
// sensor parameters that turn off the location provider, the compass and fusion.
const char* const kOrientation = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="GPSCompassSensorSource">
			<SensorID>Orientation</SensorID>
			<Parameters>
				<LocationProvider>none</LocationProvider>
				<IgnoreCompass>true</IgnoreCompass>
				<UseFusion>false</UseFusion>
			</Parameters>
			<SensorCOS>
				<SensorCosID>OrientationTracker</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>OrientationTracker</Name>
			<Fuser type="SmoothingFuser">
				<Parameters>
					<AlphaRotation>0.7</AlphaRotation>
					<AlphaTranslation>0.7</AlphaTranslation>
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
				</Parameters>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>Orientation</SensorID>
				<SensorCosID>OrientationTracker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// Matches kOrientation except for UseFusion, which is true here, and the sensor and COS names. A
// change to the shared part has to be made in both literals.
const char* const kOrientationFusion = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="GPSCompassSensorSource">
			<SensorID>OrientationFusion</SensorID>
			<Parameters>
				<LocationProvider>none</LocationProvider>
				<IgnoreCompass>true</IgnoreCompass>
				<UseFusion>true</UseFusion>
			</Parameters>
			<SensorCOS>
				<SensorCosID>OrientationFusionTracker</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>OrientationFusionTracker</Name>
			<Fuser type="SmoothingFuser">
				<Parameters>
					<AlphaRotation>0.7</AlphaRotation>
					<AlphaTranslation>0.7</AlphaTranslation>
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
				</Parameters>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>OrientationFusion</SensorID>
				<SensorCosID>OrientationFusionTracker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// Unlike the two orientation texts above, this one has no UseFusion element at all, and its
// SensorSource carries a COSOffset. The offset moves z by -1300.0 and leaves the rotation at
// identity.
const char* const kOrientationFloor = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="GPSCompassSensorSource">
			<SensorID>OrientationFloor</SensorID>
			<Parameters>
				<LocationProvider>none</LocationProvider>
				<IgnoreCompass>true</IgnoreCompass>
			</Parameters>
			<SensorCOS>
				<SensorCosID>OrientationFloorTracker</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>OrientationFloorTracker</Name>
			<Fuser type="SmoothingFuser">
				<Parameters>
					<AlphaRotation>0.7</AlphaRotation>
					<AlphaTranslation>0.7</AlphaTranslation>
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
				</Parameters>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>OrientationFloor</SensorID>
				<SensorCosID>OrientationFloorTracker</SensorCosID>
				<COSOffset>
					<TranslationOffset>
						<x>0.0</x>
						<y>0.0</y>
						<z>-1300.0</z>
					</TranslationOffset>
					<RotationOffset>
						<x>0.0</x>
						<y>0.0</y>
						<z>0.0</z>
						<w>1.0</w>
					</RotationOffset>
				</COSOffset>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// One sensor feeds two coordinate systems, so both SensorSource entries name the SensorID
// LLACompass and differ in SensorCosID. This is where the counts of 2 and 2 in the parsing test
// come from. The compass output is smoothed, while the marker output uses BestQualityFuser.
const char* const kLLA = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="LLACompassSensorSource">
			<SensorID>LLACompass</SensorID>
			<Parameters>
				<MarkerTrackingParameters>
					<trackingQuality>fast</trackingQuality>
					<thresholdOffset>70</thresholdOffset>
					<numberOfSearchIterations>1</numberOfSearchIterations>
				</MarkerTrackingParameters>
			</Parameters>
			<SensorCOS>
				<SensorCosID>LLACompassTracker</SensorCosID>
			</SensorCOS>
			<SensorCOS>
				<SensorCosID>LLAMarkerTracker</SensorCosID>
				<Parameters>
					<MarkerParameters>
						<Size>300</Size>
						<MatrixID>1</MatrixID>
					</MarkerParameters>
				</Parameters>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>LLACompassTracker</Name>
			<Fuser type="SmoothingFuser">
				<Parameters>
					<AlphaRotation>0.7</AlphaRotation>
					<AlphaTranslation>0.7</AlphaTranslation>
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
				</Parameters>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>LLACompass</SensorID>
				<SensorCosID>LLACompassTracker</SensorCosID>
			</SensorSource>
		</COS>
		<COS>
			<Name>LLAMarkerTracker</Name>
			<Fuser type="BestQualityFuser">
				<Parameters/>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>LLACompass</SensorID>
				<SensorCosID>LLAMarkerTracker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// Has neither a SensorCOS nor a Connections section, which gives the counts 0 and 0 in the parsing
// test. The two BarCode options are empty elements, so their presence alone is what the text
// states.
const char* const kCode = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="BarCodeSensorSource">
			<SensorID>BarCodeReader</SensorID>
			<Parameters>
				<BarCodeShowRecognizedPoints/>
				<BarCodeUseCropBox/>
			</Parameters>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Adds a UsedFormats list with a single entry to the parameters of kCode, and has its own
// SensorID.
const char* const kQRCode = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="BarCodeSensorSource">
			<SensorID>QRCodeReader</SensorID>
			<Parameters>
				<BarCodeShowRecognizedPoints/>
				<BarCodeUseCropBox/>
				<UsedFormats>
					<Format>QR_CODE</Format>
				</UsedFormats>
			</Parameters>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Has the same structure as kQRCode with four formats listed. Their order matters here, since the
// comparison is on text and not on parsed content.
const char* const kZudazaRovu = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="BarCodeSensorSource">
			<SensorID>ZudazaRovu</SensorID>
			<Parameters>
				<BarCodeShowRecognizedPoints/>
				<BarCodeUseCropBox/>
				<UsedFormats>
					<Format>QR_CODE</Format>
					<Format>EAN_13</Format>
					<Format>EAN_8</Format>
					<Format>UPC_A</Format>
				</UsedFormats>
			</Parameters>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Defines a SensorCOS but no Connections section, so the parsing test expects one sensor COS and
// zero output COS. The same holds for the other Instant2D texts and for kFace.
const char* const kInstant2D = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MapBuildingSensorSource">
			<SensorID>Instant2D</SensorID>
			<Parameters>
				<UseGravity>false</UseGravity>
			</Parameters>
			<SensorCOS>
				<SensorCosID>Instant2D</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Differs from kInstant2D in the UseGravity value and in the name, which serves as both SensorID
// and SensorCosID.
const char* const kInstant2DGravity = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MapBuildingSensorSource">
			<SensorID>Instant2DGravity</SensorID>
			<Parameters>
				<UseGravity>true</UseGravity>
			</Parameters>
			<SensorCOS>
				<SensorCosID>Instant2DGravity</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Keeps gravity on and adds UseSensorExtrapolation after it.
const char* const kInstant2DGravityExtrapolated = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MapBuildingSensorSource">
			<SensorID>Instant2DGravityExtrapolated</SensorID>
			<Parameters>
				<UseGravity>true</UseGravity>
				<UseSensorExtrapolation>true</UseSensorExtrapolation>
			</Parameters>
			<SensorCOS>
				<SensorCosID>Instant2DGravityExtrapolated</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// The IDs here are MLInitialization and ML2DInit, not names built from the keyword as in the three
// texts before it.
const char* const kInstant2DGravitySLAM = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MapBuildingSensorSource">
			<SensorID>MLInitialization</SensorID>
			<Parameters>
				<UseGravity>true</UseGravity>
				<UseSLAM>true</UseSLAM>
			</Parameters>
			<SensorCOS>
				<SensorCosID>ML2DInit</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Shares both IDs with kInstant2DGravitySLAM, so UseSensorExtrapolation is the one thing that
// tells the two texts apart.
const char* const kInstant2DGravitySLAMExtrapolated = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MapBuildingSensorSource">
			<SensorID>MLInitialization</SensorID>
			<Parameters>
				<UseGravity>true</UseGravity>
				<UseSLAM>true</UseSLAM>
				<UseSensorExtrapolation>true</UseSensorExtrapolation>
			</Parameters>
			<SensorCOS>
				<SensorCosID>ML2DInit</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

const char* const kFace = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="FaceTrackingSensor">
			<SensorID>Face</SensorID>
			<Parameters>
				<UseRealTimeFaceDetection>true</UseRealTimeFaceDetection>
				<ShowDetectedFaces>false</ShowDetectedFaces>
			</Parameters>
			<SensorCOS>
				<SensorCosID>FaceTracker</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>
</TrackingData>
)XML";

// Holds four placeholders in braces that markerText fills in. The braces keep {ID} from matching
// the plain "ID" inside names such as SensorID, MatrixID and IDMarker.
const char* const kMarkerTemplate = R"XML(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="MarkerBasedSensorSource">
			<SensorID>MarkerTracking</SensorID>
			<Parameters>
				<MarkerTrackingParameters>
					<trackingQuality>{QUALITY}</trackingQuality>
					<thresholdOffset>{THRESHOLD}</thresholdOffset>
				</MarkerTrackingParameters>
			</Parameters>
			<SensorCOS>
				<SensorCosID>IDMarker</SensorCosID>
				<Parameters>
					<MarkerParameters>
						<Size>{SIZE}</Size>
						<MatrixID>{ID}</MatrixID>
					</MarkerParameters>
				</Parameters>
			</SensorCOS>
		</Sensor>
	</Sensors>
	<Connections>
		<COS>
			<Name>IDMarker</Name>
			<Fuser type="BestQualityFuser">
				<Parameters/>
			</Fuser>
			<SensorSource trigger="1">
				<SensorID>MarkerTracking</SensorID>
				<SensorCosID>IDMarker</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)XML";

// Builds the expected marker XML by replacing each placeholder in a copy of the template. The
// values are passed as text, not numbers, so a test states exactly how a number must be printed:
// the input SIZE=6e1 is expected as "60", and SIZE=60.9 as "60.9".
std::string markerText(const char* quality, const char* threshold, const char* size, const char* id)
{
    std::string text = kMarkerTemplate;
    common::replaceAll(text, "{QUALITY}", quality);
    common::replaceAll(text, "{THRESHOLD}", threshold);
    common::replaceAll(text, "{SIZE}", size);
    common::replaceAll(text, "{ID}", id);
    return text;
}

// Sets the global log level for the lifetime of the object and puts the earlier level back on
// destruction, so a test cannot leave its level behind for the tests that run after it.
class LogLevelScope {
public:
    // The old level is read in the initializer list, which runs before the body sets the new one.
    // Reading it after that would save the new level and make the restore useless.
    explicit LogLevelScope(int level) : m_previous(getLogLevel()) { setGlobalLogLevel(level); }
    ~LogLevelScope() { setGlobalLogLevel(m_previous); }

private:
    int m_previous;
};

// One table row. An empty stderrText is an expectation too: the call must then print nothing to
// stderr, even when it returns an empty result.
struct ExpansionCase {
    std::string text;
    std::string expected;
    std::string stderrText;  // exact error output
};

// Runs each row through the keyword function and checks both the returned text and the error
// output. It uses EXPECT rather than ASSERT, so a failing row is reported and the remaining rows
// still run.
void expectExpansions(const std::vector<ExpansionCase>& cases)
{
    // Fixes the level so that the stderr comparison does not depend on what was set before. The
    // rows that expect "ERROR: ..." lines rely on those being printed at this level.
    LogLevelScope level(1);
    for (const ExpansionCase& c : cases) {
        // Names the row in failure messages. The quotes make leading and trailing white space in
        // the input visible.
        SCOPED_TRACE("text: '" + c.text + "'");
        // Capture must begin before the call and be collected before the next row, because
        // googletest allows just one active stderr capture at a time. Collecting it ahead of the
        // checks also keeps their output out of the compared text.
        testing::internal::CaptureStderr();
        const std::string result = trackingConfigurationFromKeyword(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(err, c.stderrText);
    }
}

// Covers both the mapping and the case rule: "DUMMY", "dummy" and "Dummy" give the same text, and
// several other keywords are given in lower case.
TEST(TrackingConfigurationKeywordTest, PresetKeywordsGiveTheirExactTexts)
{
    expectExpansions({
        {"DUMMY", kDummy, ""},
        {"dummy", kDummy, ""},
        {"Dummy", kDummy, ""},
        {"GPS", kGPS, ""},
        {"gps", kGPS, ""},
        {"ORIENTATION", kOrientation, ""},
        {"ORIENTATION_FUSION", kOrientationFusion, ""},
        {"orientation_floor", kOrientationFloor, ""},
        {"LLA", kLLA, ""},
        {"CODE", kCode, ""},
        {"QRCODE", kQRCode, ""},
        {"ZudazaRovu", kZudazaRovu, ""},
        {"INSTANT_2D", kInstant2D, ""},
        {"INSTANT_2D_GRAVITY", kInstant2DGravity, ""},
        {"INSTANT_2D_GRAVITY_EXTRAPOLATED", kInstant2DGravityExtrapolated, ""},
        {"INSTANT_2D_GRAVITY_SLAM", kInstant2DGravitySLAM, ""},
        {"instant_2d_gravity_slam_extrapolated", kInstant2DGravitySLAMExtrapolated, ""},
        {"FACE", kFace, ""},
    });
}

// The whole text has to match, so "GPSX" and "INSTANT_2D_SLAM" give nothing, and neither does a
// keyword after leading white space. MARKER and GPS_WITH_ORIGIN differ from the presets in being
// case-sensitive: their lower-case forms give an empty result. File names, URLs and XML text also
// return empty without an error message, so a caller can tell them from keywords by the empty
// result alone.
TEST(TrackingConfigurationKeywordTest, NonKeywordsGiveEmptyText)
{
    expectExpansions({
        {"", "", ""},
        {" GPS", "", ""},
        {"GPSX", "", ""},
        {"\tDUMMY", "", ""},
        {"INSTANT_2D_SLAM", "", ""},
        {"marker ID=1 SIZE=60", "", ""},
        {"TrackingData_Marker.xml", "", ""},
        {"/sdcard/config/TrackingData.xml", "", ""},
        {"http://example.com/TrackingData.xml", "", ""},
        {"ABCDEF.zip", "", ""},
        {"<?xml version=\"1.0\"?><TrackingData/>", "", ""},
        {"gps_with_origin LAT=1 LONG=2", "", ""},
    });
}

// Spaces, tabs, carriage returns and newlines at the end are dropped, for plain presets as well as
// for keywords with options. In "MARKER ID=5 SIZE=80 " the last value must therefore be read as
// 80, without the space.
TEST(TrackingConfigurationKeywordTest, TrailingWhiteSpaceIsIgnored)
{
    expectExpansions({
        {"QRCODE ", kQRCode, ""},
        {"DUMMY \t\r\n", kDummy, ""},
        {"INSTANT_2D_GRAVITY ", kInstant2DGravity, ""},
        {"MARKER ID=5 SIZE=80 ", markerText("fast", "110", "80", "5"), ""},
        {"GPS_WITH_ORIGIN LAT=48.5 LONG=11.25\n", createGPSOriginConfiguration(48.5, 11.25), ""},
    });
}

// Options are found by name, so their order is free and separators are optional:
// "MARKERID=3SIZE=-40" gives ID 3 and size -40. Without further options the quality is "fast" and
// the threshold 110. ROBUST works as a separate word, as part of the keyword, or directly behind a
// value. ID and SIZE are both required.
TEST(TrackingConfigurationKeywordTest, MarkerKeywordReadsItsOptions)
{
    // The trailing space belongs to the message, as the complete input text follows it and then a
    // newline.
    const std::string missing = "ERROR: Error creating ID marker configuration, parameters are missing ";
    // The limits are inclusive and tested on both sides: IDs 1 and 512 pass while 0 and 513 are
    // refused, and thresholds 0 and 255 pass while -1 and 256 are refused. A refused value gives
    // an empty result plus one error line that names the value.
    expectExpansions({
        {"MARKER SIZE=80 ID=5", markerText("fast", "110", "80", "5"), ""},
        {"MARKER ID=5 SIZE=80 ROBUST", markerText("robust", "110", "80", "5"), ""},
        {"MARKER_ROBUST ID=5 SIZE=80", markerText("robust", "110", "80", "5"), ""},
        {"MARKER,ID=7,SIZE= 60,THRESHOLD=90", markerText("fast", "90", "60", "7"), ""},
        {"MARKERID=3SIZE=-40", markerText("fast", "110", "-40", "3"), ""},
        {"MARKER ID=+3 SIZE=60ROBUST", markerText("robust", "110", "60", "3"), ""},
        {"MARKER ID=512 SIZE=80 THRESHOLD=255", markerText("fast", "255", "80", "512"), ""},
        {"MARKER ID=1 SIZE=80 THRESHOLD=0", markerText("fast", "0", "80", "1"), ""},
        {"MARKER ID=5", "", missing + "MARKER ID=5\n"},
        {"MARKER SIZE=5", "", missing + "MARKER SIZE=5\n"},
        {"MARKER ID=0 SIZE=80", "", "ERROR: Invalid marker ID: 0 (valid IDs are 1 to 512)\n"},
        {"MARKER ID=513 SIZE=80", "", "ERROR: Invalid marker ID: 513 (valid IDs are 1 to 512)\n"},
        {"MARKER ID=-2 SIZE=80", "", "ERROR: Invalid marker ID: -2 (valid IDs are 1 to 512)\n"},
        {"MARKER ID=5 SIZE=80 THRESHOLD=256", "",
         "ERROR: Invalid marker threshold: 256 (valid thresholds are 0 to 255)\n"},
        {"MARKER ID=5 SIZE=80 THRESHOLD=-1", "",
         "ERROR: Invalid marker threshold: -1 (valid thresholds are 0 to 255)\n"},
    });
}

// Numbers are read as written; anything else in a value is refused with the
// value named, never cut down to the digits in front of it.
TEST(TrackingConfigurationKeywordTest, MarkerValuesAreReadAsWrittenOrRefused)
{
    // These endings follow the quoted value in the error line, so each row below spells out
    // precisely which piece of the input was taken as the value.
    const std::string badID = " (a whole number from 1 to 512)\n";
    const std::string badSize = " (millimetres, such as 60 or 60.5)\n";
    const std::string badThreshold = " (a whole number from 0 to 255)\n";
    // A comma ends a value when an option name follows, as in "SIZE=0.5,THRESHOLD=+90", but in
    // "SIZE=60,5" it stays part of the value, which is then refused whole. "SIZE=" with nothing
    // behind it counts as given, so it yields a parse error and not the missing-parameters
    // message. An ID of 99999999999 does not fit a 32-bit integer and fails as unparsable, whereas
    // 513 parses and fails the range check. "9O" ends in the letter O.
    expectExpansions({
        {"MARKER ID=3 SIZE=60.9", markerText("fast", "110", "60.9", "3"), ""},
        {"MARKER ID=3 SIZE=6e1", markerText("fast", "110", "60", "3"), ""},
        {"MARKER ID=3 SIZE=0.5,THRESHOLD=+90", markerText("fast", "90", "0.5", "3"), ""},
        {"MARKER ID=3 SIZE=60mm", "", "ERROR: Failed to parse marker size \"60mm\"" + badSize},
        {"MARKER ID=3 SIZE=60.9.1", "", "ERROR: Failed to parse marker size \"60.9.1\"" + badSize},
        {"MARKER ID=3 SIZE=60,5", "", "ERROR: Failed to parse marker size \"60,5\"" + badSize},
        {"MARKER ID=3,5 SIZE=60", "", "ERROR: Failed to parse marker ID \"3,5\"" + badID},
        {"MARKER ID=3 SIZE=inf", "", "ERROR: Failed to parse marker size \"inf\"" + badSize},
        {"MARKER ID=3 SIZE=big", "", "ERROR: Failed to parse marker size \"big\"" + badSize},
        {"MARKER ID=3 SIZE=", "", "ERROR: Failed to parse marker size \"\"" + badSize},
        {"MARKER ID=7x SIZE=80", "", "ERROR: Failed to parse marker ID \"7x\"" + badID},
        {"MARKER ID=3.0 SIZE=80", "", "ERROR: Failed to parse marker ID \"3.0\"" + badID},
        {"MARKER ID=abc SIZE=80", "", "ERROR: Failed to parse marker ID \"abc\"" + badID},
        {"MARKER ID=+-3 SIZE=80", "", "ERROR: Failed to parse marker ID \"+-3\"" + badID},
        {"MARKER ID=99999999999 SIZE=80", "", "ERROR: Failed to parse marker ID \"99999999999\"" + badID},
        {"MARKER ID=5 SIZE=80 THRESHOLD=x", "", "ERROR: Failed to parse marker threshold \"x\"" + badThreshold},
        {"MARKER ID=5 SIZE=80 THRESHOLD=9O", "", "ERROR: Failed to parse marker threshold \"9O\"" + badThreshold},
    });
}

// Handling is more lenient than for MARKER: a value that is not a number, as in LAT=x, counts as
// 0.0 and still gives a configuration. If LAT or LONG is missing, the result is empty and no error
// is printed.
TEST(TrackingConfigurationKeywordTest, GPSWithOriginReadsLatitudeAndLongitude)
{
    // The generator takes latitude first, whatever the order in the text, so
    // "LONG=-122.5,LAT=37.75" is expected as (37.75, -122.5). The numbers used are exact in
    // binary, which keeps rounding out of the text comparison.
    expectExpansions({
        {"GPS_WITH_ORIGIN LAT=48.5 LONG=11.25", createGPSOriginConfiguration(48.5, 11.25), ""},
        {"GPS_WITH_ORIGIN LONG=-122.5,LAT=37.75", createGPSOriginConfiguration(37.75, -122.5), ""},
        {"GPS_WITH_ORIGIN LAT=x LONG=11.5", createGPSOriginConfiguration(0.0, 11.5), ""},
        {"GPS_WITH_ORIGIN LAT=48.1", "", ""},
        {"GPS_WITH_ORIGIN", "", ""},
    });
}

// INSTANT_3D picks between two generators: with SDK5 among the options it uses the stereo
// initialization one, otherwise the SLAM one. Each expected text is produced by calling that
// generator directly, so these rows check the choice and the arguments, not the XML itself.
TEST(TrackingConfigurationKeywordTest, Instant3DChoosesGeneratorAndOptions)
{
    const Path none;
    // Exposes the three arguments that vary between the rows and fixes the rest. It holds a
    // reference to the empty path, which stays alive until the end of the test.
    auto slam = [&none](bool gravity, float angle, bool draw) {
        return createSLAMConfiguration(none, gravity, angle, false, false, draw, false, "", "Map3D", false);
    };
    // ANGLE defaults to 0 for SLAM and to 8 with SDK5; for SLAM, -3 and "abc" also end up as 0.
    // Flags need the full word in either case: DRAWFEATURES is turned off by "FALSE" or "false"
    // but stays on for "fals" and "no", and RETURNPOSEDURINGINITIALIZATION stays off for "tru".
    // Without SDK5, that option and EGOMOTION have no effect on the result, and gravity comes from
    // the INSTANT_3D_GRAVITY keyword, not from a separate "gravity" word.
    expectExpansions({
        {"instant_3d", slam(false, 0.f, true), ""},
        {"instant_3d gravity", slam(false, 0.f, true), ""},
        {"INSTANT_3D_GRAVITY", slam(true, 0.f, true), ""},
        {"INSTANT_3D ANGLE=-3", slam(false, 0.f, true), ""},
        {"INSTANT_3D ANGLE=5", slam(false, 5.f, true), ""},
        {"INSTANT_3D ANGLE=abc", slam(false, 0.f, true), ""},
        {"INSTANT_3D DRAWFEATURES=FALSE", slam(false, 0.f, false), ""},
        {"INSTANT_3D DRAWFEATURES=fals", slam(false, 0.f, true), ""},
        {"INSTANT_3D DRAWFEATURES=no", slam(false, 0.f, true), ""},
        {"INSTANT_3D RETURNPOSEDURINGINITIALIZATION=true EGOMOTION", slam(false, 0.f, true), ""},
        {"INSTANT_3D SDK5", createStereoInitializationConfiguration(8.f, false, 100000, true, false, false), ""},
        {"INSTANT_3D SDK5 ANGLE=4.7", createStereoInitializationConfiguration(4.7f, false, 100000, true, false, false),
         ""},
        {"INSTANT_3D SDK5 GRAVITY EGOMOTION RETURNPOSEDURINGINITIALIZATION=True DRAWFEATURES=false",
         createStereoInitializationConfiguration(8.f, true, 100000, false, true, true), ""},
        {"INSTANT_3D SDK5 RETURNPOSEDURINGINITIALIZATION=tru",
         createStereoInitializationConfiguration(8.f, false, 100000, true, false, false), ""},
    });
}

// The presets must load in the manager's case-insensitive mode and name the
// sensor type that the registry resolves.
TEST(TrackingConfigurationKeywordTest, PresetsParseAsTrackingConfigurations)
{
    // Points at the preset string instead of copying it. The two counts refer to different nodes:
    // SensorCOS elements under the sensor, and COS elements under Connections.
    struct Case {
        const std::string* preset;
        const char* sensorType;
        const char* sensorID;
        int sensorCOSCount;
        int outputCOSCount;
    };
    const Case cases[] = {
        {&PRESET_DUMMY, "DummySensorSource", "Dummy", 1, 1},
        {&PRESET_GPS, "GPSCompassSensorSource", "GPSCompass", 1, 1},
        {&PRESET_ORIENTATION, "GPSCompassSensorSource", "Orientation", 1, 1},
        {&PRESET_ORIENTATION_FUSION, "GPSCompassSensorSource", "OrientationFusion", 1, 1},
        {&PRESET_ORIENTATION_FLOOR, "GPSCompassSensorSource", "OrientationFloor", 1, 1},
        {&PRESET_LLA, "LLACompassSensorSource", "LLACompass", 2, 2},
        {&PRESET_CODE, "BarCodeSensorSource", "BarCodeReader", 0, 0},
        {&PRESET_QRCODE, "BarCodeSensorSource", "QRCodeReader", 0, 0},
        {&PRESET_ZUDAZAROVU, "BarCodeSensorSource", "ZudazaRovu", 0, 0},
        {&PRESET_INSTANT_2D, "MapBuildingSensorSource", "Instant2D", 1, 0},
        {&PRESET_INSTANT_2D_GRAVITY, "MapBuildingSensorSource", "Instant2DGravity", 1, 0},
        {&PRESET_INSTANT_2D_GRAVITY_EXTRAPOLATED, "MapBuildingSensorSource", "Instant2DGravityExtrapolated", 1, 0},
        {&PRESET_INSTANT_2D_GRAVITY_SLAM, "MapBuildingSensorSource", "MLInitialization", 1, 0},
        {&PRESET_INSTANT_2D_GRAVITY_SLAM_EXTRAPOLATED, "MapBuildingSensorSource", "MLInitialization", 1, 0},
        {&PRESET_FACE, "FaceTrackingSensor", "Face", 1, 0},
    };
    for (const Case& c : cases) {
        // The two SLAM presets share the ID MLInitialization, so a failure trace with that ID can
        // stand for either row.
        SCOPED_TRACE(c.sensorID);
        // A new document for each preset, released at the end of the iteration, so nothing from
        // one preset can satisfy the queries for the next.
        std::unique_ptr<xml::IXml> doc(xml::createXml(true));
        // ASSERT ends the whole test here, because the queries below would have no meaning on a
        // document that failed to load.
        ASSERT_TRUE(doc->loadFromMemory(c.preset->data(), static_cast<int>(c.preset->size()), true));
        // The query asks for "Type" while the presets write the attribute as "type", so this line
        // finds a value only if names are matched without regard to case.
        EXPECT_EQ(doc->getString("/TrackingData/Sensors/Sensor/@Type"), c.sensorType);
        EXPECT_EQ(doc->getString("/TrackingData/Sensors/Sensor/SensorID"), c.sensorID);
        EXPECT_EQ(doc->getNodeCount("/TrackingData/Sensors/Sensor/SensorCOS"), c.sensorCOSCount);
        // Presets without a Connections section must give a count of 0 here, so a path that
        // matches nothing is an expected outcome.
        EXPECT_EQ(doc->getNodeCount("/TrackingData/Connections/COS"), c.outputCOSCount);
    }
}

}  // namespace
