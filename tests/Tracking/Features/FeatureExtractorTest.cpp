/*
 * Runs a feature extractor over synthetic textures and compares its results with values rebuilt
 * through lower-level calls. A typical test makes an image, extracts into a container, then
 * repeats the work by hand with a new extractor: pyramid, corners per level, descriptors. The new
 * extractor matters because an instance carries a detection model from one call to the next, so a
 * used one could start from another state. Further tests cover distribution and orientation modes,
 * descriptor types, the filter between levels, masks, and inputs that must give no features.
 */
#include "Tracking/Features/FeatureExtractor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Images/BoxFilter.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "TrelvoVisionLib/VisionDescriptor36.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

graphics::ImagePyramid pyramidOf(const graphics::const_Image& image)
{
    graphics::ImagePyramid p(image.getWidth(), image.getHeight(), 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    p.build(image);
    return p;
}

// A level without features gets no entry, not a zero. Comparing the result with a map that lists
// all four levels therefore also demands at least one feature on each of them.
std::map<int, int> perLevel(const FeatureContainer<Feature2D>& c)
{
    std::map<int, int> n;
    for (const Feature2D& f : c)
        ++n[f.level];
    return n;
}

// The old level is saved in the initialiser list, before the body changes it, and the destructor
// puts it back. The destructor does not end the capture; text() does that.
struct LogCapture {
    LogCapture() : saved(getLogLevel())
    {
        setGlobalLogLevel(1);
        testing::internal::CaptureStderr();
    }
    // Ends the capture, so it is to be called once per object. GoogleTest allows one stderr
    // capture at a time, and a capture left open would stop the next one from starting.
    std::string text() { return testing::internal::GetCapturedStderr(); }
    ~LogCapture() { setGlobalLogLevel(saved); }
    int saved;
};

}  // namespace

TEST(FeatureExtractorTest, ExtractFeaturesRequestsPerLevelAndRaisesTheCapacity)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(640, 480, 31);
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> container(3, 10);
    fx.extractFeatures(image, container, 100, 0, 0.1f, nullptr, false);
    // The container was made for 10 features and the request is for 100. The extractor raises the
    // room to 129, somewhat more than was asked for.
    EXPECT_EQ(container.capacity, 129);

    // The same as 25 per level through the adaptive search on the same pyramid.
    const graphics::ImagePyramid p = pyramidOf(image);
    // A new extractor, not fx, so that the search starts from the initial model. The levels share
    // it and are visited from 0 upwards.
    FeatureExtractor ref(3, 0);
    std::map<int, int> expected;
    for (int l = 0; l < 4; ++l) {
        const FastCorner* corners = nullptr;
        int32_t count = 0;
        // The call hands back a pointer to the corners it found and their number. The number can
        // differ from the 25 asked for, so the test records what was found instead of assuming 25.
        ref.detectWithAdaptiveThreshold(*p.getLevel(l), nullptr, 25, l, corners, count, 0.1f);
        expected[l] = count;
    }
    EXPECT_EQ(perLevel(container), expected);
    ASSERT_EQ(container.size(), expected[0] + expected[1] + expected[2] + expected[3]);

    // Positions are level positions scaled up; descriptors those of the engine.
    for (const Feature2D& f : container) {
        // Dividing by the level scale must give whole numbers, because corners are found on level
        // pixels. A level-1 corner in column 14 is stored as 21, and 21 / 1.5 gives 14 again. The
        // float comparison allows for the rounding of the division.
        const float s = kLevelScale[f.level];
        const float lx = f.x / s, ly = f.y / s;
        EXPECT_FLOAT_EQ(lx, static_cast<float>(static_cast<int>(lx + 0.5f)));
        EXPECT_FLOAT_EQ(ly, static_cast<float>(static_cast<int>(ly + 0.5f)));
        Feature2D again(f);
        // Describing the stored position again has to land on the same level pixel, which is why
        // orientation, polarity and all 36 bytes can be compared exactly.
        ASSERT_TRUE(fx.computeDescriptor(p, again));
        EXPECT_EQ(again.orientation, f.orientation);
        EXPECT_EQ(again.polarity, f.polarity);
        EXPECT_EQ(std::memcmp(again.descriptor->data(), f.descriptor->data(), 36), 0);
    }

    // A higher capacity stays.
    FeatureContainer<Feature2D> big(3, 500);
    fx.extractFeatures(image, big, 100, 0, 0.1f, nullptr, false);
    EXPECT_EQ(big.capacity, 500);
    // A full container drops the rest.
    FeatureContainer<Feature2D> small(3, 0);
    // Unlike extractFeatures, extractFeaturesPerLevel leaves the capacity as it finds it. With no
    // room, nothing is added.
    fx.extractFeaturesPerLevel(p, small, 100, nullptr, 0.1f, 0);
    EXPECT_EQ(small.size(), 0);
}

