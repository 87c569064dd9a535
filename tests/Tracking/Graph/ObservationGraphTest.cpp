/*
 * Checks ObservationGraph, which keeps frames and references as the two colours of one bipartite
 * graph and observations as edges between them. Frames and references share one index range, so an
 * index alone does not tell which it is; an observation is named by a half-edge handle, which
 * divided by 2 gives the edge index. Most tests build the same small scene, attach a listener that
 * writes notifications as text, act on the graph, and compare the text with the expected order.
 * Others read back counts, identifier lookups and free records to show that refused calls change
 * nothing.
 */
#include "Tracking/Graph/ObservationGraph.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using trelvo::MobileCamera;
using trelvo::tracking::FrameID;
using trelvo::tracking::ObservationGraph;
using trelvo::tracking::ReferenceID;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Logs every notification as text; optionally records a value read at the
// moment of the notification.
class LogListener : public ObservationGraph::Listener
{
public:
    explicit LogListener(ObservationGraph* graph = nullptr) : graph(graph) {}
    ~LogListener() override
    {
        // attached is null if listen was never called or the graph has already gone, which
        // graphDestroyed records. Otherwise the graph must stop calling this object before it
        // ends.
        if (attached)
            attached->removeListener(this);
    }
    void listen(ObservationGraph& g)
    {
        g.addListener(this);
        attached = &g;
    }

    void frameAdded(const ObservationGraph::Frame& f) override { push("frameAdded", f.index); }
    void referenceAdded(const ObservationGraph::Reference& r) override { push("referenceAdded", r.index); }
    void observationAdded(const ObservationGraph::Frame& f, const ObservationGraph::Reference& r) override
    {
        push("observationAdded", f.index, r.index);
    }
    void frameChanged(const ObservationGraph::Frame& f, int kind) override
    {
        push("frameChanged", f.index, kind);
        // Read through the get function: framePose would announce a change itself and call back
        // into this method without end. The value seen here shows whether the notification came
        // before or after the write.
        if (graph)
            seen.push_back(graph->getFramePose(f.index)(0, 3));
    }
    void referenceChanged(const ObservationGraph::Reference& r, int kind) override
    {
        push("referenceChanged", r.index, kind);
        if (graph)
            seen.push_back(graph->getReferencePosition(r.index).x());
    }
    void observationChanged(const ObservationGraph::Frame& f, const ObservationGraph::Reference& r,
                            int kind) override
    {
        push("observationChanged", f.index, r.index, kind);
    }
    void frameRemoved(const ObservationGraph::Frame& f) override { push("frameRemoved", f.index); }
    void referenceRemoved(const ObservationGraph::Reference& r) override { push("referenceRemoved", r.index); }
    void observationRemoved(const ObservationGraph::Frame& f, const ObservationGraph::Reference& r) override
    {
        push("observationRemoved", f.index, r.index);
    }
    void graphDestroyed() override
    {
        attached = nullptr;
        push("graphDestroyed");
    }

    // -9 marks an argument that was not given and is left out of the text, so -1 can still be
    // printed. The arguments 0 and 4 after observationRemoved give "observationRemoved 0 4".
    void push(const char* what, int a = -9, int b = -9, int c = -9)
    {
        std::string s = what;
        for (int v : {a, b, c})
            if (v != -9)
                s += " " + std::to_string(v);
        log.push_back(s);
    }

    ObservationGraph* graph;
    ObservationGraph* attached = nullptr;
    std::vector<std::string> log;
    std::vector<double> seen;
};

// Takes itself off the list from within graphDestroyed, while the graph is still telling its
// listeners. It calls through graph, which must therefore not be null. The test registers it with
// addListener and not with listen, so attached stays null and the base destructor leaves the graph
// alone.
class SelfRemovingListener : public LogListener
{
public:
    explicit SelfRemovingListener(ObservationGraph* g, std::vector<std::string>* order, std::string name)
        : LogListener(g), order(order), name(std::move(name))
    {
    }
    void graphDestroyed() override
    {
        order->push_back(name);
        graph->removeListener(this);
    }
    std::vector<std::string>* order;
    std::string name;
};

