// FAST-9 against a reference detector (OpenCV's FAST, TYPE_9_16 with
// non-maximum suppression) on natural-looking pictures. The reference corners
// are also stored in tests/data, so machines without OpenCV compare with them;
// TRELVO_WRITE_FAST_EXPECTED=1 rewrites those files from OpenCV.
#include "Tracking/Features/Fast.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/SyntheticTexture.h"

#ifdef TRELVO_TEST_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// One generated picture and the threshold it is searched at. Stored corners stay valid as long as
// these four values and the texture generator stay unchanged.
struct Picture {
    int width, height;
    uint32_t seed;
    int threshold;
};

const Picture kPictures[] = {{640, 480, 11, 20}, {1280, 720, 12, 20}};

struct Corner {
    int x, y, score;
};

// The first picture maps to fast_640x480_t20.txt in the data directory. The seed is not part of
// the name, so two entries that differ in seed alone would share one file.
std::string expectedPath(const Picture& p)
{
    return std::string(TRELVO_TEST_DATA_DIR) + "/fast_" + std::to_string(p.width) + "x" + std::to_string(p.height) +
           "_t" + std::to_string(p.threshold) + ".txt";
}

bool inside(const Picture& p, int x, int y)
{
    // Our window less one pixel: there both detectors see every neighbour.
    return x >= 19 && y >= 19 && x < p.width - 19 && y < p.height - 19;
}

// Reads "x y score" triples until one fails to parse. A file that cannot be opened gives an empty
// list, which the stored-corner test rejects.
std::vector<Corner> readExpected(const Picture& p)
{
    std::vector<Corner> corners;
    std::ifstream in(expectedPath(p));
    Corner c;
    while (in >> c.x >> c.y >> c.score)
        corners.push_back(c);
    return corners;
}

#ifdef TRELVO_TEST_WITH_OPENCV
std::vector<Corner> openCvCorners(const Picture& p, const graphics::Image& image)
{
    // The matrix wraps the image's own memory without a copy, so the image must outlive it. The
    // stride is passed because rows may be longer than the width.
    cv::Mat mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                static_cast<size_t>(image.getStride()));
    std::vector<cv::KeyPoint> keypoints;
    cv::FAST(mat, keypoints, p.threshold, true, cv::FastFeatureDetector::TYPE_9_16);
    std::vector<Corner> corners;
    for (const cv::KeyPoint& k : keypoints) {
        const int x = static_cast<int>(k.pt.x), y = static_cast<int>(k.pt.y);
        if (inside(p, x, y))
            corners.push_back({x, y, static_cast<int>(k.response)});
    }
    return corners;
}
#endif

// Every reference corner is ours with its score; ours has besides only tie
// winners (a candidate of equal score to the right or in the row below).
void expectAgreement(const Picture& p, const graphics::Image& image, const std::vector<Corner>& reference)
{
    Fast fast;
    int32_t count = 0;
    const FastCorner* corners = fast.detect(image, p.threshold, count, nullptr);
    std::map<std::pair<int, int>, int> ours;
    for (int32_t i = 0; i < count; ++i)
        if (inside(p, corners[i].x, corners[i].y))
            ours[{corners[i].x, corners[i].y}] = corners[i].score;

    // A second detector lists the candidates before suppression. They are needed to explain extra
    // corners, because the neighbour that tied with such a corner was itself dropped and is absent
    // from ours.
    Fast scan;
    const int32_t n = scan.segmentTest(image, p.threshold);
    std::map<std::pair<int, int>, int> candidates;
    for (int32_t i = 0; i < n; ++i)
        candidates[{scan.candidates()[i].x, scan.candidates()[i].y}] = Fast::cornerScore(scan.candidates()[i], 0);

    std::map<std::pair<int, int>, int> ref;
    for (const Corner& c : reference) {
        ref[{c.x, c.y}] = c.score;
        const auto it = ours.find({c.x, c.y});
        // The assertion stops before the end iterator is dereferenced. It leaves this helper only,
        // so the calling test goes on.
        ASSERT_TRUE(it != ours.end()) << "reference corner " << c.x << "," << c.y << " missing";
        EXPECT_EQ(it->second, c.score) << "at " << c.x << "," << c.y;
    }
    int tieWinners = 0;
    for (const auto& o : ours) {
        if (ref.count(o.first))
            continue;
        const int x = o.first.first, y = o.first.second, s = o.second;
        bool tie = false;
        // These four neighbours come later in raster order. Our suppression drops a corner for an
        // equal earlier neighbour but not for an equal later one. With equal scores at (50,50) and
        // (51,50), ours keeps (50,50) and the reference keeps neither.
        for (const std::pair<int, int>& q : {std::make_pair(x + 1, y), std::make_pair(x - 1, y + 1),
                                             std::make_pair(x, y + 1), std::make_pair(x + 1, y + 1)}) {
            const auto it = candidates.find(q);
            tie = tie || (it != candidates.end() && it->second == s);
        }
        EXPECT_TRUE(tie) << "extra corner " << x << "," << y << " is no tie winner";
        ++tieWinners;
    }
    // Guards against a comparison that passes because there was hardly anything to compare.
    EXPECT_GT(reference.size(), 300u);
    // Tie winners must stay below a fifth of the reference: with 301 reference corners, 60 are
    // accepted and 61 are not.
    EXPECT_LT(tieWinners * 5, static_cast<int>(reference.size()));
}

}  // namespace

TEST(FastReferenceTest, AgreesWithStoredReferenceCorners)
{
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(expectedPath(p));
        const graphics::Image image = testsupport::makeSyntheticTexture(p.width, p.height, p.seed);
#ifdef TRELVO_TEST_WITH_OPENCV
        // The variable's presence counts, not its value. The stream closes at the end of this
        // block, so the read below sees the complete new file.
        if (std::getenv("TRELVO_WRITE_FAST_EXPECTED")) {
            std::ofstream out(expectedPath(p));
            for (const Corner& c : openCvCorners(p, image))
                out << c.x << ' ' << c.y << ' ' << c.score << '\n';
        }
#endif
        const std::vector<Corner> stored = readExpected(p);
        ASSERT_FALSE(stored.empty());
        expectAgreement(p, image, stored);
    }
}

#ifdef TRELVO_TEST_WITH_OPENCV
TEST(FastReferenceTest, AgreesWithOpenCvFast)
{
    for (const Picture& p : kPictures) {
        const graphics::Image image = testsupport::makeSyntheticTexture(p.width, p.height, p.seed);
        const std::vector<Corner> reference = openCvCorners(p, image);
        SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << ", " << reference.size() << " corners");
        expectAgreement(p, image, reference);
        // The stored lists are the same as the reference's own output.
        const std::vector<Corner> stored = readExpected(p);
        // Equal sizes are asserted first because the loop indexes both lists. Order matters here
        // too: the files are written in the order the reference reports its corners.
        ASSERT_EQ(stored.size(), reference.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].x, reference[i].x);
            EXPECT_EQ(stored[i].y, reference[i].y);
            EXPECT_EQ(stored[i].score, reference[i].score);
        }
    }
}
#endif
