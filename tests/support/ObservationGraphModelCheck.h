/*
 * Turns a byte string into graph edits and mirrors each edit in simple containers. An operation
 * picks its operands from the two argument bytes, calls the source graph, compares the answer with
 * a prediction and then updates the model in the same order as the graph does. After that, the
 * whole source is compared with the model. The target changes through replay during a sync, so the
 * model keeps two sets of values per item: what the source holds now and what the last replay
 * should have left in the target. The first mismatch is kept and ends the run.
 */
#ifndef TRELVO_TESTS_SUPPORT_OBSERVATIONGRAPHMODELCHECK_H
#define TRELVO_TESTS_SUPPORT_OBSERVATIONGRAPHMODELCHECK_H

// Drives an observation graph with byte-coded operations and checks it, after
// every step, against a plain reference model: live sets, counts, incidence,
// identifier indexes, slots, free-list order (which predicts the next index)
// and every stored value. A structure recorder watches the graph; a sync step
// replays it into a second graph, which must then match the first record for
// record, with the values the model expects the replay to have copied.
//
// Used by the unit tests (seeded random sequences) and the fuzz target.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

class ObservationGraphModelCheck
{
public:
    // Repeated names weight the choice: 7 of the 13 codes add something, so graphs tend to grow.
    // OP_COUNT must stay last, as it is the divisor in step(). Adding or reordering codes changes
    // what a stored byte sequence does.
    enum Op {
        OP_ADD_FRAME,
        OP_ADD_FRAME_2,
        OP_ADD_REFERENCE,
        OP_ADD_REFERENCE_2,
        OP_ADD_OBSERVATION,
        OP_ADD_OBSERVATION_2,
        OP_ADD_OBSERVATION_3,
        OP_REMOVE_FRAME,
        OP_REMOVE_REFERENCE,
        OP_REMOVE_OBSERVATION,
        OP_WRITE_VALUE,
        OP_SYNC,
        OP_CLEAR,
        OP_COUNT
    };

    // The recorder has to be attached before the first edit, because the target starts empty and
    // is built purely from what the recorder replays.
    ObservationGraphModelCheck() { recorder.attach(source); }

    // Three bytes per operation; false at the first mismatch (see error()).
    bool run(const std::uint8_t* data, std::size_t size)
    {
        // One or two bytes left over at the end are ignored: 8 bytes give two operations, at
        // offsets 0 and 3.
        for (std::size_t i = 0; i + 3 <= size; i += 3)
            if (!step(data[i], data[i + 1], data[i + 2]))
                return false;
        // The closing sync compares the target even when the input held no sync operation. State
        // is kept between calls, so a second run continues on the same graphs.
        return sync();
    }

    // Any byte is a valid operation because of the modulo. Once an error is set this keeps
    // answering false, though a further call would still apply its edit.
    bool step(std::uint8_t op, std::uint8_t a, std::uint8_t b)
    {
        ++m_steps;
        switch (op % OP_COUNT) {
        case OP_ADD_FRAME:
        case OP_ADD_FRAME_2: addFrame(); break;
        case OP_ADD_REFERENCE:
        case OP_ADD_REFERENCE_2: addReference(); break;
        case OP_ADD_OBSERVATION:
        case OP_ADD_OBSERVATION_2:
        case OP_ADD_OBSERVATION_3: addObservation(a, b); break;
        case OP_REMOVE_FRAME: removeFrame(a); break;
        case OP_REMOVE_REFERENCE: removeReference(a); break;
        case OP_REMOVE_OBSERVATION: removeObservation(a); break;
        case OP_WRITE_VALUE: writeValue(a, b); break;
        case OP_SYNC: return sync();
        case OP_CLEAR:
            // Clears for 24 of the 256 values of b, so that graphs have time to grow. For other
            // values the step changes nothing and still runs the source check.
            if (b < 24)
                clear();
            break;
        }
        return m_error.empty() && checkSource();
    }

