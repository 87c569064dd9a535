// Regression trees: tree files, patches that shrink with depth, node tests
// on the integral images and the votes of confident leaves.
#include "Tracking/Face/Tree.h"

#include "Tracking/Face/DepthFrame.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/FaceForestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace trelvo;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

const float OFFSET[3] = {10.0f, -20.0f, 100.0f};
const float ANGLES[3] = {5.0f, -10.0f, 15.0f};

struct LoadedTree {
    Tree tree;
    std::vector<float> table = std::vector<float>(ANGLE_TABLE_SIZE, 1.0f);
    bool loaded;
    LoadedTree(const std::string& text, int patchRows, int patchCols)
    {
        tree.init(patchRows, patchCols);
        loaded = tree.loadFromText(text, table);
    }
};

TreeVote voteAt(const Tree& tree, const DepthFrame& frame, int row, int col)
{
    TreeVote vote;
    vote.valid = true;
    tree.regress(frame.getDepth(), frame.getDepthIntegral(), frame.getInvalidIntegral(), row, col, vote);
    return vote;
}

DepthFrame flatFrame(uint16_t depth, int width = 640, int height = 480)
{
    DepthFrame frame;
    EXPECT_TRUE(frame.update(ts::depthImage(width, height, depth), 1500.0f));
    return frame;
}

TEST(FaceTree, ConfidentLeafVotesForThePixelPointPlusItsOffset)
{
    LoadedTree t(ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)), 20, 20);
    ASSERT_TRUE(t.loaded);
    const DepthFrame frame = flatFrame(1000);
    const TreeVote vote = voteAt(t.tree, frame, 100, 200);
    ASSERT_TRUE(vote.valid);
    EXPECT_FLOAT_EQ(vote.centre[0], OFFSET[0] + (200.0f - 1.0f - 319.5f) * 1000.0f / 525.0f);
    EXPECT_FLOAT_EQ(vote.centre[1], OFFSET[1] + (100.0f - 1.0f - 239.5f) * 1000.0f / 525.0f);
    EXPECT_FLOAT_EQ(vote.centre[2], OFFSET[2] + 1000.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vote.angles[i], ANGLES[i]);
    EXPECT_EQ(vote.count, 10.0f);
    EXPECT_EQ(vote.pFG, 1.0f);
    EXPECT_EQ(vote.weight, 1.0f);

    // The confident leaf's angles are counted in the angle table.
    EXPECT_EQ(t.table[static_cast<size_t>(5 + 90)], 2.0f);
    EXPECT_EQ(t.table[static_cast<size_t>(181 + 80)], 2.0f);
    EXPECT_EQ(t.table[static_cast<size_t>(362 + 105)], 2.0f);
}

TEST(FaceTree, PatchAtDepthThousandHasTheOddSizeOfTheTrainingPatch)
{
    // Half sizes floor(patch / 2): a pixel closer than that (plus one) to the top or left edge gives no vote,
    // nor one whose patch reaches past the bottom or right edge.
    struct Case {
        int patch;
        int half;
    } cases[] = {{20, 10}, {21, 10}, {7, 3}, {1, 0}};
    const DepthFrame frame = flatFrame(1000, 100, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        LoadedTree t(ts::treeText(ts::votingTree(c.patch, c.patch, OFFSET, ANGLES)), c.patch, c.patch);
        ASSERT_TRUE(t.loaded);
        EXPECT_FALSE(voteAt(t.tree, frame, c.half, 50).valid);
        EXPECT_TRUE(voteAt(t.tree, frame, c.half + 1, 50).valid);
        EXPECT_FALSE(voteAt(t.tree, frame, 30, c.half).valid);
        EXPECT_TRUE(voteAt(t.tree, frame, 30, c.half + 1).valid);
        const int lastRow = std::min(59, 60 - c.half);
        EXPECT_TRUE(voteAt(t.tree, frame, lastRow, 50).valid);
        EXPECT_FALSE(voteAt(t.tree, frame, lastRow + 1, 50).valid);
    }
    // At depth 500 the patch is twice as large: half size 20 for a patch of 20.
    LoadedTree t(ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)), 20, 20);
    const DepthFrame near = flatFrame(500, 100, 60);
    EXPECT_FALSE(voteAt(t.tree, near, 20, 50).valid);
    EXPECT_TRUE(voteAt(t.tree, near, 21, 50).valid);
}

TEST(FaceTree, LeavesVoteOnlyAboveTheirLimits)
{
    struct Case {
        float pFG;
        float varianceSum;
        bool votes;
    } cases[] = {{0.8f, 3.0f, false}, {0.81f, 3.0f, true}, {1.0f, 500.0f, false}, {1.0f, 499.0f, true}};
    const DepthFrame frame = flatFrame(900);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pFG << " " << c.varianceSum);
        std::vector<ts::ForestNode> nodes = ts::votingTree(20, 20, OFFSET, ANGLES, c.pFG, 1.0f);
        nodes[2].offsetVariance[0] = c.varianceSum / 2.0f;
        nodes[2].offsetVariance[1] = c.varianceSum / 4.0f;
        nodes[2].offsetVariance[2] = c.varianceSum / 4.0f;
        LoadedTree t(ts::treeText(nodes), 20, 20);
        ASSERT_TRUE(t.loaded);
        EXPECT_EQ(voteAt(t.tree, frame, 240, 320).valid, c.votes);
    }
}