// The order of adding fixes the indices used in the expected texts: f0 = 0, r0 = 1, r1 = 2, f1 =
// 3, r2 = 4. There are no observations yet.
struct Scene {
    ObservationGraph g;
    int f0, f1, r0, r1, r2;
    Scene()
    {
        MobileCamera cam;
        f0 = g.addFrameWithPose(kIdentity, cam, 1.0);
        r0 = g.addReference(ObservationGraph::Position(1, 2, 3));
        r1 = g.addReference(ObservationGraph::Position(4, 5, 6));
        f1 = g.addFrameWithPose(kIdentity, cam, 2.0);
        r2 = g.addReference(ObservationGraph::Position(7, 8, 9));
    }
};

}  // namespace

TEST(ObservationGraph, AddingStoresValuesIdentifiersAndCounts)
{
    ObservationGraph g;
    LogListener listener(&g);
    listener.listen(g);
    listener.listen(g);  // held once
    EXPECT_EQ(g.listeners().size(), 1u);

    MobileCamera cam;
    cam.setDefault();
    float pose[16];
    // Multiples of a half are exact in float and double, so the comparisons need no tolerance.
    // Element 12 is 6.0 and is read back as row 0, column 3, so the 16 values are taken column by
    // column.
    for (int i = 0; i < 16; ++i)
        pose[i] = static_cast<float>(i) * 0.5f;
    const int f = g.addFrameWithPose(pose, cam, 12.5);
    const float pos[3] = {0.25f, -1.5f, 3.0f};
    const int r = g.addReference(pos);
    const float m[2] = {0.125f, -0.5f};
    const int h = g.addObservation(f, r, m, 2);

    EXPECT_EQ(g.getNumberOfFrames(), 1);
    EXPECT_EQ(g.getNumberOfReferences(), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.getFramePose(f).data()[i], i * 0.5) << "storage order kept, element " << i;
    EXPECT_EQ(g.getFramePose(f)(0, 3), 6.0);  // element 12: t.x
    EXPECT_EQ(g.getFrameTimestamp(f), 12.5);
    EXPECT_EQ(g.getFrameCamera(f).getFx(), cam.getFx());
    EXPECT_EQ(g.getReferencePosition(r), ObservationGraph::Position(0.25, -1.5, 3.0));
    EXPECT_TRUE(g.isReferenceEnabled(r));
    EXPECT_EQ(g.getObservationMeasurement(h), ObservationGraph::Measurement(0.125, -0.5));
    EXPECT_EQ(g.getObservationLevel(h), 2);
    EXPECT_EQ(g.getObservationCount(f), 1);
    EXPECT_EQ(g.getObservationCount(r), 1);
    EXPECT_NE(g.getFrameID(f).getValue(), 0u);
    EXPECT_EQ(g.findFrameIndex(g.getFrameID(f)), f);
    EXPECT_EQ(g.findReferenceIndex(g.getReferenceID(r)), r);
    EXPECT_EQ(g.findObservationByIds(g.getFrameID(f), g.getReferenceID(r)), h);
    EXPECT_TRUE(g.isValidFrame(g.getFrame(f)));
    EXPECT_TRUE(g.isValidReference(g.getReference(r)));
    // A default FrameID is a new identifier: the index is right, but it does not belong to this
    // identifier, so the pair is refused.
    EXPECT_FALSE(g.isValidFrame(ObservationGraph::Frame(f, FrameID())));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"frameAdded 0", "referenceAdded 1", "observationAdded 0 1"}));
}

