/*
 * Teaches detectors small classes, then checks what they recognise, how they decide and what they
 * refuse. Random descriptors or synthetic textures go in between startLearningMode and
 * stopLearningMode; the stop builds the search tree, and after it features or images can be
 * classified. Taught packs this sequence for two classes, and subset draws queries from the very
 * features that were taught. Two tests cover the Classifier base with its name registry and region
 * of interest. Each test makes its own detectors; the log level is process-wide.
 */
#include <gtest/gtest.h>

#include <random>

#include "Common/System/Logging.h"
#include "Tracking/Classification/LearningModeDetector.h"
#include "tests/support/ClassificationData.h"
#include "tests/support/PlanarSequence.h"
#include "tests/support/SyntheticTexture.h"

namespace tr = trelvo::tracking;
namespace ts = trelvo::testsupport;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// n random type-3 features of one polarity, seeded.
tr::FeatureContainer<tr::Feature2D> randomFeatures(int n, uint32_t seed)
{
    // The same seed gives the same features again. How the distribution maps the engine's output
    // is left to the standard library, so expected values must not depend on particular descriptor
    // bytes.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    tr::FeatureContainer<tr::Feature2D> c(3, 2000);
    for (int i = 0; i < n; ++i) {
        tr::Feature2D f(3);
        f.polarity = false;
        for (int b = 0; b < 36; ++b)
            *f.descriptor->at(b) = static_cast<uint8_t>(byte(rng));
        c.features.push_back(f);
    }
    return c;
}

// Takes the first n features, or the whole set if it is smaller; n = 0 gives an empty container.
tr::FeatureContainer<tr::Feature2D> subset(const tr::FeatureContainer<tr::Feature2D>& c, int n)
{
    tr::FeatureContainer<tr::Feature2D> s(3, 2000);
    for (int i = 0; i < n && i < c.size(); ++i)
        s.features.push_back(c[i]);
    return s;
}

// Detector with a as class 1 and b as class 2, ready for queries. The two sets are initialised
// before the constructor body teaches them. ASSERT macros cannot be used in a constructor, so a
// failure here is recorded without ending the test.
struct Taught {
    tr::LearningModeDetector detector{5, -1, 3, 1.f};
    tr::FeatureContainer<tr::Feature2D> a = randomFeatures(40, 1);
    tr::FeatureContainer<tr::Feature2D> b = randomFeatures(40, 2);
    explicit Taught(float sensitivityA = -1.f)
    {
        EXPECT_TRUE(detector.startLearningMode());
        EXPECT_TRUE(detector.learnFromFeatureSet("a", a, sensitivityA, 0.f));
        EXPECT_TRUE(detector.learnFromFeatureSet("b", b, -1.f, 0.f));
        EXPECT_TRUE(detector.stopLearningMode());
    }
};

}  // namespace

TEST(Classifier, BaseRefusesAndRegistersNames)
{
    tr::Classifier c;
    trelvo::graphics::Image img(8, 8, trelvo::common::ECF_GRAY8);
    EXPECT_FALSE(c.startLearningMode());
    EXPECT_FALSE(c.learnFromImage("x", &img, 1.f, 0.f));
    EXPECT_TRUE(c.detect(img, nullptr).empty());
    // Ids start at 1, which leaves 0 free for "no class", and a known name gets its old id back.
    EXPECT_EQ(c.getClassId("first"), 1);
    EXPECT_EQ(c.getClassId("second"), 2);
    EXPECT_EQ(c.getClassId("first"), 1);
    EXPECT_EQ(c.getObjectNames().size(), 2u);
}

TEST(Classifier, RegionOfInterestIsClamped)
{
    // A size is cut to what is left beyond the origin: x 0.5 with width 0.8 leaves 0.5. In the
    // second case the origin is clamped to (0, 1), and a size of 0 comes out as the rest of the
    // image, 1 - 0 = 1 wide and 1 - 1 = 0 high.
    const struct {
        float in[4];
        float out[4];
    } cases[] = {{{0.5f, 0.5f, 0.8f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.5f}}, {{-1.f, 2.f, 0.f, 0.f}, {0.f, 1.f, 1.f, 0.f}}};
    for (const auto& c : cases) {
        tr::Classifier k;
        // Null means that no region was set; once one is set the pointer is non-null, even for a
        // height of 0.
        EXPECT_EQ(k.getPixelRect(), nullptr);
        k.setRegionOfInterest(c.in[0], c.in[1], c.in[2], c.in[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(k.getRegionOfInterest()[i], c.out[i]);
        ASSERT_NE(k.getPixelRect(), nullptr);
    }
    tr::Classifier k;
    trelvo::graphics::Image img(640, 480, trelvo::common::ECF_GRAY8);
    const float roi[4] = {0.25f, 0.25f, 0.5f, 0.5f};
    tr::Classifier::PixelRect r;
    k.computeRegionOfInterest(img, roi, r);
    EXPECT_EQ(r.x, 160);
    EXPECT_EQ(r.y, 120);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 240);
}

TEST(LearningModeDetector, RanksAndDecidesTaughtClasses)
{
    Taught t;
    EXPECT_EQ(t.detector.getClassFeatureCounts().at(1), 40);
    // Features of a: class a wins clearly, b scores nothing.
    const tr::LearningModeDetector::Ranking ranking = t.detector.detect(subset(t.a, 20));
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].first, "a");
    EXPECT_GT(ranking[0].second, 100.f * ranking[1].second);
    EXPECT_EQ(t.detector.classify(subset(t.b, 20)), std::set<std::string>{"b"});
    // Too few matches: nothing scored, no ranking.
    EXPECT_TRUE(t.detector.detect(subset(t.a, 9)).empty());
    EXPECT_TRUE(t.detector.classify(subset(t.a, 9)).empty());
    // The limit is inclusive: 9 features fail against the initial setting and pass once it is 9.
    t.detector.setMinimumMatches(9);
    EXPECT_EQ(t.detector.detect(subset(t.a, 9)).size(), 2u);
}

