/*
 * Runs readHandEyeCalibrationXML over small in-memory XML documents and checks how numbers are
 * turned into text. Each calibration case wraps its body in a root element through document(),
 * asks for the left or right Transform and compares the return value, both output vectors and the
 * text logged to stderr. The outputs start with sentinel values, so a refused read can be seen to
 * leave them alone. The number test is independent of the XML part.
 */
#include "Common/Camera/HandEyeCalibration.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trelvo {
namespace {

// All seven numbers differ, so swapped components would show up in the comparison.
const char* const kLeft =
    "<Transform for='ECT_RENDERING_STEREO_LEFT'>"
    "<TranslationOffset><X>1</X><Y>2</Y><Z>3</Z></TranslationOffset>"
    "<RotationOffset><X>0.1</X><Y>0.2</Y><Z>0.3</Z><W>0.4</W></RotationOffset></Transform>";
// The rotation gives W alone; the "right of a pair" case expects (0, 0, 0, 1), so absent X, Y and
// Z read as 0.
const char* const kRight =
    "<Transform for='ECT_RENDERING_STEREO_RIGHT'>"
    "<TranslationOffset><X>-1</X><Y>-2</Y><Z>-3</Z></TranslationOffset>"
    "<RotationOffset><W>1</W></RotationOffset></Transform>";

// The caller owns the result. A failed parse is recorded without stopping, so the document is
// still returned and the case runs on.
std::unique_ptr<xml::IXml> document(const std::string& body)
{
    const std::string text = "<HandEyeCalibration>" + body + "</HandEyeCalibration>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    return xml;
}

// For a case with ok false, translation and rotation hold the sentinels, meaning "not written".
struct QueryCase {
    const char* name;
    std::string body;
    bool right;
    bool ok;
    Vector3d translation;
    Vector4d rotation;
};

TEST(HandEyeCalibrationXML, EntriesCountedAndRead)
{
    // No case contains a 9 in its XML, so a 9 in the output can't have been read from there.
    const Vector3d sentinelT(9, 9, 9);
    const Vector4d sentinelR(9, 9, 9, 9);
    // Translation X and rotation W are required, while the other components default to 0. A second
    // left entry makes the left query fail instead of the first one winning. The value of "for"
    // must match in case, but element and attribute names need not.
    const QueryCase cases[] = {
        {"left of a pair", std::string(kLeft) + kRight, false, true, Vector3d(1, 2, 3), Vector4d(0.1f, 0.2f, 0.3f, 0.4f)},
        {"right of a pair", std::string(kLeft) + kRight, true, true, Vector3d(-1, -2, -3), Vector4d(0, 0, 0, 1)},
        {"only left, left", kLeft, false, true, Vector3d(1, 2, 3), Vector4d(0.1f, 0.2f, 0.3f, 0.4f)},
        {"only left, right", kLeft, true, false, sentinelT, sentinelR},
        {"left twice", std::string(kLeft) + kLeft + kRight, false, false, sentinelT, sentinelR},
        {"no W", "<Transform for='ECT_RENDERING_STEREO_LEFT'><TranslationOffset><X>1</X></TranslationOffset>"
                 "<RotationOffset><X>1</X></RotationOffset></Transform>",
         false, false, sentinelT, sentinelR},
        {"no X", "<Transform for='ECT_RENDERING_STEREO_LEFT'><TranslationOffset><Y>1</Y></TranslationOffset>"
                 "<RotationOffset><W>1</W></RotationOffset></Transform>",
         false, false, sentinelT, sentinelR},
        {"only X", "<Transform for='ECT_RENDERING_STEREO_LEFT'><TranslationOffset><X>5</X></TranslationOffset>"
                   "<RotationOffset><W>1</W></RotationOffset></Transform>",
         false, true, Vector3d(5, 0, 0), Vector4d(0, 0, 0, 1)},
        {"for in lower case", "<Transform for='ect_rendering_stereo_left'><TranslationOffset><X>5</X>"
                              "</TranslationOffset><RotationOffset><W>1</W></RotationOffset></Transform>",
         false, false, sentinelT, sentinelR},
        {"names in other case", "<transform FOR='ECT_RENDERING_STEREO_LEFT'><translationoffset><x>5</x>"
                                "</translationoffset><ROTATIONOFFSET><w>1</w></ROTATIONOFFSET></transform>",
         false, true, Vector3d(5, 0, 0), Vector4d(0, 0, 0, 1)},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<xml::IXml> xml = document(c.body);
        Vector3d translation = sentinelT;
        Vector4d rotation = sentinelR;
        // gtest allows one stderr capture at a time, so each pass must fetch the text before the
        // next pass starts a new capture.
        testing::internal::CaptureStderr();
        EXPECT_EQ(readHandEyeCalibrationXML(xml.get(), c.right, translation, rotation), c.ok);
        const std::string err = testing::internal::GetCapturedStderr();
        // This compares two booleans: the message must appear when the read fails and be absent
        // when it succeeds.
        EXPECT_EQ(err.find("ERROR: Missing element HandEyeCalibration/Transform or invalid content") !=
                      std::string::npos,
                  !c.ok)
            << err;
        EXPECT_FLOAT_EQ(translation.x, c.translation.x);
        EXPECT_FLOAT_EQ(translation.y, c.translation.y);
        EXPECT_FLOAT_EQ(translation.z, c.translation.z);
        EXPECT_FLOAT_EQ(rotation.x, c.rotation.x);
        EXPECT_FLOAT_EQ(rotation.y, c.rotation.y);
        EXPECT_FLOAT_EQ(rotation.z, c.rotation.z);
        EXPECT_FLOAT_EQ(rotation.w, c.rotation.w);
    }
}

TEST(NumberText, IntsAndFloatsWithPrecisionAndNotation)
{
    // The last two arguments don't affect integers. For floats, false drops trailing zeros, so 0.5
    // stays "0.5" even at precision 20, while true makes the precision a fixed number of decimals:
    // 3 gives "0.500".
    EXPECT_EQ(common::toString(-42, 20, false), "-42");
    EXPECT_EQ(common::toString(-42, 3, true), "-42");
    EXPECT_EQ(common::toString(0.5f, 20, false), "0.5");
    EXPECT_EQ(common::toString(0.5f, 3, true), "0.500");
}

}  // namespace
}  // namespace trelvo
