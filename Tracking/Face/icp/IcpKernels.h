#ifndef TRELVO_TRACKING_FACE_ICP_ICPKERNELS_H
#define TRELVO_TRACKING_FACE_ICP_ICPKERNELS_H

// Point-to-plane correspondences of the ICP: each pixel of the model maps is
// matched with the frame pixel it projects to, and gives the 27 products of
// its row J and residual r (for i = 0 .. 5: J[i] J[i .. 5], J[i] r).

#include "Tracking/Face/gpu/KernelDefs.h"

namespace trelvo {
namespace tracking {
namespace cuda {

using face::gpu::ThreadIndex;
using face::gpu::Vec3;

struct IcpConstants {
    float Rcurr[9];  // column-major
    float Tcurr[3];
    float RcurrInv[9];
    float TcurrInv[3];
    float intrinsics[4];  // fx, fy, cx, cy
    float thresholds[2];  // distance, sine of the angle
};

struct MatchAndEstimateCovariance {
    const float* frameVertices;
    const float* frameNormals;
    const float* modelVertices;
    const float* modelNormals;
    float* partialSums;
    uint16_t rows;
    uint16_t columns;
    int step;
    int16_t x0;
    int16_t y0;
    IcpConstants c;

    // The 27 products of one thread (zeros without a kept pair).
    TRELVO_HD void matchProcess(const ThreadIndex& t, float* out) const
    {
        for (int k = 0; k < 27; ++k)
            out[k] = 0.0f;
        const int u = static_cast<int>(t.block.x * 8 + t.thread.x) * step + x0;
        const int v = static_cast<int>(t.block.y * 8 + t.thread.y) * step + y0;
        if (u < 0 || v < 0 || u >= columns || v >= rows)
            return;
        const int i = v * columns + u;
        const Vec3 vm = face::gpu::load3(modelVertices + 3 * i);
        const Vec3 nm = face::gpu::load3(modelNormals + 3 * i);
        if (face::gpu::isZero(nm))
            return;
        const Vec3 vmp = face::gpu::add(face::gpu::rotate3ColumnMajor(c.RcurrInv, vm), face::gpu::load3(c.TcurrInv));
        const Vec3 nmp = face::gpu::rotate3ColumnMajor(c.RcurrInv, nm);
        if (!(vmp.z < 0.0f))
            return;
        const float az = fabsf(vmp.z);
        int pu = static_cast<int>(rintf(c.intrinsics[0] * vmp.x / az + c.intrinsics[2]));
        int pv = static_cast<int>(rintf(c.intrinsics[1] * vmp.y / az + c.intrinsics[3]));
        pu = pu < 0 ? 0 : (pu > 639 ? 639 : pu);
        pv = pv < 0 ? 0 : (pv > 479 ? 479 : pv);
        const int j = pv * columns + pu;
        const Vec3 vf = face::gpu::load3(frameVertices + 3 * j);
        const Vec3 nf = face::gpu::load3(frameNormals + 3 * j);
        if (face::gpu::isZero(nf))
            return;
        if (!(face::gpu::norm(face::gpu::sub(vmp, vf)) < c.thresholds[0]))
            return;
        if (!(face::gpu::norm(face::gpu::cross(nf, nmp)) < c.thresholds[1]))
            return;
        const Vec3 s = face::gpu::add(face::gpu::rotate3ColumnMajor(c.Rcurr, vf), face::gpu::load3(c.Tcurr));
        const Vec3 sn = face::gpu::cross(s, nm);
        const float J[6] = {sn.x, sn.y, sn.z, nm.x, nm.y, nm.z};
        const float r = face::gpu::dot(nm, face::gpu::sub(vm, s));
        int k = 0;
        for (int a = 0; a < 6; ++a) {
            for (int b = a; b < 6; ++b)
                out[k++] = J[a] * J[b];
            out[k++] = J[a] * r;
        }
    }
};

}  // namespace cuda
}  // namespace tracking
}  // namespace trelvo

#endif
