/*
 * Checks the search tree over binary descriptors and the bucket queue that its searches use. Small
 * trees are written out by hand as node records, serialised in format version 4 or 7, loaded and
 * queried; other trees are built from lists of features. Both hand-made layouts describe the same
 * tree, with classes 1 and 2 behind polarity false and class 3 behind polarity true, and the
 * malformed cases are made by altering one detail of them. The larger test builds a tree from
 * random descriptors, searches it with noisy copies, and demands equal distances after saving and
 * loading.
 */
#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <random>

#include "Tracking/Classification/BBFTree.h"
#include "tests/support/ClassificationData.h"

namespace tr = trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// The child indices matter only in version 7. Version 4 derives them from the position in the
// list, so its nodes keep the default of -1.
ts::ClassificationNode inner(uint8_t dim, uint8_t thr, int32_t l = -1, int32_t r = -1)
{
    ts::ClassificationNode n;
    n.dimension = dim;
    n.threshold = thr;
    n.left = l;
    n.right = r;
    return n;
}

// The class is also encoded in x as 10 * cls, which lets a test confirm that positions survive
// loading: class 2 must come back with x = 20.
ts::ClassificationNode leaf(int32_t cls, bool polarity, uint8_t fill, int len)
{
    ts::ClassificationNode n;
    n.leaf = true;
    n.classId = cls;
    n.polarity = polarity;
    n.x = 10.f * cls;
    n.y = 3.f;
    n.descriptor.assign(static_cast<size_t>(len), fill);
    return n;
}

// The descriptor's length follows from the feature type, so the loop fills whatever length the
// type brings.
tr::Feature2D feature(int type, bool polarity, uint8_t fill, int32_t id = 0)
{
    tr::Feature2D f(type);
    f.polarity = polarity;
    f.id = id;
    for (int i = 0; i < f.descriptor->length(); ++i)
        *f.descriptor->at(i) = fill;
    return f;
}

// v4: polarity root, a split on byte 0 for polarity false, one leaf for true.
std::vector<ts::ClassificationNode> heapV4()
{
    // Children of record i sit at 2 * i + 1 and 2 * i + 2. Record 1 thus leads to 3 and 4, and
    // leaf 2 leaves the slots 5 and 6 to be filled.
    std::vector<ts::ClassificationNode> n(7);
    // Dimension 99 marks a split by polarity instead of by a descriptor byte.
    n[0] = inner(99, 99);
    // Byte 0 is compared with 100, so the leaf filled with 50 lies on the left and the one with
    // 150 on the right.
    n[1] = inner(0, 100);
    n[2] = leaf(3, true, 200, 48);
    n[3] = leaf(1, false, 50, 48);
    n[4] = leaf(2, false, 150, 48);
    n[5] = inner(0, 0);  // unreachable filler records
    n[6] = inner(0, 0);
    return n;
}

// v7: the same tree, root last.
std::vector<ts::ClassificationNode> listV7()
{
    // Children are given by index: record 2 points to 0 and 1, and the root at 4 points to 2 and
    // 3.
    return {leaf(1, false, 50, 36), leaf(2, false, 150, 36), inner(0, 100, 0, 1), leaf(3, true, 200, 36),
            inner(99, 99, 2, 3)};
}

}  // namespace