TEST(FeatureExtractorTest, DistributionModesAndModelReset)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(400, 300, 32);
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> c(3, 2000);
    // Distribution 2 gives nothing for this request although there is room for 2000. Distribution
    // 1 below fills all four levels, with more on the finest than on the coarsest.
    fx.extractFeatures(image, c, 300, 2, 0.1f, nullptr, false);
    EXPECT_EQ(c.size(), 0);
    fx.extractFeatures(image, c, 600, 1, 0.1f, nullptr, false);
    const std::map<int, int> n = perLevel(c);
    // Must hold before the at() calls, which throw for a level that has no entry.
    ASSERT_EQ(n.size(), 4u);
    EXPECT_GT(n.at(0), n.at(3));
    // Every call starts from the initial model: the same request twice gives the same features.
    FeatureContainer<Feature2D> c2(3, 2000);
    // Uses the same extractor on purpose: a model left over from the call before would shift the
    // thresholds and so the features found.
    fx.extractFeatures(image, c2, 600, 1, 0.1f, nullptr, false);
    ASSERT_EQ(c2.size(), c.size());
    for (int i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].x, c2[i].x);
        EXPECT_EQ(c[i].y, c2[i].y);
    }
}

// Compares two ways in for each gravity mode. Through extractFeatures every feature gets bin 27
// whatever the mode; through extractFeaturesPerLevel the mode decides.
TEST(FeatureExtractorTest, GravityModeIsUprightForReferencesOnly)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 33);
    for (int32_t mode : {1, 2, 3, 4}) {
        FeatureExtractor fx(3, mode);
        // The principal point (160, 120) is the centre of the 320 x 240 image, so the camera fits
        // the picture that is searched.
        fx.setCamera(MobileCamera(500.0f, 500.0f, 160.0f, 120.0f, 320, 240));
        fx.setGravity(Vector3d(0, 1, 0));
        FeatureContainer<Feature2D> c(3, 10);
        fx.extractFeatures(image, c, 200, 0, 0.1f, nullptr, false);
        ASSERT_GT(c.size(), 20);
        for (const Feature2D& f : c)
            ASSERT_EQ(f.orientation, 27) << "mode " << mode;
        // The upright bins must not come from a lasting change of mode: the extractor still
        // reports the one it was built with, and the direct call below depends on that.
        EXPECT_EQ(fx.getOrientationMode(), mode);

        // Made with room for 500 because the direct call does not raise the capacity.
        FeatureContainer<Feature2D> direct(3, 500);
        fx.extractFeaturesPerLevel(pyramidOf(image), direct, 200, nullptr, 0.1f, 0);
        ASSERT_GT(direct.size(), 20);
        int gravityBins = 0, bin27 = 0;
        for (const Feature2D& f : direct) {
            // The comparison adds 1 or 0, so both sums can be held against the number of features.
            // Mode 1 must put all of them in bin 27, mode 2 all in bin 9, and modes 3 and 4 must
            // leave some outside bin 27.
            gravityBins += f.orientation == 9;
            bin27 += f.orientation == 27;
        }
        if (mode == 1) {
            EXPECT_EQ(bin27, direct.size());
        }
        if (mode == 2) {
            EXPECT_EQ(gravityBins, direct.size());
        }
        if (mode >= 3) {
            EXPECT_LT(bin27, direct.size());
        }
    }
}