    // Replays the recorder into the target, resets it and compares.
    bool sync()
    {
        // After a mismatch the model and the graph may disagree, so nothing is replayed and the
        // target stays as it was.
        if (!m_error.empty())
            return false;
        expect(recorder.addedFrames() == m_addedFrames, "recorder's added frames");
        expect(recorder.addedReferences() == m_addedReferences, "recorder's added references");
        std::set<int> handles;
        // The recorder lists an observation by the odd handle of its half-edge pair: edge 3 owns
        // half-edges 6 and 7 and appears as 7.
        for (int e : m_addedEdges)
            handles.insert(2 * e + 1);
        expect(recorder.addedObservations() == handles, "recorder's added observations");
        // Replay comes before reset, since reset empties the log that replay reads.
        recorder.replay(target);
        recorder.reset();
        // Replay is expected to carry values just for items added since the last sync. A pose
        // written to a frame before its first sync therefore reaches the target, while one written
        // later does not. Indices in the added sets are live, because removal erases them there
        // too, so the lookup does not create model entries.
        for (int f : m_addedFrames)
            m_frames[f].target = m_frames[f].source;
        for (int r : m_addedReferences)
            m_references[r].target = m_references[r].source;
        for (int e : m_addedEdges)
            m_edges[e].target = m_edges[e].source;
        // Starts the next recording interval, in step with the recorder's reset.
        m_addedFrames.clear();
        m_addedReferences.clear();
        m_addedEdges.clear();
        ++m_syncs;
        return m_error.empty() && checkTarget();
    }

    const std::string& error() const { return m_error; }
    int syncs() const { return m_syncs; }
    int steps() const { return m_steps; }
    std::size_t liveFrames() const { return m_frames.size(); }
    std::size_t liveReferences() const { return m_references.size(); }
    std::size_t liveObservations() const { return m_edges.size(); }

    ObservationGraph source;
    ObservationGraph target;
    ObservationGraphStructureRecorder recorder;

private:
    struct FrameValues {
        Eigen::Matrix4d pose = Eigen::Matrix4d::Zero();
        double timestamp = -1.0;
        float cameraFx = 0.f;
    };
    // Holds the expected state of one live frame. The source values follow each write; the target
    // values are a snapshot taken at the first sync after the frame was added.
    struct FrameModel {
        int slot;
        FrameID id = FrameID::fromValue(0);
        FrameValues source, target;
    };
    struct ReferenceValues {
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        bool enabled = true;
    };
    struct ReferenceModel {
        int slot;
        ReferenceID id = ReferenceID::fromValue(0);
        ReferenceValues source, target;
    };
    struct EdgeValues {
        Eigen::Vector2d measurement = Eigen::Vector2d::Zero();
        int level = -1;
    };
    // The map key is the edge number e, and the graph's handles for it are 2e and 2e + 1. The two
    // end nodes stay fixed for the edge's lifetime, while a reused number gets new ones.
    struct EdgeModel {
        int frame, reference;
        EdgeValues source, target;
    };

    // Keeps the first failure, as later ones are often its consequences. Callers mostly go on
    // after a failure, so code following a check must tolerate a false condition.
    bool expect(bool ok, const std::string& what)
    {
        if (!ok && m_error.empty()) {
            std::ostringstream s;
            s << "step " << m_steps << " (sync " << m_syncs << "): " << what;
            m_error = s.str();
        }
        return ok;
    }

    // An index from -1 to one past the last record: valid, removed, out of
    // range and of either colour.
    int pickNode(std::uint8_t a) const { return static_cast<int>(a % (m_recordRed.size() + 2)) - 1; }

    // Gives 0.5, 1.0, 1.5 and so on, a new value per call, so a stale or misplaced value shows up.
    // Halves of this size convert to float without rounding (up to a counter of 2^24), which lets
    // the checks use exact equality.
    double nextValue() { return static_cast<double>(++m_counter) * 0.5; }

