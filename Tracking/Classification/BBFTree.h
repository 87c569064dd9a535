#ifndef TRELVO_TRACKING_CLASSIFICATION_BBFTREE_H
#define TRELVO_TRACKING_CLASSIFICATION_BBFTREE_H

// A k-d tree over descriptor bytes with a best-bin-first search: a query
// descends to a leaf, the branches not taken wait in a priority queue ordered
// by the query's distance to their split value, and the search ends after a
// fixed number of leaves. The root of a built tree splits by polarity.
// Built from learned features or loaded from classification data:
//
//   int32 magic 717171, int32 version (4 or 7), int32 node count N, then N
//   records, little-endian, no padding.
//   Version 4 (48-byte descriptors, heap order, children of i at 2i+1, 2i+2):
//     inner: uint8 dimension, uint8 threshold
//     leaf:  uint8 255, uint8 -, int32 x, int32 y, 4 -, int32 class, 4 -,
//            uint8 polarity, 4 -, 48 descriptor bytes
//   Version 7 (36-byte descriptors, root is node N - 1):
//     inner: uint8 dimension, uint8 threshold, int32 left, int32 right
//     leaf:  uint8 254, float x, float y, int32 class, uint8 polarity, 4 -,
//            36 descriptor bytes

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "Tracking/Classification/PriorityQueue.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {

struct BBFNode {
    BBFNode* left = nullptr;
    BBFNode* right = nullptr;
    uint8_t dimension = 255;  // 99 at a polarity-split root; 254/255 leaves
    uint8_t threshold = 0;    // bytes below go left
    Feature2D* feature = nullptr;  // owned; leaves only
};

class BBFMatch {
public:
    BBFMatch(const Feature2D* reference_, const Feature2D* query_, float distance_)
        : reference(reference_), query(query_), distance(distance_)
    {
    }
    virtual ~BBFMatch() = default;

    const Feature2D* reference;  // a leaf feature of the tree
    const Feature2D* query;
    float distance;  // sum of squared descriptor differences
};

class BBFTree {
public:
    static constexpr int32_t kMagic = 717171;
    static constexpr uint8_t kPolaritySplit = 99;

    explicit BBFTree(int32_t maxLeafChecks);
    virtual ~BBFTree();
    BBFTree(const BBFTree&) = delete;
    BBFTree& operator=(const BBFTree&) = delete;

    // Replaces the tree by the serialized one. Answers the descriptor type (1
    // for version 4, 3 for version 7) and a positive classCount, or 0 with an
    // empty tree for data that is not a complete, well-formed tree.
    int32_t load(const uint8_t* data, std::size_t length, int32_t& classCount);
    // Moves the learned features into a new tree; false (tree unchanged) for
    // an empty list or features without descriptors.
    bool build(std::list<Feature2D>& learned);

    void countFeaturesPerClass(std::map<int32_t, int32_t>& counts) const;
    // One match per query feature whose search succeeds, the last query
    // first. Unchanged without queries or without a tree.
    void findMatches(const FeatureContainer<Feature2D>& queries, std::vector<BBFMatch>& matches) const;
    bool nearestNeighbour(const Feature2D& query, const Feature2D*& found, int32_t& distance,
                          PriorityQueue& queue) const;

    bool empty() const { return root == nullptr; }
    int32_t getDescriptorLength() const { return descriptorLength; }
    int32_t getMaxLeafChecks() const { return maxLeafChecks; }
    int32_t getNodeCount() const { return nodeCount; }
    int32_t getNodeCapacity() const { return nodeCapacity; }
    const BBFNode* getRoot() const { return root; }
    const BBFNode* getNodes() const { return nodes; }

    // Dimension of the largest byte variance (the highest index among equal
    // ones, 1 when all are 0).
    uint8_t chooseSplitDimension(const std::vector<Feature2D*>& features, std::size_t begin, std::size_t end) const;

private:
    void clearNodes();
    BBFNode* allocateNodes(int32_t n);
    BBFNode* nextNode();
    const Feature2D* descend(const Feature2D& query, int32_t bound, PriorityQueue& queue) const;
    void splitByPolarity(std::vector<Feature2D*>& features, BBFNode* node, int32_t type);
    void splitByVariance(std::vector<Feature2D*>& features, std::size_t begin, std::size_t end, BBFNode* node);
    bool linkAndCheck(int32_t version, int32_t count, const std::vector<int32_t>& leftIndex,
                      const std::vector<int32_t>& rightIndex);

    BBFNode* root;
    int32_t descriptorLength;
    BBFNode* nodes;
    int32_t nodeCapacity;
    int32_t nodeCount;
    int32_t maxLeafChecks;
};

}  // namespace tracking
}  // namespace trelvo

#endif
