#ifndef TRELVO_COMMON_RAY_H
#define TRELVO_COMMON_RAY_H

#include <vector>

#include <Eigen/Core>

namespace trelvo {

class MobileCamera;

namespace math {

// A ray: origin and direction, the direction used as given. Heap rays are
// 16-byte aligned.
template <typename V>
class alignas(16) Ray {
public:
    V origin;
    V direction;

    Ray() : origin(V::Zero()), direction(V::Zero()) {}
    Ray(const V& o, const V& d) : origin(o), direction(d) {}
    virtual ~Ray() {}

    virtual void setOrigin(const V& o) { origin = o; }
    virtual void setDirection(const V& d) { direction = d; }
};

typedef Ray<Eigen::Matrix<float, 3, 1, 0, 3, 1>> Ray3f;

// direction . (point - origin) > 0.
bool isInFront(const Ray3f& ray, const Eigen::Vector3f& point);

// The point of a closest to b. False for parallel rays (parameter 0) and when
// that point lies behind a's origin (point not written); parameter may be null.
bool closestPointToRay(const Ray3f& a, const Ray3f& b, Eigen::Vector3f& point, float* parameter = nullptr);

// Least-squares point closest to all rays (unit directions); false, point
// unchanged, when the summed normal equations are singular.
bool intersectRays(const Ray3f* rays, int count, Eigen::Vector3f& point);
bool intersectRays(const Ray3f* rays, int count, float* point);
bool intersectRays(const std::vector<Ray3f>& rays, Eigen::Vector3f& point);

// Ray parameter of the hit on triangle (v0, v1, v2), 0 for no hit. With cull
// only triangles facing the ray count. A hit behind the origin is negative.
float intersectRayTriangle(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction, const Eigen::Vector3f& v0,
                           const Eigen::Vector3f& v1, const Eigen::Vector3f& v2, bool cull);

// r (-(x, y, 1) / |(x, y, 1)|): the unit viewing ray of a normalised image
// point of a camera looking along -z, turned by the row-major 3x3 r.
void rayFromNormalized(Eigen::Vector3f& out, const float* normalizedPoint, const float* r);

// Where the viewing ray of a normalised point meets the plane z = 0, for a
// 3x4 pose [R t] (row-major) with camera centre c. Always true.
bool intersectPlaneZ0(const float* normalizedPoint, const float* pose, const Eigen::Vector3f& c, float* out);

// imageToNormalized of the camera, then intersectPlaneZ0.
bool imageToPlaneZ0(const float* pixel, const MobileCamera& camera, const float* pose, const Eigen::Vector3f& c,
                    float* out);

}  // namespace math
}  // namespace trelvo

#endif