// decideClass takes one score per class, index 0 for class 1, and returns the winning id or 0. The
// winner stands if runner-up / winner is below the winner's threshold, which is 1 / sensitivity.
// Sensitivity 0.5 gives 2, so b accepts even a tie (1 < 2), while a with threshold 1 does not.
TEST(LearningModeDetector, ThresholdsDecideTies)
{
    tr::LearningModeDetector d(5, -1, 3, 1.f);
    // Registering the names first fixes the ids 1 to 3 and makes c known although it is never
    // taught.
    d.getClassId("a");
    d.getClassId("b");
    d.getClassId("c");
    d.startLearningMode();
    d.learnFromFeatureSet("a", randomFeatures(3, 4), -1.f, 0.f);  // threshold 1
    d.learnFromFeatureSet("b", randomFeatures(3, 5), 0.5f, 0.f);  // threshold 2
    d.stopLearningMode();
    const struct {
        std::vector<float> scores;
        int expected;
    } cases[] = {
        {{5.f, 5.f, 0.f}, 0},   // tie with threshold 1: rejected
        {{0.f, 5.f, 5.f}, 2},   // tie, threshold 2 of b accepts
        {{5.f, 0.f, 0.f}, 1},   // alone: any positive threshold
        {{5.f, 4.9f, 0.f}, 1},  // 0.98 < 1
        {{0.f, 0.f, 5.f}, 0},   // c has no threshold
        {{0.f, 0.f, 0.f}, 0},   // nothing scored
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.decideClass(c.scores), c.expected);
}

// With a minimum of 2, two agreeing results have to come before, so the third a is the first
// reported. The query with too few matches lies between them and neither counts nor resets. Class
// b then starts again: none, none, b.
TEST(LearningModeDetector, RunLengthRule)
{
    Taught t;
    t.detector.setMinDetectionsInARow(2);
    const auto a = subset(t.a, 20), b = subset(t.b, 20), few = subset(t.a, 5);
    const std::set<std::string> none, isA{"a"}, isB{"b"};
    EXPECT_EQ(t.detector.classify(a), none);
    EXPECT_EQ(t.detector.classify(a), none);
    EXPECT_EQ(t.detector.classify(few), none);  // too few matches: the run stays
    EXPECT_EQ(t.detector.classify(a), isA);
    EXPECT_EQ(t.detector.classify(a), isA);
    EXPECT_EQ(t.detector.classify(b), none);  // another class restarts the run
    EXPECT_EQ(t.detector.classify(b), none);
    EXPECT_EQ(t.detector.classify(b), isB);
}

// The cases share one detector and depend on their order: the first two need learning mode off,
// the third switches it on, and the remaining ones run inside it.
TEST(LearningModeDetector, LearningModeMessages)
{
    tr::LearningModeDetector d(5, -1, 3, 1.f);
    trelvo::setGlobalLogLevel(1);
    const auto features = randomFeatures(12, 9);
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { EXPECT_FALSE(d.learnFromFeatureSet("x", features, 1.f, 0.f)); }, "ERROR: Learning mode was not started"},
        {[&] { EXPECT_TRUE(d.stopLearningMode()); }, "ERROR: Learning mode was and is not active!"},
        {[&] {
             d.startLearningMode();
             d.setFeatureOrientation(1);
         },
         "ERROR: Feature orientation can only be set before starting the learning phase"},
        {[&] { EXPECT_FALSE(d.learnFromImage("x", nullptr, 1.f, 0.f)); }, "ERROR: No valid image"},
        {[&] { EXPECT_FALSE(d.learnFromFeatureSet("x", subset(features, 0), 1.f, 0.f)); },
         "ERROR: No valid FeatureSet"},
        {[&] { EXPECT_FALSE(d.learnFromPrecomputedData("x", 1.f)); },
         "ERROR: There is no precomputed data available for this object"},
        {[&] { EXPECT_TRUE(d.classify(features).empty()); },
         "ERROR: Classifier in learning mode.! Call stopLearningMode() first."},
        {[&] {
             trelvo::graphics::Image img(64, 64, trelvo::common::ECF_GRAY8);
             EXPECT_TRUE(d.detect(img, nullptr).empty());
         },
         "ERROR: Classifier in learning mode! Call stopLearningMode() first."},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        c.call();
        EXPECT_EQ(GetCapturedStderr(), std::string(c.text) + "\n");
    }
    EXPECT_EQ(d.getFeatureOrientation(), 0);
}