    // Looks without taking: the record freed last in that colour, or else the index just past the
    // last record. Call it before takeNode(), which changes both.
    int predictNode(bool red) const
    {
        const std::vector<int>& freeList = red ? m_freeRed : m_freeBlue;
        return freeList.empty() ? static_cast<int>(m_recordRed.size()) : freeList.back();
    }

    // Mirrors the graph's allocation. A reused record keeps its index, colour and slot, and a new
    // one takes the next slot of its own colour. Adding frame, reference, frame to an empty graph
    // gives indices 0, 1, 2 and slots 0, 0, 1.
    int takeNode(bool red)
    {
        std::vector<int>& freeList = red ? m_freeRed : m_freeBlue;
        if (!freeList.empty()) {
            const int n = freeList.back();
            freeList.pop_back();
            m_live.push_back(n);
            return n;
        }
        const int n = static_cast<int>(m_recordRed.size());
        m_recordRed.push_back(red);
        m_recordSlot.push_back(red ? ++m_maxRedSlot : ++m_maxBlueSlot);
        m_live.push_back(n);
        return n;
    }

    // Requires a live n whose edges are already gone; erasing an index not found in m_live would
    // be undefined behaviour. The colour and slot entries remain, because a freed record still
    // counts and is reused as it is.
    void freeNode(int n)
    {
        m_live.erase(std::find(m_live.begin(), m_live.end(), n));
        (m_recordRed[static_cast<std::size_t>(n)] ? m_freeRed : m_freeBlue).push_back(n);
        m_incidence.erase(n);
    }

    bool isFrame(int n) const { return m_frames.count(n) != 0; }
    bool isReference(int n) const { return m_references.count(n) != 0; }

    // The prediction is made before the graph is called, and takeNode() then moves the model to
    // the same state. The model is keyed by its own index n, which equals f unless the check just
    // failed.
    void addFrame()
    {
        const int expected = predictNode(false);
        const double v = nextValue();
        MobileCamera camera;
        camera.fx = static_cast<float>(v);
        const Eigen::Matrix4d pose = Eigen::Matrix4d::Constant(v);
        const int f = source.addFrameWithPose(pose, camera, v);
        expect(f == expected, "frame index predicted from the free list");
        const int n = takeNode(false);
        FrameModel& m = m_frames[n];
        m.slot = m_recordSlot[static_cast<std::size_t>(n)];
        // Identifiers are not predicted. The one the source hands out is remembered, and later
        // checks require it to stay the same and to appear in the target as well.
        m.id = source.getFrameID(f);
        m.source = FrameValues{pose, v, camera.fx};
        m.target = FrameValues{};
        m_addedFrames.insert(n);
    }

    void addReference()
    {
        const int expected = predictNode(true);
        const double v = nextValue();
        // Three different coordinates, so that swapped or partly copied components are noticed.
        const Eigen::Vector3d p(v, -v, 2 * v);
        const int r = source.addReference(p);
        expect(r == expected, "reference index predicted from the free list");
        const int n = takeNode(true);
        ReferenceModel& m = m_references[n];
        m.slot = m_recordSlot[static_cast<std::size_t>(n)];
        m.id = source.getReferenceID(r);
        m.source = ReferenceValues{p, true};
        m.target = ReferenceValues{};
        m_addedReferences.insert(n);
    }

    // The handle of the live observation joining f and r, or -1.
    int existingHandle(int f, int r) const
    {
        // Finds the pair by a plain scan, independent of the graph's own lists. The roles matter:
        // a reference index passed as f matches nothing and gives -1.
        for (const auto& kv : m_edges)
            if (kv.second.frame == f && kv.second.reference == r)
                return 2 * kv.first + 1;
        return -1;
    }
    bool joined(int f, int r) const { return existingHandle(f, r) != -1; }

