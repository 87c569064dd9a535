/*
 * Fills one node array, either from a byte buffer or from learned features, and answers
 * approximate nearest-neighbour queries on it. load parses the records and linkAndCheck then sets
 * the child pointers; build splits the features top down through splitByPolarity and
 * splitByVariance, drawing nodes with nextNode. The array owns the features in its leaves, and
 * clearNodes frees both before a new tree is made. findMatches runs nearestNeighbour per query,
 * which calls descend repeatedly on a shared priority queue. A node counts as a leaf when its
 * feature is set, whatever its dimension says.
 */
#include "Tracking/Classification/BBFTree.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>

#include "Tracking/Features/DescriptorDistance.h"

namespace trelvo {
namespace tracking {

namespace {

const uint8_t kLeafV4 = 255;
const uint8_t kLeafV7 = 254;
const std::size_t kHeaderSize = 12;
const std::size_t kInnerV4 = 2;
// Leaf sizes are the fields before the descriptor plus its bytes: 27 + 48 = 75 here, 18 + 36 = 54
// for version 7.
const std::size_t kLeafV4Size = 75;
const std::size_t kInnerV7 = 10;
const std::size_t kLeafV7Size = 54;

// Assembles the value byte by byte, so it works at unaligned addresses and on hosts of either byte
// order; bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. The casts come before the shifts because a byte
// of 128 or more shifted by 24 does not fit a signed int.
int32_t readInt32(const uint8_t* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

float readFloat(const uint8_t* p)
{
    const int32_t bits = readInt32(p);
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

}  // namespace

BBFTree::BBFTree(int32_t maxLeafChecks_)
    : root(nullptr), descriptorLength(0), nodes(nullptr), nodeCapacity(0), nodeCount(0),
      maxLeafChecks(maxLeafChecks_)
{
}

BBFTree::~BBFTree()
{
    clearNodes();
}

// Walks the whole capacity, since load fills nodes without raising nodeCount; unused nodes hold a
// null feature, which delete accepts. descriptorLength keeps its value.
void BBFTree::clearNodes()
{
    if (nodes) {
        for (int32_t i = 0; i < nodeCapacity; ++i)
            delete nodes[i].feature;
        delete[] nodes;
    }
    nodes = nullptr;
    root = nullptr;
    nodeCapacity = 0;
    nodeCount = 0;
}

// Overwrites nodes without freeing it, so clearNodes has to come first. The array never grows
// afterwards, which keeps the child pointers into it valid.
BBFNode* BBFTree::allocateNodes(int32_t n)
{
    nodes = new BBFNode[static_cast<std::size_t>(n)];
    nodeCapacity = n;
    nodeCount = 0;
    return nodes;
}

BBFNode* BBFTree::nextNode()
{
    return &nodes[nodeCount++];
}

// Reads all records first and links them afterwards, because a child index may refer to a record
// further on. Null data returns before clearNodes and so keeps the current tree. classCount is
// written on success only, and bytes behind the last record are ignored.
int32_t BBFTree::load(const uint8_t* data, std::size_t length, int32_t& classCount)
{
    if (!data)
        return 0;
    clearNodes();
    if (length < kHeaderSize)
        return 0;
    const int32_t magic = readInt32(data);
    const int32_t version = readInt32(data + 4);
    const int32_t count = readInt32(data + 8);
    if (magic != kMagic || (version != 4 && version != 7))
        return 0;
    const std::size_t smallest = version == 4 ? kInnerV4 : kInnerV7;
    // Bounds count by the smallest record before anything is allocated, so a short buffer cannot
    // ask for a huge array: 112 bytes of version 7 allow at most (112 - 12) / 10 = 10 nodes.
    // Dividing avoids the overflow a product could have.
    if (count <= 0 || static_cast<std::size_t>(count) > (length - kHeaderSize) / smallest)
        return 0;
    descriptorLength = version == 4 ? 48 : 36;
    const int32_t type = version == 4 ? 1 : 3;
    try {
        allocateNodes(count);
    } catch (const std::bad_alloc&) {
        clearNodes();
        return 0;
    }
    std::vector<int32_t> leftIndex(static_cast<std::size_t>(count), -1);
    std::vector<int32_t> rightIndex(static_cast<std::size_t>(count), -1);
    std::size_t at = kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        if (at >= length) {
            clearNodes();
            return 0;
        }
        const uint8_t* r = data + at;
        const std::size_t left = length - at;
        BBFNode& node = nodes[i];
        node.dimension = r[0];
        const bool leaf = version == 4 ? r[0] == kLeafV4 : r[0] == kLeafV7;
        if (version == 4 && r[0] == kLeafV7) {
            clearNodes();  // a childless node without a feature
            return 0;
        }
        const std::size_t size = leaf ? (version == 4 ? kLeafV4Size : kLeafV7Size) : smallest;
        if (left < size) {
            clearNodes();
            return 0;
        }
        if (version == 4)
            node.threshold = r[1];
        if (leaf) {
            Feature2D* f = new Feature2D(type);
            node.feature = f;
            if (version == 4) {
                f->x = static_cast<float>(readInt32(r + 2));
                f->y = static_cast<float>(readInt32(r + 6));
                f->id = readInt32(r + 14);
                f->polarity = r[22] == 1;
                f->descriptor->setData(r + 27);
            } else {
                f->x = readFloat(r + 1);
                f->y = readFloat(r + 5);
                f->id = readInt32(r + 9);
                f->polarity = r[13] == 1;
                f->descriptor->setData(r + 18);
            }
        } else if (version == 7) {
            node.threshold = r[1];
            leftIndex[static_cast<std::size_t>(i)] = readInt32(r + 2);
            rightIndex[static_cast<std::size_t>(i)] = readInt32(r + 6);
        }
        at += size;
    }
    if (!linkAndCheck(version, count, leftIndex, rightIndex)) {
        clearNodes();
        return 0;
    }
    std::set<int32_t> classes;
    for (int32_t i = 0; i < count; ++i)
        if (nodes[i].feature)
            classes.insert(nodes[i].feature->id);
    classCount = std::max<int32_t>(1, static_cast<int32_t>(classes.size()));
    return type;
}

// Links the children and accepts only a tree: every inner node reachable from
// the root has two children inside the array, reached once, and splits on a
// byte inside the descriptor (the root may split by polarity).
bool BBFTree::linkAndCheck(int32_t version, int32_t count, const std::vector<int32_t>& leftIndex,
                           const std::vector<int32_t>& rightIndex)
{
    const int32_t rootIndex = version == 4 ? 0 : count - 1;
    // Marking nodes as seen rejects cycles and shared children, so this loop ends and so does the
    // walk in descend. The explicit stack copes with long chains of nodes that could exhaust a
    // recursion.
    std::vector<uint8_t> seen(static_cast<std::size_t>(count), 0);
    std::vector<int32_t> pending(1, rootIndex);
    seen[static_cast<std::size_t>(rootIndex)] = 1;
    while (!pending.empty()) {
        const int32_t i = pending.back();
        pending.pop_back();
        BBFNode& node = nodes[i];
        if (node.feature)
            continue;
        // 99 is no byte index in a 48- or 36-byte descriptor. It is accepted at the root alone,
        // where nearestNeighbour steps over it before descend would index the query with it.
        const bool polarity = i == rootIndex && node.dimension == kPolaritySplit;
        if (!polarity && node.dimension >= descriptorLength)
            return false;
        long long l, r;
        if (version == 4) {
            l = 2LL * i + 1;
            r = 2LL * i + 2;
        } else {
            l = leftIndex[static_cast<std::size_t>(i)];
            r = rightIndex[static_cast<std::size_t>(i)];
        }
        for (long long c : {l, r}) {
            if (c < 0 || c >= count || seen[static_cast<std::size_t>(c)])
                return false;
            seen[static_cast<std::size_t>(c)] = 1;
            pending.push_back(static_cast<int32_t>(c));
        }
        node.left = &nodes[l];
        node.right = &nodes[r];
    }
    root = &nodes[rootIndex];
    return true;
}

// The first feature's type decides for the whole tree. The list is emptied while the features are
// collected; if that throws, the collected ones are freed, the old tree is already gone and the
// list stays shortened.
bool BBFTree::build(std::list<Feature2D>& learned)
{
    if (learned.empty())
        return false;
    const int32_t type = learned.front().getDescriptorType();
    const int32_t length = tracking::descriptorLength(type);
    if (length <= 0)
        return false;
    clearNodes();
    descriptorLength = length;
    std::vector<Feature2D*> features;
    features.reserve(learned.size());
    try {
        while (!learned.empty()) {
            // Features of another descriptor type cannot be compared and are dropped.
            if (learned.front().getDescriptorType() == type) {
                std::unique_ptr<Feature2D> f(new Feature2D(type));
                *f = learned.front();
                features.push_back(f.release());
            }
            learned.pop_front();
        }
        const std::size_t n = features.size();
        // A group of k features takes 2k - 1 nodes, the polarity root one more and an empty side
        // one placeholder. Five features of one polarity use 9 + 1 + 1 = 11 of the 12 nodes
        // reserved.
        allocateNodes(static_cast<int32_t>(2 * n + 2));
    } catch (...) {
        for (Feature2D* f : features)
            delete f;
        clearNodes();
        throw;
    }
    root = nextNode();
    splitByPolarity(features, root, type);
    return true;
}

// Polarity false goes left and true goes right, the order nearestNeighbour relies on when it picks
// a half.
void BBFTree::splitByPolarity(std::vector<Feature2D*>& features, BBFNode* node, int32_t type)
{
    std::vector<Feature2D*>::iterator mid =
        std::stable_partition(features.begin(), features.end(), [](const Feature2D* f) { return !f->polarity; });
    const std::size_t split = static_cast<std::size_t>(mid - features.begin());
    node->dimension = kPolaritySplit;
    node->threshold = kPolaritySplit;
    node->left = nextNode();
    node->right = nextNode();
    const std::size_t ranges[2][2] = {{0, split}, {split, features.size()}};
    BBFNode* children[2] = {node->left, node->right};
    for (int side = 0; side < 2; ++side) {
        if (ranges[side][0] == ranges[side][1]) {
            // An empty side still gets a leaf, so both children of the root can be descended into.
            // On the left its polarity true differs from that of the queries sent there, so it is
            // rejected.
            Feature2D* placeholder = new Feature2D(type);
            placeholder->id = Feature2D::kUnassignedId;
            placeholder->polarity = true;
            children[side]->feature = placeholder;
        } else {
            splitByVariance(features, ranges[side][0], ranges[side][1], children[side]);
        }
    }
}

// Sorts a range by its most varying byte and cuts it near the median until single features remain.
// A task reorders only its own range, so the indices of waiting tasks stay valid. The range passed
// in must not be empty; the cuts leave at least one feature on each side.
void BBFTree::splitByVariance(std::vector<Feature2D*>& features, std::size_t begin, std::size_t end, BBFNode* node)
{
    struct Task {
        std::size_t begin, end;
        BBFNode* node;
    };
    // Depth first, left before right, as a recursion would hand out nodes.
    std::vector<Task> tasks(1, Task{begin, end, node});
    while (!tasks.empty()) {
        const Task t = tasks.back();
        tasks.pop_back();
        const std::size_t n = t.end - t.begin;
        if (n == 1) {
            t.node->feature = features[t.begin];
            continue;
        }
        const uint8_t d = chooseSplitDimension(features, t.begin, t.end);
        t.node->dimension = d;
        std::vector<Feature2D*>::iterator first = features.begin() + static_cast<std::ptrdiff_t>(t.begin);
        std::stable_sort(first, first + static_cast<std::ptrdiff_t>(n), [d](const Feature2D* a, const Feature2D* b) {
            return *a->descriptor->at(d) < *b->descriptor->at(d);
        });
        auto byteAt = [&](std::size_t k) { return *features[t.begin + k]->descriptor->at(d); };
        const std::size_t m = n / 2;
        // The cut keeps equal bytes together on the right where it can. Sorted bytes 10, 20, 20,
        // 30 give m = 2 and threshold 20; q walks back to 0, so p = 1 puts 10 left and the rest
        // right.
        uint8_t threshold = byteAt(m);
        std::size_t q = m;
        while (q > 0 && byteAt(q) == threshold)
            --q;
        std::size_t p;
        if (byteAt(q) != threshold) {
            p = q + 1;
        } else {
            // Everything up to the median equals the threshold, so the cut moves up to the first
            // larger byte: 5, 5, 5, 9 ends with threshold 9 and p = 3.
            std::size_t r = m;
            while (r < n && byteAt(r) == threshold)
                ++r;
            if (r < n) {
                threshold = byteAt(r);
                p = r;
            } else {
                // All bytes are equal, so the range is halved by position; n is at least 2 here,
                // so neither half is empty. A query with this same byte goes right in descend and
                // queues the left half at distance 0, unless an exact match is already known.
                p = m;
            }
        }
        t.node->threshold = threshold;
        t.node->left = nextNode();
        t.node->right = nextNode();
        tasks.push_back(Task{t.begin + p, t.end, t.node->right});
        tasks.push_back(Task{t.begin, t.begin + p, t.node->left});
    }
}

// Compares sums of squared deviations without dividing them by the feature count, since a common
// divisor would not change which is largest.
uint8_t BBFTree::chooseSplitDimension(const std::vector<Feature2D*>& features, std::size_t begin,
                                      std::size_t end) const
{
    const int32_t len = descriptorLength;
    std::vector<float> sum(static_cast<std::size_t>(len), 0.f), var(static_cast<std::size_t>(len), 0.f);
    const float inv = 1.f / static_cast<float>(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
        const uint8_t* b = features[k]->descriptor->data();
        for (int32_t i = 0; i < len; ++i)
            sum[i] += static_cast<float>(b[i]);
    }
    for (int32_t i = 0; i < len; ++i)
        sum[i] *= inv;  // now the mean
    for (std::size_t k = begin; k < end; ++k) {
        const uint8_t* b = features[k]->descriptor->data();
        for (int32_t i = 0; i < len; ++i) {
            const float e = static_cast<float>(b[i]) - sum[i];
            var[i] += e * e;
        }
    }
    float best = 0.f;
    uint8_t dimension = 1;
    for (int32_t i = len - 1; i >= 0; --i)
        if (var[i] > best) {
            best = var[i];
            dimension = static_cast<uint8_t>(i);
        }
    return dimension;
}

// A placeholder made by splitByPolarity is counted too, under kUnassignedId.
void BBFTree::countFeaturesPerClass(std::map<int32_t, int32_t>& counts) const
{
    counts.clear();
    for (int32_t i = 0; i < nodeCapacity; ++i)
        if (nodes[i].feature)
            ++counts[nodes[i].feature->id];
}

// Takes the top branch of the queue, which must not be empty, and follows it to a leaf. bound is
// the best squared distance so far. The squared gap at one byte is a lower limit for the distance
// to features beyond that split, so a side whose squared gap reaches bound cannot improve the
// result: query byte 30 and threshold 20 give 100, and with bound 90 the left side is not queued.
const Feature2D* BBFTree::descend(const Feature2D& query, int32_t bound, PriorityQueue& queue) const
{
    BBFNode* node = queue.top().node;
    queue.pop();
    const uint8_t* q = query.descriptor->data();
    while (node && !node->feature) {
        if (!node->left || !node->right)
            return nullptr;
        const int32_t diff = static_cast<int32_t>(q[node->dimension]) - static_cast<int32_t>(node->threshold);
        const long long d2 = static_cast<long long>(diff) * diff;
        if (diff < 0) {
            if (d2 < bound)
                queue.push(PriorityQueue::Entry{node->right, static_cast<uint32_t>(-diff)});
            node = node->left;
        } else {
            if (d2 < bound)
                queue.push(PriorityQueue::Entry{node->left, static_cast<uint32_t>(diff)});
            node = node->right;
        }
    }
    return node ? node->feature : nullptr;
}

// found is written only on success, while distance is INT_MAX after a failed search. The queue is
// reset before use, so one can serve many queries.
bool BBFTree::nearestNeighbour(const Feature2D& query, const Feature2D*& found, int32_t& distance,
                               PriorityQueue& queue) const
{
    int32_t best = INT_MAX;
    distance = best;
    // A query must carry at least the tree's descriptor bytes.
    if (!root || !query.descriptor || query.descriptor->length() < descriptorLength)
        return false;
    BBFNode* start = root;
    // Starts directly in the half with the query's polarity. A loaded tree may split its root by a
    // descriptor byte instead; then the polarity test at the leaf does the filtering.
    if (root->dimension == kPolaritySplit && root->left && root->right)
        start = query.polarity ? root->right : root->left;
    queue.reset();
    queue.push(PriorityQueue::Entry{start, 0u});
    int32_t checks = maxLeafChecks;
    if (checks < 1)
        return false;
    bool success = false;
    for (;;) {
        // A descent costs one check even if its leaf is rejected, so with maxLeafChecks 3 at most
        // three leaves are compared.
        --checks;
        if (queue.isEmpty())
            break;
        const Feature2D* leaf = descend(query, best, queue);
        if (leaf && leaf->descriptor && leaf->polarity == query.polarity) {
            int32_t d = descriptorDistance(leaf->descriptor->data(), query.descriptor->data(), INT_MAX, DM_SSD,
                                           leaf->getDescriptorType());
            if (d < 0) {
                // Types without a squared-difference kernel (64-byte descriptors).
                const uint8_t* a = leaf->descriptor->data();
                const uint8_t* b = query.descriptor->data();
                d = 0;
                for (int32_t i = 0; i < descriptorLength; ++i)
                    d += (static_cast<int32_t>(a[i]) - b[i]) * (static_cast<int32_t>(a[i]) - b[i]);
            }
            if (d >= 0 && d < best) {
                best = d;
                found = leaf;
                success = true;
            }
        }
        if (checks <= 0)
            break;
    }
    distance = best;
    return success;
}

// The matches point into the tree and into queries, so both must outlive them; load and build free
// the reference features.
void BBFTree::findMatches(const FeatureContainer<Feature2D>& queries, std::vector<BBFMatch>& matches) const
{
    if (queries.empty() || !root)
        return;
    matches.clear();
    std::unique_ptr<PriorityQueue> queue(new PriorityQueue());
    for (int32_t i = queries.size() - 1; i >= 0; --i) {
        const Feature2D* found = nullptr;
        int32_t distance = 0;
        // The conversion to float is exact up to 16777216, and 48-byte descriptors reach at most
        // 48 * 255 * 255 = 3121200.
        if (nearestNeighbour(queries[i], found, distance, *queue))
            matches.emplace_back(found, &queries[i], static_cast<float>(distance));
    }
}

}  // namespace tracking
}  // namespace trelvo
