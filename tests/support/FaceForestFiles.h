#ifndef TRELVO_TESTS_SUPPORT_FACEFORESTFILES_H
#define TRELVO_TESTS_SUPPORT_FACEFORESTFILES_H

// Small synthetic head-pose forests in the forest's text formats (the
// parameter file and tree files), written into a folder of their own, and
// 16-bit depth images to run them on. For tests, fuzz corpora and benchmarks.

#include "Common/Images/Image.h"

#include <stdlib.h>

#include <cmath>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace trelvo {
namespace testsupport {

struct ForestNode {
    bool leaf = false;
    float threshold = 0.0f;
    unsigned rect1[4] = {0, 0, 1, 1};  // row, column, height, width
    unsigned rect2[4] = {0, 0, 1, 1};
    unsigned samples = 10;
    float pFG = 1.0f;
    float offset[3] = {0, 0, 0};
    float offsetVariance[3] = {1, 1, 1};
    float angles[3] = {0, 0, 0};
    float angleVariance[3] = {1, 1, 1};
};

inline ForestNode testNode(float threshold, const unsigned* rect1, const unsigned* rect2)
{
    ForestNode n;
    n.threshold = threshold;
    for (int i = 0; i < 4; ++i) {
        n.rect1[i] = rect1[i];
        n.rect2[i] = rect2[i];
    }
    return n;
}

inline ForestNode leafNode(const float* offset, const float* angles, float pFG = 1.0f, float variance = 1.0f)
{
    ForestNode n;
    n.leaf = true;
    n.pFG = pFG;
    for (int i = 0; i < 3; ++i) {
        n.offset[i] = offset[i];
        n.angles[i] = angles[i];
        n.offsetVariance[i] = variance;
    }
    return n;
}

// Nine lines per node in preorder; without finalNewline the last line has none.
inline std::string treeText(const std::vector<ForestNode>& nodes, bool finalNewline = true)
{
    std::ostringstream out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ForestNode& n = nodes[i];
        out << i % 8 << ' ' << (n.leaf ? 0 : 1) << ' ' << (n.leaf ? 1 : 0) << ' ' << n.threshold << '\n';
        out << n.rect1[0] << ' ' << n.rect1[1] << ' ' << n.rect1[2] << ' ' << n.rect1[3] << '\n';
        out << n.rect2[0] << ' ' << n.rect2[1] << ' ' << n.rect2[2] << ' ' << n.rect2[3] << '\n';
        out << 3 << ' ' << n.samples << ' ' << 7 << ' ' << n.pFG << ' ' << 0.5 << '\n';
        out << n.offset[0] << ' ' << n.offset[1] << ' ' << n.offset[2] << '\n';
        out << n.offsetVariance[0] << ' ' << n.offsetVariance[1] << ' ' << n.offsetVariance[2] << '\n';
        out << n.angles[0] << ' ' << n.angles[1] << ' ' << n.angles[2] << '\n';
        out << n.angleVariance[0] << ' ' << n.angleVariance[1] << ' ' << n.angleVariance[2] << '\n';
        out << "--";
        if (finalNewline || i + 1 < nodes.size())
            out << '\n';
    }
    return out.str();
}

// A tree whose every pixel reaches one voting leaf: the root and its left
// child compare the whole patch with itself (d = 0 > -1), left leaf votes,
// the two right leaves do not.
inline std::vector<ForestNode> votingTree(int patchRows, int patchCols, const float* offset, const float* angles,
                                          float pFG = 1.0f, float variance = 1.0f)
{
    const unsigned whole[4] = {0, 0, static_cast<unsigned>(patchRows), static_cast<unsigned>(patchCols)};
    const float none[3] = {0, 0, 0};
    return {testNode(-1.0f, whole, whole), testNode(-1.0f, whole, whole), leafNode(offset, angles, pFG, variance),
            leafNode(none, none, 0.0f), leafNode(none, none, 0.0f)};
}