    void addObservation(std::uint8_t a, std::uint8_t b)
    {
        // Mostly live pairs, sometimes anything at all.
        int f, r;
        // When both kinds exist, three of four values of a join a live frame to a live reference.
        // A multiple of 4 goes through pickNode(), which may give removed, out-of-range or wrongly
        // coloured nodes.
        if ((a & 3) != 0 && !m_frames.empty() && !m_references.empty()) {
            f = std::next(m_frames.begin(), static_cast<long>(a % m_frames.size()))->first;
            r = std::next(m_references.begin(), static_cast<long>(b % m_references.size()))->first;
        } else {
            f = pickNode(a);
            r = pickNode(b);
        }
        const double v = nextValue();
        const Eigen::Vector2d measurement(v, v / 4);
        const int level = static_cast<int>(m_counter % 4);
        const int h = source.addObservation(f, r, measurement, level);
        // An observation must be refused if either end is not a live node of the right kind or if
        // the pair is already joined.
        if (!isFrame(f) || !isReference(r) || joined(f, r)) {
            expect(h == -1, "refused observation answers -1");
            // For a duplicate pair the lookup must still give the earlier handle, and for invalid
            // ends it must give -1. Returning here leaves the model as it was, so the check after
            // the step also proves that the refusal changed nothing.
            expect(source.findObservation(f, r) == existingHandle(f, r), "findObservation of a refused pair");
            return;
        }
        int e;
        // Edge numbers follow the same rule as nodes: the one freed last is reused first,
        // otherwise a new pair is appended. With three pairs and none free, the next edge is 3 and
        // its handle 7.
        if (m_freeEdges.empty()) {
            e = m_edgeRecords++;
        } else {
            e = m_freeEdges.back();
            m_freeEdges.pop_back();
        }
        expect(h == 2 * e + 1, "observation handle predicted from the free list");
        EdgeModel& m = m_edges[e];
        m.frame = f;
        m.reference = r;
        m.source = EdgeValues{measurement, level};
        m.target = EdgeValues{};
        // Appending at both ends keeps each list in order of age. Edge numbers cannot stand in for
        // age, since freed ones are reused.
        m_incidence[f].push_back(e);
        m_incidence[r].push_back(e);
        m_addedEdges.insert(e);
    }

    // Needs a live e. The incidence lists are updated first, because m refers into m_edges and
    // dangles after the erase. Dropping e from the added set states that an observation added and
    // removed between two syncs must not be reported by the recorder.
    void eraseEdgeModel(int e)
    {
        const EdgeModel& m = m_edges[e];
        for (int n : {m.frame, m.reference}) {
            std::vector<int>& list = m_incidence[n];
            list.erase(std::find(list.begin(), list.end(), e));
        }
        m_edges.erase(e);
        m_freeEdges.push_back(e);
        m_addedEdges.erase(e);
    }

    // Removing a node removes its edges newest first.
    void eraseIncidentEdges(int n)
    {
        // Works on a copy, since eraseEdgeModel() shortens the original list during the loop.
        std::vector<int> list = m_incidence[n];
        // The order decides later reuse: edges 4, 5, 6 are freed as 6, 5, 4, so the next
        // observation gets edge 4.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            eraseEdgeModel(*it);
    }

    void removeFrame(std::uint8_t a)
    {
        // An odd a picks a live frame by its upper seven bits; an even one may name anything,
        // including a reference or -1.
        const int f = ((a & 1) && !m_frames.empty())
                          ? std::next(m_frames.begin(), static_cast<long>((a >> 1) % m_frames.size()))->first
                          : pickNode(a);
        // The graph is called even for an invalid index. The model then returns unchanged, so the
        // check after the step fails if the graph altered anything.
        source.removeFrame(f);
        if (!isFrame(f))
            return;
        // Edges go before the node, as freeNode() drops the node's incidence list.
        eraseIncidentEdges(f);
        m_frames.erase(f);
        m_addedFrames.erase(f);
        freeNode(f);
    }

    void removeReference(std::uint8_t a)
    {
        const int r = ((a & 1) && !m_references.empty())
                          ? std::next(m_references.begin(), static_cast<long>((a >> 1) % m_references.size()))->first
                          : pickNode(a);
        // As with frames, an index that is not a live reference must leave the graph untouched,
        // which the check after the step confirms.
        source.removeReference(r);
        if (!isReference(r))
            return;
        eraseIncidentEdges(r);
        m_references.erase(r);
        m_addedReferences.erase(r);
        freeNode(r);
    }