// Observation handles and the checks on indices from outside.
TEST(ObservationGraph, ObservationHandlesAndRefusals)
{
    Scene s;
    ObservationGraph& g = s.g;
    const ObservationGraph::Measurement m(0.1, 0.2);
    const int h = g.addObservation(s.f0, s.r0, m, 0);
    ASSERT_NE(h, -1);
    // The first edge has the halves 0 and 1 and the odd one is returned, so h is 1. The getters
    // accept either half, while findObservation gives back the odd one.
    EXPECT_EQ(h % 2, 1);
    for (int handle : {h, h - 1}) {
        EXPECT_EQ(g.getObservationFrame(handle).index, s.f0);
        EXPECT_EQ(g.getObservationReference(handle).index, s.r0);
        EXPECT_EQ(g.getObservationFrame(handle).id, g.getFrameID(s.f0));
        EXPECT_EQ(g.getObservationReference(handle).id, g.getReferenceID(s.r0));
    }
    EXPECT_EQ(g.findObservation(s.f0, s.r0), h);

    // Leaves index 5 in range but freed, with a node count of 6, so the cases can try a removed
    // node as well as an index just past the end.
    const int removedFrame = g.addFrameWithPose(kIdentity, MobileCamera(), 3.0);
    g.removeFrame(removedFrame);
    const int nodeCount = g.graph().nodeRecordCount();
    struct Case {
        const char* name;
        int frame;
        int reference;
    };
    const Case cases[] = {
        {"duplicate", s.f0, s.r0},
        {"removed frame", removedFrame, s.r1},
        {"negative frame", -1, s.r1},
        {"frame at the node count", nodeCount, s.r1},
        {"negative reference", s.f1, -3},
        {"reference at the node count", s.f1, nodeCount},
        {"reference given as frame", s.r1, s.r2},
        {"frame given as reference", s.f1, s.f0},
        {"swapped", s.r1, s.f1},
    };
    // A refusal must leave the counts at both ends alone and take no edge record, so the half-edge
    // count stays at 2. Adding the duplicate pair returns -1 and not the existing handle, which
    // findObservation still gives.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.addObservation(c.frame, c.reference, m, 0), -1);
        EXPECT_EQ(g.findObservation(c.frame, c.reference), c.frame == s.f0 && c.reference == s.r0 ? h : -1);
        EXPECT_EQ(g.getObservationCount(s.f0), 1);
        EXPECT_EQ(g.getObservationCount(s.r0), 1);
        EXPECT_EQ(g.getObservationCount(s.f1), 0);
        EXPECT_EQ(g.getObservationCount(s.r1), 0);
        EXPECT_EQ(g.graph().halfEdgeRecordCount(), 2);
    }
    // r1 and f1 share colour slot 1: without the colour test r1 would pass as f1.
    ASSERT_EQ(g.graph().slot(s.r1), g.graph().slot(s.f1));
    EXPECT_FALSE(g.isValidFrame(ObservationGraph::Frame(s.r1, g.getFrameID(s.f1))));
    EXPECT_TRUE(g.isValidFrame(ObservationGraph::Frame(s.f1, g.getFrameID(s.f1))));
    EXPECT_FALSE(g.isValidReference(ObservationGraph::Reference(s.f0, ReferenceID::fromValue(0))));
    EXPECT_FALSE(g.isValidReference(ObservationGraph::Reference(-1, g.getReferenceID(s.r0))));
}

// The observations of f0 were added for r0, r1 and r2, indices 1, 2 and 4. They are announced as
// 4, 2, 1, and the frame itself comes last. The observation from f1 to r1 must survive, which
// leaves r1 with a count of 1.
TEST(ObservationGraph, RemoveFrameAnnouncesObservationsNewestFirst)
{
    Scene s;
    ObservationGraph& g = s.g;
    const ObservationGraph::Measurement m(0, 0);
    g.addObservation(s.f0, s.r0, m, 0);
    g.addObservation(s.f0, s.r1, m, 0);
    g.addObservation(s.f0, s.r2, m, 0);
    g.addObservation(s.f1, s.r1, m, 0);
    LogListener listener;
    listener.listen(g);
    const FrameID id = g.getFrameID(s.f0);
    g.removeFrame(s.f0);
    EXPECT_EQ(listener.log,
              (std::vector<std::string>{"observationRemoved 0 4", "observationRemoved 0 2", "observationRemoved 0 1",
                                        "frameRemoved 0"}));
    EXPECT_EQ(g.getObservationCount(s.r0), 0);
    EXPECT_EQ(g.getObservationCount(s.r1), 1);
    EXPECT_EQ(g.getObservationCount(s.r2), 0);
    EXPECT_EQ(g.getNumberOfFrames(), 1);
    EXPECT_EQ(g.getNumberOfReferences(), 3) << "references stay when they lose their observations";
    EXPECT_EQ(g.findFrameIndex(id), -1);
    EXPECT_FALSE(g.isValidFrameIndex(s.f0));
}