TEST(BBFTree, LoadsBothLayouts)
{
    struct Case {
        int version;
        std::vector<ts::ClassificationNode> nodes;
        int type;
    };
    const Case cases[] = {{4, heapV4(), 1}, {7, listV7(), 3}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = ts::writeClassificationData(c.version, c.nodes);
        tr::BBFTree tree(100);
        int32_t classes = 0;
        // load() returns the descriptor type, or 0 when it refuses the data. Type 1 goes with 48
        // bytes here and type 3 with 36.
        ASSERT_EQ(tree.load(bytes.data(), bytes.size(), classes), c.type) << c.version;
        EXPECT_GT(classes, 0);
        std::map<int32_t, int32_t> counts;
        tree.countFeaturesPerClass(counts);
        EXPECT_EQ(counts, (std::map<int32_t, int32_t>{{1, 1}, {2, 1}, {3, 1}}));
        // One queue serves all searches in turn, so a search must not depend on what the previous
        // one left behind.
        tr::PriorityQueue queue;
        const int len = c.version == 4 ? 48 : 36;
        const struct {
            bool polarity;
            uint8_t fill;
            int cls;
        } queries[] = {{false, 60, 1}, {false, 140, 2}, {true, 10, 3}};
        for (const auto& q : queries) {
            tr::Feature2D f = feature(c.type, q.polarity, q.fill);
            const tr::Feature2D* found = nullptr;
            int32_t d = 0;
            ASSERT_TRUE(tree.nearestNeighbour(f, found, d, queue));
            EXPECT_EQ(found->id, q.cls);
            const int diff = std::abs(int(q.fill) - int(*found->descriptor->at(0)));
            // The distance is the sum of squared byte differences: fill 60 against 50 gives 10 *
            // 10 * 48 = 4800 in version 4. The query with fill 10 is closer in bytes to class 1,
            // yet must reach class 3 because polarity decides first.
            EXPECT_EQ(d, diff * diff * len);
        }
        const tr::Feature2D* leafOf2 = nullptr;
        int32_t d = 0;
        ASSERT_TRUE(tree.nearestNeighbour(feature(c.type, false, 150), leafOf2, d, queue));
        EXPECT_FLOAT_EQ(leafOf2->x, 20.f);
        EXPECT_FLOAT_EQ(leafOf2->y, 3.f);
    }
}

TEST(BBFTree, RejectsMalformedData)
{
    std::vector<ts::ClassificationNode> badChild = listV7();
    // Valid indices run from 0 to 4, so 5 is the first one past the end.
    badChild[4].right = 5;
    std::vector<ts::ClassificationNode> cyclic = listV7();
    // Record 2 now points back to the root; following such a link would never end.
    cyclic[2].left = 4;
    std::vector<ts::ClassificationNode> shared = listV7();
    // Both children of record 2 are now leaf 0, so one node would have two parents' links.
    shared[2].right = 0;
    std::vector<ts::ClassificationNode> negative = listV7();
    negative[2].left = -1;
    std::vector<ts::ClassificationNode> wideSplit = listV7();
    // A descriptor of 36 bytes has indices 0 to 35, so this is the smallest split position that is
    // out of range; 48 plays the same part for version 4 below.
    wideSplit[2].dimension = 36;
    std::vector<ts::ClassificationNode> heapPastEnd = heapV4();
    heapPastEnd.resize(4);  // node 1's right child (4) is missing
    std::vector<ts::ClassificationNode> heapWide = heapV4();
    heapWide[1].dimension = 48;
    // The third argument replaces the node count in the header. The list has 5 nodes, so 6 claims
    // just one more than the data holds, and INT_MAX tests size calculations on a huge claim.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic", ts::writeClassificationData(7, listV7(), -1, 717172)},
        {"version 5", ts::writeClassificationData(5, listV7())},
        {"count 0", ts::writeClassificationData(7, listV7(), 0)},
        {"count too large", ts::writeClassificationData(7, listV7(), 6)},
        {"count huge", ts::writeClassificationData(7, listV7(), INT_MAX)},
        {"child out of range", ts::writeClassificationData(7, badChild)},
        {"negative child", ts::writeClassificationData(7, negative)},
        {"cycle", ts::writeClassificationData(7, cyclic)},
        {"shared child", ts::writeClassificationData(7, shared)},
        {"split past descriptor", ts::writeClassificationData(7, wideSplit)},
        {"heap child past the nodes", ts::writeClassificationData(4, heapPastEnd)},
        {"heap split past descriptor", ts::writeClassificationData(4, heapWide)},
    };
    for (const auto& c : cases) {
        tr::BBFTree tree(100);
        int32_t classes = -5;
        EXPECT_EQ(tree.load(c.bytes.data(), c.bytes.size(), classes), 0) << c.name;
        EXPECT_TRUE(tree.empty()) << c.name;
    }
    // Every truncation of valid data is refused.
    for (int version : {4, 7}) {
        const std::vector<uint8_t> bytes = ts::writeClassificationData(version, version == 4 ? heapV4() : listV7());
        // Covers every shorter length from 0 up to one byte less than the whole.
        for (size_t n = 0; n < bytes.size(); ++n) {
            tr::BBFTree tree(100);
            int32_t classes = 0;
            ASSERT_EQ(tree.load(bytes.data(), n, classes), 0) << version << " " << n;
        }
    }
    // A rejected load empties a loaded tree; null data changes nothing.
    const std::vector<uint8_t> good = ts::writeClassificationData(7, listV7());
    tr::BBFTree tree(100);
    int32_t classes = 0;
    ASSERT_EQ(tree.load(good.data(), good.size(), classes), 3);
    EXPECT_EQ(tree.load(nullptr, 100, classes), 0);
    EXPECT_FALSE(tree.empty());
    EXPECT_EQ(tree.load(good.data(), 11, classes), 0);
    EXPECT_TRUE(tree.empty());
}

