/*
 * Loads one regression tree from text and sends depth pixels down it to get votes for the head
 * centre and angles. init must come first, because loadFromText checks rectangles against the
 * patch size and regress scales by it; it also drops a loaded tree. loadFromText parses nine-line
 * records into a flat list and adds confident leaves to the caller's angle table, then build links
 * the list into nodes owned from root downwards. regress walks from the root to a leaf, reading
 * depth and invalid-pixel sums from integral images.
 */
#include "Tracking/Face/Tree.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

// Patch sizes beyond this many training units are refused (rectangles are 16-bit).
const int MAX_PATCH_SIZE = 65535;

bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

bool readVector3(const std::string& line, float* v)
{
    return std::sscanf(line.c_str(), "%f %f %f", &v[0], &v[1], &v[2]) == 3;
}

bool readRectangle(const std::string& line, unsigned* r)
{
    return std::sscanf(line.c_str(), "%u %u %u %u", &r[0], &r[1], &r[2], &r[3]) == 4;
}

// One record from eight lines; false when a line does not hold its values.
bool parseRecord(const std::string* lines, TreeNode& node, unsigned* rect1, unsigned* rect2)
{
    unsigned level = 0;
    int flag = 0, isLeaf = 0;
    if (std::sscanf(lines[0].c_str(), "%u %d %d %f", &level, &flag, &isLeaf, &node.threshold) != 4)
        return false;
    node.level = static_cast<uint8_t>(level);
    node.flag = flag != 0;
    node.isLeaf = isLeaf != 0;
    if (!readRectangle(lines[1], rect1) || !readRectangle(lines[2], rect2))
        return false;
    if (std::sscanf(lines[3].c_str(), "%u %u %u %f %f", &node.value1, &node.sampleCount, &node.value3, &node.pFG,
                    &node.value5) != 5)
        return false;
    return readVector3(lines[4], node.meanOffset) && readVector3(lines[5], node.offsetVariance) &&
           readVector3(lines[6], node.meanAngles) && readVector3(lines[7], node.angleVariance);
}

bool insidePatch(const unsigned* r, int patchRows, int patchCols)
{
    // Order is row, column, height, width. The 64-bit sum keeps a huge start from wrapping back
    // into range: 4294967295 + 2 would be 1 in 32 bits.
    return static_cast<uint64_t>(r[0]) + r[2] <= static_cast<uint64_t>(patchRows) &&
           static_cast<uint64_t>(r[1]) + r[3] <= static_cast<uint64_t>(patchCols);
}

TreeRectangle toRectangle(const unsigned* r)
{
    return TreeRectangle{static_cast<uint16_t>(r[0]), static_cast<uint16_t>(r[1]), static_cast<uint16_t>(r[2]),
                         static_cast<uint16_t>(r[3])};
}

// Frees a subtree without recursion (a file may describe a very deep chain).
void freeTree(std::unique_ptr<TreeNode> node)
{
    std::vector<std::unique_ptr<TreeNode>> pending;
    if (node)
        pending.push_back(std::move(node));
    while (!pending.empty()) {
        std::unique_ptr<TreeNode> current = std::move(pending.back());
        pending.pop_back();
        if (current->left)
            pending.push_back(std::move(current->left));
        if (current->right)
            pending.push_back(std::move(current->right));
    }
}

struct Rect {
    int row, col, height, width;
};

}  // namespace

Tree::Tree() : patchRows(0), patchCols(0), patchRowsScaled(0.0f), patchColsScaled(0.0f) {}

Tree::~Tree()
{
    freeTree(std::move(root));
}

void Tree::init(int rows, int cols)
{
    patchRows = rows;
    patchCols = cols;
    // The factor 1000 makes rows and cols the patch size in pixels at a depth of 1000: 80 rows
    // stay 80 there and become 40 at a depth of 2000.
    patchRowsScaled = static_cast<float>(rows) * 1000.0f;
    patchColsScaled = static_cast<float>(cols) * 1000.0f;
    freeTree(std::move(root));
}