// The request for 300 is split into 100 for the image itself and 100 for each of two views,
// squeezed to two thirds in x or in y. The result is rebuilt view by view and compared in order.
TEST(FeatureExtractorTest, MultiViewExtraction)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(480, 360, 34);
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> c(3, 10);
    fx.extractMultiViewFeatures(image, c, 300, 0, 0.0f, nullptr, false);
    EXPECT_EQ(c.capacity, 389);

    // Rebuild the three views and extract each with 100 features.
    graphics::Image smoothed(480, 360, common::ECF_GRAY8);
    ASSERT_TRUE(boxFilter(image, smoothed, 1));
    math::FMatrix mx(3, 3), my(3, 3);
    mx.setDiagonal(1.0f);
    my.setDiagonal(1.0f);
    // The matrix takes source positions to view positions: 480 columns become 320, and a corner in
    // view column 100 belongs to source column 150. That is the factor 1.5 applied to the results
    // further down.
    mx(0, 0) = 2.0f / 3.0f;
    my(1, 1) = 2.0f / 3.0f;
    graphics::Image vx(320, 360, common::ECF_GRAY8), vy(480, 240, common::ECF_GRAY8);
    graphics::warpImage(vx, smoothed, mx, false, 0, 4);
    graphics::warpImage(vy, smoothed, my, false, 0, 4);
    FeatureExtractor ref(3, 0);
    FeatureContainer<Feature2D> f0(3, 200), fX(3, 200), fY(3, 200);
    // The unsqueezed view is taken from the image as it is; the smoothed copy serves just for the
    // two warps.
    ref.extractFeaturesPerLevel(pyramidOf(image), f0, 100, nullptr, 0.0f, 0);
    // The squeezed views start from an empty model, not from what the first view left. There is no
    // clear between them, so the y view goes on from the model of the x view and their order
    // matters.
    ref.modelWidth.clear();
    ref.extractFeaturesPerLevel(pyramidOf(vx), fX, 100, nullptr, 0.0f, 0);
    ref.extractFeaturesPerLevel(pyramidOf(vy), fY, 100, nullptr, 0.0f, 0);
    ASSERT_GT(fX.size(), 0);
    // Each squeezed view adds at most 120 features, while the reference containers hold up to 200,
    // so the cut has to be repeated here. The first view is taken whole.
    ASSERT_EQ(c.size(), f0.size() + std::min(fX.size(), 120) + std::min(fY.size(), 120));
    int i = 0;
    for (const Feature2D& f : f0) {
        EXPECT_EQ(c[i].x, f.x);
        EXPECT_EQ(c[i++].y, f.y);
    }
    for (int j = 0; j < std::min(fX.size(), 120); ++j, ++i) {
        EXPECT_FLOAT_EQ(c[i].x, fX[j].x * 1.5f);
        EXPECT_EQ(c[i].y, fX[j].y);
        EXPECT_EQ(std::memcmp(c[i].descriptor->data(), fX[j].descriptor->data(), 36), 0);
    }
    for (int j = 0; j < std::min(fY.size(), 120); ++j, ++i) {
        EXPECT_EQ(c[i].x, fY[j].x);
        EXPECT_FLOAT_EQ(c[i].y, fY[j].y * 1.5f);
    }

    // The map form gives the same features under fresh ids.
    UniqueFeatureContainer<Feature3D> map(3, 10);
    FeatureExtractor fx3(3, 0);
    fx3.extractMultiViewFeatures(image, map, 300, 0, 0.0f, nullptr, false);
    ASSERT_EQ(map.size(), c.size());
    i = 0;
    // Pairs both containers by position, so the map has to iterate in the order in which the
    // features were added.
    for (const auto& e : map) {
        EXPECT_EQ(e.second.x, c[i].x);
        EXPECT_EQ(e.second.y, c[i++].y);
    }
}

