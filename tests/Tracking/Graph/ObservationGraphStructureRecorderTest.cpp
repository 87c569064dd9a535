/*
 * Checks that a recorder attached to one ObservationGraph logs its structural changes as commands
 * and can repeat them on a second graph, so that both end with the same indices and free records.
 * A round is to change the source, replay into the target, then reset to start a new log; the
 * target has to receive the rounds in order, since commands name items by index. Written values
 * are not logged: replay copies them from the source for items added since the last reset. The
 * last two tests leave the comparing to ObservationGraphModelCheck over long random sequences.
 */
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"

#include "Common/System/Logging.h"
#include "tests/support/ObservationGraphModelCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

using trelvo::MobileCamera;
using trelvo::tracking::FrameID;
using trelvo::tracking::ObservationGraph;
using Recorder = trelvo::tracking::ObservationGraphStructureRecorder;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The log as the names of its command classes.
std::vector<std::string> logNames(const Recorder& recorder)
{
    std::vector<std::string> names;
    // A command of a class not listed here adds no name, so the result comes out too short and the
    // comparison fails.
    for (Recorder::Command* c : recorder.log()) {
        if (dynamic_cast<Recorder::ClearCommand*>(c))
            names.push_back("Clear");
        else if (dynamic_cast<Recorder::AddFrame*>(c))
            names.push_back("AddFrame");
        else if (dynamic_cast<Recorder::AddReference*>(c))
            names.push_back("AddReference");
        else if (auto* o = dynamic_cast<Recorder::AddObservation*>(c))
            names.push_back("AddObservation " + std::to_string(o->frame) + " " + std::to_string(o->reference));
        else if (auto* f = dynamic_cast<Recorder::RemoveFrame*>(c))
            names.push_back("RemoveFrame " + std::to_string(f->frame));
        else if (auto* r = dynamic_cast<Recorder::RemoveReference*>(c))
            names.push_back("RemoveReference " + std::to_string(r->reference));
        else if (auto* ro = dynamic_cast<Recorder::RemoveObservation*>(c))
            names.push_back("RemoveObservation " + std::to_string(ro->observation));
    }
    return names;
}