TEST(LearningModeDetector, SameNameTwiceSumsCounts)
{
    tr::LearningModeDetector d(5, -1, 3, 1.f);
    d.startLearningMode();
    d.learnFromFeatureSet("a", randomFeatures(10, 1), 0.5f, 0.f);
    d.learnFromFeatureSet("a", randomFeatures(7, 2), 0.25f, 0.f);
    EXPECT_EQ(d.getClassFeatureCounts().at(1), 17);
    // The last sensitivity given for a name wins: 1 / 0.25 = 4, not the 2 of the first call.
    EXPECT_FLOAT_EQ(d.getClassThresholds().at(1), 4.f);
    EXPECT_EQ(d.getLearnedFeatureCount(), 17u);
    d.stopLearningMode();
    // Stopping uses up the collected features for the tree, so the count drops to 0.
    EXPECT_EQ(d.getLearnedFeatureCount(), 0u);
    EXPECT_FALSE(d.getSearchTree().empty());
}

TEST(LearningModeDetector, ClassificationDataLoadsAndRejects)
{
    // A built tree written as classification data and loaded by another detector.
    Taught t;
    const std::vector<uint8_t> bytes = ts::writeTreeV7(t.detector.getSearchTree());
    // Created with descriptor type 1; loading data of type 3 switches it over.
    tr::LearningModeDetector d(5, -1, 1, 1.f);
    EXPECT_GT(d.loadClassificationBytes(bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(d.hasPrecomputedData());
    EXPECT_EQ(d.getDescriptorType(), 3);
    d.startLearningMode();
    // Each call claims the next loaded class for a name, so the calls must follow the order of the
    // data. Two classes were written, so the third call finds none left.
    EXPECT_TRUE(d.learnFromPrecomputedData("a", -1.f));
    EXPECT_TRUE(d.learnFromPrecomputedData("b", -1.f));
    CaptureStderr();
    EXPECT_FALSE(d.learnFromPrecomputedData("c", -1.f));
    EXPECT_EQ(GetCapturedStderr(), "ERROR: Data inconsistency, there is less precomputed data than necessary\n");
    d.stopLearningMode();
    EXPECT_EQ(d.classify(subset(t.a, 20)), std::set<std::string>{"a"});

    // Rejected data: no precomputed data and the descriptor type unchanged.
    tr::LearningModeDetector e(5, -1, 3, 1.f);
    std::vector<uint8_t> broken = bytes;
    // One missing byte is enough to reject the whole tree.
    broken.resize(broken.size() - 1);
    EXPECT_EQ(e.loadClassificationBytes(broken.data(), broken.size()), 0);
    EXPECT_FALSE(e.hasPrecomputedData());
    EXPECT_EQ(e.getDescriptorType(), 3);
    EXPECT_EQ(e.loadClassificationDataFromFile(trelvo::Path::fromUTF8("/nonexistent/classes.bin")), 0);
}

TEST(LearningModeDetector, RecognisesTaughtImages)
{
    tr::LearningModeDetector d(5, -1, 3, 1.f);
    const trelvo::graphics::Image a = ts::makeSyntheticTexture(320, 240, 31);
    const trelvo::graphics::Image b = ts::makeSyntheticTexture(320, 240, 32);
    d.startLearningMode();
    ASSERT_TRUE(d.learnFromImage("a", &a, -1.f, 0.f));
    ASSERT_TRUE(d.learnFromImage("b", &b, -1.f, 0.f));
    EXPECT_GT(d.getClassFeatureCounts().at(1), 100);
    ASSERT_TRUE(d.stopLearningMode());
    // The taught image itself wins by far.
    EXPECT_EQ(d.detect(a, nullptr), std::set<std::string>{"a"});
    // Scores are indexed by class id - 1, so [1] is b.
    EXPECT_LT(d.getLastScores()[1], 1e-6f * d.getLastScores()[0]);
    // In the camera frames (smaller, tilted, relit) it still wins; the
    // default sensitivity 1 accepts any clear lead.
    ts::PlanarSequenceOptions o;
    o.seed = 31;  // the sequence shows texture a
    const ts::PlanarSequence seq(o);
    int hits = 0;
    for (int k = 0; k < 5; ++k) {
        // Frames 0, 10, 20, 30 and 40 are tried. One of them may go unrecognised, but none may be
        // taken for b.
        const std::set<std::string> found = d.detect(seq.render(k * 10), nullptr);
        EXPECT_EQ(found.count("b"), 0u);
        hits += int(found.count("a"));
    }
    EXPECT_GE(hits, 4);
}