// A file that cannot be opened leaves the current tree in place; once the text has been read,
// loadFromText frees that tree before parsing.
bool Tree::load(const Path& path, std::vector<float>& angleTable)
{
    FILE* file = common::openFile(path, "r");
    if (!file) {
        logError("Could not open tree data file!");
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    try {
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        logError("Tree data file is too large: %s", path.asStringForLogging());
        return false;
    }
    std::fclose(file);
    return loadFromText(text, angleTable);
}

bool Tree::loadFromText(const std::string& text, std::vector<float>& angleTable)
{
    freeTree(std::move(root));
    if (patchRows < 1 || patchCols < 1 || patchRows > MAX_PATCH_SIZE || patchCols > MAX_PATCH_SIZE) {
        logError("Tree patch size %d x %d is not usable", patchRows, patchCols);
        return false;
    }
    try {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);

        // Whitespace after the last record ends the file.
        size_t end = lines.size();
        while (end > 0 && blank(lines[end - 1]))
            --end;
        std::vector<TreeNode> records;
        // A last record without its ninth line (or its last newline) still counts.
        for (size_t i = 0; i < end && i + 8 <= lines.size(); i += 9) {
            TreeNode node;
            unsigned rect1[4], rect2[4];
            if (!parseRecord(&lines[i], node, rect1, rect2)) {
                logError("Tree data file holds a malformed node record (line %u)", static_cast<unsigned>(i + 1));
                return false;
            }
            // Rectangles of tested nodes (the root and every inner node) must lie inside the patch.
            if ((records.empty() || !node.isLeaf) &&
                (!insidePatch(rect1, patchRows, patchCols) || !insidePatch(rect2, patchRows, patchCols))) {
                logError("Tree data file holds a test rectangle outside the %d x %d patch (line %u)", patchRows,
                         patchCols, static_cast<unsigned>(i + 2));
                return false;
            }
            node.rect1 = toRectangle(rect1);
            node.rect2 = toRectangle(rect2);
            records.push_back(std::move(node));
        }

        // Counting waits until the whole text has parsed, so a malformed record leaves the table
        // unchanged. Counts are added to what the table already holds, so several trees can share
        // one.
        for (const TreeNode& record : records) {
            if (!record.isLeaf || !(record.pFG > 0.8f))
                continue;
            const float* a = record.meanAngles;
            if (std::fabs(a[0]) < 90.0f && std::fabs(a[1]) < 90.0f && std::fabs(a[2]) < 90.0f &&
                angleTable.size() >= static_cast<size_t>(ANGLE_TABLE_SIZE)) {
                // One-degree bins, 181 per axis, laid end to end: angles (-30.5, 0, 45) raise
                // entries 59, 181 + 90 = 271 and 362 + 135 = 497. The limit of 90 above keeps an
                // index inside its axis's block.
                angleTable[static_cast<size_t>(static_cast<int>(a[0] + 90.0f))] += 1.0f;
                angleTable[static_cast<size_t>(181 + static_cast<int>(a[1] + 90.0f))] += 1.0f;
                angleTable[static_cast<size_t>(362 + static_cast<int>(a[2] + 90.0f))] += 1.0f;
            }
        }
        return build(records);
    } catch (const std::bad_alloc&) {
        freeTree(std::move(root));
        logError("Not enough memory for the tree data file");
        return false;
    }
}

// Records come in pre-order: node, left subtree, right subtree. The stack holds the inner nodes
// whose right child is still to come. For root, A, leaf, leaf, leaf with A an inner node, the
// first leaf goes left of A, the second right of A and the third right of the root, after which
// the pop meets the null marker. An empty list succeeds without a root, and regress then gives no
// vote.
bool Tree::build(const std::vector<TreeNode>& records)
{
    if (records.empty())
        return true;
    // Fields are copied one by one because the unique_ptr children make TreeNode impossible to
    // copy. The new node starts without children, and parent is a back pointer that owns nothing.
    auto copyOf = [](const TreeNode& record, TreeNode* parent) {
        std::unique_ptr<TreeNode> node(new TreeNode());
        node->parent = parent;
        node->isLeaf = record.isLeaf;
        node->flag = record.flag;
        node->level = record.level;
        node->threshold = record.threshold;
        node->rect1 = record.rect1;
        node->rect2 = record.rect2;
        node->pFG = record.pFG;
        node->value5 = record.value5;
        node->value1 = record.value1;
        node->sampleCount = record.sampleCount;
        node->value3 = record.value3;
        for (int k = 0; k < 3; ++k) {
            node->meanOffset[k] = record.meanOffset[k];
            node->offsetVariance[k] = record.offsetVariance[k];
            node->meanAngles[k] = record.meanAngles[k];
            node->angleVariance[k] = record.angleVariance[k];
        }
        return node;
    };

    root = copyOf(records[0], nullptr);
    // The root always takes the next record as its left child; the marker
    // (null) at the bottom of the stack ends the tree.
    std::vector<TreeNode*> stack(1, nullptr);
    stack.push_back(root.get());
    TreeNode* parent = root.get();
    bool left = true;
    for (size_t i = 1; i < records.size(); ++i) {
        std::unique_ptr<TreeNode>& slot = left ? parent->left : parent->right;
        slot = copyOf(records[i], parent);
        TreeNode* node = slot.get();
        if (!node->isLeaf) {
            stack.push_back(node);
            parent = node;
            left = true;
        } else {
            TreeNode* popped = stack.back();
            stack.pop_back();
            if (!popped)
                break;
            parent = popped;
            left = false;
        }
    }
    return true;
}

