// Device entry points of the reconstruction kernels: one templated kernel
// that calls a functor's body per thread, instantiated for each kernel, and
// the two ICP kernels with their shared-memory sums.

#include "Tracking/Face/body/SphereKernels.h"
#include "Tracking/Face/frame/FrameKernels.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/icp/IcpKernels.h"

#include <cuda_runtime.h>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

template <class Kernel>
__global__ void kernelEntry(Kernel kernel)
{
    ThreadIndex t;
    t.block = Dim3{blockIdx.x, blockIdx.y, blockIdx.z};
    t.thread = Dim3{threadIdx.x, threadIdx.y, threadIdx.z};
    t.blockDim = Dim3{blockDim.x, blockDim.y, blockDim.z};
    kernel(t);
}

template <class Kernel>
Status cudaLaunchKernel(Dim3 grid, Dim3 block, size_t sharedBytes, const Kernel& kernel)
{
    kernelEntry<Kernel><<<dim3(grid.x, grid.y, 1), dim3(block.x, block.y, 1), sharedBytes>>>(kernel);
    return cudaGetLastError();
}

#define TRELVO_CUDA_KERNEL(K) template Status cudaLaunchKernel<K>(Dim3, Dim3, size_t, const K&);
TRELVO_CUDA_KERNEL(cuda::BilateralFilterKernel)
TRELVO_CUDA_KERNEL(cuda::MapData2VBOKernel)
TRELVO_CUDA_KERNEL(cuda::NormalKernel)
TRELVO_CUDA_KERNEL(cuda::QuadTrimFrameKernel)
TRELVO_CUDA_KERNEL(cuda::ReadKernel)
TRELVO_CUDA_KERNEL(cuda::ReadVtxMaskKernel)
TRELVO_CUDA_KERNEL(cuda::TransformVertexMapKernel)
TRELVO_CUDA_KERNEL(cuda::TransformVertexNormalMapKernel)
TRELVO_CUDA_KERNEL(cuda::MergeDepthKernel)
TRELVO_CUDA_KERNEL(cuda::InitMaskKernel)
TRELVO_CUDA_KERNEL(cuda::VertexMapGLKernel)
TRELVO_CUDA_KERNEL(cuda::HeadDetectorKernel)
TRELVO_CUDA_KERNEL(cuda::CalibrateSphereKernel)
TRELVO_CUDA_KERNEL(cuda::CreateBumpMapForSphKernel)
TRELVO_CUDA_KERNEL(cuda::UpdateBumpKernel)
TRELVO_CUDA_KERNEL(cuda::VertexFromSphereBumpKernel)
TRELVO_CUDA_KERNEL(cuda::QuadTrimKernel)
#undef TRELVO_CUDA_KERNEL

}  // namespace gpu
}  // namespace face

namespace cuda {

// 64 threads of an 8 x 8 block: tree sums of the 27 products in shared memory.
__global__ void matchAndEstimateCovarianceEntry(MatchAndEstimateCovariance kernel)
{
    __shared__ float sums[64];
    face::gpu::ThreadIndex t;
    t.block = face::gpu::Dim3{blockIdx.x, blockIdx.y, 0};
    t.thread = face::gpu::Dim3{threadIdx.x, threadIdx.y, 0};
    t.blockDim = face::gpu::Dim3{8, 8, 1};
    float products[27];
    kernel.matchProcess(t, products);
    const unsigned tid = threadIdx.y * 8 + threadIdx.x;
    const unsigned blocks = gridDim.x * gridDim.y;
    for (int k = 0; k < 27; ++k) {
        sums[tid] = products[k];
        __syncthreads();
        for (unsigned s = 32; s > 0; s >>= 1) {
            if (tid < s)
                sums[tid] += sums[tid + s];
            __syncthreads();
        }
        if (tid == 0)
            kernel.partialSums[k * blocks + blockIdx.y * gridDim.x + blockIdx.x] = sums[0];
        __syncthreads();
    }
}

__global__ void reductionEntry(const float* partialSums, float* sums, int blocks)
{
    __shared__ float share[512];
    const int k = blockIdx.x;
    float s = 0.0f;
    for (int i = threadIdx.x; i < blocks; i += 512)
        s += partialSums[k * blocks + i];
    share[threadIdx.x] = s;
    __syncthreads();
    for (unsigned step = 256; step > 0; step >>= 1) {
        if (threadIdx.x < step)
            share[threadIdx.x] += share[threadIdx.x + step];
        __syncthreads();
    }
    if (threadIdx.x == 0)
        sums[k] = share[0];
}

face::gpu::Status cudaMatchAndEstimateCovariance(face::gpu::Dim3 grid, const MatchAndEstimateCovariance& kernel)
{
    matchAndEstimateCovarianceEntry<<<dim3(grid.x, grid.y, 1), dim3(8, 8, 1), 256>>>(kernel);
    return cudaGetLastError();
}

face::gpu::Status cudaReduction(const float* partialSums, float* sums, int blocks)
{
    reductionEntry<<<27, 512, 2048>>>(partialSums, sums, blocks);
    return cudaGetLastError();
}

}  // namespace cuda
}  // namespace tracking
}  // namespace trelvo
