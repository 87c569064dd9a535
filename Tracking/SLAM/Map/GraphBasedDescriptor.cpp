/*
 * Holds one signed descriptor per graph reference and turns matches between image features and
 * references into 2D-3D correspondences. The three match methods differ in how they gather the
 * reference side: stored descriptors of the references seen by a range of frames, all stored
 * descriptors, or descriptors computed anew from the current image. Each sorts its references into
 * two groups by sign and hands them to buildCorrespondences, which does the matching. Reference
 * indices tie descriptor slots, groups and graph positions together, so the graph must not change
 * while a match runs.
 */
#include "Tracking/SLAM/Map/GraphBasedDescriptor.h"

#include <map>
#include <memory>

#include "Common/System/Logging.h"
#include "Tracking/Features/DescriptorMatching.h"

namespace trelvo {
namespace tracking {

// The descriptor map is attached to the graph's nodes on construction. The extractor starts as
// null, and until one is set matchReprojected returns no correspondences.
GraphBasedDescriptor::GraphBasedDescriptor(ObservationGraph& g)
    : descriptors(g.graph(), SignedDescriptor()), graph(&g), extractor(nullptr)
{
}

const Descriptor* GraphBasedDescriptor::setDescriptor(int reference, const Descriptor& descriptor, int sign)
{
    if (!graph->isValidReferenceIndex(reference))
        return nullptr;
    SignedDescriptor& slot = descriptors[reference];
    // Every non-zero sign is stored as 1, so -1 and 1 end up in the same group. The slot gets its
    // own clone, which leaves the caller's descriptor independent of the store.
    slot.reset(descriptor.clone(), static_cast<std::int8_t>(sign != 0 ? 1 : 0));
    return slot.descriptor;
}

const SignedDescriptor* GraphBasedDescriptor::getDescriptor(int reference) const
{
    if (!graph->isValidReferenceIndex(reference))
        return nullptr;
    // A non-null result only says that the reference exists. The descriptor inside the slot can
    // still be null, which is why the matchers test it separately.
    return &descriptors[reference];
}

std::vector<DummyCorrespondence> GraphBasedDescriptor::buildCorrespondences(const SignedFeatureGroup& featuresA,
                                                                            const SignedFeatureGroup& featuresB,
                                                                            const ReferenceGroup& referencesA,
                                                                            const ReferenceGroup& referencesB) const
{
    std::vector<DummyCorrespondence> out;
    // Nothing can match when one side is empty in both signs. A side that is empty in just one
    // sign is handled per group below.
    if ((featuresA.empty() && featuresB.empty()) ||
        (referencesA.descriptors.empty() && referencesB.descriptors.empty()))
        return out;
    auto append = [&](const SignedFeatureGroup& features, const ReferenceGroup& references) {
        if (features.empty() || references.descriptors.empty())
            return;
        DescriptorMatches matches;
        matchDescriptorsSad(matches, features.descriptors, references.descriptors);
        // Features were passed first and references second, so firstIndex selects a feature and
        // secondIndex an entry of the reference group, which is then translated to a graph index.
        for (const DescriptorMatch& m : matches) {
            const std::size_t f = static_cast<std::size_t>(m.firstIndex);
            const int reference = references.references[static_cast<std::size_t>(m.secondIndex)];
            // The 3D point is read from the graph at this moment, so correspondences use the
            // reference's current position and not one from when its descriptor was stored.
            const ObservationGraph::Position& X = graph->getReferencePosition(reference);
            out.emplace_back(features.positions[f].x(), features.positions[f].y(), static_cast<float>(X.x()),
                             static_cast<float>(X.y()), static_cast<float>(X.z()), m.ratio, features.levels[f]);
        }
    };
    // Groups are matched only A with A and B with B, and the A results come first in the output.
    append(featuresA, referencesA);
    append(featuresB, referencesB);
    return out;
}

void GraphBasedDescriptor::collectReferences(const std::vector<int>& frameList, int first, int end,
                                             std::vector<std::pair<ObservationGraph::Reference, int>>& out) const
{
    std::map<ObservationGraph::Reference, int> found;
    // The range is clamped to the list: with five frames, first = -2 and end = 9 visit entries 0
    // to 4. A range that is empty after clamping yields no references.
    const int last = std::min(end, static_cast<int>(frameList.size()));
    for (int i = std::max(first, 0); i < last; ++i) {
        const int frame = frameList[static_cast<std::size_t>(i)];
        if (!graph->isValidFrameIndex(frame)) {
            logError("THIS SHOULD NOT BE HERE!!!!!!!!!");
            continue;
        }
        for (int h = graph->firstObservationOf(frame); h != -1; h = graph->nextObservationOf(h)) {
            const ObservationGraph::Reference reference = graph->getObservationReference(h);
            // emplace keeps an existing entry, so the earliest listed frame decides the level. A
            // reference seen at level 2 in the first frame and at level 0 in the next stays at 2.
            if (graph->isValidReference(reference))
                found.emplace(reference, graph->getObservationLevel(h));
        }
    }
    // Copying out of the map gives a sorted list without duplicates, so the order does not depend
    // on how the frames list their observations.
    out.assign(found.begin(), found.end());
}

std::vector<DummyCorrespondence> GraphBasedDescriptor::matchNeighbourhood(const SignedFeatureGroup& signOne,
                                                                          const SignedFeatureGroup& signZero,
                                                                          const std::vector<int>& frameList,
                                                                          int first, int end) const
{
    std::vector<std::pair<ObservationGraph::Reference, int>> references;
    collectReferences(frameList, first, end, references);
    ReferenceGroup a, b;
    for (const auto& entry : references) {
        const ObservationGraph::Reference& reference = entry.first;
        if (!graph->isValidReference(reference)) {
            logError("GraphBasedDescriptor: Node not valid... but it should be...");
            continue;
        }
        // Descriptor slots are addressed by index alone; the full reference is needed only for the
        // validity check above.
        const SignedDescriptor& stored = descriptors[reference.index];
        if (!stored.descriptor)
            continue;
        // Sign 1 goes to group a, which is matched with signOne, and sign 0 to b with signZero.
        // Swapping them would compare descriptors of opposite sign.
        ReferenceGroup& group = stored.sign ? a : b;
        group.descriptors.push_back(stored.descriptor);
        group.references.push_back(reference.index);
    }
    return buildCorrespondences(signOne, signZero, a, b);
}

std::vector<DummyCorrespondence> GraphBasedDescriptor::matchAll(const FeatureContainer<Feature2D>& features) const
{
    SignedFeatureGroup fa, fb;
    for (int i = 0; i < features.size(); ++i) {
        const Feature2D& f = features[i];
        // Features without a descriptor are dropped before grouping, as the matcher works on the
        // descriptor pointers.
        if (!f.descriptor)
            continue;
        (f.polarity ? fa : fb).add(f.descriptor, f.x, f.y, f.level);
    }
    ReferenceGroup a, b;
    // Walks the whole graph and not a frame range, so the cost grows with the map. An index of -1
    // ends the iteration.
    for (int r = graph->firstReference(); r != -1; r = graph->nextReference(r)) {
        const SignedDescriptor& stored = descriptors[r];
        if (!stored.descriptor)
            continue;
        ReferenceGroup& group = stored.sign ? a : b;
        group.descriptors.push_back(stored.descriptor);
        group.references.push_back(r);
    }
    return buildCorrespondences(fa, fb, a, b);
}

std::vector<DummyCorrespondence> GraphBasedDescriptor::matchReprojected(const SignedFeatureGroup& signOne,
                                                                        const SignedFeatureGroup& signZero,
                                                                        const std::vector<int>& frameList, int first,
                                                                        int end, const graphics::ImagePyramid& image,
                                                                        const float* pose)
{
    std::vector<std::pair<ObservationGraph::Reference, int>> references;
    collectReferences(frameList, first, end, references);
    if (!extractor)
        return {};
    // Transposes the column-major pose into the 3 x 4 row-major form passed to the projection and
    // drops the bottom row. The x translation, for example, moves from pose[12] to rowMajor[3].
    float rowMajor[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rowMajor[r * 4 + c] = pose[c * 4 + r];

    // Owns the fresh descriptors until matching is done, since the groups hold raw pointers.
    // Growth of the vector moves the owners but not the descriptors, so those pointers stay valid.
    std::vector<std::unique_ptr<Descriptor>> owned;
    ReferenceGroup a, b;
    for (const auto& entry : references) {
        const ObservationGraph::Reference& reference = entry.first;
        const ObservationGraph::Position& X = graph->getReferencePosition(reference.index);
        const float x = static_cast<float>(X.x()), y = static_cast<float>(X.y()), z = static_cast<float>(X.z());
        float u = 0.f, v = 0.f;
        // References that the camera cannot project under this pose are left out before any
        // descriptor is computed.
        if (!camera.projectWithPose(&u, &v, &x, &y, &z, rowMajor))
            continue;
        if (!graph->isValidReference(reference)) {
            logError("GraphBasedDescriptor: Node not valid... but it should be...");
            continue;
        }
        Feature2D feature(extractor->getDescriptorType());
        feature.x = u;
        feature.y = v;
        // The descriptor is computed at the pyramid level of the observation that
        // collectReferences kept, not at a level derived from the new pose.
        feature.level = entry.second;
        if (!extractor->computeDescriptor(image, feature))
            continue;
        owned.emplace_back(feature.descriptor->clone());
        // The group follows the polarity of the feature just described, not the stored sign. The
        // stored slot is not consulted at all, so a reference without a stored descriptor can
        // match here too.
        ReferenceGroup& group = feature.polarity ? a : b;
        group.descriptors.push_back(owned.back().get());
        group.references.push_back(reference.index);
    }
    return buildCorrespondences(signOne, signZero, a, b);
}

}  // namespace tracking
}  // namespace trelvo