// h is 3, so h - 1 = 2 is the other half of the same edge, and removing by it still announces
// frame 3 and reference 2 in that order. Removing r1 then takes its one remaining observation
// along, while the edge from f1 to r0 keeps its handle.
TEST(ObservationGraph, RemoveReferenceAndObservation)
{
    Scene s;
    ObservationGraph& g = s.g;
    const ObservationGraph::Measurement m(0, 0);
    g.addObservation(s.f0, s.r1, m, 0);
    const int h = g.addObservation(s.f1, s.r1, m, 0);
    const int keep = g.addObservation(s.f1, s.r0, m, 0);
    LogListener listener;
    listener.listen(g);
    g.removeObservation(h - 1);  // either half names it
    EXPECT_EQ(g.getObservationCount(s.f1), 1);
    EXPECT_EQ(g.getObservationCount(s.r1), 1);
    const ReferenceID id = g.getReferenceID(s.r1);
    g.removeReference(s.r1);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"observationRemoved 3 2", "observationRemoved 0 2",
                                                      "referenceRemoved 2"}));
    EXPECT_EQ(g.getObservationCount(s.f0), 0);
    EXPECT_EQ(g.getNumberOfReferences(), 2);
    EXPECT_EQ(g.findReferenceIndex(id), -1);
    EXPECT_EQ(g.findObservation(s.f1, s.r0), keep);
}

// Removing what is not there changes nothing (no record freed twice).
TEST(ObservationGraph, RemovingRemovedOrOutOfRangeItemsChangesNothing)
{
    Scene s;
    ObservationGraph& g = s.g;
    const int h = g.addObservation(s.f0, s.r0, ObservationGraph::Measurement(0, 0), 0);
    g.removeObservation(h);
    g.removeFrame(s.f1);
    g.removeReference(s.r2);
    LogListener listener;
    listener.listen(g);
    const int frames = g.getNumberOfFrames(), references = g.getNumberOfReferences();
    const int freeBlue = g.graph().firstFreeBlueNode(), freeRed = g.graph().firstFreeRedNode();
    const int freeEdge = g.graph().firstFreeEdge();

    const int nodeCount = g.graph().nodeRecordCount();
    // A removed index, a negative one, one just past the end and one of the other colour.
    for (int frame : {s.f1, -1, nodeCount, s.r0})
        g.removeFrame(frame);
    // 1 and 0 are the halves of the freed edge; the others lie outside the two half-edge records.
    // In C++ -1 / 2 is 0, so a check on the halved value alone would take -1 for edge 0.
    for (int handle : {h, h - 1, -1, -2, 2, 99})
        g.removeObservation(handle);
    const int savedLevel = trelvo::getLogLevel();
    trelvo::setGlobalLogLevel(1);
    for (int reference : {s.r2, -1, nodeCount, s.f0}) {
        // Capturing starts anew for each index: GoogleTest allows one capture of stderr at a time,
        // and fetching the text ends it.
        CaptureStderr();
        g.removeReference(reference);
        EXPECT_EQ(GetCapturedStderr(), "ERROR: Reference with desired unique ID already removed. Nothing has been done.\n")
            << reference;
    }
    trelvo::setGlobalLogLevel(savedLevel);
    EXPECT_TRUE(listener.log.empty());
    EXPECT_EQ(g.getNumberOfFrames(), frames);
    EXPECT_EQ(g.getNumberOfReferences(), references);
    EXPECT_EQ(g.graph().firstFreeBlueNode(), freeBlue);
    EXPECT_EQ(g.graph().firstFreeRedNode(), freeRed);
    EXPECT_EQ(g.graph().firstFreeEdge(), freeEdge);
    // The free list must hold this one record and end there; a record freed twice would turn up in
    // it again.
    EXPECT_EQ(g.graph().node(freeBlue).next, -1);
    // Each freed record comes back once.
    EXPECT_EQ(g.addFrameWithPose(kIdentity, MobileCamera(), 0), s.f1);
    // The free record of r2 is red and is not given to a frame, so the second frame takes a new
    // record, index 5.
    EXPECT_EQ(g.addFrameWithPose(kIdentity, MobileCamera(), 0), nodeCount);
}

