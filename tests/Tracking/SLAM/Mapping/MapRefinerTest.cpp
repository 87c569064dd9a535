/*
 * Checks the two phases of map refinement: refineLocked runs a pass of the first, refine a pass of
 * the second, and each is repeated until its error settles. Most tests replace the numerical
 * adjustment with ScriptedRefiner, whose scripted errors drive the convergence decision and whose
 * records show which nodes were held. ProblemMap supplies a synthetic map with known truth, and
 * FixedFramesContext tells the refiner which keyframes and references must not move. A few tests
 * run the real adjustment on a perturbed map and compare the result with the truth or with the
 * starting error.
 */
#include "Tracking/SLAM/Mapping/MapRefiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    // One entry is used per adjustment, whichever phase asks for it; once the script runs out, the
    // error is 1.0. With {3.0} the first call returns 3.0 and the second 1.0.
    std::vector<double> errors;
    // Called after the weights were set to 1, so a test only has to write 0 for the observations
    // it wants rejected.
    std::function<void(BundleAdjuster::Graph&)> weights;
    int calls = 0;
    std::vector<std::vector<bool>> seenFixed;  // per call, by frame index
    std::vector<int> fixedReferenceCount;
    std::vector<std::vector<int>> seenFixedReferences;  // per call
    std::vector<double> seenMinCostDecrease;            // per call
    std::vector<int> seenMaxIterations;                 // per call
    const ObservationGraph* graph = nullptr;

protected:
    // Takes the place of the numerical solve in both phases. It moves no node; it notes the stop
    // values and the fixed marks as the refiner prepared them, fills in the weights and returns
    // the scripted error that the refiner then judges.
    double adjust(BundleAdjuster& adjuster, BundleAdjuster::Graph& marks) override
    {
        seenMinCostDecrease.push_back(adjuster.minCostDecrease);
        seenMaxIterations.push_back(adjuster.maxIterations);
        const ObservationGraph& g = marks.observationGraph();
        // Frame indices must stay below 64, because they index this vector directly. Slots without
        // a live frame stay false, so a test has to skip removed keyframes instead of reading
        // their entry.
        std::vector<bool> frames(64, false);
        // Frames and references are looked up by node index in the same array of fixed marks.
        for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
            frames[static_cast<size_t>(f)] = marks.fixed()[f];
        seenFixed.push_back(frames);
        std::vector<int> refs;
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
            if (marks.fixed()[r])
                refs.push_back(r);
        fixedReferenceCount.push_back(static_cast<int>(refs.size()));
        seenFixedReferences.push_back(refs);
        // Walking the observations of each reference reaches the weight of every observation once.
        // Starting from 1 means that only what the hook sets to 0 counts as rejected.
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
    // The last error starts at the largest finite float, so the first pass sees a huge change and
    // cannot be mistaken for a settled one.
    EXPECT_EQ(refiner.globalLastError(), 3.4028235e38f);
    EXPECT_EQ(refiner.anchoredLastError(), 3.4028235e38f);
    EXPECT_EQ(refiner.anchoredAdjuster().maxIterations, 5);
    EXPECT_EQ(refiner.globalAdjuster().maxIterations, 20);
}