TEST(BBFTree, NoLeafChecksFindsNothing)
{
    const std::vector<uint8_t> bytes = ts::writeClassificationData(7, listV7());
    // The constructor argument limits how many leaves a search may compare, so 0 permits none.
    tr::BBFTree tree(0);
    int32_t classes = 0;
    ASSERT_EQ(tree.load(bytes.data(), bytes.size(), classes), 3);
    tr::PriorityQueue queue;
    const tr::Feature2D* found = nullptr;
    int32_t d = 0;
    EXPECT_FALSE(tree.nearestNeighbour(feature(3, false, 50), found, d, queue));
    // The distance is set even when nothing is found, to the largest value, so it cannot be
    // mistaken for a match.
    EXPECT_EQ(d, INT_MAX);
}

TEST(BBFTree, BuildSplitsByPolarityThenMedian)
{
    // One polarity only: the other side is a placeholder leaf (polarity true).
    {
        std::list<tr::Feature2D> learned{feature(3, false, 10, 1), feature(3, false, 20, 2)};
        tr::BBFTree tree(100);
        ASSERT_TRUE(tree.build(learned));
        // build() takes the features out of the list, so a caller that needs them later must keep
        // copies.
        EXPECT_TRUE(learned.empty());
        const tr::BBFNode* root = tree.getRoot();
        EXPECT_EQ(root->dimension, 99);
        ASSERT_NE(root->right->feature, nullptr);
        EXPECT_EQ(root->right->feature->id, -999999);
        EXPECT_TRUE(root->right->feature->polarity);
        tr::PriorityQueue q;
        const tr::Feature2D* found = nullptr;
        int32_t d = 0;
        // A polarity-true query matches the placeholder at its distance to zero.
        ASSERT_TRUE(tree.nearestNeighbour(feature(3, true, 2), found, d, q));
        EXPECT_EQ(found->id, -999999);
        // The placeholder's descriptor is all zero, so a query filled with 2 has distance 2 * 2 *
        // 36 = 144.
        EXPECT_EQ(d, 4 * 36);
        std::map<int32_t, int32_t> counts;
        tree.countFeaturesPerClass(counts);
        // Two learned classes and the placeholder's id make three entries; whoever counts classes
        // after build() has to expect the extra one.
        EXPECT_EQ(counts.size(), 3u);
    }
    {
        std::list<tr::Feature2D> learned{feature(3, true, 10, 1)};
        tr::BBFTree tree(100);
        ASSERT_TRUE(tree.build(learned));
        tr::PriorityQueue q;
        const tr::Feature2D* found = nullptr;
        int32_t d = 0;
        // The descriptor equals the learned one, but the polarity differs. The empty side holds
        // only the placeholder, whose polarity is true, so a polarity-false query ends with no
        // match.
        EXPECT_FALSE(tree.nearestNeighbour(feature(3, false, 10), found, d, q));
        EXPECT_TRUE(tree.nearestNeighbour(feature(3, true, 12), found, d, q));
        EXPECT_EQ(found->id, 1);
    }
    // Split positions on the byte of largest variance (byte 5 here).
    const struct {
        uint8_t bytes[4];
        uint8_t threshold;
        int leftCount;
    } cases[] = {{{3, 5, 5, 5}, 5, 1}, {{5, 5, 5, 7}, 7, 3}, {{9, 9, 9, 9}, 9, 2}};
    for (const auto& c : cases) {
        std::list<tr::Feature2D> learned;
        for (int i = 0; i < 4; ++i) {
            tr::Feature2D f = feature(3, false, 0, i + 1);
            *f.descriptor->at(5) = c.bytes[i];
            learned.push_back(f);
        }
        tr::BBFTree tree(100);
        ASSERT_TRUE(tree.build(learned));
        // Four leaves need three inner nodes; with the polarity root and the placeholder that
        // makes 9, which is 2 * 4 + 1.
        EXPECT_LE(tree.getNodeCount(), 2 * 4 + 1);
        const tr::BBFNode* split = tree.getRoot()->left;
        // The bytes of each case are in ascending order, so equal ends mean that all four are
        // equal.
        const bool flat = c.bytes[0] == c.bytes[3];
        EXPECT_EQ(split->dimension, flat ? 1 : 5);
        if (!flat) {
            EXPECT_EQ(split->threshold, c.threshold);
        }
        int left = 0;
        // Counts the leaves below the left child with an explicit stack; a node carrying a feature
        // is a leaf and has no children to visit.
        std::vector<const tr::BBFNode*> stack{split->left};
        while (!stack.empty()) {
            const tr::BBFNode* n = stack.back();
            stack.pop_back();
            if (n->feature)
                ++left;
            else {
                stack.push_back(n->left);
                stack.push_back(n->right);
            }
        }
        EXPECT_EQ(left, c.leftCount);
    }
    // 64-byte descriptors: the split may fall on any of their bytes.
    {
        std::list<tr::Feature2D> learned;
        for (int i = 0; i < 4; ++i) {
            tr::Feature2D f = feature(4, true, 7, i + 1);
            *f.descriptor->at(60) = static_cast<uint8_t>(40 * i);
            learned.push_back(f);
        }
        tr::BBFTree tree(100);
        ASSERT_TRUE(tree.build(learned));
        EXPECT_EQ(tree.getDescriptorLength(), 64);
        // The features have polarity true, so the split lies on the root's right. Byte 60 is the
        // only one that varies.
        EXPECT_EQ(tree.getRoot()->right->dimension, 60);
        tr::PriorityQueue q;
        const tr::Feature2D* found = nullptr;
        int32_t d = 0;
        tr::Feature2D query = feature(4, true, 7);
        *query.descriptor->at(60) = 85;
        ASSERT_TRUE(tree.nearestNeighbour(query, found, d, q));
        // Byte 60 of the learned features is 0, 40, 80 and 120. The query's 85 is closest to 80,
        // held by id 3, at distance 5 * 5 = 25.
        EXPECT_EQ(found->id, 3);
        EXPECT_EQ(d, 25);
        // A query with a shorter descriptor is not searched.
        EXPECT_FALSE(tree.nearestNeighbour(feature(3, true, 7), found, d, q));
    }
    std::list<tr::Feature2D> none;
    tr::BBFTree tree(100);
    EXPECT_FALSE(tree.build(none));
}

