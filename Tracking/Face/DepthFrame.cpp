/*
 * Turns a 16-bit depth image into float depth, a mask of unusable pixels and a summed-area table
 * of each. DepthFrame::update checks the image first, sizes its five buffers together, copies the
 * rows without their padding, then thresholds and integrates them. Each table has an extra zero
 * row and column at the top and left, so integralSum needs no special case at the image border.
 */
#include "Tracking/Face/DepthFrame.h"

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include <cstring>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

// A source with rows 1 2 and 3 4 has column sums 4 and 6 after its second row, so the last table
// row becomes 0, 4, 10.
bool computeIntegralImage(const FloatMatrix& source, FloatMatrix& integral)
{
    const Eigen::Index rows = source.rows();
    const Eigen::Index cols = source.cols();
    if (integral.size() == 0) {
        integral.setZero(rows + 1, cols + 1);
    } else if (integral.rows() != rows + 1 || integral.cols() != cols + 1) {
        logError("Error cannot compute integral image. No padding in integral image");
        return false;
    }
    // The loop below writes rows from 1 on, so row 0 of a table that is reused must be cleared
    // here.
    integral.row(0).setZero();
    std::vector<float> columnSums(static_cast<size_t>(cols), 0.0f);
    for (Eigen::Index i = 0; i < rows; ++i) {
        // Column sums down to row i, then prefix sums along the row.
        float* out = integral.row(i + 1).data();
        const float* in = source.row(i).data();
        float* sums = columnSums.data();
        float prefix = 0.0f;
        out[0] = 0.0f;
        for (Eigen::Index j = 0; j < cols; ++j) {
            sums[j] += in[j];
            prefix += sums[j];
            out[j + 1] = prefix;
        }
    }
    return true;
}

namespace {

// Both integrals of the depth frame in one pass (two independent running
// sums per row keep the processor busy); the same sums as computeIntegralImage.
void computeIntegralImages(const FloatMatrix& a, FloatMatrix& integralA, const FloatMatrix& b, FloatMatrix& integralB)
{
    const Eigen::Index rows = a.rows();
    const Eigen::Index cols = a.cols();
    integralA.row(0).setZero();
    integralB.row(0).setZero();
    // The first half holds the column sums of a, the second half those of b. Unlike
    // computeIntegralImage, this function neither sizes nor checks the tables, so the caller must
    // have done so.
    std::vector<float> columnSums(static_cast<size_t>(2 * cols), 0.0f);
    float* sumsA = columnSums.data();
    float* sumsB = sumsA + cols;
    for (Eigen::Index i = 0; i < rows; ++i) {
        const float* inA = a.row(i).data();
        const float* inB = b.row(i).data();
        float* outA = integralA.row(i + 1).data();
        float* outB = integralB.row(i + 1).data();
        float prefixA = 0.0f, prefixB = 0.0f;
        outA[0] = 0.0f;
        outB[0] = 0.0f;
        for (Eigen::Index j = 0; j < cols; ++j) {
            sumsA[j] += inA[j];
            sumsB[j] += inB[j];
            prefixA += sumsA[j];
            prefixB += sumsB[j];
            outA[j + 1] = prefixA;
            outB[j + 1] = prefixB;
        }
    }
}

}  // namespace

DepthFrame::DepthFrame() : allocated(false) {}

DepthFrame::~DepthFrame() {}

bool DepthFrame::update(const graphics::const_Image& image, float maxDepth)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (image.getColorFormat() != common::ECF_D16 || !image.getData() || width <= 0 || height <= 0)
        return false;
    const int rowBytes = width * 2;
    const int stride = image.getStride() > 0 ? image.getStride() : rowBytes;
    // The last row needs no padding: 640 x 480 with a stride of 1344 needs 1344 * 479 + 1280 =
    // 645056 bytes. The product is taken in 64 bits so that a large stride cannot overflow int.
    if (stride < rowBytes || static_cast<int64_t>(stride) * (height - 1) + rowBytes > image.getBufferLength())
        return false;

    if (!allocated || depth16.rows() != height || depth16.cols() != width) {
        depth16.setZero(height, width);
        depth.setZero(height, width);
        invalidMask.setZero(height, width);
        depthIntegral.setZero(height + 1, width + 1);
        invalidIntegral.setZero(height + 1, width + 1);
        allocated = true;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(depth16.row(y).data(), image.getData() + static_cast<int64_t>(y) * stride, rowBytes);

    const uint16_t* in = depth16.data();
    float* d = depth.data();
    float* mask = invalidMask.data();
    const Eigen::Index n = depth16.size();
    for (Eigen::Index i = 0; i < n; ++i) {
        const float value = static_cast<float>(in[i]);
        // With maxDepth 2000, a value of 1999 is kept, while 2000 becomes 0 and is masked. A value
        // of 49 is masked too but keeps its depth, so it still counts in the depth integral.
        d[i] = value < maxDepth ? value : 0.0f;
        mask[i] = d[i] < 50.0f ? 1.0f : 0.0f;
    }
    computeIntegralImages(depth, depthIntegral, invalidMask, invalidIntegral);
    return true;
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