// Write accessors tell the listeners before the write; setReferencePosition after.
TEST(ObservationGraph, WriteAccessorsNotify)
{
    Scene s;
    ObservationGraph& g = s.g;
    const int h = g.addObservation(s.f0, s.r0, ObservationGraph::Measurement(0, 0), 0);
    LogListener listener(&g);
    listener.listen(g);

    g.framePose(s.f0)(0, 3) = 42.0;
    g.referencePosition(s.r0).x() = 17.0;
    const float p[3] = {23.0f, 0.0f, 0.0f};
    g.setReferencePosition(s.r1, p);
    // 0.0 and 1.0 are the values from before the write, 23.0 is the new one. The check has to
    // stand here, because the frameCamera call below also reaches the listener and would add
    // another number.
    EXPECT_EQ(listener.seen, (std::vector<double>{0.0, 1.0, 23.0}));
    g.frameCamera(s.f1).setDefault();
    g.observationMeasurement(h).x() = 0.5;
    // One call gives two notifications, the measurement as kind 0 and the level as kind 1.
    g.setObservation(h, ObservationGraph::Measurement(0.25, 0.75), 3);
    g.notifyFrameChanged(s.f1, ObservationGraph::FRAME_TIMESTAMP);
    g.notifyReferenceChanged(s.r2, ObservationGraph::REFERENCE_IDENTIFIER);
    g.notifyObservationChanged(h - 1, ObservationGraph::OBSERVATION_LEVEL);
    EXPECT_EQ(listener.log,
              (std::vector<std::string>{"frameChanged 0 0", "referenceChanged 1 0", "referenceChanged 2 0",
                                        "frameChanged 3 1", "observationChanged 0 1 0", "observationChanged 0 1 0",
                                        "observationChanged 0 1 1", "frameChanged 3 2", "referenceChanged 4 1",
                                        "observationChanged 0 1 1"}));
    EXPECT_EQ(g.getFramePose(s.f0)(0, 3), 42.0);
    MobileCamera def;
    def.setDefault();
    EXPECT_EQ(g.getFrameCamera(s.f1).getFx(), def.getFx());
    EXPECT_EQ(g.getFrameCamera(s.f1).getWidth(), 320u);
    EXPECT_EQ(g.getObservationMeasurement(h), ObservationGraph::Measurement(0.25, 0.75));
    EXPECT_EQ(g.getObservationLevel(h), 3);
}

TEST(ObservationGraph, ViewDirectionReadsThroughWriteAccessors)
{
    ObservationGraph g;
    // Camera rotated 90 degrees about y: world = R^T camera.
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    // The comma form fills row by row, so row 2 of R is (1, 0, 0) and the expected direction is
    // (-1, 0, 0). The translation set below must not show in the result, since a direction has no
    // position.
    pose.topLeftCorner<3, 3>() << 0, 0, -1, 0, 1, 0, 1, 0, 0;
    pose.topRightCorner<3, 1>() << 5, 6, 7;
    const int f = g.addFrameWithPose(pose, MobileCamera(), 0);
    const int r = g.addReference(ObservationGraph::Position(0, 0, 0));
    const int h = g.addObservation(f, r, ObservationGraph::Measurement(0.0, 0.0), 0);
    const int h2 = g.addObservation(f, g.addReference(ObservationGraph::Position(0, 0, 0)),
                                    ObservationGraph::Measurement(1.0, 0.0), 0);
    LogListener listener;
    listener.listen(g);
    const Eigen::Vector3f d = g.observationViewDirection(h);
    // Camera looks along -z; its -z axis in world coordinates is -(row 2 of R).
    EXPECT_NEAR(d.x(), -1.0f, 1e-6f);
    EXPECT_NEAR(d.y(), 0.0f, 1e-6f);
    EXPECT_NEAR(d.z(), 0.0f, 1e-6f);
    // The expected values belong to the camera ray (-1, 0, -1), not (1, 0, -1): a measurement with
    // x = 1 points to negative x in the camera. R^T turns that ray into (-1, 0, 1), and dividing
    // by sqrt(2) gives it length 1.
    const Eigen::Vector3f d2 = g.observationViewDirection(h2);
    EXPECT_NEAR(d2.norm(), 1.0f, 1e-6f);
    EXPECT_NEAR(d2.x(), -1.0f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(d2.z(), 1.0f / std::sqrt(2.0f), 1e-6f);
    // Asking for a direction changes no value, yet each call announces a measurement change and a
    // pose change, so a notification does not prove that a value is new.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"observationChanged 0 1 0", "frameChanged 0 0",
                                                      "observationChanged 0 2 0", "frameChanged 0 0"}));
}

