// Feeds arbitrary text to the head-pose forest's readers: with the first
// byte even, as a tree file (patch size from the first byte) whose tree then
// regresses every pixel of a small depth frame; odd, as train_params.par.

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Tracking/Face/ClassificationRegressionForest.h"
#include "Tracking/Face/DepthFrame.h"
#include "Tracking/Face/Tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// 64 x 48 with a bowl of depths, a hole and a far corner.
const trelvo::tracking::face::DepthFrame& depthFrame()
{
    static trelvo::tracking::face::DepthFrame frame;
    static bool made = false;
    if (!made) {
        trelvo::graphics::Image image(64, 48, trelvo::common::ECF_D16);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint16_t d = static_cast<uint16_t>(300 + (x - 32) * (x - 32) + (y - 24) * (y - 24));
                if (x > 50 && y > 36)
                    d = 2000;
                if (x > 10 && x < 14)
                    d = 0;
                reinterpret_cast<uint16_t*>(image.getData() + y * image.getStride())[x] = d;
            }
        frame.update(image, 1500.0f);
        made = true;
    }
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    using namespace trelvo::tracking::face;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        ClassificationRegressionForest forest;
        forest.readParameters(text);
        return 0;
    }
    const int patch = 1 + (data[0] >> 1) % 40;
    Tree tree;
    tree.init(patch, patch);
    std::vector<float> angles(ANGLE_TABLE_SIZE, 1.0f);
    if (!tree.loadFromText(text, angles))
        return 0;
    const DepthFrame& frame = depthFrame();
    TreeVote vote;
    for (int r = 0; r < frame.rows(); ++r)
        for (int c = 0; c < frame.cols(); ++c)
            tree.regress(frame.getDepth(), frame.getDepthIntegral(), frame.getInvalidIntegral(), r, c, vote);
    return 0;
}