    void removeObservation(std::uint8_t a)
    {
        int h;
        // An odd a picks a live edge, and its top bit chooses which half-edge names it, so both
        // handles must work. An even a gives a handle from -2 to 2 * m_edgeRecords: with three
        // pairs that is -2 to 6, and 6 lies just past the last half-edge.
        if ((a & 1) && !m_edges.empty())
            h = 2 * std::next(m_edges.begin(), static_cast<long>((a >> 1) % m_edges.size()))->first + ((a >> 7) & 1);
        else
            h = static_cast<int>(a % (2 * m_edgeRecords + 3)) - 2;
        source.removeObservation(h);
        // The sign test is needed because -1 / 2 is 0 in C++, which would be taken for edge 0.
        if (h < 0 || !m_edges.count(h / 2))
            return;
        eraseEdgeModel(h / 2);
    }

    // Writes the same value to the source graph and to the model's source side. The target side is
    // left alone, so the next sync can tell copied values from stale ones. If no item of the
    // chosen kind exists, nothing is written.
    void writeValue(std::uint8_t a, std::uint8_t b)
    {
        const double v = nextValue();
        switch (b % 6) {
        case 0:
        case 1:
            if (!m_frames.empty()) {
                auto it = std::next(m_frames.begin(), static_cast<long>(a % m_frames.size()));
                if (b % 6 == 0) {
                    source.framePose(it->first)(1, 2) = v;
                    it->second.source.pose(1, 2) = v;
                } else {
                    source.frameCamera(it->first).fx = static_cast<float>(v);
                    it->second.source.cameraFx = static_cast<float>(v);
                }
            }
            break;
        case 2:
        case 3:
            if (!m_references.empty()) {
                auto it = std::next(m_references.begin(), static_cast<long>(a % m_references.size()));
                if (b % 6 == 2) {
                    // The position passes through float, so the model is built from the same
                    // floats and not from v, which keeps the comparison exact.
                    const float p[3] = {static_cast<float>(v), 1.0f, 2.0f};
                    source.setReferencePosition(it->first, p);
                    it->second.source.position = Eigen::Vector3d(p[0], p[1], p[2]);
                } else {
                    const bool enabled = (a & 1) != 0;
                    source.setReferenceEnabled(it->first, enabled);
                    it->second.source.enabled = enabled;
                }
            }
            break;
        // Takes b % 6 equal to 4 or 5. The level comes from the same byte by another modulus: b =
        // 10 gives level 0 and b = 11 gives level 1.
        default:
            if (!m_edges.empty()) {
                auto it = std::next(m_edges.begin(), static_cast<long>(a % m_edges.size()));
                const Eigen::Vector2d m(-v, v);
                const int level = b % 5;
                // Either handle of the pair is used, depending on the low bit of a; both must
                // reach the same observation.
                source.setObservation(2 * it->first + (a & 1), m, level);
                it->second.source = EdgeValues{m, level};
            }
            break;
        }
    }

    // Afterwards indices, slots and edge numbers start from 0 again, and nothing remains to be
    // reported as added. The target keeps its old content until the next sync. m_counter runs on,
    // so values from before the clear do not come back.
    void clear()
    {
        source.clear();
        m_frames.clear();
        m_references.clear();
        m_edges.clear();
        m_incidence.clear();
        m_live.clear();
        m_recordRed.clear();
        m_recordSlot.clear();
        m_freeRed.clear();
        m_freeBlue.clear();
        m_freeEdges.clear();
        m_edgeRecords = 0;
        m_maxRedSlot = m_maxBlueSlot = -1;
        m_addedFrames.clear();
        m_addedReferences.clear();
        m_addedEdges.clear();
    }

    // --- Checks -------------------------------------------------------------

