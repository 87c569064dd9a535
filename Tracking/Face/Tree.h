#ifndef TRELVO_TRACKING_FACE_TREE_H
#define TRELVO_TRACKING_FACE_TREE_H

// One tree of the head-pose regression forest, read from a text file of node
// records (nine lines per node, preorder). For one pixel of a depth frame it
// descends by comparing the mean depths of two rectangles of the pixel's
// patch (whose size in pixels shrinks with distance) and, at a confident
// leaf, votes for the head centre and the head's Euler angles.
//
// Tree file, per node:
//   level flag isLeaf threshold
//   rect1: rowOffset colOffset height width
//   rect2: rowOffset colOffset height width
//   value1 sampleCount value3 pFG value5
//   meanOffset x y z
//   offsetVariance x y z
//   meanAngles x y z (degrees)
//   angleVariance x y z
//   (any text)
// Rectangles are in training units (pixels at depth 1000) relative to the
// patch's top-left corner and must lie inside the patch.

#include "Tracking/Face/DepthFrame.h"

#include <trelvo/Path.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

struct TreeRectangle {
    uint16_t row;
    uint16_t col;
    uint16_t height;
    uint16_t width;
};

struct TreeNode {
    TreeNode* parent = nullptr;
    std::unique_ptr<TreeNode> left;
    std::unique_ptr<TreeNode> right;
    bool isLeaf = false;
    bool flag = false;
    uint8_t level = 0;
    float threshold = 0.0f;
    TreeRectangle rect1{0, 0, 0, 0};
    TreeRectangle rect2{0, 0, 0, 0};
    float pFG = 0.0f;
    float value5 = 0.0f;
    uint32_t value1 = 0;
    uint32_t sampleCount = 0;
    uint32_t value3 = 0;
    float meanOffset[3] = {0, 0, 0};
    float offsetVariance[3] = {0, 0, 0};
    float meanAngles[3] = {0, 0, 0};
    float angleVariance[3] = {0, 0, 0};
};

struct TreeVote {
    bool valid = false;
    float centre[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    float offsetVariance[3] = {0, 0, 0};
    float angleVariance[3] = {0, 0, 0};
    float count = 0.0f;
    float pFG = 0.0f;
    float weight = 0.0f;
};

// 181 entries per axis (angles -90 .. 90): x, then y, then z.
const int ANGLE_TABLE_SIZE = 543;

class Tree {
public:
    Tree();
    virtual ~Tree();

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    void init(int patchRows, int patchCols);
    // Reads the tree and adds its confident leaves' angles to angleTable (543
    // entries). False, with an error line, when the file cannot be opened,
    // holds a malformed record, a rectangle outside the patch, or when memory
    // runs out; the tree is then empty.
    bool load(const Path& path, std::vector<float>& angleTable);
    // Parses tree text (as load does for a file).
    bool loadFromText(const std::string& text, std::vector<float>& angleTable);

    // The vote of the pixel at (row, col); invalid when it gives none.
    void regress(const FloatMatrix& depth, const FloatMatrix& depthIntegral, const FloatMatrix& invalidIntegral,
                 int row, int col, TreeVote& vote) const;

    const TreeNode* getRoot() const { return root.get(); }
    int getPatchRows() const { return patchRows; }
    int getPatchCols() const { return patchCols; }

private:
    bool build(const std::vector<TreeNode>& records);

    std::unique_ptr<TreeNode> root;
    int patchRows;
    int patchCols;
    float patchRowsScaled;
    float patchColsScaled;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
