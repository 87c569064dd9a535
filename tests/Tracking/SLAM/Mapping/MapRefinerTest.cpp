#include "Tracking/SLAM/Mapping/MapRefiner.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "tests/Tracking/SLAM/RefinementFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::FixedFramesContext;
using testsupport::ProblemMap;
using testsupport::smallProblem;

// A refiner whose adjustments report scripted errors and leave chosen robust
// weights; it records which nodes each adjustment saw fixed.
class ScriptedRefiner : public MapRefiner
{
public:
    std::vector<double> errors;
    std::function<void(BundleAdjuster::Graph&)> weights;
    int calls = 0;
    std::vector<std::vector<bool>> seenFixed;  // per call, by frame index
    std::vector<int> fixedReferenceCount;
    const ObservationGraph* graph = nullptr;

protected:
    double adjust(BundleAdjuster&, BundleAdjuster::Graph& marks) override
    {
        const ObservationGraph& g = marks.observationGraph();
        std::vector<bool> frames(64, false);
        for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
            frames[static_cast<size_t>(f)] = marks.fixed()[f];
        seenFixed.push_back(frames);
        int refs = 0;
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
            refs += marks.fixed()[r] ? 1 : 0;
        fixedReferenceCount.push_back(refs);
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
            for (int h = g.firstObservationOf(r); h != -1; h = g.nextObservationOf(h))
                marks.work().robustWeight[h / 2] = 1.0;
        if (weights)
            weights(marks);
        const double e = calls < static_cast<int>(errors.size()) ? errors[static_cast<size_t>(calls)] : 1.0;
        ++calls;
        return e;
    }
};

TEST(MapRefiner, StartsUnconvergedWithTheLargestErrors)
{
    MapRefiner refiner;
    EXPECT_FALSE(refiner.firstPhaseDone());
    EXPECT_FALSE(refiner.secondPhaseDone());
    EXPECT_EQ(refiner.globalLastError(), 3.4028235e38f);
    EXPECT_EQ(refiner.anchoredLastError(), 3.4028235e38f);
    EXPECT_EQ(refiner.anchoredAdjuster().maxIterations, 5);
    EXPECT_EQ(refiner.globalAdjuster().maxIterations, 20);
}

TEST(MapRefiner, BelowSevenKeyframesTheFirstPhaseIsDoneWithoutAdjusting)
{
    ProblemMap scene(smallProblem(6, 40));
    ScriptedRefiner refiner;
    FixedFramesContext context;
    refiner.refineLocked(scene.map, context);
    EXPECT_TRUE(refiner.firstPhaseDone());
    EXPECT_EQ(refiner.calls, 0);
    // The second phase still runs.
    refiner.errors = {3.0};
    refiner.refine(scene.map, context);
    EXPECT_EQ(refiner.calls, 1);
}

TEST(MapRefiner, ConvergenceNeedsAChangeStrictlyBelowTheThreshold)
{
    struct Case {
        std::vector<double> errors;
        std::vector<bool> convergedAfter;
    };
    const Case cases[] = {
        {{10.00005, 10.0}, {false, true}},       // 5e-5 < 1e-4
        {{10.0, 10.0}, {false, true}},           // the first pass never converges
        {{1.0, 1.0001, 1.0002}, {false, false, false}},  // float steps of about 1e-4 or more
        {{5.0, 4.0, 3.99995}, {false, false, true}},
    };
    for (const Case& c : cases) {
        for (int phase = 1; phase <= 2; ++phase) {
            ProblemMap scene(smallProblem(8, 30));
            ScriptedRefiner refiner;
            FixedFramesContext context;
            refiner.errors = c.errors;
            for (size_t k = 0; k < c.errors.size(); ++k) {
                if (phase == 1) {
                    refiner.refineLocked(scene.map, context);
                    EXPECT_EQ(refiner.firstPhaseDone(), c.convergedAfter[k]) << "phase 1 pass " << k;
                } else {
                    refiner.refine(scene.map, context);
                    EXPECT_EQ(refiner.secondPhaseDone(), c.convergedAfter[k]) << "phase 2 pass " << k;
                }
            }
        }
    }
}

TEST(MapRefiner, FirstPhaseFreesAllKeyframesButTheValidFixedFrames)
{
    ProblemMap scene(smallProblem(8, 30));
    ScriptedRefiner refiner;
    FixedFramesContext context;
    const int removed = scene.nodes.frames[5];
    {
        auto lock = scene.map.lockForWriting();
        lock->removeFrame(removed);
    }
    context.fixed = {scene.nodes.frames[2], removed, 999};
    refiner.errors = {2.0};
    refiner.refineLocked(scene.map, context);
    ASSERT_EQ(refiner.calls, 1);
    EXPECT_EQ(refiner.fixedFrames(), std::vector<int>({scene.nodes.frames[2]}));
    EXPECT_EQ(refiner.freeFrames().size(), 7u);
    for (int k = 0; k < 8; ++k) {
        if (k == 5)
            continue;
        EXPECT_EQ(refiner.seenFixed[0][static_cast<size_t>(scene.nodes.frames[k])], k == 2) << k;
    }
    EXPECT_EQ(refiner.fixedReferenceCount[0], 0);
}