TEST(FeatureExtractorTest, ComputeDescriptorRoundsToTheLevelAndChecksTheBorder)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(200, 160, 35);
    const graphics::ImagePyramid p = pyramidOf(image);
    FeatureExtractor fx(3, 0);
    struct Case {
        float x, y;
        int level;
        bool ok;
    };
    // On the 200 pixel wide level 0, columns 14 to 185 are accepted after rounding: 13.6 becomes
    // 14 and passes, 13.4 becomes 13 and fails, 185.6 becomes 186 and fails. On level 1 the same
    // limit applies to the scaled position: 21 / 1.5 = 14 passes, 20 / 1.5 = 13.3 fails. Level 4
    // does not exist in a pyramid of four.
    const Case cases[] = {{13.6f, 50, 0, true}, {13.4f, 50, 0, false}, {50, 13.4f, 0, false}, {185.4f, 50, 0, true},
                          {185.6f, 50, 0, false}, {21.0f, 40, 1, true}, {20.0f, 40, 1, false}, {50, 50, 4, false}};
    for (const Case& c : cases) {
        Feature2D f(3);
        f.x = c.x;
        f.y = c.y;
        f.level = c.level;
        // A marker value: a refused feature must come back with its orientation untouched.
        f.orientation = 33;
        EXPECT_EQ(fx.computeDescriptor(p, f), c.ok) << c.x << "," << c.y << " level " << c.level;
        EXPECT_EQ(f.x, c.x);
        EXPECT_EQ(f.level, c.level);
        if (!c.ok) {
            EXPECT_EQ(f.orientation, 33);
            // Refused cases stop here, which also keeps the one with level 4 from asking the
            // pyramid for that level below.
            continue;
        }
        // The vision routine at the rounded level position gives the same bytes.
        const graphics::const_Image& level = *p.getLevel(c.level);
        // The view type takes a non-const pointer, hence the cast. It borrows the pixels of the
        // level, so the pyramid must outlive it.
        const vision::ImageU8 view{const_cast<uint8_t*>(level.getData()), level.getWidth(), level.getHeight(),
                                   level.getStride()};
        vision::FeatureDescriptor36 rec{};
        // The bin is the one computeDescriptor has just chosen, so this compares the descriptor
        // bytes and not the choice of orientation.
        const int32_t bin = f.orientation;
        const vision::Point2i pt{static_cast<int32_t>(c.x * kInverseLevelScale[c.level] + 0.5f),
                                 static_cast<int32_t>(c.y * kInverseLevelScale[c.level] + 0.5f)};
        ASSERT_EQ(vision::computeDescriptors36(&rec, 1, &bin, &pt, &view), 0);
        EXPECT_EQ(std::memcmp(rec.bytes, f.descriptor->data(), 36), 0);
    }
    // In the fast mode the centroid vector is unknown: bin 0.
    FeatureExtractor fast(3, 5);
    Feature2D f(3);
    f.x = 60;
    f.y = 60;
    ASSERT_TRUE(fast.computeDescriptor(p, f));
    EXPECT_EQ(f.orientation, 0);
}

TEST(FeatureExtractorTest, InvalidDescriptorTypeFallsBackToTypeThree)
{
    // Declared outside the block so that the extractor outlives the log capture and can be used
    // afterwards.
    std::unique_ptr<FeatureExtractor> fx;
    {
        LogCapture log;
        fx.reset(new FeatureExtractor(7, 0));
        const std::string text = log.text();
        EXPECT_EQ(text, "ERROR: Trying to use an invalid descriptor type. Using default type instead.\n");
    }
    EXPECT_EQ(fx->getDescriptorType(), 3);
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 36);
    FeatureContainer<Feature2D> c(3, 100);
    fx->extractFeatures(image, c, 100, 0, 0.2f, nullptr, false);
    ASSERT_GT(c.size(), 0);
    EXPECT_EQ(c[0].descriptor->getType(), 3);
}

TEST(FeatureExtractorTest, OtherDescriptorTypes)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 37);
    for (int type = 1; type <= 4; ++type) {
        FeatureExtractor fx(type, 0);
        FeatureContainer<Feature2D> c(type, 10);
        fx.extractFeatures(image, c, 120, 0, 0.2f, nullptr, false);
        ASSERT_GT(c.size(), 0) << type;
        int nonzero = 0;
        for (const Feature2D& f : c)
            for (int b = 0; b < f.descriptor->length(); ++b)
                nonzero += *f.descriptor->at(b) != 0;
        // Types 1 to 3 must produce some non-zero byte, while type 4 features are found but their
        // descriptors stay all zero.
        EXPECT_EQ(nonzero > 0, type != 4) << type;
    }
    // A container of an invalid type gets features without descriptors, with the message.
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> bad(9, 200);
    LogCapture log;
    fx.extractFeatures(image, bad, 40, 0, 0.5f, nullptr, false);
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR: Trying to use an invalid descriptor type\n"), std::string::npos);
    for (const Feature2D& f : bad)
        EXPECT_EQ(f.descriptor, nullptr);
}