TEST(ObservationGraph, SetIdentifiers)
{
    Scene s;
    ObservationGraph& g = s.g;
    LogListener listener;
    listener.listen(g);

    // A fresh identifier: re-keyed and announced.
    const FrameID old = g.getFrameID(s.f0);
    const FrameID fresh;
    g.setFrameID(s.f0, fresh);
    EXPECT_EQ(g.findFrameIndex(fresh), s.f0);
    EXPECT_EQ(g.findFrameIndex(old), -1);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"frameChanged 0 3"}));

    // An identifier another frame holds: old entry gone, identifier stored,
    // the other frame's entry untouched, nothing announced.
    listener.log.clear();
    const FrameID held = g.getFrameID(s.f1);
    // From here two frames carry the same identifier. The lookup names f1, which had it first; f0
    // can be reached by index but not by identifier.
    g.setFrameID(s.f0, held);
    EXPECT_EQ(g.getFrameID(s.f0), held);
    EXPECT_EQ(g.findFrameIndex(held), s.f1);
    EXPECT_EQ(g.findFrameIndex(fresh), -1);
    EXPECT_TRUE(listener.log.empty());
    // A frame whose identifier is not indexed (a blank frame): nothing happens.
    const int blank = g.addBlankFrame();
    g.setFrameID(blank, FrameID());
    EXPECT_EQ(g.getFrameID(blank).getValue(), 0u);
    // Removing the frame that shares the identifier keeps the holder findable.
    g.removeFrame(s.f0);
    EXPECT_EQ(g.findFrameIndex(held), s.f1);

    const ReferenceID rid;
    g.setReferenceID(s.r2, rid);
    EXPECT_EQ(g.findReferenceIndex(rid), s.r2);
    EXPECT_EQ(listener.log.back(), "referenceChanged 4 1");
    const ReferenceID heldRef = g.getReferenceID(s.r0);
    g.setReferenceID(s.r1, heldRef);
    EXPECT_EQ(g.findReferenceIndex(heldRef), s.r0);
    EXPECT_EQ(g.getReferenceID(s.r1), heldRef);
    // Two references share this identifier, so removing r1 must not take away the lookup entry
    // that points to r0.
    g.removeReference(s.r1);
    EXPECT_EQ(g.findReferenceIndex(heldRef), s.r0);
}

// Unlike the remove functions, clear sends no notification, so a listener cannot follow it.
// Numbering starts at 0 again, and the new frame 0 must show nothing of the old one, which had an
// observation and the timestamp 1.0.
TEST(ObservationGraph, ClearEmptiesWithoutTellingListeners)
{
    Scene s;
    ObservationGraph& g = s.g;
    g.addObservation(s.f0, s.r0, ObservationGraph::Measurement(0, 0), 0);
    const FrameID id = g.getFrameID(s.f0);
    LogListener listener;
    listener.listen(g);
    g.clear();
    EXPECT_TRUE(listener.log.empty());
    EXPECT_EQ(g.getNumberOfFrames(), 0);
    EXPECT_EQ(g.getNumberOfReferences(), 0);
    EXPECT_EQ(g.findFrameIndex(id), -1);
    EXPECT_EQ(g.firstFrame(), -1);
    const int f = g.addFrameWithPose(kIdentity, MobileCamera(), 5.0);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(g.getObservationCount(f), 0);
    EXPECT_EQ(g.getFrameTimestamp(f), 5.0);
    // Blank items count in the totals but have the identifier 0 and are in no lookup, so searching
    // for 0 finds nothing. A blank frame has the timestamp -1 and a zero pose, not an identity.
    const int r = g.addBlankReference();
    EXPECT_EQ(g.getReferenceID(r).getValue(), 0u);
    EXPECT_EQ(g.getReferencePosition(r), ObservationGraph::Position::Zero());
    EXPECT_EQ(g.getNumberOfReferences(), 1);
    const int bf = g.addBlankFrame();
    EXPECT_EQ(g.getFrameTimestamp(bf), -1.0);
    EXPECT_EQ(g.getFramePose(bf), ObservationGraph::Pose::Zero());
    EXPECT_EQ(g.getNumberOfFrames(), 2);
    EXPECT_EQ(g.findFrameIndex(FrameID::fromValue(0)), -1);
}