TEST(BBFTree, FindsNearFeaturesAndSurvivesARoundTrip)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), noise(-6, 6);
    std::list<tr::Feature2D> learned;
    std::vector<tr::Feature2D> originals;
    for (int i = 0; i < 2000; ++i) {
        tr::Feature2D f(3);
        // Ids cycle through 1 to 4, so each class gets 500 of the 2000 features, the number
        // checked at the end.
        f.id = 1 + i % 4;
        f.polarity = (i % 3) == 0;
        for (int b = 0; b < 36; ++b)
            *f.descriptor->at(b) = static_cast<uint8_t>(byte(rng));
        originals.push_back(f);
        learned.push_back(f);
    }
    tr::BBFTree tree(100);
    ASSERT_TRUE(tree.build(learned));
    tr::FeatureContainer<tr::Feature2D> queries(3, 2000);
    for (int i = 0; i < 200; ++i) {
        tr::Feature2D q = originals[static_cast<size_t>(i * 9)];
        for (int b = 0; b < 36; ++b)
            *q.descriptor->at(b) = static_cast<uint8_t>(std::min(255, std::max(0, *q.descriptor->at(b) + noise(rng))));
        // The query's id is reused as the index of its original, so each match can be checked
        // against the descriptor it was derived from.
        q.id = i * 9;
        queries.features.push_back(q);
    }
    std::vector<tr::BBFMatch> matches;
    tree.findMatches(queries, matches);
    ASSERT_EQ(matches.size(), 200u);
    // Matches point into the query container, so it must stay alive and unchanged while they are
    // in use.
    EXPECT_EQ(matches.front().query, &queries[199]);  // the last query first
    int exact = 0;
    for (const tr::BBFMatch& m : matches) {
        const tr::Feature2D& truth = originals[static_cast<size_t>(m.query->id)];
        // The tree holds its own copies, so identity is decided by content and not by address.
        if (m.reference->x == truth.x && std::equal(truth.descriptor->data(), truth.descriptor->data() + 36,
                                                     m.reference->descriptor->data()))
            ++exact;
        EXPECT_EQ(m.reference->polarity, m.query->polarity);
    }
    // The search stops after a limited number of leaves and may miss the true neighbour, so only
    // more than 150 exact hits out of 200 are required. Polarity, in contrast, must agree in every
    // match.
    EXPECT_GT(exact, 150);
    // Written as version 7 and loaded again: the same answers.
    const std::vector<uint8_t> bytes = ts::writeTreeV7(tree);
    tr::BBFTree loaded(100);
    int32_t classes = 0;
    ASSERT_EQ(loaded.load(bytes.data(), bytes.size(), classes), 3);
    std::vector<tr::BBFMatch> again;
    loaded.findMatches(queries, again);
    ASSERT_EQ(again.size(), matches.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].distance, matches[i].distance);
    std::map<int32_t, int32_t> counts;
    loaded.countFeaturesPerClass(counts);
    EXPECT_EQ(counts[1], 500);
}

