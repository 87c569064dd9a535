// Ceres cost of a normalised image point: the pose is an angle-axis rotation
// then a translation (world into camera), the point a 3D position.
#pragma once

#include <ceres/rotation.h>

namespace benchsupport {

struct CeresReprojection {
    CeresReprojection(double x, double y) : mx(x), my(y) {}

    template <typename T>
    bool operator()(const T* pose, const T* point, T* residual) const
    {
        T Xc[3];
        ceres::AngleAxisRotatePoint(pose, point, Xc);
        for (int i = 0; i < 3; ++i)
            Xc[i] += pose[3 + i];
        residual[0] = T(mx) - Xc[0] / Xc[2];
        residual[1] = T(my) - Xc[1] / Xc[2];
        return true;
    }

    double mx;
    double my;
};

}  // namespace benchsupport
