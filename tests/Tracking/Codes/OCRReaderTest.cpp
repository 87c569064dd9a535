// The OCR reader: threshold and patch shape rules, product codes, the
// confidence rule, engine set-up and its variable file, and reading text
// rendered at test time in every corner order.
#include "Tracking/Codes/OCRReader.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/TextLabelRenderer.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

namespace {

// A label with the text, bottom-up as the reader's working images are, and
// the quad of the label in reader order.
struct Label {
    graphics::Image image;
    TextQuad quad;
};

// The margin is 40 pixels on all four sides, so the text covers rows 40 to 40 + h both before and
// after bottomUp() reverses the rows. That is why one set of corner numbers fits the flipped
// image; an uneven margin would need y converted.
Label makeLabel(const std::string& text)
{
    graphics::Image line;
    EXPECT_TRUE(ts::renderTextLine(text, 40, 16, line));
    graphics::Image page(line.getWidth() + 80, line.getHeight() + 80, common::ECF_GRAY8);
    page.fill(240);
    page.setOriginIsUpperLeft(true);
    ts::pasteImage(line, page, 40, 40);
    Label l;
    l.image = bottomUp(page);
    const float x0 = 40.0f, y0 = 40.0f;
    const float w = static_cast<float>(line.getWidth()), h = static_cast<float>(line.getHeight());
    l.quad.corners[0] = {x0, y0};
    l.quad.corners[1] = {x0, y0 + h};
    l.quad.corners[2] = {x0 + w, y0 + h};
    l.quad.corners[3] = {x0 + w, y0};
    return l;
}

// Recognized text can end in a newline, which would fail a check made character by character. The
// emptiness test has to come first, because back() on an empty string is undefined.
std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

}  // namespace

TEST(OCRReaderRules, ThresholdClampAndPatchShape)
{
    OCRReader reader;
    // Each pair is the value set and the value read back. Values below 10 become 10 and values
    // above 200 become 200, so 5 and -40 both give 10, while the limits themselves pass unchanged.
    const int cases[][2] = {{5, 10}, {250, 200}, {128, 128}, {-40, 10}, {10, 10}, {200, 200}};
    for (const auto& c : cases) {
        reader.setBinaryThreshold(c[0]);
        EXPECT_EQ(reader.getBinaryThreshold(), c[1]) << c[0];
    }
    reader.setPatchShape(5.0f, 1.25f);
    EXPECT_EQ(reader.getPatch().getWidth(), 537);
    EXPECT_EQ(reader.getPatch().getHeight(), 86);
    EXPECT_EQ(reader.getPatch().getColorFormat(), common::ECF_GRAY8);
    // Zero and negative heights are ignored and don't reach the patch, so the 86 rows from
    // setPatchShape() must still be there.
    reader.setPatchHeight(0.0f);
    reader.setPatchHeight(-3.0f);
    EXPECT_EQ(reader.getPatch().getHeight(), 86);
    // A new height keeps the proportions.
    reader.setPatchHeight(43.0f);
    EXPECT_EQ(reader.getPatch().getHeight(), 43);
    // The expected width repeats the arithmetic in float and cuts off the fraction: 43 * (537 /
    // 86) is about 268.5, which gives 268.
    EXPECT_EQ(reader.getPatch().getWidth(), static_cast<int>(43.0f * (537.0f / 86.0f)));
    // An empty language name selects "eng"; a name that is not empty is kept as given.
    reader.setTrainedData("");
    EXPECT_EQ(reader.getTrainedData(), "eng");
    reader.setTrainedData("deu");
    EXPECT_EQ(reader.getTrainedData(), "deu");
}