// A tree for round heads of the given radius seen by the trees' depth camera
// (focal length 525): the mean depth difference of the left and right halves
// of a patch tells how far left or right of the head centre the pixel lies
// (a patch is 1000 / 525 of its size in millimetres at any depth), the top and
// bottom halves the same for up and down. Each of 7 x 7 leaves votes for the
// centre of a sphere from that place on its surface, moved by shift (x, y
// down, depth; millimetres) when one is given.
inline std::vector<ForestNode> sphereTree(int patch, float radius, const float* angles, const float* shift = nullptr)
{
    const unsigned n = static_cast<unsigned>(patch), h2 = n / 2;
    const unsigned whole[4] = {0, 0, n, n};
    const unsigned left[4] = {0, 0, n, h2}, right[4] = {0, n - h2, n, h2};
    const unsigned top[4] = {0, 0, h2, n}, bottom[4] = {n - h2, 0, h2, n};
    // Half the distance between the centres of two halves, millimetres.
    const float h = static_cast<float>(h2) * 1000.0f / 525.0f / 2.0f;
    auto surface = [radius](float rho) {
        const float q = radius * radius - rho * rho;
        return q > 0.0f ? std::sqrt(q) : 0.0f;
    };
    // Depth difference (first half minus second) at offset rho from the centre.
    auto difference = [&](float rho) { return surface(rho + h) - surface(rho - h); };
    const int bins = 7;
    float rho[bins], threshold[bins - 1];
    for (int i = 0; i < bins; ++i)
        rho[i] = radius * (-0.75f + 0.25f * static_cast<float>(i));
    for (int i = 0; i + 1 < bins; ++i)
        threshold[i] = difference(0.5f * (rho[i] + rho[i + 1]));
    // Larger differences lie further to the left (or top): the test sends them left.
    std::vector<ForestNode> nodes;
    auto leafAt = [&](float x, float y) {
        const float q = radius * radius - x * x - y * y;
        float offset[3] = {-x, -y, q > 0.0f ? std::sqrt(q) : 0.1f * radius};
        for (int k = 0; shift && k < 3; ++k)
            offset[k] += shift[k];
        nodes.push_back(leafNode(offset, angles));
    };
    auto yChain = [&](float x) {
        for (int j = 0; j + 1 < bins; ++j) {
            nodes.push_back(testNode(threshold[j], top, bottom));
            leafAt(x, rho[j]);
        }
        leafAt(x, rho[bins - 1]);
    };
    nodes.push_back(testNode(-1.0f, whole, whole));
    for (int i = 0; i + 1 < bins; ++i) {
        nodes.push_back(testNode(threshold[i], left, right));
        yChain(rho[i]);
    }
    yChain(rho[bins - 1]);
    const float none[3] = {0, 0, 0};
    nodes.push_back(leafNode(none, none, 0.0f));
    return nodes;
}

inline std::string forestParameters(unsigned treeCount, int patchRows, int patchCols)
{
    std::ostringstream out;
    out << treeCount << " 10 0.5\n"
        << "1 2\n3 4\n5 6\n"
        << patchRows << ' ' << patchCols << '\n'
        << "0.1 0.2 0.3 synthetic\n"
        << "0.7 8\n";
    return out.str();
}

// A new folder (removed with the object) for forest files.
class ForestFolder {
public:
    ForestFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-forest-XXXXXX";
        if (::mkdtemp(&pattern[0]))
            path = pattern + "/";
    }
    ~ForestFolder()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    ForestFolder(const ForestFolder&) = delete;
    ForestFolder& operator=(const ForestFolder&) = delete;

    void write(const std::string& name, const std::string& text) const
    {
        FILE* f = std::fopen((path + name).c_str(), "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    // train_params.par and tree_1.crf .. tree_n.crf.
    void writeForest(const std::vector<std::string>& trees, int patchRows, int patchCols) const
    {
        write("train_params.par", forestParameters(static_cast<unsigned>(trees.size()), patchRows, patchCols));
        for (size_t i = 0; i < trees.size(); ++i)
            write("tree_" + std::to_string(i + 1) + ".crf", trees[i]);
    }

    std::string path;  // with a trailing "/"
};

// An ECF_D16 image of one depth, optionally with a rectangle of another.
inline graphics::Image depthImage(int width, int height, uint16_t depth)
{
    graphics::Image image(width, height, common::ECF_D16);
    for (int y = 0; y < height; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(image.getData() + y * image.getStride());
        for (int x = 0; x < width; ++x)
            row[x] = depth;
    }
    image.setOriginIsUpperLeft(true);
    return image;
}

inline void fillDepth(graphics::Image& image, int x0, int y0, int x1, int y1, uint16_t depth)
{
    for (int y = y0; y < y1; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(image.getData() + y * image.getStride());
        for (int x = x0; x < x1; ++x)
            row[x] = depth;
    }
}

}  // namespace testsupport
}  // namespace trelvo

#endif