    template <class T>
    static std::vector<T> reversed(std::vector<T> v)
    {
        std::reverse(v.begin(), v.end());
        return v;
    }

    // Goes through every comparison even after one fails; expect() keeps the first message.
    // Structure is compared before the stored values.
    bool checkSource()
    {
        const BipartiteGraph& g = source.graph();
        expect(source.getNumberOfFrames() == static_cast<int>(m_frames.size()), "frame count");
        expect(source.getNumberOfReferences() == static_cast<int>(m_references.size()), "reference count");
        expect(g.nodeRecordCount() == static_cast<int>(m_recordRed.size()), "node record count");
        expect(g.halfEdgeRecordCount() == 2 * m_edgeRecords, "half-edge record count");
        expect(g.maxRedSlot() == m_maxRedSlot && g.maxBlueSlot() == m_maxBlueSlot, "highest slots");

        std::vector<int> all, red, blue, freeRed, freeBlue, freeEdges;
        // The size limit stops a list that has become circular. With 3 records at most 4 entries
        // are gathered, and a list that is too long then fails the comparison below. The other
        // walks are bounded in the same way.
        for (int n = g.firstNode(); n != -1 && all.size() <= m_recordRed.size(); n = g.nextNode(n))
            all.push_back(n);
        for (int n = g.firstRedNode(); n != -1 && red.size() <= m_recordRed.size(); n = g.nextOfColour(n))
            red.push_back(n);
        for (int n = g.firstBlueNode(); n != -1 && blue.size() <= m_recordRed.size(); n = g.nextOfColour(n))
            blue.push_back(n);
        for (int n = g.firstFreeRedNode(); n != -1 && freeRed.size() <= m_recordRed.size(); n = g.node(n).next)
            freeRed.push_back(n);
        for (int n = g.firstFreeBlueNode(); n != -1 && freeBlue.size() <= m_recordRed.size(); n = g.node(n).next)
            freeBlue.push_back(n);
        // The chain holds one half-edge per free pair, and halving it gives the edge number for
        // comparison with the model.
        for (int a = g.firstFreeHalfEdgePair(); a != -1 && freeEdges.size() <= static_cast<std::size_t>(m_edgeRecords);
             a = g.halfEdge(a).next)
            freeEdges.push_back(a / 2);
        // The model appends new nodes at the back, while the graph puts them at the front of its
        // lists, hence the reversal. It also applies to the free lists, whose back corresponds to
        // the graph's list head.
        const std::vector<int> live = reversed(m_live);
        std::vector<int> liveRed, liveBlue;
        for (int n : live)
            (m_recordRed[static_cast<std::size_t>(n)] ? liveRed : liveBlue).push_back(n);
        expect(all == live, "all-nodes list, newest first");
        expect(red == liveRed, "red list");
        expect(blue == liveBlue, "blue list");
        expect(freeRed == reversed(m_freeRed), "red free list order");
        expect(freeBlue == reversed(m_freeBlue), "blue free list order");
        expect(freeEdges == reversed(m_freeEdges), "edge free list order");
        // A freed record must carry the free mark and be refused as an index, even though its
        // number is still below the record count.
        for (int n : freeRed)
            expect(g.node(n).prev == BipartiteGraph::kFree && !source.isValidReferenceIndex(n), "freed red record");
        for (int n : freeBlue)
            expect(g.node(n).prev == BipartiteGraph::kFree && !source.isValidFrameIndex(n), "freed blue record");
        for (int e : freeEdges)
            expect(g.halfEdge(2 * e).prev == BipartiteGraph::kFree && g.halfEdge(2 * e + 1).prev == BipartiteGraph::kFree,
                   "freed half-edge pair");

        // Edges are compared as sets, so the order of the edge walk is not tested here.
        std::set<int> edges;
        for (int e = g.firstEdge(); e != -1 && edges.size() <= m_edges.size(); e = g.nextEdge(e))
            edges.insert(e);
        std::set<int> modelEdges;
        for (const auto& kv : m_edges)
            modelEdges.insert(kv.first);
        expect(edges == modelEdges, "live edges");

        for (int n : live) {
            const bool isRed = m_recordRed[static_cast<std::size_t>(n)];
            expect(g.slot(n) == m_recordSlot[static_cast<std::size_t>(n)] && g.isRed(n) == isRed, "slot and colour");
            std::vector<int> arcs;
            for (int h = g.firstArc(n); h != -1 && arcs.size() <= m_edges.size(); h = g.nextArc(h))
                arcs.push_back(h);
            std::vector<int> expected;
            auto it = m_incidence.find(n);
            // A frame's arcs are the even half-edges and a reference's the odd ones. If edge 0 and
            // then edge 2 were added at a node, a frame must list 4, 0 and a reference 5, 1.
            if (it != m_incidence.end())
                for (auto e = it->second.rbegin(); e != it->second.rend(); ++e)
                    expected.push_back(2 * *e + (isRed ? 1 : 0));
            expect(arcs == expected, "incidence list, newest first");
            expect(source.getObservationCount(n) == static_cast<int>(expected.size()), "observation count");
        }

        // The identifier index is rebuilt from live frames, so an entry left behind by a removed
        // frame makes the two maps differ.
        std::map<FrameID, int> frameIndex;
        for (const auto& kv : m_frames) {
            const FrameModel& m = kv.second;
            frameIndex[m.id] = kv.first;
            expect(source.getFrameID(kv.first) == m.id, "frame identifier");
            expect(source.getFramePose(kv.first) == m.source.pose, "frame pose");
            expect(source.getFrameTimestamp(kv.first) == m.source.timestamp, "frame timestamp");
            expect(source.getFrameCamera(kv.first).fx == m.source.cameraFx, "frame camera");
        }
        std::map<ReferenceID, int> referenceIndex;
        for (const auto& kv : m_references) {
            const ReferenceModel& m = kv.second;
            referenceIndex[m.id] = kv.first;
            expect(source.getReferenceID(kv.first) == m.id, "reference identifier");
            expect(source.getReferencePosition(kv.first) == m.source.position, "reference position");
            expect(source.isReferenceEnabled(kv.first) == m.source.enabled, "reference enabled flag");
        }
        expect(source.frameIndex() == frameIndex, "frame identifier index");
        expect(source.referenceIndex() == referenceIndex, "reference identifier index");
        for (const auto& kv : m_edges) {
            const int h = 2 * kv.first + 1;
            expect(source.findObservation(kv.second.frame, kv.second.reference) == h, "findObservation");
            expect(source.getObservationFrame(h - 1).index == kv.second.frame, "observation frame");
            expect(source.getObservationReference(h).index == kv.second.reference, "observation reference");
            expect(source.getObservationMeasurement(h) == kv.second.source.measurement, "measurement");
            expect(source.getObservationLevel(h) == kv.second.source.level, "level");
        }
        return m_error.empty();
    }