TEST(MapRefiner, BelowSevenKeyframesTheFirstPhaseIsDoneWithoutAdjusting)
{
    // Six keyframes are one short of the seven the first phase needs. It must still report itself
    // done, or a caller that waits for it would never get to the second phase.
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
    // The change between two passes is compared with 1e-4. In the third case 1.0001 as a float is
    // about 1.00017e-4 above 1, which is just not below the limit; in the last, 5 to 4 is far off
    // and 4 to 3.99995 changes by 5e-5.
    const Case cases[] = {
        {{10.00005, 10.0}, {false, true}},       // 5e-5 < 1e-4
        {{10.0, 10.0}, {false, true}},           // the first pass never converges
        {{1.0, 1.0001, 1.0002}, {false, false, false}},  // float steps of about 1e-4 or more
        {{5.0, 4.0, 3.99995}, {false, false, true}},
    };
    for (const Case& c : cases) {
        for (int phase = 1; phase <= 2; ++phase) {
            // Map and refiner are built anew for each phase, because the last error and the
            // position in the script carry over between passes.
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

// Errors are mean squared normalised residuals (about 1e-6 at a pixel).
// Held by fixed references, a phase converges when a pass changes the error
// by less than 1e-4 of it and each run goes on while it lowers the error;
// without them the stop values stay absolute.
TEST(MapRefiner, WithFixedReferencesConvergenceIsRelativeToTheError)
{
    struct Case {
        bool fixedReferences;
        std::vector<double> errors;
        std::vector<bool> convergedAfter;
    };
    // Halving an error of 1e-6 changes it by 0.5e-6, far below an absolute 1e-4 but half of the
    // error itself, so only the free map converges. Going on to 0.49e-6 is still a change of 2
    // percent; 0.99995e-6 after 1e-6 is one of 0.005 percent.
    const Case cases[] = {
        {false, {1.0e-6, 0.5e-6}, {false, true}},           // absolute: any change of a small error
        {true, {1.0e-6, 0.5e-6, 0.49e-6}, {false, false, false}},
        {true, {1.0e-6, 0.99995e-6}, {false, true}},         // 5e-5 of the error
        {true, {10.0, 10.0}, {false, true}},
    };
    for (const Case& c : cases) {
        for (int phase = 1; phase <= 2; ++phase) {
            ProblemMap scene(smallProblem(8, 30));
            FixedFramesContext context;
            // A single fixed reference is enough to switch from absolute to relative stop values.
            if (c.fixedReferences)
                context.setFixedReferences(std::vector<int>{scene.nodes.references[0]});
            ScriptedRefiner refiner;
            refiner.errors = c.errors;
            for (size_t k = 0; k < c.errors.size(); ++k) {
                if (phase == 1)
                    refiner.refineLocked(scene.map, context);
                else
                    refiner.refine(scene.map, context);
                EXPECT_EQ(phase == 1 ? refiner.firstPhaseDone() : refiner.secondPhaseDone(), c.convergedAfter[k])
                    << "phase " << phase << " pass " << k << (c.fixedReferences ? " fixed" : " free");
            }
            // A minimum decrease of 0 lets a held map's run go on for any gain. The absolute value
            // would end it at once, as the whole cost may be smaller than that.
            for (double d : refiner.seenMinCostDecrease)
                EXPECT_EQ(d, c.fixedReferences ? 0.0 : MapRefiner::kMinCostDecrease);
            // A held map's passes over the whole map take steps enough to
            // settle its slow directions.
            if (phase == 2) {
                for (int n : refiner.seenMaxIterations)
                    EXPECT_EQ(n, c.fixedReferences ? MapRefiner::kHeldAnchoredIterations
                                                   : MapRefiner::kAnchoredIterations);
            }
        }
    }
}

TEST(MapRefiner, FirstPhaseFreesAllKeyframesButTheValidFixedFrames)
{
    ProblemMap scene(smallProblem(8, 30));
    ScriptedRefiner refiner;
    FixedFramesContext context;
    // Removing one of eight keyframes leaves seven, just enough for the first phase to adjust at
    // all.
    const int removed = scene.nodes.frames[5];
    {
        auto lock = scene.map.lockForWriting();
        lock->removeFrame(removed);
    }
    // Of the three entries one is live, one was removed and 999 never was a frame; the refiner has
    // to drop the last two before it marks nodes by index.
    context.fixed = {scene.nodes.frames[2], removed, 999};
    refiner.errors = {2.0};
    refiner.refineLocked(scene.map, context);
    ASSERT_EQ(refiner.calls, 1);
    EXPECT_EQ(refiner.fixedFrames(), std::vector<int>({scene.nodes.frames[2]}));
    // Seven is the number of live keyframes, the held one among them: the free list does not
    // exclude it, and its fixed mark is what keeps it still.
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
    // The first keyframe is held although the context does not list it, since the second phase
    // needs an anchor of its own.
    for (int k = 0; k < 8; ++k) {
        if (k == 6)
            continue;
        EXPECT_EQ(refiner.seenFixed[0][static_cast<size_t>(scene.nodes.frames[k])], k == 0 || k == 4) << k;
    }
    // The list names only what the context asked for and was valid; the first keyframe is held
    // without appearing here.
    EXPECT_EQ(refiner.fixedFrames(), std::vector<int>({scene.nodes.frames[4]}));
}

// The picture's points of an image start are listed with their identifiers:
// both phases hold them wherever they sit in the refined copy, skip those
// removed meanwhile (also when a new reference took the slot) and take a
// list of bare indices as indices.
TEST(MapRefiner, BothPhasesHoldTheListedFixedReferences)
{
    ProblemMap scene(smallProblem(8, 30));
    const std::vector<int>& refs = scene.nodes.references;
    int reused = -1;
    FixedFramesContext byId;
    {
        auto lock = scene.map.lockForWriting();
        // The identifiers are read from the graph at this moment, so the list has to be made
        // before refs[4] is removed.
        byId.setFixedReferences(lock.graph(), std::vector<int>{refs[1], refs[4], refs[7], 999});
        lock->removeReference(refs[4]);
        reused = lock->addReference(Eigen::Vector3d(0.1, 0.2, 0.3));
    }
    // Guards the point of the test: the new reference has the old index but another identifier. A
    // lookup by index alone would hold the wrong point.
    ASSERT_EQ(reused, refs[4]);  // the freed slot is taken again
    FixedFramesContext byIndex;
    // Given without a graph, the numbers are plain indices; 999 matches no reference and is
    // dropped.
    byIndex.setFixedReferences(std::vector<int>{refs[2], refs[5], 999});

    struct Case {
        const char* name;
        FixedFramesContext* context;
        std::vector<int> held;
    };
    const Case cases[] = {{"by identifier", &byId, {refs[1], refs[7]}}, {"by index", &byIndex, {refs[2], refs[5]}}};
    for (const Case& c : cases) {
        ScriptedRefiner refiner;
        refiner.errors = {2.0, 2.0};
        // One refiner runs both phases in turn, so record 0 belongs to the first phase and record
        // 1 to the second.
        refiner.refineLocked(scene.map, *c.context);
        refiner.refine(scene.map, *c.context);
        ASSERT_EQ(refiner.calls, 2) << c.name;
        // Both sides are sorted because the order in which references are held does not matter.
        auto sorted = [](std::vector<int> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(refiner.fixedReferences()), sorted(c.held)) << c.name;
        // Phase 1 also holds what no keyframe sees (the new reference).
        std::vector<int> phase1 = sorted(c.held);
        phase1.push_back(reused);
        EXPECT_EQ(sorted(refiner.seenFixedReferences[0]), sorted(phase1)) << c.name << ", phase 1";
        EXPECT_EQ(sorted(refiner.seenFixedReferences[1]), sorted(c.held)) << c.name << ", phase 2";
    }
}

// The refined copy of a map numbers its nodes its own way: a reference
// listed on the tracking map is found there by its identifier.
TEST(MapRefiner, FixedReferencesListedOnAnotherGraphAreFoundByIdentifier)
{
    ProblemMap scene(smallProblem(8, 30));
    ObservationGraph other;
    other.addReference(Eigen::Vector3d::Zero());  // shifts the indices
    const int copy = other.addReference(scene.map.graph().getReferencePosition(scene.nodes.references[3]));
    // The copy gets the identifier of the original, which is then the only link between the two,
    // as their indices differ.
    other.setReferenceID(copy, scene.map.graph().getReferenceID(scene.nodes.references[3]));
    ASSERT_NE(copy, scene.nodes.references[3]);
    FixedFramesContext context;
    context.setFixedReferences(other, copy, -1);
    ScriptedRefiner refiner;
    refiner.refine(scene.map, context);
    EXPECT_EQ(refiner.fixedReferences(), std::vector<int>({scene.nodes.references[3]}));
}

// A fixed reference seen from the fixed first keyframe: that observation
// takes no part in the adjustment and is not judged.
TEST(MapRefiner, ObservationsBetweenFixedNodesAreNotCountedAsRejected)
{
    // A free reference has 3 of its 4 observations rejected, more than half, and is reported. Once
    // it is fixed, the rejection from the first keyframe drops out, and the remaining 2 against 4
    // observations are no more than half.
    for (bool fixedReference : {false, true}) {
        ProblemMap scene(smallProblem(4, 10));
        const int target = scene.nodes.references[2];
        const int firstFrame = scene.nodes.frames[0];
        FixedFramesContext context;
        if (fixedReference)
            context.setFixedReferences(std::vector<int>{target});
        ScriptedRefiner refiner;
        // 3 of its 4 views rejected, one of them the first keyframe's.
        refiner.weights = [&](BundleAdjuster::Graph& marks) {
            const ObservationGraph& g = marks.observationGraph();
            // The counter advances only for keyframes other than the first, because the comparison
            // before it already settles the first one's case. Thus two others are rejected
            // wherever the first keyframe stands in the list.
            int others = 0;
            for (int h = g.firstObservationOf(target); h != -1; h = g.nextObservationOf(h))
                if (g.observationFrameIndex(h) == firstFrame || others++ < 2)
                    marks.work().robustWeight[h / 2] = 0.0;
        };
        const std::vector<ObservationGraph::Reference> outliers = refiner.refine(scene.map, context);
        EXPECT_EQ(outliers.size(), fixedReference ? 0u : 1u) << fixedReference;
    }
}

// A map held by fixed points at their true places: the adjustment brings the
// keyframes into the points' frame and scale; with the first keyframe alone
// held the scale stays free.
TEST(MapRefiner, FixedReferencesHoldTheMapInTheirFrame)
{
    // The poses map world to camera, so the centre is minus the transposed rotation times the
    // translation. Comparing centres without aligning the maps first makes a drift in scale or
    // frame show up as an error.
    auto worstCentreError = [](const ProblemMap& scene) {
        double worst = 0.0;
        auto lock = scene.map.lockForReading();
        for (std::size_t k = 0; k < scene.nodes.frames.size(); ++k) {
            const Eigen::Matrix4d& e = lock->getFramePose(scene.nodes.frames[k]);
            const Eigen::Matrix4d& t = scene.problem.truePoses[k];
            const Eigen::Vector3d ce = -e.topLeftCorner<3, 3>().transpose() * e.topRightCorner<3, 1>();
            const Eigen::Vector3d ct = -t.topLeftCorner<3, 3>().transpose() * t.topRightCorner<3, 1>();
            worst = std::max(worst, (ce - ct).norm());
        }
        return worst;
    };
    // Indexed by the hold flag: 0 is the free run, 1 the held one.
    double worst[2] = {0.0, 0.0};
    for (bool hold : {false, true}) {
        ProblemMap scene(smallProblem(9, 120, 5));
        std::vector<int> fixedRefs;
        {
            auto lock = scene.map.lockForWriting();
            // The 40 points are set to their true places in both runs, so the runs start from the
            // same map and differ only in whether these points may move.
            for (int k = 0; k < 40; ++k) {
                const int r = scene.nodes.references[static_cast<std::size_t>(k)];
                lock->referencePositionMap()[r] = scene.problem.truePoints[static_cast<std::size_t>(k)];
                fixedRefs.push_back(r);
            }
        }
        FixedFramesContext context;
        if (hold) {
            auto lock = scene.map.lockForReading();
            context.setFixedReferences(lock.graph(), fixedRefs);
        }
        MapRefiner refiner;
        // The first phase is run to its end before the second starts. The limit of 50 passes keeps
        // a refiner that never settles from hanging the test.
        for (int pass = 0; pass < 50 && !refiner.firstPhaseDone(); ++pass)
            refiner.refineLocked(scene.map, context);
        for (int pass = 0; pass < 50 && !refiner.secondPhaseDone(); ++pass)
            refiner.refine(scene.map, context);
        worst[hold] = worstCentreError(scene);
        // Compared exactly and not within a tolerance: a held reference must not take even a tiny
        // step.
        if (hold) {
            auto lock = scene.map.lockForReading();
            for (int k = 0; k < 40; ++k)
                EXPECT_EQ(lock->getReferencePosition(fixedRefs[static_cast<std::size_t>(k)]),
                          scene.problem.truePoints[static_cast<std::size_t>(k)])
                    << k;
        }
        refiner.detach();
    }
    std::printf("[ refiner ] worst camera centre error %.4f free, %.4f with 40 true points held (radius 6)\n",
                worst[0], worst[1]);
    // The absolute limit shows that the map reached the true frame, the relative one that holding
    // the points is what brought it there.
    EXPECT_LT(worst[1], 0.02);
    EXPECT_LT(worst[1], 0.5 * worst[0]);
}

TEST(MapRefiner, ReportsReferencesWithMoreThanHalfTheirObservationsRejected)
{
    // Every reference of a 4-frame problem has 4 observations.
    struct Case {
        int rejected;
        bool reported;
    };
    // Two of four is exactly half and not reported; three is the first count above it.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        ProblemMap scene(smallProblem(4, 10));
        ScriptedRefiner refiner;
        FixedFramesContext context;
        const int target = scene.nodes.references[3];
        refiner.weights = [&](BundleAdjuster::Graph& marks) {
            const ObservationGraph& g = marks.observationGraph();
            int n = 0;
            // Stops after the wanted number of observations, so with 0 the weights stay at 1.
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
    // Six entries for the six passes below; a shorter script would fall back to 1.0 and look like
    // a change of the error.
    refiner.errors = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
    refiner.refineLocked(scene.map, context);
    refiner.refineLocked(scene.map, context);
    refiner.refine(scene.map, context);
    refiner.refine(scene.map, context);
    ASSERT_TRUE(refiner.firstPhaseDone());
    ASSERT_TRUE(refiner.secondPhaseDone());
    // One request has to reach the adjusters of both phases, since either may be the one at work.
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
    // The error is 4.0 again, the same as before the reset. Had the old last error survived, this
    // pass would count as converged; it must take a second one.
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
    // The counter runs on from the first phase, so the second gets whatever is left up to 100
    // passes in total.
    while (!refiner.secondPhaseDone() && passes < 100) {
        // The scene has noise but no false matches, so no reference may be reported as an outlier
        // in any pass.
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
    // The request is made before the pass, so the adjuster finds it set from the start and the
    // error has to stay as it was.
    refiner.requestCancel();
    refiner.refine(scene.map, context);
    EXPECT_DOUBLE_EQ(scene.reprojectionError(), before);
    // Even an unchanged map does not end the phase here: the first pass is measured against the
    // largest float, not against the error before it.
    EXPECT_FALSE(refiner.secondPhaseDone());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
