/*
 * Serializes tree nodes into the binary layouts of versions 4 and 7. writeClassificationData
 * writes a header of magic, version and count, then one record per node through the small put
 * helpers. writeTreeV7 flattens a live tree into such nodes, children first, and hands them to the
 * same writer.
 */
#include "tests/support/ClassificationData.h"

#include <cstring>
#include <map>

namespace trelvo {
namespace testsupport {

namespace {

// Writes the low byte first on any host; 717171 (0x000AF173) becomes 73 F1 0A 00. The copy to an
// unsigned value gives the shifts plain bits for negative numbers too.
void put32(std::vector<uint8_t>& out, int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Stores the bit pattern, not a rounded value: 1.0f is written as 00 00 80 3F.
void putFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

// Writes exactly n bytes, cutting a longer descriptor and padding a shorter one with zeros, so
// leaf records keep their fixed size.
void putBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(i < bytes.size() ? bytes[i] : 0);
}

}  // namespace

std::vector<uint8_t> writeClassificationData(int32_t version, const std::vector<ClassificationNode>& nodes,
                                             int32_t countOverride, int32_t magic)
{
    std::vector<uint8_t> out;
    put32(out, magic);
    put32(out, version);
    // An override changes only the announced count; the records written below stay the same.
    put32(out, countOverride >= 0 ? countOverride : static_cast<int32_t>(nodes.size()));
    for (const ClassificationNode& n : nodes) {
        // Version 4 stores no child indices, so the order of the nodes carries the structure. Any
        // other version number gets the version 7 layout.
        if (version == 4) {
            if (n.leaf) {
                // The marker stands where an inner node has its dimension, so no inner node may
                // use 255 here, nor 254 in version 7. A leaf takes 75 bytes, an inner node 2.
                out.push_back(255);
                out.push_back(0);
                // Coordinates are whole numbers in this layout, so the cast drops the fraction:
                // 12.7 is stored as 12.
                put32(out, static_cast<int32_t>(n.x));
                put32(out, static_cast<int32_t>(n.y));
                put32(out, 0);
                put32(out, n.classId);
                put32(out, 0);
                out.push_back(n.polarity ? 1 : 0);
                put32(out, 0);
                putBytes(out, n.descriptor, 48);
            } else {
                out.push_back(n.dimension);
                out.push_back(n.threshold);
            }
        } else {
            if (n.leaf) {
                // Leaves take 54 bytes and inner nodes 10, so records can only be found by reading
                // from the start.
                out.push_back(254);
                putFloat(out, n.x);
                putFloat(out, n.y);
                put32(out, n.classId);
                out.push_back(n.polarity ? 1 : 0);
                put32(out, 0);
                putBytes(out, n.descriptor, 36);
            } else {
                out.push_back(n.dimension);
                out.push_back(n.threshold);
                put32(out, n.left);
                put32(out, n.right);
            }
        }
    }
    return out;
}

std::vector<uint8_t> writeTreeV7(const tracking::BBFTree& tree)
{
    std::vector<ClassificationNode> records;
    std::map<const tracking::BBFNode*, int32_t> index;
    // Iterative post-order: children before their parent, the root last.
    std::vector<std::pair<const tracking::BBFNode*, bool>> stack;
    // A tree without a root yields just the header, with a count of 0.
    if (tree.getRoot())
        stack.push_back({tree.getRoot(), false});
    while (!stack.empty()) {
        auto top = stack.back();
        stack.pop_back();
        const tracking::BBFNode* n = top.first;
        // An inner node is put back with its flag set and its children above it, the left one on
        // top. A root with leaves A and B gives records A = 0, B = 1, root = 2 with children 0 and
        // 1.
        if (!n->feature && !top.second) {
            stack.push_back({n, true});
            stack.push_back({n->right, false});
            stack.push_back({n->left, false});
            continue;
        }
        ClassificationNode r;
        if (n->feature) {
            r.leaf = true;
            r.x = n->feature->x;
            r.y = n->feature->y;
            r.classId = n->feature->id;
            r.polarity = n->feature->polarity;
            // Copies 36 elements whatever the descriptor's own length, so it must hold at least
            // that many.
            r.descriptor.assign(n->feature->descriptor->data(), n->feature->descriptor->data() + 36);
        } else {
            r.dimension = n->dimension;
            r.threshold = n->threshold;
            // Both children already have an index here; at() would throw if the order were broken.
            r.left = index.at(n->left);
            r.right = index.at(n->right);
        }
        index[n] = static_cast<int32_t>(records.size());
        records.push_back(r);
    }
    return writeClassificationData(7, records);
}

}  // namespace testsupport
}  // namespace trelvo