TEST(PriorityQueue, BucketsAreBoundedAndLastInFirstOut)
{
    std::unique_ptr<tr::PriorityQueue> q(new tr::PriorityQueue());
    tr::BBFNode nodes[3];
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(q->push({&nodes[0], 7u}));
    // A bucket holds 200 entries; the next push is refused and leaves the queue as it was.
    EXPECT_FALSE(q->push({&nodes[0], 7u}));
    EXPECT_TRUE(q->push({&nodes[1], 3u}));
    EXPECT_TRUE(q->push({&nodes[2], 3u}));
    // Priorities past the buckets go into the last one.
    EXPECT_TRUE(q->push({&nodes[1], 255u}));
    EXPECT_EQ(q->getBucketSize(43), 1);
    EXPECT_TRUE(q->push({&nodes[1], 0x100u + 2u}));  // only the low byte counts
    EXPECT_EQ(q->getBucketSize(2), 1);
    // The entry keeps its full priority of 0x102, although only the low byte 2 chose the bucket.
    // Bucket 2 is served before bucket 3, so this entry comes out first.
    EXPECT_EQ(q->top().priority, 0x102u);
    q->pop();
    // Both remaining candidates are in bucket 3, and the one pushed last is returned first.
    EXPECT_EQ(q->top().node, &nodes[2]);
    q->pop();
    EXPECT_EQ(q->top().node, &nodes[1]);
    q->pop();
    // 200 + 2 + 1 + 1 = 204 entries were accepted and three were popped, which leaves 201.
    EXPECT_EQ(q->getSize(), 201);
    q->reset();
    EXPECT_TRUE(q->isEmpty());
    // Bucket 7 was full before the reset, so a successful push shows that the buckets themselves
    // were emptied.
    EXPECT_TRUE(q->push({&nodes[0], 7u}));
}
