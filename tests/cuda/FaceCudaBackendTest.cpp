// The CUDA back-end of the face reconstruction, linked on its own: without a
// device it reports none (and the reconstruction runs on the CPU back-end);
// with one, a kernel gives the CPU body's result.
#include "Tracking/Face/frame/FrameKernels.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {
// Declared by hand, so the signature and the namespace must match the definition exactly or the
// test will not link.
Backend* createCudaBackend();
}
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

using namespace trelvo::tracking::face;

TEST(FaceCudaBackend, ReportsItsDevicesAndRunsAKernel)
{
    std::unique_ptr<gpu::Backend> cuda(gpu::createCudaBackend());
    int count = 0;
    // The tests run from left to right: no back-end, a failed query, then a count of zero. The
    // count is looked at only after the query has succeeded.
    if (!cuda || cuda->getDeviceCount(count) != 0 || count == 0)
        GTEST_SKIP() << "no CUDA device: the CPU back-end runs the reconstruction";
    EXPECT_TRUE(cuda->isCuda());
    const int W = 64, H = 32;
    std::vector<uint16_t> raw(W * H, 1000), out(W * H, 0);
    // One raised pixel in a flat image, at x = 10, y = 10, which lies in block (1, 1).
    raw[10 * W + 10] = 1010;
    void *src = nullptr, *dst = nullptr;
    ASSERT_EQ(cuda->allocate(&src, raw.size() * 2), 0);
    ASSERT_EQ(cuda->allocate(&dst, raw.size() * 2), 0);
    ASSERT_EQ(cuda->copy(src, raw.data(), raw.size() * 2, gpu::HOST_TO_DEVICE), 0);
    ASSERT_EQ(cuda->fill(dst, 0, raw.size() * 2), 0);
    const cuda::BilateralFilterKernel k{static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), W, H,
                                        0.00055555557f, 0.08f, 0, 0};
    // 8 x 4 blocks of 8 x 8 threads give one thread for each of the 64 x 32 pixels.
    ASSERT_EQ(gpu::cudaLaunchKernel(gpu::Dim3{W / 8, H / 8, 1}, gpu::Dim3{8, 8, 1}, 0, k), 0);
    // A launch may return before the kernel has finished, so the result is copied only after this
    // wait.
    ASSERT_EQ(cuda->synchronize(), 0);
    ASSERT_EQ(cuda->copy(out.data(), dst, out.size() * 2, gpu::DEVICE_TO_HOST), 0);

    std::vector<uint16_t> host(W * H, 0);
    const cuda::BilateralFilterKernel onHost{raw.data(), host.data(), W, H, 0.00055555557f, 0.08f, 0, 0};
    gpu::ThreadIndex t;
    t.blockDim = gpu::Dim3{8, 8, 1};
    // These loops go through the same block and thread indices on the host, one after another, and
    // call the same kernel body.
    for (unsigned by = 0; by < H / 8; ++by)
        for (unsigned bx = 0; bx < W / 8; ++bx)
            for (unsigned ty = 0; ty < 8; ++ty)
                for (unsigned tx = 0; tx < 8; ++tx) {
                    t.block = gpu::Dim3{bx, by, 0};
                    t.thread = gpu::Dim3{tx, ty, 0};
                    onHost(t);
                }
    EXPECT_EQ(out, host);
    cuda->release(src);
    cuda->release(dst);
}
