#ifndef TRELVO_TRACKING_FACE_DEPTHFRAME_H
#define TRELVO_TRACKING_FACE_DEPTHFRAME_H

// One 16-bit depth image prepared for the head-pose forest: the depth as
// floats with far values cut to 0, the mask of pixels without usable depth
// (below 50), and integral images of both, so that any rectangle of depth or
// of invalid pixels sums in four reads.

#include <Eigen/Core>

#include <cstdint>

namespace trelvo {
namespace graphics {
class const_Image;
}
namespace tracking {
namespace face {

typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> FloatMatrix;
typedef Eigen::Matrix<uint16_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> DepthMatrix;

// integral(i, j) = sum of source(y, x) over y < i and x < j. An empty
// destination is sized (rows + 1) x (cols + 1); one of another size is an
// error (logged, false).
bool computeIntegralImage(const FloatMatrix& source, FloatMatrix& integral);

// Sum of the source over rows y0 <= y < y1 and columns x0 <= x < x1.
inline float integralSum(const FloatMatrix& integral, int y0, int x0, int y1, int x1)
{
    return integral(y1, x1) + integral(y0, x0) - integral(y0, x1) - integral(y1, x0);
}

class DepthFrame {
public:
    DepthFrame();
    virtual ~DepthFrame();

    // Takes an ECF_D16 image; values not below maxDepth become 0. An image of
    // another size than the last one reallocates the buffers. False (nothing
    // changed) for an image without pixels or of another format.
    bool update(const graphics::const_Image& image, float maxDepth);

    int rows() const { return static_cast<int>(depth.rows()); }
    int cols() const { return static_cast<int>(depth.cols()); }
    const DepthMatrix& getDepth16() const { return depth16; }
    const FloatMatrix& getDepth() const { return depth; }
    const FloatMatrix& getDepthIntegral() const { return depthIntegral; }
    const FloatMatrix& getInvalidMask() const { return invalidMask; }
    const FloatMatrix& getInvalidIntegral() const { return invalidIntegral; }
    bool isAllocated() const { return allocated; }

private:
    DepthMatrix depth16;
    FloatMatrix depth;
    FloatMatrix depthIntegral;
    FloatMatrix invalidMask;
    FloatMatrix invalidIntegral;
    bool allocated;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