TEST(FeatureExtractorTest, KeepScaleConsistentFeatures)
{
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> c(3, 10);
    // The ten calls below fill the container exactly; a further feature needs a larger capacity
    // above.
    auto add = [&](float x, float y, int level) {
        Feature2D& f = *c.add();
        f.x = x;
        f.y = y;
        f.level = level;
    };
    add(10, 10, 0);
    add(11, 10, 1);    // confirms and is confirmed by the first (distance 1 < 2 x 1.5^2)
    add(100, 100, 2);  // alone
    add(100, 102, 2);  // same level: no confirmation
    add(50, 50, 1);
    // The limit comes from the coarser level of the two: 8.41 is below 10.125 for level 2 but
    // would fail the 4.5 of level 1.
    add(50, 52.9f, 2);  // 2.9^2 = 8.41 < 2 x 2.25^2 = 10.125
    add(200, 200, 0);
    add(200, 201.5f, 1);  // 2.25 > 2 x 1.5^2? no: 2.25 < 4.5, kept
    add(300, 300, 0);
    add(303, 300, 1);  // 9 > 4.5: both erased
    fx.keepScaleConsistentFeatures(c);
    std::vector<std::pair<float, float>> left;
    for (const Feature2D& f : c)
        left.emplace_back(f.x, f.y);
    const std::vector<std::pair<float, float>> expected = {{10, 10},   {11, 10},   {50, 50},
                                                           {50, 52.9f}, {200, 200}, {200, 201.5f}};
    EXPECT_EQ(left, expected);

    FeatureContainer<Feature2D> one(3, 5);
    // Neighbours are 2 apart in squared distance, well under 4.5, yet all share level 1 and so
    // none confirms another.
    for (int i = 0; i < 5; ++i) {
        Feature2D& f = *one.add();
        f.x = f.y = static_cast<float>(i);
        f.level = 1;
    }
    fx.keepScaleConsistentFeatures(one);
    EXPECT_EQ(one.size(), 0);

    // Erased features confirm no later one: a chain 0-1 where the level-1 one
    // was erased before its partner is visited.
    UniqueFeatureContainer<Feature3D> map(3, 5);
    auto addMap = [&](float x, int level) {
        Feature3D& f = map.add()->second;
        f.x = x;
        f.level = level;
    };
    addMap(0, 0);
    addMap(0.5f, 1);
    addMap(40, 2);
    // The first two are 0.5 apart in x, and 0.25 is below 4.5, so both stay. The third lies 39.5
    // from its nearest neighbour and goes.
    fx.keepScaleConsistentFeatures(map);
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.begin()->second.x, 0.0f);

    // With the filter on, extraction keeps only confirmed features.
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 38);
    FeatureContainer<Feature2D> all(3, 10), kept(3, 10);
    fx.extractFeatures(image, all, 400, 0, 0.1f, nullptr, false);
    fx.extractFeatures(image, kept, 400, 0, 0.1f, nullptr, true);
    EXPECT_LT(kept.size(), all.size());
    FeatureContainer<Feature2D> filtered = all;
    // The filter works in place. Applied to the unfiltered result it leaves as many features as
    // the flag did, so the flag amounts to the same filter run after extraction.
    fx.keepScaleConsistentFeatures(filtered);
    EXPECT_EQ(filtered.size(), kept.size());
}

TEST(FeatureExtractorTest, MaskPyramidLimitsDetection)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 39);
    const graphics::ImagePyramid p = pyramidOf(image);
    graphics::ImagePyramid mask(320, 240, 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    // Four x values followed by four y values: the corners (0,0), (160,0), (160,240) and (0,240),
    // which is the left half of the image.
    const float left[8] = {0, 160, 160, 0, 0, 0, 240, 240};
    mask.fillQuad(left, 255, 0, 0.0f);
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> c(3, 400);
    fx.extractFeaturesPerLevel(p, c, 200, &mask, 0.1f, 0);
    ASSERT_GT(c.size(), 10);
    for (const Feature2D& f : c)
        EXPECT_LT(f.x, 165.0f);
}

