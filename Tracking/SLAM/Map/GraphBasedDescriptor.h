#ifndef TRELVO_TRACKING_SLAM_GRAPHBASEDDESCRIPTOR_H
#define TRELVO_TRACKING_SLAM_GRAPHBASEDDESCRIPTOR_H

// One signed descriptor per reference of an observation graph, kept in a
// property map that follows the graph's nodes, and the matching of image
// features against those references into 2D-3D correspondences. A feature is
// only matched against references of its own sign.
//
// The store must be destroyed before its graph. The caller holds the graph's
// read lock around the match operations.

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/Features/Descriptor.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/SignedDescriptor.h"

namespace trelvo {
namespace tracking {

// Image features of one sign: descriptors with parallel positions (level-0
// pixels) and pyramid levels.
struct SignedFeatureGroup {
    std::vector<const Descriptor*> descriptors;
    std::vector<Eigen::Vector2f> positions;
    std::vector<int32_t> levels;

    void add(const Descriptor* descriptor, float x, float y, int32_t level)
    {
        descriptors.push_back(descriptor);
        positions.emplace_back(x, y);
        levels.push_back(level);
    }
    bool empty() const { return descriptors.empty(); }
};

class GraphBasedDescriptor
{
public:
    // Reference descriptors with the reference index of each.
    struct ReferenceGroup {
        std::vector<const Descriptor*> descriptors;
        std::vector<int> references;
    };

    explicit GraphBasedDescriptor(ObservationGraph& graph);
    GraphBasedDescriptor(const GraphBasedDescriptor&) = delete;
    GraphBasedDescriptor& operator=(const GraphBasedDescriptor&) = delete;

    void setCamera(const MobileCamera& newCamera) { camera = newCamera; }
    void setFeatureExtractor(FeatureExtractor* newExtractor) { extractor = newExtractor; }

    // Stores a clone of the descriptor and the sign in the reference's slot;
    // returns the stored clone (null for an index that is not a reference).
    const Descriptor* setDescriptor(int reference, const Descriptor& descriptor, int sign);
    const SignedDescriptor* getDescriptor(int reference) const;

    // The references the frames frameList[first, end) observe, with their
    // stored descriptors.
    std::vector<DummyCorrespondence> matchNeighbourhood(const SignedFeatureGroup& signOne,
                                                        const SignedFeatureGroup& signZero,
                                                        const std::vector<int>& frameList, int first, int end) const;
    // Every reference that has a descriptor; the features split by their sign.
    std::vector<DummyCorrespondence> matchAll(const FeatureContainer<Feature2D>& features) const;
    // The references of the frames, described anew in the current image where
    // they project under the predicted pose (column-major world to camera).
    std::vector<DummyCorrespondence> matchReprojected(const SignedFeatureGroup& signOne,
                                                      const SignedFeatureGroup& signZero,
                                                      const std::vector<int>& frameList, int first, int end,
                                                      const graphics::ImagePyramid& image, const float* pose);

    std::vector<DummyCorrespondence> buildCorrespondences(const SignedFeatureGroup& featuresA,
                                                          const SignedFeatureGroup& featuresB,
                                                          const ReferenceGroup& referencesA,
                                                          const ReferenceGroup& referencesB) const;

    ObservationGraph& getGraph() const { return *graph; }

private:
    // Valid references of the frames (each once, by index then id) with the
    // level of the observation that brought each in first.
    void collectReferences(const std::vector<int>& frameList, int first, int end,
                           std::vector<std::pair<ObservationGraph::Reference, int>>& out) const;

    BipartiteGraph::RedNodeMap<SignedDescriptor> descriptors;
    ObservationGraph* graph;
    FeatureExtractor* extractor;
    MobileCamera camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