// Changes are logged by kind without an index, so the comparison rests on their order.
// graphDestroyed has nothing to do, because the test takes the listener off before the graph ends.
class ChangeLog : public ObservationGraph::Listener
{
public:
    void frameAdded(const ObservationGraph::Frame& f) override { log.push_back("frameAdded " + std::to_string(f.index)); }
    void referenceAdded(const ObservationGraph::Reference& r) override
    {
        log.push_back("referenceAdded " + std::to_string(r.index));
    }
    void observationAdded(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override
    {
        log.push_back("observationAdded");
    }
    void frameChanged(const ObservationGraph::Frame&, int kind) override
    {
        log.push_back("frameChanged " + std::to_string(kind));
    }
    void referenceChanged(const ObservationGraph::Reference&, int kind) override
    {
        log.push_back("referenceChanged " + std::to_string(kind));
    }
    void observationChanged(const ObservationGraph::Frame&, const ObservationGraph::Reference&, int kind) override
    {
        log.push_back("observationChanged " + std::to_string(kind));
    }
    void frameRemoved(const ObservationGraph::Frame&) override { log.push_back("frameRemoved"); }
    void referenceRemoved(const ObservationGraph::Reference&) override { log.push_back("referenceRemoved"); }
    void observationRemoved(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override
    {
        log.push_back("observationRemoved");
    }
    void graphDestroyed() override {}
    std::vector<std::string> log;
};

}  // namespace

// The frame that came and went has index 1. Both commands stay in the log because the target must
// go through the same steps: it ends with two node records, one of them free, like the source.
// Dropping the pair would leave it with one record and no free one. The set of added frames does
// forget index 1, as there are no values left to copy for it.
TEST(ObservationGraphStructureRecorder, AddedAndRemovedFrameLeavesBothCommands)
{
    ObservationGraph source, target;
    Recorder recorder;
    recorder.attach(source);
    const int keep = source.addFrameWithPose(kIdentity, MobileCamera(), 1);
    recorder.replay(target);
    recorder.reset();

    const int gone = source.addFrameWithPose(kIdentity, MobileCamera(), 2);
    source.removeFrame(gone);
    EXPECT_EQ(logNames(recorder), (std::vector<std::string>{"AddFrame", "RemoveFrame 1"}));
    EXPECT_TRUE(recorder.addedFrames().empty());
    recorder.replay(target);
    EXPECT_EQ(target.graph().firstFreeBlueNode(), source.graph().firstFreeBlueNode());
    EXPECT_EQ(target.graph().nodeRecordCount(), 2);
    EXPECT_EQ(target.getNumberOfFrames(), 1);
    EXPECT_EQ(target.findFrameIndex(source.getFrameID(keep)), keep);
}

// Handle 1 is handed out, freed and handed out again. Removal takes it from the set of added
// observations and the second add puts it back, while the log keeps all three steps.
TEST(ObservationGraphStructureRecorder, ObservationReaddedWithSameEdgeIsHeldOnce)
{
    ObservationGraph source;
    Recorder recorder;
    recorder.attach(source);
    const int f = source.addFrameWithPose(kIdentity, MobileCamera(), 1);
    const int r = source.addReference(ObservationGraph::Position(0, 0, -1));
    const int h = source.addObservation(f, r, ObservationGraph::Measurement(0, 0), 0);
    source.removeObservation(h);
    EXPECT_TRUE(recorder.addedObservations().empty());
    EXPECT_EQ(source.addObservation(f, r, ObservationGraph::Measurement(0, 0), 0), h);
    EXPECT_EQ(recorder.addedObservations(), (std::set<int>{h}));
    EXPECT_EQ(logNames(recorder),
              (std::vector<std::string>{"AddFrame", "AddReference", "AddObservation 0 1", "RemoveObservation 1",
                                        "AddObservation 0 1"}));
}

// The target holds 3 frames and 3 references when the second round begins. A clear makes the
// commands logged before it pointless, so the frame with timestamp 9 vanishes from the log.
// Numbering starts again too: the next frame gets index 0, where without the clear it would have
// been 7.
TEST(ObservationGraphStructureRecorder, ClearLeavesOneClearCommand)
{
    ObservationGraph source, target;
    Recorder recorder;
    recorder.attach(source);
    for (int i = 0; i < 3; ++i) {
        const int f = source.addFrameWithPose(kIdentity, MobileCamera(), i);
        source.addObservation(f, source.addReference(ObservationGraph::Position(0, 0, -1)),
                              ObservationGraph::Measurement(0, 0), 0);
    }
    recorder.replay(target);
    recorder.reset();
    source.addFrameWithPose(kIdentity, MobileCamera(), 9);
    source.clear();
    EXPECT_EQ(logNames(recorder), (std::vector<std::string>{"Clear"}));
    const int f = source.addFrameWithPose(kIdentity, MobileCamera(), 10);
    EXPECT_EQ(logNames(recorder), (std::vector<std::string>{"Clear", "AddFrame"}));
    recorder.replay(target);
    EXPECT_EQ(target.getNumberOfFrames(), 1);
    EXPECT_EQ(target.getNumberOfReferences(), 0);
    EXPECT_EQ(target.graph().nodeRecordCount(), 1);
    EXPECT_EQ(target.getFrameTimestamp(f), 10.0);
}

TEST(ObservationGraphStructureRecorder, ReplayCopiesValuesOfAddedItemsOnly)
{
    ObservationGraph source, target;
    Recorder recorder;
    recorder.attach(source);
    MobileCamera cam;
    cam.setDefault();
    float pose[16];
    for (int i = 0; i < 16; ++i)
        pose[i] = static_cast<float>(i + 1);
    const int f = source.addFrameWithPose(pose, cam, 3.25);
    const int r = source.addReference(ObservationGraph::Position(1, 2, 3));
    // Set after the add but before the replay, and it still arrives: what counts is the state of
    // an added item when replay runs. The flag has no notification of its own in the list below.
    source.setReferenceEnabled(r, false);
    const int h = source.addObservation(f, r, ObservationGraph::Measurement(0.5, -0.25), 2);
    const int blank = source.addBlankFrame();  // not indexed in the source

    ChangeLog changes;
    target.addListener(&changes);
    recorder.replay(target);
    recorder.reset();
    // The structure comes first, in log order, then the values of frames, observations and
    // references. The blank frame gets no kind 3, the one that setFrameID announces, because it
    // has no indexed identifier to carry over.
    EXPECT_EQ(changes.log, (std::vector<std::string>{
                               "frameAdded 0", "referenceAdded 1", "observationAdded", "frameAdded 2",
                               "frameChanged 0", "frameChanged 1", "frameChanged 2", "frameChanged 3",  // frame 0
                               "frameChanged 0", "frameChanged 1", "frameChanged 2",                    // blank frame
                               "observationChanged 0", "observationChanged 1",                          // observation
                               "referenceChanged 0", "referenceChanged 1"}));
    EXPECT_EQ(target.getFramePose(f), source.getFramePose(f));
    EXPECT_EQ(target.getFrameCamera(f).getFx(), cam.getFx());
    EXPECT_EQ(target.getFrameTimestamp(f), 3.25);
    EXPECT_EQ(target.getFrameID(f), source.getFrameID(f));
    EXPECT_EQ(target.findFrameIndex(source.getFrameID(f)), f);
    EXPECT_EQ(target.getReferencePosition(r), ObservationGraph::Position(1, 2, 3));
    EXPECT_EQ(target.findReferenceIndex(source.getReferenceID(r)), r);
    EXPECT_FALSE(target.isReferenceEnabled(r));
    EXPECT_EQ(target.getObservationMeasurement(h), ObservationGraph::Measurement(0.5, -0.25));
    EXPECT_EQ(target.getObservationLevel(h), 2);
    EXPECT_EQ(target.findObservation(f, r), h);
    EXPECT_EQ(target.frameIndex().size(), 1u) << "the blank frame is indexed in neither graph";
    EXPECT_EQ(target.getFrameTimestamp(blank), -1.0);

    // Changes to items that existed at the last reset do not travel.
    source.framePose(f)(0, 0) = 99;
    source.setObservation(h, ObservationGraph::Measurement(7, 7), 0);
    source.referencePosition(r).x() = 42;
    recorder.replay(target);
    EXPECT_EQ(target.getFramePose(f)(0, 0), 1.0);
    EXPECT_EQ(target.getObservationMeasurement(h), ObservationGraph::Measurement(0.5, -0.25));
    EXPECT_EQ(target.getReferencePosition(r).x(), 1.0);
    // changes is declared after target and so destroyed before it. Left registered, it would be
    // told of the graph's end when it no longer exists.
    target.removeListener(&changes);
}

TEST(ObservationGraphStructureRecorder, PooledCommandsAreReusedAfterReset)
{
    ObservationGraph source;
    Recorder recorder;
    recorder.attach(source);
    const int f = source.addFrameWithPose(kIdentity, MobileCamera(), 1);
    source.removeFrame(f);
    // A copy of the pointers, because reset empties the log.
    const std::vector<Recorder::Command*> first = recorder.log();
    recorder.reset();
    EXPECT_TRUE(recorder.log().empty());
    source.addFrameWithPose(kIdentity, MobileCamera(), 1);
    source.removeFrame(f);
    EXPECT_EQ(recorder.log(), first) << "shared AddFrame and the same pooled RemoveFrame";
    source.addFrameWithPose(kIdentity, MobileCamera(), 1);
    source.removeFrame(f);
    // The log now has four entries. Each RemoveFrame holds its own frame index, so using one
    // object twice in a log would overwrite the earlier index.
    EXPECT_NE(recorder.log()[3], first[1]) << "a second RemoveFrame in one log is a new pooled command";
}

TEST(ObservationGraphStructureRecorder, AttachSwitchesGraphsAndDestructionDetaches)
{
    ObservationGraph a, b;
    // Observers that a new graph already has are counted first, so the checks below see just the
    // recorder's own registration.
    const std::size_t ownBlue = a.graph().blueNodeObservers().size();
    auto recorder = std::make_unique<Recorder>();
    recorder->attach(a);
    a.addFrameWithPose(kIdentity, MobileCamera(), 1);
    recorder->attach(a);  // the same graph: nothing happens
    EXPECT_EQ(recorder->log().size(), 1u);
    EXPECT_EQ(a.graph().blueNodeObservers().size(), ownBlue + 1);

    // Moving to another graph drops the log, since its indices mean nothing there, and takes the
    // recorder off the first graph.
    recorder->attach(b);
    EXPECT_TRUE(recorder->log().empty());
    EXPECT_EQ(recorder->source(), &b);
    a.addFrameWithPose(kIdentity, MobileCamera(), 1);
    EXPECT_TRUE(recorder->log().empty());
    EXPECT_EQ(a.graph().blueNodeObservers().size(), ownBlue);
    const std::size_t blue = b.graph().blueNodeObservers().size();
    const std::size_t red = b.graph().redNodeObservers().size();
    const std::size_t edge = b.graph().edgeObservers().size();
    // This is the reset of the unique_ptr: it destroys the recorder, unlike the recorder's own
    // reset, which empties the log.
    recorder.reset();
    EXPECT_EQ(b.graph().blueNodeObservers().size(), blue - 1);
    EXPECT_EQ(b.graph().redNodeObservers().size(), red - 1);
    EXPECT_EQ(b.graph().edgeObservers().size(), edge - 1);
    b.addFrameWithPose(kIdentity, MobileCamera(), 1);  // nobody is told any more
}

// Seeded random add, remove, write and clear sequences, checked at every step
// against the reference model and mirrored into a second graph by replay.
TEST(ObservationGraphStructureRecorder, RandomSequencesMatchModelAndReplay)
{
    const int savedLevel = trelvo::getLogLevel();
    trelvo::setGlobalLogLevel(3);  // invalid removals log
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Generator and model are new for each seed, so a failing seed does not depend on the ones
        // before it.
        std::mt19937 rng(seed);
        trelvo::tracking::testsupport::ObservationGraphModelCheck check;
        // Each seed favours growth or churn differently.
        const int addBias = static_cast<int>(seed % 4);
        bool ok = true;
        for (int i = 0; i < 600 && ok; ++i) {
            std::uint8_t op = static_cast<std::uint8_t>(rng());
            if (addBias > 0 && (rng() % 8) < static_cast<unsigned>(addBias))
                op = static_cast<std::uint8_t>(rng() % 7);  // an add
            ok = check.step(op, static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
        }
        // The second sync has nothing new to replay and must leave the mirror equal. The && stops
        // at the first failure, so no further step runs on a model that has already failed.
        ok = ok && check.sync() && check.sync();
        ASSERT_TRUE(ok) << check.error();
        // Guards the test itself: with few syncs the mirror would hardly have been compared.
        EXPECT_GT(check.syncs(), 10);
    }
    trelvo::setGlobalLogLevel(savedLevel);
}

// Long growth runs: maps grow many times with values kept, and repeated
// replay-reset rounds keep the mirror exact.
TEST(ObservationGraphStructureRecorder, GrowthAndRepeatedReplayRounds)
{
    const int savedLevel = trelvo::getLogLevel();
    trelvo::setGlobalLogLevel(3);
    trelvo::tracking::testsupport::ObservationGraphModelCheck check;
    std::mt19937 rng(77);
    // Makes 1200 steps with a sync after each 40, so one replay has to carry a long log in which
    // adds and removals are mixed.
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 40; ++i) {
            const std::uint8_t op = static_cast<std::uint8_t>(rng() % 11);  // no sync, no clear
            ASSERT_TRUE(check.step(op, static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())))
                << check.error();
        }
        ASSERT_TRUE(check.sync()) << check.error();
        ASSERT_TRUE(check.sync()) << check.error();  // an empty round
    }
    // Makes sure the run was big enough: in a map that doubles, more than 64 live nodes need a
    // capacity of at least 128, and more than 32 observations at least 64.
    EXPECT_GT(check.liveFrames() + check.liveReferences(), 64u);
    EXPECT_GT(check.liveObservations(), 32u);
    // The clear comes at full size, so the mirror has to give up everything it holds in one
    // replay.
    ASSERT_TRUE(check.step(trelvo::tracking::testsupport::ObservationGraphModelCheck::OP_CLEAR, 0, 0)) << check.error();
    ASSERT_TRUE(check.sync()) << check.error();
    trelvo::setGlobalLogLevel(savedLevel);
}
