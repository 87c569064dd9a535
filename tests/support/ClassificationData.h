#ifndef TRELVO_TESTS_SUPPORT_CLASSIFICATIONDATA_H
#define TRELVO_TESTS_SUPPORT_CLASSIFICATIONDATA_H

// Test-side writer of classification data (serialized best-bin-first trees),
// which the SDK only reads.

#include <cstdint>
#include <vector>

#include "Tracking/Classification/BBFTree.h"

namespace trelvo {
namespace testsupport {

struct ClassificationNode {
    bool leaf = false;
    uint8_t dimension = 0;
    uint8_t threshold = 0;
    int32_t left = -1;  // version 7 only
    int32_t right = -1;
    float x = 0.f;
    float y = 0.f;
    int32_t classId = 0;
    bool polarity = false;
    std::vector<uint8_t> descriptor;  // 48 (v4) or 36 (v7) bytes
};

// Header and records; version 4 takes the nodes in heap order, version 7 as
// given (the root last). countOverride < 0 writes the true node count.
std::vector<uint8_t> writeClassificationData(int32_t version, const std::vector<ClassificationNode>& nodes,
                                             int32_t countOverride = -1, int32_t magic = 717171);

// A built (or loaded) tree as version-7 data, nodes in post-order.
std::vector<uint8_t> writeTreeV7(const tracking::BBFTree& tree);

}  // namespace testsupport
}  // namespace trelvo

#endif