TEST(FaceTree, ShallowTreesAndInvalidRectanglesNeverVote)
{
    const DepthFrame frame = flatFrame(900);
    const unsigned whole[4] = {0, 0, 20, 20};
    const float none[3] = {0, 0, 0};
    struct Case {
        const char* name;
        std::vector<ts::ForestNode> nodes;
    } cases[] = {
        {"empty", {}},
        {"one node", {ts::leafNode(OFFSET, ANGLES)}},
        {"one inner node", {ts::testNode(-1.0f, whole, whole)}},
        {"root whose children are leaves",
         {ts::testNode(-1.0f, whole, whole), ts::leafNode(OFFSET, ANGLES), ts::leafNode(OFFSET, ANGLES)}},
        {"voting leaf on the other side",
         {ts::testNode(1.0f, whole, whole), ts::testNode(-1.0f, whole, whole), ts::leafNode(OFFSET, ANGLES),
          ts::leafNode(none, none, 0.0f), ts::leafNode(none, none, 0.0f)}},
        {"missing right subtree", {ts::testNode(1.0f, whole, whole), ts::testNode(-1.0f, whole, whole),
                                   ts::leafNode(OFFSET, ANGLES)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedTree t(ts::treeText(c.nodes), 20, 20);
        ASSERT_TRUE(t.loaded);
        EXPECT_FALSE(voteAt(t.tree, frame, 240, 320).valid);
    }

    // A test rectangle over invalid pixels only stops the descent.
    const unsigned left[4] = {0, 0, 20, 8};
    std::vector<ts::ForestNode> nodes = ts::votingTree(20, 20, OFFSET, ANGLES);
    nodes[1] = ts::testNode(-1.0f, left, whole);
    LoadedTree t(ts::treeText(nodes), 20, 20);
    ASSERT_TRUE(t.loaded);
    graphics::Image image = ts::depthImage(640, 480, 900);
    // At depth 900 the patch of column 320 is 23 wide from column 308; its left
    // rectangle (8 of 20 units) covers columns 308 .. 316.
    ts::fillDepth(image, 0, 0, 317, 480, 0);
    DepthFrame half;
    ASSERT_TRUE(half.update(image, 1500.0f));
    EXPECT_FALSE(voteAt(t.tree, half, 240, 320).valid);
    EXPECT_TRUE(voteAt(t.tree, half, 240, 340).valid);
    // A patch almost without depth gives no vote at all.
    EXPECT_FALSE(voteAt(t.tree, half, 240, 100).valid);
}

TEST(FaceTree, TreeFilesReadEvenWithoutTheLastNewlineAndRefuseWhatDoesNotFit)
{
    const DepthFrame frame = flatFrame(900);
    // Without the final newline, and without the ninth line of the last node.
    std::string text = ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES), false);
    for (const std::string& variant : {text, text.substr(0, text.rfind('\n'))}) {
        LoadedTree t(variant, 20, 20);
        ASSERT_TRUE(t.loaded);
        ASSERT_NE(t.tree.getRoot(), nullptr);
        ASSERT_NE(t.tree.getRoot()->right, nullptr);
        EXPECT_TRUE(t.tree.getRoot()->right->isLeaf);
        EXPECT_TRUE(voteAt(t.tree, frame, 240, 320).valid);
    }
    // Trailing blank lines are no record.
    EXPECT_TRUE(LoadedTree(ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)) + "\n\n", 20, 20).loaded);

    struct Bad {
        const char* name;
        std::string text;
        int patch;
        const char* log;
    };
    std::vector<ts::ForestNode> outside = ts::votingTree(20, 20, OFFSET, ANGLES);
    outside[1].rect2[1] = 15;  // columns 15 .. 35 of a patch of 20
    std::string malformed = ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES));
    malformed.replace(malformed.find("3 10 7"), 6, "3 x 7");
    const Bad bad[] = {
        {"rectangle outside the patch", ts::treeText(outside), 20,
         "ERROR: Tree data file holds a test rectangle outside the 20 x 20 patch (line 11)\n"},
        {"malformed line", malformed, 20, "ERROR: Tree data file holds a malformed node record (line 1)\n"},
        {"patch of zero", ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)), 0,
         "ERROR: Tree patch size 0 x 0 is not usable\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        bool loaded = true;
        const std::string log = codetest::capturedLog([&] { loaded = LoadedTree(b.text, b.patch, b.patch).loaded; });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(log, b.log);
    }

    Tree tree;
    tree.init(20, 20);
    std::vector<float> table(ANGLE_TABLE_SIZE, 1.0f);
    const std::string log = codetest::capturedLog(
        [&] { EXPECT_FALSE(tree.load(Path::fromUTF8("/nonexistent/folder/tree_1.crf"), table)); });
    EXPECT_EQ(log, "ERROR: Could not open tree data file!\n");
}

}  // namespace