TEST(MapRefiner, SecondPhaseHoldsTheFirstKeyframeAndTheValidFixedFrames)
{
    ProblemMap scene(smallProblem(8, 30));
    ScriptedRefiner refiner;
    FixedFramesContext context;
    const int removed = scene.nodes.frames[6];
    {
        auto lock = scene.map.lockForWriting();
        lock->removeFrame(removed);
    }
    context.fixed = {scene.nodes.frames[4], removed};
    refiner.errors = {2.0};
    refiner.refine(scene.map, context);
    ASSERT_EQ(refiner.calls, 1);
    for (int k = 0; k < 8; ++k) {
        if (k == 6)
            continue;
        EXPECT_EQ(refiner.seenFixed[0][static_cast<size_t>(scene.nodes.frames[k])], k == 0 || k == 4) << k;
    }
    EXPECT_EQ(refiner.fixedFrames(), std::vector<int>({scene.nodes.frames[4]}));
}

TEST(MapRefiner, ReportsReferencesWithMoreThanHalfTheirObservationsRejected)
{
    // Every reference of a 4-frame problem has 4 observations.
    struct Case {
        int rejected;
        bool reported;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        ProblemMap scene(smallProblem(4, 10));
        ScriptedRefiner refiner;
        FixedFramesContext context;
        const int target = scene.nodes.references[3];
        refiner.weights = [&](BundleAdjuster::Graph& marks) {
            const ObservationGraph& g = marks.observationGraph();
            int n = 0;
            for (int h = g.firstObservationOf(target); h != -1 && n < c.rejected; h = g.nextObservationOf(h), ++n)
                marks.work().robustWeight[h / 2] = 0.0;
        };
        const std::vector<ObservationGraph::Reference> outliers = refiner.refine(scene.map, context);
        ASSERT_EQ(scene.map.graph().getObservationCount(target), 4);
        if (c.reported) {
            ASSERT_EQ(outliers.size(), 1u) << c.rejected;
            EXPECT_EQ(outliers[0], scene.map.graph().getReference(target));
        } else {
            EXPECT_TRUE(outliers.empty()) << c.rejected;
        }
        // Reported only: nothing is removed here.
        EXPECT_EQ(scene.map.graph().getNumberOfReferences(), 10);
    }
}

TEST(MapRefiner, ResetRestartsTheFirstPhaseWhoseFirstPassNeverConverges)
{
    ProblemMap scene(smallProblem(8, 30));
    ScriptedRefiner refiner;
    FixedFramesContext context;
    refiner.errors = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
    refiner.refineLocked(scene.map, context);
    refiner.refineLocked(scene.map, context);
    refiner.refine(scene.map, context);
    refiner.refine(scene.map, context);
    ASSERT_TRUE(refiner.firstPhaseDone());
    ASSERT_TRUE(refiner.secondPhaseDone());
    refiner.requestCancel();
    EXPECT_TRUE(refiner.isCancelled());
    EXPECT_TRUE(refiner.globalAdjuster().cancelRequested);
    EXPECT_TRUE(refiner.anchoredAdjuster().cancelRequested);

    refiner.reset();
    EXPECT_FALSE(refiner.firstPhaseDone());
    EXPECT_FALSE(refiner.secondPhaseDone());
    EXPECT_FALSE(refiner.isCancelled());
    EXPECT_FALSE(refiner.globalAdjuster().cancelRequested);
    EXPECT_FALSE(refiner.anchoredAdjuster().cancelRequested);
    refiner.refineLocked(scene.map, context);
    EXPECT_FALSE(refiner.firstPhaseDone());
    refiner.refineLocked(scene.map, context);
    EXPECT_TRUE(refiner.firstPhaseDone());
}

TEST(MapRefiner, RealAdjustmentLowersTheReprojectionErrorUntilBothPhasesConverge)
{
    ProblemMap scene(smallProblem(9, 120, 5));
    MapRefiner refiner;
    FixedFramesContext context;
    const double before = scene.reprojectionError();
    int passes = 0;
    while (!refiner.firstPhaseDone() && passes < 50) {
        refiner.refineLocked(scene.map, context);
        ++passes;
    }
    EXPECT_TRUE(refiner.firstPhaseDone());
    while (!refiner.secondPhaseDone() && passes < 100) {
        EXPECT_TRUE(refiner.refine(scene.map, context).empty());
        ++passes;
    }
    EXPECT_TRUE(refiner.secondPhaseDone());
    const double after = scene.reprojectionError();
    EXPECT_LT(after, 0.1 * before) << before << " -> " << after;
    EXPECT_LT(after, 0.002);  // about the measurement noise (0.001)
}

TEST(MapRefiner, CancelledAdjusterLeavesTheMapAndStillCountsAsAPass)
{
    ProblemMap scene(smallProblem(8, 40));
    MapRefiner refiner;
    FixedFramesContext context;
    const double before = scene.reprojectionError();
    refiner.requestCancel();
    refiner.refine(scene.map, context);
    EXPECT_DOUBLE_EQ(scene.reprojectionError(), before);
    EXPECT_FALSE(refiner.secondPhaseDone());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
