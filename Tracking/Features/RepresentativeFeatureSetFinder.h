#ifndef TRELVO_TRACKING_FEATURES_REPRESENTATIVEFEATURESETFINDER_H
#define TRELVO_TRACKING_FEATURES_REPRESENTATIVEFEATURESETFINDER_H

// Reduces a reference image to the features that stay detectable under
// perspective change: the image is rendered from 15 simulated viewing
// directions, features are extracted in every view and moved back into
// reference coordinates, the views are matched pairwise, and the features
// matched consistently in the most other views are kept, each at the mean
// position of its re-detections.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Images/Image.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Graph/DirectedGraph.h"

namespace trelvo {
namespace tracking {

class FeatureExtractor;

class RepresentativeFeatureSetFinder {
public:
    struct ImageAndFeatureIdentifier {
        int32_t imageIndex;
        int32_t featureIndex;
    };

    static constexpr int NUM_VIEWS = 15;
    static constexpr int VIEW_CAPACITY = 2000;
    // Unit view directions, the frontal view first.
    static const float VIEW_DIRECTIONS[NUM_VIEWS][3];

    RepresentativeFeatureSetFinder();
    ~RepresentativeFeatureSetFinder();
    RepresentativeFeatureSetFinder(const RepresentativeFeatureSetFinder&) = delete;
    RepresentativeFeatureSetFinder& operator=(const RepresentativeFeatureSetFinder&) = delete;

    // Adds at most requestedCount representative features to output (not
    // cleared). A set stop flag ends the run before a view or a pair of views
    // with output unchanged; stopRequested may be null.
    void findRepresentativeFeatures(const graphics::const_Image& reference, FeatureExtractor& extractor,
                                    int32_t requestedCount, FeatureContainer<Feature2D>& output,
                                    const std::atomic<bool>* stopRequested);

    // Steps of a run, on views whose features are in reference coordinates.
    // A node per feature, then an arc from (b, j) to (a, i) for every match of
    // view b's feature j to view a's feature i (same polarity) whose
    // positions lie within 2 * 1.5^level(i) pixels. false when stopped.
    bool buildGraph(const std::vector<FeatureContainer<Feature2D>>& views, const std::atomic<bool>* stopRequested);
    // Up to requestedCount passes: the node with the most outgoing arcs (the
    // newest among equals) becomes a feature of output at the mean of its and
    // its targets' positions; it and its targets leave the graph.
    void selectFeatures(const std::vector<FeatureContainer<Feature2D>>& views, int32_t requestedCount,
                        FeatureContainer<Feature2D>& output);

    const DirectedGraph& getGraph() const { return graph; }

private:
    void eraseWithArcs(int node);

    DirectedGraph graph;
    DirectedGraph::NodeMap<ImageAndFeatureIdentifier> identifiers;
    std::vector<std::vector<int>> viewNodes;
};

}  // namespace tracking
}  // namespace trelvo

#endif
