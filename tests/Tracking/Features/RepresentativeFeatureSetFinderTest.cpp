#include "Tracking/Features/RepresentativeFeatureSetFinder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Tracking/Features/FeatureExtractor.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

using Views = std::vector<FeatureContainer<Feature2D>>;

// Descriptors that match only their own copies.
std::vector<std::vector<uint8_t>> distinctBases(int n, int len)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::vector<uint8_t>> b(static_cast<size_t>(n), std::vector<uint8_t>(static_cast<size_t>(len)));
    for (auto& v : b)
        for (auto& x : v) x = uint8_t(byte(rng));
    return b;
}

struct Spot {
    int base;
    float x, y;
    int level;
};

Views makeViews(const std::vector<std::vector<Spot>>& spots, int type = 3)
{
    const auto bases = distinctBases(20, descriptorLength(type));
    Views views;
    for (const auto& view : spots) {
        views.emplace_back(type, 50);
        for (const Spot& s : view) {
            Feature2D& f = *views.back().add();
            f.descriptor->setData(bases[size_t(s.base)].data());
            f.x = s.x;
            f.y = s.y;
            f.level = s.level;
            f.polarity = true;
        }
    }
    return views;
}

int arcCount(const DirectedGraph& g)
{
    int n = 0;
    for (int v = g.firstNode(); v != -1; v = g.nextNode(v)) n += g.outDegree(v);
    return n;
}

TEST(RepresentativeFeatureSetFinder, ArcsNeedNearbyPositionsScaledByLevel)
{
    // A shift of 3 px: within 2 * 1.5 at level 1, beyond 2 at level 0.
    for (int level : {0, 1}) {
        const Views views = makeViews({{{0, 10, 10, level}, {1, 50, 50, level}, {2, 90, 20, level}},
                                       {{0, 13, 10, level}, {1, 50, 50, level}, {2, 95, 20, level}}});
        RepresentativeFeatureSetFinder finder;
        ASSERT_TRUE(finder.buildGraph(views, nullptr));
        // Feature 1 matches both ways; feature 0 only at level 1; feature 2 (5 px) never.
        EXPECT_EQ(level == 1 ? 4 : 2, arcCount(finder.getGraph())) << level;
    }
}

TEST(RepresentativeFeatureSetFinder, SelectionTakesTheMostMatchedNewestFirstAtTheMeanPosition)
{
    // Bases 0 and 1 are seen in all three views, base 2 in two, base 3 once.
    const Views views = makeViews({{{0, 10, 10, 0}, {1, 50, 50, 0}, {2, 80, 80, 0}},
                                   {{0, 11, 10, 0}, {1, 51, 50, 0}, {2, 81, 81, 0}},
                                   {{0, 10, 11, 0}, {1, 52, 50, 0}, {3, 99, 99, 0}}});
    RepresentativeFeatureSetFinder finder;
    ASSERT_TRUE(finder.buildGraph(views, nullptr));
    FeatureContainer<Feature2D> out(3, 10);
    finder.selectFeatures(views, 10, out);
    ASSERT_EQ(3, out.size());
    // Equal counts: the node added last (view 2, base 1) goes first.
    EXPECT_EQ(0, std::memcmp(out[0].descriptor->data(), views[2][1].descriptor->data(), 36));
    EXPECT_FLOAT_EQ(51.f, out[0].x);
    EXPECT_FLOAT_EQ(50.f, out[0].y);
    EXPECT_EQ(0, std::memcmp(out[1].descriptor->data(), views[2][0].descriptor->data(), 36));
    EXPECT_FLOAT_EQ(31.f / 3.f, out[1].x);
    EXPECT_FLOAT_EQ(31.f / 3.f, out[1].y);
    EXPECT_FLOAT_EQ(80.5f, out[2].x);  // base 2, from view 1
    // Only the lone feature of base 3 is left, without arcs.
    EXPECT_EQ(1, int(finder.getGraph().firstNode() != -1));
    EXPECT_EQ(0, arcCount(finder.getGraph()));

    // A count of 0 adds nothing; a full output stops the selection.
    struct Case {
        int requested, capacity, expected;
    } cases[] = {{0, 10, 0}, {10, 2, 2}, {1, 10, 1}};
    for (const Case& c : cases) {
        RepresentativeFeatureSetFinder f;
        ASSERT_TRUE(f.buildGraph(views, nullptr));
        FeatureContainer<Feature2D> o(3, c.capacity);
        f.selectFeatures(views, c.requested, o);
        EXPECT_EQ(c.expected, o.size()) << c.requested << " " << c.capacity;
    }

    // Seven features seen twice: an output of capacity 5 takes five.
    std::vector<std::vector<Spot>> twice(2);
    for (int k = 0; k < 7; ++k)
        for (auto& v : twice) v.push_back({k, 20.f * float(k), 10.f, 0});
    const Views seven = makeViews(twice);
    ASSERT_TRUE(finder.buildGraph(seven, nullptr));
    FeatureContainer<Feature2D> five(3, 5);
    finder.selectFeatures(seven, 10, five);
    EXPECT_EQ(5, five.size());
    // Views other than those of the graph are not read.
    finder.selectFeatures(views, 10, five);

    // Nothing matched across views: nothing selected.
    // (Each view holds two equal descriptors: every search ends in a tie.)
    const Views lonely = makeViews({{{0, 10, 10, 0}, {0, 50, 50, 0}}, {{2, 10, 10, 0}, {2, 50, 50, 0}}});
    ASSERT_TRUE(finder.buildGraph(lonely, nullptr));
    FeatureContainer<Feature2D> none(3, 10);
    finder.selectFeatures(lonely, 10, none);
    EXPECT_EQ(0, none.size());
}

TEST(RepresentativeFeatureSetFinder, ReferenceImagesReduceToFeaturesSeenFromManyDirections)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(240, 180, 41);
    for (int type : {3, 2, 1}) {  // type 4 has no descriptor engine
        FeatureExtractor extractor(type, 0);
        FeatureContainer<Feature2D> out(type, 40);
        Feature2D& kept = *out.add();
        kept.x = -5.f;
        extractor.selectRepresentativeFeatures(image, out, 60, nullptr);
        EXPECT_GT(out.size(), 10) << type;
        EXPECT_LE(out.size(), 40) << type;  // the container's capacity
        EXPECT_EQ(-5.f, out[0].x);           // not cleared
        for (int i = 1; i < out.size(); ++i) {
            EXPECT_GE(out[i].x, -2.f);
            EXPECT_LE(out[i].x, 241.f);
            EXPECT_GE(out[i].y, -2.f);
            EXPECT_LE(out[i].y, 181.f);
            EXPECT_EQ(type, out[i].getDescriptorType());
        }
    }

    // A stop flag set before the call: the output stays as it was.
    FeatureExtractor extractor(3, 0);
    FeatureContainer<Feature2D> out(3, 40);
    std::atomic<bool> stop{true};
    extractor.selectRepresentativeFeatures(image, out, 60, &stop);
    EXPECT_EQ(0, out.size());
    RepresentativeFeatureSetFinder finder;
    const Views views = makeViews({{{0, 10, 10, 0}, {1, 50, 50, 0}}, {{0, 10, 10, 0}, {1, 50, 50, 0}}});
    EXPECT_FALSE(finder.buildGraph(views, &stop));
    EXPECT_EQ(-1, finder.getGraph().firstNode());
}

}  // namespace