TEST(FeatureExtractorTest, SmallEmptyAndOddInputsGiveNoFeatures)
{
    FeatureExtractor fx(3, 0);
    FeatureContainer<Feature2D> c(3, 100);
    for (int size : {0, 1, 10, 36, 40}) {
        graphics::Image image(size, size, common::ECF_GRAY8);
        // The image of size 0 may have no pixels to fill. The others become flat, so there is no
        // corner in them.
        if (image.getData())
            image.fill(9);
        fx.extractFeatures(image, c, 200, 0, 0.1f, nullptr, true);
        EXPECT_EQ(c.size(), 0) << size;
        fx.extractMultiViewFeatures(image, c, 200, 0, 0.0f, nullptr, false);
        EXPECT_EQ(c.size(), 0) << size;
    }
    // A pyramid with more levels than the scale tables hold.
    const graphics::Image image = testsupport::makeSyntheticTexture(400, 300, 41);
    graphics::ImagePyramid deep(400, 300, 10, 1.2f, graphics::ImagePyramid::BUILD_SMOOTHED);
    deep.build(image);
    FeatureExtractor::LevelCounts counts;
    // Asks for features on all ten levels, so that levels 8 and 9 are left out by the extractor
    // and not for want of a request.
    for (int l = 0; l < 10; ++l)
        counts[l] = 20;
    fx.detectAndDescribe(deep, c, counts, nullptr, 0.2f);
    for (const Feature2D& f : c)
        EXPECT_LT(f.level, 8);
    // A mask pyramid of another size finds nothing.
    graphics::ImagePyramid mask(200, 150, 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    // The quad covers the whole mask, so it is the size, 200 x 150 against 400 x 300, that
    // prevents any detection.
    const float all[8] = {0, 200, 200, 0, 0, 0, 150, 150};
    mask.fillQuad(all, 255, 0, 0.0f);
    fx.extractFeatures(image, c, 200, 0, 0.1f, &mask, false);
    EXPECT_EQ(c.size(), 0);
    // A feature whose descriptor is of another type is not described.
    Feature2D other(1);
    // The position is well inside the image, which leaves the descriptor type as the reason for
    // the refusal.
    other.x = other.y = 100;
    EXPECT_FALSE(fx.computeDescriptor(pyramidOf(image), other));
}

TEST(FeatureExtractorTest, ReducedScaleFeaturesCoverTheSmallViewsOfThePicture)
{
    struct Case {
        int width, height;
        std::vector<int> levels;  // the reductions the picture is large enough for
    };
    const Case cases[] = {{320, 256, {4}}, {640, 480, {4, 5, 6}}, {100, 100, {}}};
    for (const Case& c : cases) {
        const graphics::Image picture = testsupport::makeSyntheticTexture(c.width, c.height, 11);
        FeatureExtractor extractor(3, 0);
        FeatureContainer<Feature2D> container(3, 2000);
        // A feature that is there beforehand, with values extraction would not give. It must stay
        // first and unchanged, so new features are appended and the loop below starts at 1.
        Feature2D& first = *container.add();
        first.x = -7.f;
        first.level = 9;
        extractor.extractReducedScaleFeatures(picture, container, 80, 4, 40);
        ASSERT_GE(container.size(), 1);
        EXPECT_EQ(container[0].x, -7.f);
        EXPECT_EQ(container[0].level, 9);
        std::map<int, int> perLevel;
        for (int i = 1; i < container.size(); ++i) {
            const Feature2D& f = container[i];
            ++perLevel[f.level];
            // The scale table has eight entries, so a level beyond it must not be used as an
            // index. The margin checked below is two pixels of the feature's own level, expressed
            // in picture pixels.
            const float scale = kLevelScale[f.level < 8 ? f.level : 0];
            // Inside the picture and off its edge, where a camera sees the background.
            EXPECT_GE(f.x, 2.f * scale) << c.width;
            EXPECT_GE(f.y, 2.f * scale) << c.width;
            EXPECT_LE(f.x, c.width - 1 - 2.f * scale) << c.width;
            EXPECT_LE(f.y, c.height - 1 - 2.f * scale) << c.width;
        }
        // Has to come before the loop, since operator[] would insert an entry for each level that
        // is looked up.
        EXPECT_EQ(perLevel.size(), c.levels.size()) << c.width;
        for (int level : c.levels) {
            EXPECT_GE(perLevel[level], 20) << c.width << " level " << level;
            EXPECT_LE(perLevel[level], 120) << c.width << " level " << level;
        }
    }
}