void Tree::regress(const FloatMatrix& depth, const FloatMatrix& depthIntegral, const FloatMatrix& invalidIntegral,
                   int row, int col, TreeVote& vote) const
{
    // Cleared first, since the early returns below mean no vote; the other fields then keep their
    // old values.
    vote.valid = false;
    const int H = static_cast<int>(depth.rows());
    const int W = static_cast<int>(depth.cols());
    if (!root || row < 0 || col < 0 || row >= H || col >= W || depthIntegral.rows() != H + 1 ||
        depthIntegral.cols() != W + 1 || invalidIntegral.rows() != H + 1 || invalidIntegral.cols() != W + 1)
        return;
    const float z = depth(row, col);
    if (!(z > 50.0f))
        return;

    // The patch around the pixel, its size inversely proportional to the depth.
    const float inverseZ = 1.0f / z;
    const int sR = static_cast<int>(std::floor(patchRowsScaled * inverseZ));
    const int sC = static_cast<int>(std::floor(patchColsScaled * inverseZ));
    const int hR = static_cast<int>(std::floor(static_cast<float>(sR) * 0.5f));
    const int hC = static_cast<int>(std::floor(static_cast<float>(sC) * 0.5f));
    // sum reads integral rows top - 1 to bottom and columns left - 1 to right for the whole patch,
    // so the limits below keep the indices within 0..H and 0..W. With 80 patch rows and z = 800,
    // sR is 100, hR is 50 and height is 101.
    const int top = row - hR, left = col - hC, bottom = row + hR, right = col + hC;
    if (top < 1 || left < 1 || bottom >= H + 1 || right >= W + 1)
        return;
    const int height = 2 * hR + 1;
    const int width = 2 * hC + 1;

    auto sum = [top, left](const FloatMatrix& integral, const Rect& r) {
        const int y0 = top + r.row - 1;
        const int x0 = left + r.col - 1;
        return integralSum(integral, y0, x0, y0 + r.height, x0 + r.width);
    };

    const Rect patch{0, 0, height, width};
    if (sum(invalidIntegral, patch) / static_cast<float>(width * height) > 0.99f)
        return;

    const int cr = top - static_cast<int>(-0.5f * static_cast<float>(height));
    const int cc = left - static_cast<int>(-0.5f * static_cast<float>(width));
    const float pz = depth(cr, cc);
    // Pinhole back-projection with focal length 525 and centre (319.5, 239.5): cc = 425 at pz =
    // 1050 gives x = 104.5 * 2 = 209.
    const float point[3] = {(static_cast<float>(cc) - 1.0f - 319.5f) * pz / 525.0f,
                            (static_cast<float>(cr) - 1.0f - 239.5f) * pz / 525.0f, pz};

    const float sy = static_cast<float>(height) / static_cast<float>(patchRows);
    const float sx = static_cast<float>(width) / static_cast<float>(patchCols);
    // Training units to pixels: with 80 patch rows and height 101, sy is 1.2625, so row 10 and
    // height 20 become 12 and 25. Truncation may shrink a side to 0, in which case the valid-pixel
    // test below ends the descent.
    auto scaled = [sy, sx](const TreeRectangle& r) {
        return Rect{static_cast<int>(r.row * sy), static_cast<int>(r.col * sx), static_cast<int>(r.height * sy),
                    static_cast<int>(r.width * sx)};
    };

    const TreeNode* node = root.get();
    int passed = 0;
    // The test comes before the leaf check, so the root is tested even when its record says leaf;
    // that is why loading checks the root's rectangles regardless.
    do {
        const Rect r1 = scaled(node->rect1);
        const Rect r2 = scaled(node->rect2);
        const float valid1 = static_cast<float>(r1.height * r1.width) - sum(invalidIntegral, r1);
        const float valid2 = static_cast<float>(r2.height * r2.width) - sum(invalidIntegral, r2);
        // A rectangle without valid pixels stops the descent.
        if (!(valid1 > 0.0f) || !(valid2 > 0.0f))
            return;
        // Each depth sum is divided by its own count of valid pixels: means of 900 and 850 differ
        // by 50, which goes left at a threshold of 30.
        const float d = sum(depthIntegral, r1) / valid1 - sum(depthIntegral, r2) / valid2;
        node = d > node->threshold ? node->left.get() : node->right.get();
        if (!node)
            return;
        ++passed;
    } while (!node->isLeaf);
    if (passed < 2)
        return;

    // The same 0.8 limit decides which leaves enter the angle table. Both comparisons are negated,
    // so a NaN in the leaf gives no vote either.
    if (!(node->pFG > 0.8f) ||
        !(node->offsetVariance[0] + node->offsetVariance[1] + node->offsetVariance[2] < 500.0f))
        return;
    vote.valid = true;
    vote.count = static_cast<float>(node->sampleCount);
    vote.pFG = node->pFG;
    for (int k = 0; k < 3; ++k) {
        // The leaf holds an offset from the surface point, so adding the point gives a centre in
        // camera coordinates: an offset of -9 at x = 209 votes for 200.
        vote.centre[k] = node->meanOffset[k] + point[k];
        vote.angles[k] = node->meanAngles[k];
        vote.offsetVariance[k] = node->offsetVariance[k];
        vote.angleVariance[k] = node->angleVariance[k];
    }
    vote.weight = 1.0f;
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