TEST(OCRReaderRules, ProductCodesAndConfidence)
{
    // Spaces, dots, tabs and line ends are dropped first. If exactly eight digits remain they are
    // regrouped as 3.3.2, so "12.34 567\n8\n" becomes 12345678 and then "123.456.78". Seven or
    // nine digits, or letters, come back joined without dots.
    const char* codes[][2] = {
        {"123 456 78", "123.456.78"}, {"12.34 567\n8\n", "123.456.78"}, {"1234567", "1234567"},
        {"123 4567", "1234567"},      {"ab\tc d\r", "abcd"},           {"123456789", "123456789"},
    };
    for (const auto& c : codes)
        EXPECT_EQ(OCRReader::extractProductCode(c[0]), c[1]) << c[0];
    // A confidence below the threshold turns into 0, while one equal to it is kept. A negative
    // confidence also ends as 0 when the threshold is 0, so callers don't see -1.
    EXPECT_EQ(OCRReader::applyConfidenceThreshold(65, 70), 0);
    EXPECT_EQ(OCRReader::applyConfidenceThreshold(70, 70), 70);
    EXPECT_EQ(OCRReader::applyConfidenceThreshold(65, 0), 65);
    EXPECT_EQ(OCRReader::applyConfidenceThreshold(-1, 0), 0);
}

// A failed set-up must leave a reader that can still be called: it logs the reason, has no engine
// and returns empty readings instead of failing.
TEST(OCRReaderEngine, MissingTrainingDataLeavesNoEngine)
{
    OCRReader reader;
    reader.setPatchShape(5.0f, 1.25f);
    // setUp() runs inside capturedLog() because the error text on stderr is the only report of the
    // failure examined here besides hasEngine().
    const std::string log = capturedLog([&] {
        reader.setUp(Path::fromUTF8("/nonexistent/trelvo"), "", "", false, false, 0, false);
    });
    EXPECT_NE(log.find("ERROR: Couldn't initialize OCR library. Possibly the file \"tessdata/eng.traineddata\" "
                       "containing training data could not be loaded from: /nonexistent/trelvo"),
              std::string::npos)
        << log;
    EXPECT_FALSE(reader.hasEngine());
    const Label label = makeLabel("AB12");
    EXPECT_TRUE(reader.readQuads(label.image, {label.quad}).empty());
    EXPECT_EQ(reader.recognizePatch().confidence, 0);
    EXPECT_TRUE(reader.recognizePatch().text.empty());
}

// Googletest builds a new fixture object for each test, so each one gets its own folder, which the
// member's destructor deletes again. Files written into it by one test can't affect the next.
class OCRReaderWithData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means that the folder could not be set up. Skipping in SetUp() keeps the
        // test body from running, so the bodies can use the path unchecked.
        if (folder.path.empty())
            GTEST_SKIP() << "tesseract's English data is not installed";
    }
    TessdataFolder folder;
};

TEST_F(OCRReaderWithData, ReadsRenderedTextInAnyCornerOrder)
{
    OCRReader reader;
    reader.setPatchShape(5.0f, 1.25f);
    reader.setUp(Path::fromUTF8(folder.path.c_str()), "", "", false, false, 0, false);
    ASSERT_TRUE(reader.hasEngine());
    // The string starts as "x" so that the empty value expected below proves that the call wrote
    // to it.
    std::string whiteList = "x";
    ASSERT_TRUE(reader.getEngineVariable("tessedit_char_whitelist", whiteList));
    EXPECT_EQ(whiteList, "");
    const Label label = makeLabel("TRELVO 2048");
    // rotated(k) names the same rectangle from another starting corner. The reader has to find the
    // upright order itself, so all four turns must give the same text and the same quad.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::vector<OCRResult> results = reader.readQuads(label.image, {label.quad.rotated(k)});
        ASSERT_EQ(results.size(), 1u);
        // Without product code extraction the engine's closing newline stays in the text.
        EXPECT_EQ(results[0].text, "TRELVO 2048\n");
        EXPECT_GE(results[0].confidence, 70);
        EXPECT_LE(results[0].confidence, 100);
        // The quad of the reading is the upright corner order.
        for (int j = 0; j < 4; ++j) {
            // The comparison is exact because the corners should come back reordered, not
            // recomputed.
            EXPECT_EQ(results[0].quad.corners[j].x, label.quad.corners[j].x);
            EXPECT_EQ(results[0].quad.corners[j].y, label.quad.corners[j].y);
        }
    }
    // A blank region reads as nothing in all four orders.
    graphics::Image blank(400, 200, common::ECF_GRAY8);
    blank.fill(240);
    TextQuad q;
    q.corners[0] = {50, 50};
    q.corners[1] = {50, 120};
    q.corners[2] = {350, 120};
    q.corners[3] = {350, 50};
    EXPECT_TRUE(reader.readQuads(blank, {q}).empty());
    EXPECT_TRUE(reader.readQuadsWithRetries(blank, {q}).empty());
    // Only the range is checked, since the retries may leave a threshold other than the one they
    // started with.
    EXPECT_GE(reader.getBinaryThreshold(), 10);
    EXPECT_LE(reader.getBinaryThreshold(), 200);
}