// Both iterators run from newest to oldest and pass over disabled references. With r1 disabled the
// step has to skip one in the middle. With all three disabled the start itself has to run through
// to the end, so a new iterator is invalid at once.
TEST(ObservationGraph, EnabledIterators)
{
    Scene s;
    ObservationGraph& g = s.g;
    const ObservationGraph::Measurement m(0, 0);
    g.addObservation(s.f0, s.r0, m, 0);
    g.addObservation(s.f0, s.r1, m, 0);
    g.addObservation(s.f0, s.r2, m, 0);
    g.setReferenceEnabled(s.r1, false);
    std::vector<int> refs;
    for (ObservationGraph::EnabledReferenceIterator it(g); it.isValid(); ++it)
        refs.push_back(*it);
    EXPECT_EQ(refs, (std::vector<int>{s.r2, s.r0}));
    std::vector<int> seenRefs;
    for (ObservationGraph::FrameObservationIterator it(g, s.f0); it.isValid(); ++it)
        seenRefs.push_back(g.getObservationReference(*it).index);
    EXPECT_EQ(seenRefs, (std::vector<int>{s.r2, s.r0}));
    g.setReferenceEnabled(s.r0, false);
    g.setReferenceEnabled(s.r2, false);
    EXPECT_FALSE(ObservationGraph::EnabledReferenceIterator(g).isValid());
    EXPECT_FALSE(ObservationGraph::FrameObservationIterator(g, s.f0).isValid());
}

// a, b and c leave the list while it is being walked, and plain stays in it. A walk by position in
// the shrinking list would skip plain, which moves into the place of a; instead each listener is
// told once, in order of registration.
TEST(ObservationGraph, DestructionTellsSelfUnregisteringListeners)
{
    std::vector<std::string> order;
    LogListener plain;
    auto g = std::make_unique<ObservationGraph>();
    SelfRemovingListener a(g.get(), &order, "a"), b(g.get(), &order, "b"), c(g.get(), &order, "c");
    g->addListener(&a);
    g->addListener(&plain);
    g->addListener(&b);
    g->addListener(&c);
    g->addFrameWithPose(kIdentity, MobileCamera(), 0);
    g.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(plain.log, (std::vector<std::string>{"frameAdded 0", "graphDestroyed"}));
}

TEST(ObservationGraph, OwnersObservationMapFollowsObservations)
{
    Scene s;
    ObservationGraph& g = s.g;
    // Declared after the scene, so the map is destroyed and detached while the graph still exists.
    ObservationGraph::ObservationMap<double> weights(g.graph(), -1.0);
    const int h0 = g.addObservation(s.f0, s.r0, ObservationGraph::Measurement(0, 0), 0);
    const int h1 = g.addObservation(s.f1, s.r0, ObservationGraph::Measurement(0, 0), 0);
    // The index is the halved handle: 1 / 2 = 0 and 3 / 2 = 1. The 0.0 differs from the default
    // -1.0, so a value left over from the removed observation would show when edge 0 comes back.
    weights[h0 / 2] = 0.0;
    weights[h1 / 2] = 2.5;
    g.removeFrame(s.f0);
    const int again = g.addObservation(s.f1, s.r1, ObservationGraph::Measurement(0, 0), 0);
    EXPECT_EQ(again, h0) << "the freed edge comes back";
    EXPECT_EQ(weights[again / 2], -1.0);
    EXPECT_EQ(weights[h1 / 2], 2.5);
}
