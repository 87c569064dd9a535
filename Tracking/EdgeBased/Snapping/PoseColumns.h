#ifndef TRELVO_TRACKING_EDGEBASED_POSECOLUMNS_H
#define TRELVO_TRACKING_EDGEBASED_POSECOLUMNS_H

// Model points to camera coordinates by the columns of a 4x4 pose (row
// major) held in vector registers: lane r sums ((R_r0 x + R_r1 y) + R_r2 z)
// + t_r, the same arithmetic as row r taken on its own.

namespace trelvo {
namespace tracking {

// Four floats in one vector register (GCC and Clang vector extension).
typedef float Float4 __attribute__((vector_size(16)));

struct PoseColumns {
    explicit PoseColumns(const float* pose)
        : c0{pose[0], pose[4], pose[8], 0.f},
          c1{pose[1], pose[5], pose[9], 0.f},
          c2{pose[2], pose[6], pose[10], 0.f},
          c3{pose[3], pose[7], pose[11], 0.f} {}

    Float4 apply(const float* P) const { return ((c0 * P[0] + c1 * P[1]) + c2 * P[2]) + c3; }
    void apply(const float* P, float* c) const {
        const Float4 v = apply(P);
        c[0] = v[0];
        c[1] = v[1];
        c[2] = v[2];
    }

    Float4 c0, c1, c2, c3;
};

}  // namespace tracking
}  // namespace trelvo

#endif