TEST_F(OCRReaderWithData, ProductCodesNumericModeAndSingleWord)
{
    OCRReader reader;
    reader.setPatchShape(5.0f, 1.25f);
    reader.setUp(Path::fromUTF8(folder.path.c_str()),  "", "", true, true, 0, false);
    std::string whiteList;
    ASSERT_TRUE(reader.getEngineVariable("tessedit_char_whitelist", whiteList));
    // The space belongs to the numeric white list, so the gaps between digit groups can be read as
    // such. Code extraction then removes them and puts in the dots.
    EXPECT_EQ(whiteList, "0123456789 ");
    const Label spaced = makeLabel("123 456 78");
    std::vector<OCRResult> results = reader.readQuads(spaced.image, {spaced.quad});
    ASSERT_EQ(results.size(), 1u);
    // The newline seen in the plain reading is gone here, because extraction drops line ends as
    // well.
    EXPECT_EQ(results[0].text, "123.456.78");

    OCRReader word;
    word.setPatchShape(5.0f, 1.25f);
    // Only the last argument differs from the set-up above. The checks cover the set-up alone; no
    // label is read in this mode.
    word.setUp(Path::fromUTF8(folder.path.c_str()), "", "", true, true, 0, true);
    EXPECT_TRUE(word.hasEngine());
    EXPECT_TRUE(word.extractsProductCodes());
}

TEST_F(OCRReaderWithData, VariableFileSetsKnownNamesAndReportsTheRest)
{
    {
        // The enclosing block closes the stream, which flushes the text to disk before setUp()
        // reads the file.
        std::ofstream file(folder.path + "trelvoconfig");
        file << "[Variables]\ntessedit_char_whitelist 0123456789\nno_such_variable 5\n";
    }
    OCRReader reader;
    reader.setPatchShape(5.0f, 1.25f);
    const std::string log =
        capturedLog([&] { reader.setUp(Path::fromUTF8(folder.path.c_str()), "ABC", "", false, false, 0, false); });
    const std::string line = "ERROR: Unable to set variable 'no_such_variable' with value '5' in tesseract. Only "
                             "tesseract2 variables are supported.\n";
    // Comparing the whole log also proves that the known variable was accepted without a message.
    EXPECT_EQ(log, line);
    std::string whiteList;
    ASSERT_TRUE(reader.getEngineVariable("tessedit_char_whitelist", whiteList));
    // The digits from the file are in force, not the "ABC" handed to setUp().
    EXPECT_EQ(whiteList, "0123456789");
    const Label label = makeLabel("AB 4711");
    const std::vector<OCRResult> results = reader.readQuads(label.image, {label.quad});
    // The label contains letters that the white list rules out, so no reading at all is
    // acceptable. If there is one, it may hold nothing but digits and spaces.
    if (!results.empty()) {
        for (char c : trimmed(results[0].text))
            EXPECT_TRUE((c >= '0' && c <= '9') || c == ' ') << results[0].text;
    }
}