    // Compares structure with the source graph, which earlier steps checked against the model, and
    // values with the model's target side. It relies on sync() having updated that side first.
    bool checkTarget()
    {
        const BipartiteGraph& s = source.graph();
        const BipartiteGraph& t = target.graph();
        expect(recorder.log().empty(), "log empty after reset");
        expect(t.nodeRecordCount() == s.nodeRecordCount() && t.halfEdgeRecordCount() == s.halfEdgeRecordCount(),
               "target record counts");
        expect(t.firstNode() == s.firstNode() && t.firstRedNode() == s.firstRedNode() &&
                   t.firstBlueNode() == s.firstBlueNode() && t.maxRedSlot() == s.maxRedSlot() &&
                   t.maxBlueSlot() == s.maxBlueSlot() && t.firstFreeRedNode() == s.firstFreeRedNode() &&
                   t.firstFreeBlueNode() == s.firstFreeBlueNode() &&
                   t.firstFreeHalfEdgePair() == s.firstFreeHalfEdgePair(),
               "target list heads and free lists");
        // The loops below index both graphs up to the source's counts, so a difference in size has
        // to end the check here.
        if (!m_error.empty())
            return false;
        // Covers freed records too: the target must repeat the free-list links, or its later
        // allocations would take other indices than the source's.
        for (int i = 0; i < s.nodeRecordCount(); ++i) {
            const BipartiteGraph::NodeT& a = s.node(i);
            const BipartiteGraph::NodeT& b = t.node(i);
            expect(a.firstArc == b.firstArc && a.prev == b.prev && a.next == b.next &&
                       a.prevOfColour == b.prevOfColour && a.nextOfColour == b.nextOfColour && a.slot == b.slot &&
                       a.isRed == b.isRed,
                   "target node record " + std::to_string(i));
        }
        for (int i = 0; i < s.halfEdgeRecordCount(); ++i) {
            const BipartiteGraph::HalfEdgeT& a = s.halfEdge(i);
            const BipartiteGraph::HalfEdgeT& b = t.halfEdge(i);
            expect(a.target == b.target && a.prev == b.prev && a.next == b.next,
                   "target half-edge record " + std::to_string(i));
        }
        expect(target.getNumberOfFrames() == source.getNumberOfFrames() &&
                   target.getNumberOfReferences() == source.getNumberOfReferences(),
               "target counts");
        expect(target.frameIndex() == source.frameIndex(), "target frame identifier index");
        expect(target.referenceIndex() == source.referenceIndex(), "target reference identifier index");
        for (int n = s.firstNode(); n != -1; n = s.nextNode(n))
            expect(target.getObservationCount(n) == source.getObservationCount(n), "target observation count");
        for (const auto& kv : m_frames) {
            // Compared with the snapshot and not with the source: a frame whose pose was written
            // after its first sync must still show the older pose here.
            const FrameValues& v = kv.second.target;
            expect(target.getFrameID(kv.first) == kv.second.id, "target frame identifier");
            expect(target.getFramePose(kv.first) == v.pose, "target frame pose");
            expect(target.getFrameTimestamp(kv.first) == v.timestamp, "target frame timestamp");
            expect(target.getFrameCamera(kv.first).fx == v.cameraFx, "target frame camera");
        }
        for (const auto& kv : m_references) {
            const ReferenceValues& v = kv.second.target;
            expect(target.getReferenceID(kv.first) == kv.second.id, "target reference identifier");
            expect(target.getReferencePosition(kv.first) == v.position, "target reference position");
            expect(target.isReferenceEnabled(kv.first) == v.enabled, "target reference enabled flag");
        }
        for (const auto& kv : m_edges) {
            const int h = 2 * kv.first + 1;
            expect(target.getObservationMeasurement(h) == kv.second.target.measurement, "target measurement");
            expect(target.getObservationLevel(h) == kv.second.target.level, "target level");
        }
        return m_error.empty();
    }

    // Ordered maps make the choice by std::next depend on the indices alone, so the same bytes
    // repeat the same run.
    std::map<int, FrameModel> m_frames;
    std::map<int, ReferenceModel> m_references;
    std::map<int, EdgeModel> m_edges;
    std::map<int, std::vector<int>> m_incidence;  // edges of a node, oldest first
    std::vector<int> m_live;                      // live nodes, oldest first
    // Has one entry per node record, live or freed, and shrinks in clear() alone; its size is thus
    // the expected record count.
    std::vector<bool> m_recordRed;
    std::vector<int> m_recordSlot;
    std::vector<int> m_freeRed, m_freeBlue, m_freeEdges;  // back = next reused
    // Counts half-edge pairs including freed ones, so it can exceed m_edges.size().
    int m_edgeRecords = 0;
    int m_maxRedSlot = -1;
    int m_maxBlueSlot = -1;
    // Items added since the last sync or clear that are still live.
    std::set<int> m_addedFrames, m_addedReferences, m_addedEdges;
    long m_counter = 0;
    int m_steps = 0;
    int m_syncs = 0;
    std::string m_error;
};

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif
