/*
 * Checks the float-array linear algebra, the ray geometry and the camera pose helpers against
 * Eigen, against small cases solved by hand and against round trips such as a transform times its
 * inverse. Matrices are row-major unless a test says column-major, and symmetric systems may be
 * packed as a lower triangle. Poses map world to camera as R p + t, and cameras look along their
 * negative z axis, which explains the sign changes in the ray tests. Outputs are often preset to
 * marker values, so a test can tell an untouched result from a computed one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Dense>

#include "Common/Math/FloatArray.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Math/Ray.h"

namespace lm = trelvo::math;
using Eigen::Vector3f;
using lm::FMatrix;
using lm::Ray3f;

namespace {

void expectVec(const Vector3f& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

// Compares want.size() elements, so the array behind got may be longer but not shorter. The tests
// use this to look at a single element through an offset, as in ab + 3.
void expectArray(const float* got, const std::vector<float>& want, float tol) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

// Row-major 3x3 of a rotation.
std::vector<float> rot(float ax, float ay, float az) {
    const trelvo::Rotation r(ax, ay, az);
    return std::vector<float>(r.m, r.m + 9);
}

// 3x4 [R t] row-major.
std::vector<float> pose3x4(const std::vector<float>& r, float tx, float ty, float tz) {
    return {r[0], r[1], r[2], tx, r[3], r[4], r[5], ty, r[6], r[7], r[8], tz};
}

Eigen::Matrix3f eigen3(const float* m) {
    Eigen::Matrix3f e;
    // Eigen's comma initialiser fills row by row although the matrix is stored by columns, so the
    // row-major input needs no transpose.
    e << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];
    return e;
}

// Packed lower triangle of a symmetric matrix.
std::vector<float> pack(const Eigen::MatrixXf& a) {
    // Goes row by row up to the diagonal, so element (i, j) lands at i * (i + 1) / 2 + j. The
    // matrix [4 2 2; 2 5 3; 2 3 6] becomes 4, 2, 5, 2, 3, 6.
    std::vector<float> p;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j <= i; ++j) p.push_back(a(i, j));
    return p;
}

// Builds a repeatable symmetric positive definite matrix. M^T M has no negative eigenvalues, and
// adding the identity lifts them to at least 1, so the systems stay well away from singular.
Eigen::MatrixXf spd(int n, int seed) {
    Eigen::MatrixXf m(n, n);
    unsigned x = unsigned(seed);
    for (int i = 0; i < n * n; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on platforms with a
        // 32-bit unsigned. Bits 8 to 23 are then scaled to the range from -1 up to just below 1.
        x = x * 1664525u + 1013904223u;
        m.data()[i] = float((x >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    return m.transpose() * m + Eigen::MatrixXf::Identity(n, n);
}

}  // namespace

TEST(FloatArrayTest, VectorRoutines) {
    const float a[5] = {1, 2, 3, 4, 5};
    const float b[5] = {2, 2, 2, 2, 2};
    EXPECT_EQ(lm::dot(a, b, 5), 30.0f);
    EXPECT_EQ(lm::dot(a, b, 0), 0.0f);
    EXPECT_FLOAT_EQ(lm::norm(a, 5), std::sqrt(55.0f));
    // Strict left-to-right sum: the ones after 2^24 are lost one by one.
    const float big[9] = {16777216.0f, 1, 1, 1, 1, 1, 1, 1, 1};
    const float ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // 2^24 + 1 has no float of its own and rounds back to 2^24. A vectorised or reordered sum
    // would collect the ones first and give a larger result, so this pins the order of the
    // additions.
    EXPECT_EQ(lm::dot(big, ones, 9), 16777216.0f);

    float v[3] = {3, 0, 4};
    lm::normalize(v, 3);
    expectArray(v, {0.6f, 0, 0.8f}, 1e-7f);
    float zero[2] = {0, 0};
    // There is no check for zero length: the division gives a non-finite value, so callers have to
    // rule out zero vectors themselves.
    lm::normalize(zero, 2);
    EXPECT_FALSE(std::isfinite(zero[0]));

    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    float c[3];
    lm::cross3(x, y, c);
    expectArray(c, {0, 0, 1}, 0);
    const trelvo::Vector3d cv = lm::crossVector3d(trelvo::Vector3d(0, 1, 0), trelvo::Vector3d(0, 0, 1));
    EXPECT_EQ(cv.x, 1.0f);
    EXPECT_EQ(cv.y, 0.0f);

    float scaled[6];
    const float in[6] = {1, 2, 3, 4, 5, 6};
    lm::scaleArray(2, 3, in, -0.5f, scaled);
    expectArray(scaled, {-0.5f, -1, -1.5f, -2, -2.5f, -3}, 0);
}

TEST(FloatArrayTest, SmallMatrixAlgebraAgreesWithEigen) {
    // A matrix with determinant 1 and no symmetry, a symmetric one with determinant 4, and a
    // rotation, whose inverse is its transpose.
    const std::vector<float> ms[] = {{1, 2, 3, 0, 1, 4, 5, 6, 0}, {2, -1, 0, -1, 2, -1, 0, -1, 2}, rot(0.3f, 1.1f, -0.4f)};
    for (const std::vector<float>& m : ms) {
        const Eigen::Matrix3f e = eigen3(m.data());
        EXPECT_NEAR(lm::determinant3x3(m.data()), e.determinant(), 1e-5f);
        float inv[9];
        lm::invert3x3(m.data(), inv);
        const Eigen::Matrix3f ei = e.inverse();
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(inv[i], ei(i / 3, i % 3), 1e-4f);

        float prod[9];
        lm::multiply3x3(m.data(), inv, prod);
        expectArray(prod, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-4f);
        // In place.
        float inPlace[9];
        std::copy(m.begin(), m.end(), inPlace);
        // The output is also the first factor, so the product has to be held apart until the
        // inputs have been read.
        lm::multiply3x3(inPlace, inv, inPlace);
        expectArray(inPlace, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-4f);

        const float v[3] = {1, -2, 0.5f};
        float mv[3];
        lm::multiply3x3Vector(m.data(), v, mv);
        const Eigen::Vector3f ev = e * Eigen::Vector3f(1, -2, 0.5f);
        expectArray(mv, {ev.x(), ev.y(), ev.z()}, 1e-5f);
    }

    const float a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {7, 8, 9, 10, 11, 12};
    float ab[4];
    // The sizes are the rows of a, the shared dimension and the columns of b. The first entry is 1
    // * 7 + 2 * 9 + 3 * 11 = 58.
    lm::multiplyMatrices(a, b, ab, 2, 3, 2);
    expectArray(ab, {58, 64, 139, 154}, 0);

    float id[16];
    lm::setIdentity(4, id);
    expectArray(id, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);

    const float k[9] = {500, 0, 320, 0, 400, 240, 0, 0, 1};
    float kinv[9];
    // For a camera matrix without skew the inverse is simple: 1 / f on the diagonal and -c / f in
    // the last column, here -320 / 500 = -0.64 and -240 / 400 = -0.6.
    lm::invertIntrinsicMatrix(k, kinv);
    expectArray(kinv, {1.0f / 500, 0, -320.0f / 500, 0, 1.0f / 400, -240.0f / 400, 0, 0, 1}, 1e-7f);
}

TEST(FloatArrayTest, RigidTransforms) {
    const std::vector<float> r = rot(0.2f, -0.7f, 1.3f);
    const std::vector<float> t = pose3x4(r, 1, -2, 3);
    float inv[12];
    lm::invertRigid3x4(t.data(), inv);
    float both[16];
    // The inputs are 3 x 4 with 12 floats, but the output is a full 4 x 4, so it needs room for
    // 16.
    lm::composeRigid(t.data(), inv, both);
    expectArray(both, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-5f);

    // Composition order: a then b applied to a point is a (b p).
    const std::vector<float> a = pose3x4(rot(0, 0, 1.5707964f), 1, 0, 0);
    const std::vector<float> b = pose3x4(rot(0, 0, 0), 0, 2, 0);
    float ab[16];
    lm::composeRigid(a.data(), b.data(), ab);
    // In a row-major 4 x 4 the translation is at indices 3, 7 and 11. The opposite order, b after
    // a, would give (1, 2, 0) here.
    expectArray(ab + 3, {-1}, 1e-6f);   // Ra (0, 2, 0) + (1, 0, 0) = (-1, 0, 0)
    expectArray(ab + 7, {0}, 1e-6f);
    expectArray(ab + 12, {0, 0, 0, 1}, 0);

    float rOut[9], tOut[3];
    lm::invertRotationTranslation(r.data(), trelvo::Vector3d(1, -2, 3), rOut, tOut);
    for (int i = 0; i < 3; ++i) {
        // The inverse rotation is a plain transpose, so both routines must agree exactly. The
        // translation below is a sum of products and gets a tolerance.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(rOut[i * 3 + j], inv[i * 4 + j]);
        EXPECT_NEAR(tOut[i], inv[i * 4 + 3], 1e-6f);
    }
}

TEST(FloatArrayTest, CholeskyFactorisations) {
    // [4 2 2; 2 5 3; 2 3 6] = L L^T with L = [2 0 0; 1 2 0; 1 1 2].
    const float packedA[6] = {4, 2, 5, 2, 3, 6};
    float l[6];
    EXPECT_EQ(lm::choleskyPacked(packedA, l, 3), 0);
    expectArray(l, {2, 1, 2, 1, 1, 2}, 1e-6f);
    const float notPd[3] = {1, 2, 1};  // [1 2; 2 1]
    // The first pivot is 1 and the entry below it 2, which leaves 1 - 2 * 2 = -3 for the second
    // pivot. The routine reports this with 1 instead of taking its root.
    EXPECT_EQ(lm::choleskyPacked(notPd, l, 2), 1);

    const float fullA[9] = {4, 2, 2, 2, 5, 3, 2, 3, 6};
    // The 9s show which elements are written. Callers that need a clean lower triangle have to
    // clear the upper part themselves.
    float lf[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    lm::choleskyFull(fullA, 3, lf);
    expectArray(lf, {2, 9, 9, 1, 2, 9, 1, 1, 2}, 1e-6f);  // upper part untouched

    // A zero pivot: its diagonal entry is 0 and the entries below it too.
    const float singular[9] = {0, 0, 0, 0, 4, 2, 0, 2, 5};
    float ls[9] = {};
    // The first column becomes zero and the factorisation goes on: sqrt(4) = 2, 2 / 2 = 1 and
    // sqrt(5 - 1) = 2. No status is checked here, unlike with choleskyPacked().
    lm::choleskyFull(singular, 3, ls);
    expectArray(ls, {0, 0, 0, 0, 2, 0, 0, 1, 2}, 1e-6f);
    const float negative[4] = {-1, 3, 3, 4};
    float ln[4] = {};
    // A negative pivot is treated like a zero one, so no NaN from a square root gets into the
    // factor.
    lm::choleskyFull(negative, 2, ln);
    EXPECT_EQ(ln[0], 0.0f);
    EXPECT_EQ(ln[2], 0.0f);
}

TEST(FloatArrayTest, LinearSolvers) {
    // Arguments are the solution, the packed lower triangle and the right-hand side. The common
    // signature lets one loop test the three fixed sizes.
    typedef int (*Solver)(float*, const float*, const float*);
    struct Case {
        int n;
        Solver solve;
    };
    const Case cases[] = {{4, lm::solveNormalEquations4}, {6, lm::solveNormalEquations6}, {8, lm::solveNormalEquations8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Eigen::MatrixXf a = spd(c.n, c.n);
        Eigen::VectorXf xWant(c.n);
        for (int i = 0; i < c.n; ++i) xWant(i) = float(i) - 2.5f;
        // The right-hand side is made from a known solution, so the solver can be compared with
        // xWant directly.
        const Eigen::VectorXf b = a * xWant;
        std::vector<float> x(c.n, 0.0f);
        EXPECT_EQ(c.solve(x.data(), pack(a).data(), b.data()), 0);
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], xWant(i), 1e-4f);

        // The full-matrix solver gives the same solution.
        Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> ar = a;
        std::vector<float> y(c.n, 0.0f);
        lm::solveLinearSystem(c.n, ar.data(), b.data(), y.data());
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(y[i], xWant(i), 1e-4f);

        // A zero diagonal entry: -1 and x untouched.
        Eigen::MatrixXf bad = a;
        // With a zero on the diagonal a symmetric matrix cannot be positive definite. The zero is
        // in the middle, so x has to stay untouched even though the first rows are sound.
        bad(c.n / 2, c.n / 2) = 0;
        std::vector<float> untouched(c.n, 7.0f);
        EXPECT_EQ(c.solve(untouched.data(), pack(bad).data(), b.data()), -1);
        EXPECT_EQ(untouched, std::vector<float>(c.n, 7.0f));
    }

    // A zero pivot of the full solver gives 0 for that component.
    const float a[9] = {4, 0, 0, 0, 0, 0, 0, 0, 9};
    const float b[3] = {8, 5, 18};
    float x[3] = {-1, -1, -1};
    // The pivots are 4, 0 and 9, so x is 8 / 4 = 2, then 0, then 18 / 9 = 2. The 5 in b has no
    // effect: an inconsistent system is not reported.
    lm::solveLinearSystem(3, a, b, x);
    expectArray(x, {2, 0, 2}, 1e-6f);
}

TEST(RayTest, ClosestPointToRay) {
    // The result is a point on ray a. The parameter is its distance from a's origin, as the
    // directions have unit length.
    struct Case {
        Ray3f a, b;
        bool found;
        float parameter;
        Vector3f point;
    };
    const Vector3f ex(1, 0, 0), ey(0, 1, 0), ez(0, 0, 1), zero(0, 0, 0), unset(9, 9, 9);
    // A parameter of 0 still counts as found. At -3 the closest point lies behind the origin: the
    // call fails and leaves the point alone but still reports -3. Parallel and opposite directions
    // fail with parameter 0.
    const Case cases[] = {
        {Ray3f(zero, ex), Ray3f(Vector3f(0, 1, 1), ez), true, 0, zero},
        {Ray3f(zero, ex), Ray3f(Vector3f(3, 0, 1), ey), true, 3, Vector3f(3, 0, 0)},
        {Ray3f(zero, ex), Ray3f(Vector3f(-3, 0, 1), ey), false, -3, unset},
        {Ray3f(zero, ex), Ray3f(Vector3f(0, 1, 0), ex), false, 0, unset},
        {Ray3f(zero, ex), Ray3f(Vector3f(5, 1, 1), -ex), false, 0, unset},
    };
    for (const Case& c : cases) {
        Vector3f point = unset;
        float parameter = 42;
        EXPECT_EQ(lm::closestPointToRay(c.a, c.b, point, &parameter), c.found);
        EXPECT_NEAR(parameter, c.parameter, 1e-6f);
        expectVec(point, c.point.x(), c.point.y(), c.point.z());
        // The parameter output is optional.
        EXPECT_EQ(lm::closestPointToRay(c.a, c.b, point, nullptr), c.found);
    }
}

TEST(RayTest, IntersectRays) {
    const Vector3f unset(9, 9, 9);
    // The rays do not meet: one is the x axis, the other runs along z through (0, 1, 0). The
    // answer is the point halfway between them, (0, 0.5, 0), so a true result does not mean that
    // the rays cross.
    std::vector<Ray3f> two = {Ray3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Ray3f(Vector3f(0, 1, 0), Vector3f(0, 0, 1))};
    Vector3f p = unset;
    ASSERT_TRUE(lm::intersectRays(two, p));
    expectVec(p, 0, 0.5f, 0);

    // Three rays through (1, 2, 3) from different origins.
    const Vector3f target(1, 2, 3);
    std::vector<Ray3f> three;
    for (const Vector3f& o : {Vector3f(0, 0, 0), Vector3f(5, 0, 1), Vector3f(-2, 4, 8)})
        three.push_back(Ray3f(o, (target - o).normalized()));
    float q[3];
    // This overload takes a pointer and a count and writes a plain float array; the one above
    // takes a vector and writes a Vector3f.
    ASSERT_TRUE(lm::intersectRays(three.data(), 3, q));
    expectArray(q, {1, 2, 3}, 1e-4f);

    // One ray, parallel rays or none: singular, point unchanged.
    const std::vector<Ray3f> parallel = {Ray3f(Vector3f(0, 0, 0), Vector3f(0, 0, 1)),
                                         Ray3f(Vector3f(1, 0, 0), Vector3f(0, 0, 1))};
    for (const std::vector<Ray3f>* rays : {&parallel}) {
        p = unset;
        EXPECT_FALSE(lm::intersectRays(*rays, p));
        expectVec(p, 9, 9, 9);
    }
    p = unset;
    // One ray leaves the position along it open, and zero rays leave everything open, so both have
    // to fail without touching p.
    EXPECT_FALSE(lm::intersectRays(two.data(), 1, p));
    EXPECT_FALSE(lm::intersectRays(two.data(), 0, p));
    expectVec(p, 9, 9, 9);

    EXPECT_TRUE(lm::isInFront(two[0], Vector3f(2, 5, 5)));
    EXPECT_FALSE(lm::isInFront(two[0], Vector3f(-2, 5, 5)));
    // The offset from the origin is at right angles to the direction. A dot product of 0 does not
    // count as in front.
    EXPECT_FALSE(lm::isInFront(two[0], Vector3f(0, 5, 5)));
}

TEST(RayTest, RaysAreVirtualAndAligned) {
    struct Shifted : Ray3f {
        void setOrigin(const Vector3f& o) override { origin = o + Vector3f(1, 1, 1); }
    };
    Shifted s;
    // The setters are called through the base type. The origin becomes (1, 1, 1) only if the
    // override is reached, while setDirection() keeps its base behaviour.
    Ray3f& base = s;
    base.setOrigin(Vector3f(0, 0, 0));
    base.setDirection(Vector3f(0, 0, 1));
    expectVec(s.origin, 1, 1, 1);
    expectVec(s.direction, 0, 0, 1);
    Ray3f* heap = new Ray3f(Vector3f(1, 2, 3), Vector3f(0, 1, 0));
    // Objects made with new must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 16, 0u);
    delete heap;
}

TEST(RayTest, IntersectRayTriangle) {
    struct Case {
        Vector3f origin, direction;
        bool cull;
        // Expected ray parameter. 0 stands for no hit, so a hit exactly at the origin cannot be
        // told from a miss, and a negative value is a hit behind the origin that the caller has to
        // filter out.
        float t;
    };
    // Counter-clockwise seen from +z, so the front side faces +z. A ray going up from below meets
    // the back and is dropped when culling is on.
    const Vector3f v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    const Case cases[] = {
        {{0.2f, 0.2f, 1}, {0, 0, -1}, false, 1},   {{0.2f, 0.2f, 1}, {0, 0, -1}, true, 1},
        {{0.2f, 0.2f, -1}, {0, 0, 1}, false, 1},   {{0.2f, 0.2f, -1}, {0, 0, 1}, true, 0},
        {{0.2f, 0.2f, -2}, {0, 0, -1}, false, -2},  // behind the origin
        {{0.8f, 0.8f, 1}, {0, 0, -1}, false, 0},    // outside, u + v > 1
        {{-0.1f, 0.5f, 1}, {0, 0, -1}, true, 0},    // outside, u < 0
        {{0.2f, 0.2f, 1}, {1, 0, 0}, false, 0},     // parallel to the plane
        {{0.25f, 0.25f, 4}, {0, 0, -2}, true, 2},   // t in units of the direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.transpose() << " / " << c.direction.transpose() << " cull "
                                        << c.cull);
        // The direction is not normalised: from height 4 with direction (0, 0, -2) the plane is
        // reached at t = 2, not 4.
        EXPECT_NEAR(lm::intersectRayTriangle(c.origin, c.direction, v0, v1, v2, c.cull), c.t, 1e-6f);
    }
}

TEST(RayTest, ViewingRaysAndTheGroundPlane) {
    const float centre[2] = {0, 0};
    const std::vector<float> id = rot(0, 0, 0);
    Vector3f ray;
    lm::rayFromNormalized(ray, centre, id.data());
    expectVec(ray, 0, 0, -1);
    const float xy[2] = {0.3f, -0.4f};
    const std::vector<float> r = rot(0.4f, 0.1f, -0.2f);
    lm::rayFromNormalized(ray, xy, r.data());
    EXPECT_NEAR(ray.norm(), 1.0f, 1e-6f);
    // The image point (x, y) belongs to the direction (-x, -y, -1), because the camera looks along
    // -z and dividing by the negative depth flips both signs. The matrix is applied as given, not
    // transposed.
    const Vector3f want = eigen3(r.data()) * Vector3f(-0.3f, 0.4f, -1).normalized();
    expectVec(ray, want.x(), want.y(), want.z());

    // A camera 5 above the plane looking straight down (identity rotation):
    // the point (0.2, -0.1) reaches the plane at (-1, 0.5).
    struct Case {
        std::vector<float> r;
        Vector3f c;
        float x, y;
    };
    const Case cases[] = {{id, {0, 0, 5}, 0.2f, -0.1f}, {rot(0.3f, -0.2f, 0.9f), {1, 2, 4}, -0.1f, 0.25f}};
    for (const Case& c : cases) {
        // The pose stores t = -R c, while the centre c is passed separately. The two must describe
        // the same camera, or the ray would start in the wrong place.
        const Vector3f t = -(eigen3(c.r.data()) * c.c);
        const std::vector<float> pose = pose3x4(c.r, t.x(), t.y(), t.z());
        const float p[2] = {c.x, c.y};
        float out[2] = {0, 0};
        EXPECT_TRUE(lm::intersectPlaneZ0(p, pose.data(), c.c, out));
        // The plane point projects back onto the normalised point.
        const Vector3f cam = eigen3(c.r.data()) * Vector3f(out[0], out[1], 0) + t;
        // Dividing by the negative depth undoes the sign change of the viewing ray, so the
        // quotient can be compared with the input directly.
        EXPECT_NEAR(cam.x() / cam.z(), c.x, 1e-5f);
        EXPECT_NEAR(cam.y() / cam.z(), c.y, 1e-5f);
    }
    const std::vector<float> down = pose3x4(id, 0, 0, -5);
    const float p[2] = {0.2f, -0.1f};
    float out[2];
    // The direction is (-0.2, 0.1, -1); scaled by the height 5 it reaches the plane at (-1, 0.5).
    lm::intersectPlaneZ0(p, down.data(), Vector3f(0, 0, 5), out);
    expectArray(out, {-1, 0.5f}, 1e-5f);
}

TEST(RayTest, ImageToPlaneZ0) {
    // Working focal lengths are negative: pixel (420, 190) is the normalised
    // point (-0.2, 0.1), which a camera 5 above the plane sees at (1, -0.5).
    const trelvo::MobileCamera camera(500, 500, 320, 240, 640, 480);
    const std::vector<float> down = pose3x4(rot(0, 0, 0), 0, 0, -5);
    // Normalised x is (420 - 320) / -500 = -0.2 and y is (190 - 240) / -500 = 0.1. With positive
    // focal lengths the plane point would come out mirrored.
    const float pixel[2] = {420, 190};
    float out[2] = {0, 0};
    ASSERT_TRUE(lm::imageToPlaneZ0(pixel, camera, down.data(), Vector3f(0, 0, 5), out));
    expectArray(out, {1, -0.5f}, 1e-5f);
}

TEST(PoseHelpersTest, PoseConversions) {
    const std::vector<float> r = rot(0.5f, -0.3f, 0.8f);
    const Vector3f c(1, -2, 3);
    const Vector3f t = -(eigen3(r.data()) * c);
    const std::vector<float> pose = pose3x4(r, t.x(), t.y(), t.z());
    float centre[3];
    // Undoes the line that built t: the centre is -R^T t. The array and the vector overload must
    // give the same point.
    lm::getCameraCenter(pose.data(), centre);
    expectArray(centre, {1, -2, 3}, 1e-5f);
    const trelvo::Vector3d cv = lm::getCameraCenter(pose.data());
    EXPECT_NEAR(cv.z, 3.0f, 1e-5f);
    float copy[12];
    lm::copyPose(copy, pose.data());
    expectArray(copy, pose, 0);

    const trelvo::Rotation rotation(0.5f, -0.3f, 0.8f);
    FMatrix m;
    lm::rotationTranslationToMatrix(m, rotation, trelvo::Vector3d(4, 5, 6));
    // The helper sizes a default-built matrix itself. This is an assertion because the next line
    // reads 16 elements.
    ASSERT_EQ(m.rows, 4u);
    expectArray(m.data, {r[0], r[1], r[2], 4, r[3], r[4], r[5], 5, r[6], r[7], r[8], 6, 0, 0, 0, 1}, 0);

    trelvo::Vector4d q;
    lm::quaternionFromMatrix(q, m);
    const trelvo::Vector4d qWant = rotation.getQuaternion();
    // q and -q describe the same rotation, so comparing components also pins the sign that the
    // conversion picks.
    EXPECT_FLOAT_EQ(q.x, qWant.x);
    EXPECT_FLOAT_EQ(q.w, qWant.w);
    const float tr[3] = {4, 5, 6};
    // This target is sized beforehand, unlike the default-built matrices passed to the other
    // helpers in this test.
    FMatrix fromQ(4, 4);
    lm::poseToMatrix(fromQ, q, tr);
    expectArray(fromQ.data, std::vector<float>(m.data, m.data + 16), 1e-5f);

    FMatrix euler;
    lm::poseFromEulerRadians(euler, 0.5f, -0.3f, 0.8f, 4, 5, 6);
    expectArray(euler.data, std::vector<float>(m.data, m.data + 16), 1e-6f);

    FMatrix inv;
    lm::invertRigidTransform(inv, m);
    const FMatrix prod = m * inv;
    expectArray(prod.data, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-5f);
    // Input and output are the same matrix, so rotation and translation must be read before they
    // are overwritten.
    lm::invertRigidTransform(inv, inv);  // in place gives m back
    expectArray(inv.data, std::vector<float>(m.data, m.data + 16), 1e-5f);

    float colMajor[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) colMajor[j * 4 + i] = m(i, j);
    FMatrix back;
    lm::setFromColumnMajor(back, colMajor);
    expectArray(back.data, std::vector<float>(m.data, m.data + 16), 0);
}

TEST(PoseHelpersTest, AlignPoseToGravity) {
    struct Case {
        trelvo::Vector3d angles;
        trelvo::Vector3d gravity;
    };
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, {0, 0, 9.81f}}, {{-0.4f, 0.7f, 2.0f}, {0.3f, -0.2f, -9.7f}},
        {{0, 0, 0}, {0, 0, 1}},               {{1.2f, -0.5f, 0.4f}, {1, 2, 3}},
        {{0.0f, 0.0f, 1.0f}, {0, 0.0436f, 1}},
    };
    for (const Case& c : cases) {
        for (bool tilt : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z << " tilt " << tilt);
            FMatrix pose;
            lm::poseFromEulerRadians(pose, c.angles.x, c.angles.y, c.angles.z, 1, 2, 3);
            FMatrix out;
            // With tilt set, the pose is first turned by a small fixed angle about x. Both
            // settings must give a pure rotation whose z column is the unit gravity vector.
            lm::alignPoseToGravity(out, pose, c.gravity, tilt);
            ASSERT_EQ(out.rows, 4u);
            for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(out.data[i]));
            const Eigen::Matrix4f e = Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(out.data);
            const Eigen::Matrix3f rr = e.topLeftCorner<3, 3>();
            EXPECT_TRUE((rr * rr.transpose()).isApprox(Eigen::Matrix3f::Identity(), 1e-5f));
            // z follows gravity; the translation is the (tilted) pose's.
            const Vector3f g = Vector3f(c.gravity.x, c.gravity.y, c.gravity.z).normalized();
            EXPECT_TRUE(rr.col(2).isApprox(g, 1e-5f));
            // The tilt of about 2.5 degrees is applied from the left, so it turns the translation
            // as well as the axes.
            const std::vector<float> tiltR = rot(tilt ? -0.04363323f : 0.0f, 0, 0);
            const Vector3f tWant = eigen3(tiltR.data()) * Vector3f(1, 2, 3);
            EXPECT_TRUE((e.topRightCorner<3, 1>().isApprox(tWant, 1e-5f)));
            EXPECT_EQ(e.row(3), Eigen::RowVector4f(0, 0, 0, 1));
            // Checked only without tilt, as the tilted path also corrects the heading and x is
            // then no longer this plain projection.
            if (!tilt) {
                // x is the pose's x axis projected onto the plane normal to g.
                const Vector3f x(pose(0, 0), pose(1, 0), pose(2, 0));
                // Taking away the part along g leaves x in the plane at right angles to gravity.
                // Normalising is needed because the projection is shorter than the unit axis.
                const Vector3f xp = (x - g * g.dot(x)).normalized();
                EXPECT_TRUE(rr.col(0).isApprox(xp, 1e-5f));
            }

            // The column-major array form gives the same matrix.
            float pc[16], oc[16], gv[3] = {c.gravity.x, c.gravity.y, c.gravity.z};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) pc[j * 4 + i] = pose(i, j);
            lm::alignPoseToGravity(oc, pc, gv, tilt);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) EXPECT_EQ(oc[j * 4 + i], out(i, j));
        }
    }

    // Gravity along the tilted pose's own z axis: the heading correction
    // compares two nearly equal directions and must stay finite.
    for (int i = 0; i < 200; ++i) {
        FMatrix pose;
        lm::poseFromEulerRadians(pose, 0.013f * i, -0.007f * i, 0.031f * i, 1, 2, 3);
        const trelvo::Rotation rx(-0.04363323f, 0.0f, 0.0f);
        FMatrix tiltM(4, 4);
        rx.getRotationMatrix4x4(tiltM.data);
        // Repeats the tilt in the same order, tilt times pose, so that column 2 of q is the z axis
        // the function sees. Rounding could push the cosine of nearly equal directions past 1,
        // where acos gives NaN.
        const FMatrix q = tiltM * pose;
        FMatrix out;
        lm::alignPoseToGravity(out, pose, trelvo::Vector3d(q(0, 2), q(1, 2), q(2, 2)), true);
        for (uint32_t k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(out.data[k])) << i;
    }

    FMatrix pose;
    lm::poseFromEulerRadians(pose, 0.1f, 0.2f, 0.3f, 1, 2, 3);
    FMatrix out;
    // Zero gravity has no direction to align to. The pose comes back unchanged, and even the
    // requested tilt is left out.
    lm::alignPoseToGravity(out, pose, trelvo::Vector3d(0, 0, 0), true);
    expectArray(out.data, std::vector<float>(pose.data, pose.data + 16), 0);
}

TEST(PoseHelpersTest, QuadsAndSegments) {
    const float ccw[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float cw[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float degenerate[8] = {0, 0, 0, 0, 1, 1, 0, 1};
    struct Case {
        const float* quad;
        float x, y;
        bool inside;
    };
    // The corners must run counter-clockwise: the centre of the same square listed clockwise
    // counts as outside. Points on an edge are outside too. In the last case the point lies within
    // the remaining triangle, but the repeated corner makes an edge of length zero and the test
    // fails.
    const Case cases[] = {
        {ccw, 0.5f, 0.5f, true}, {cw, 0.5f, 0.5f, false}, {ccw, 1.5f, 0.5f, false},
        {ccw, 0.5f, 0.0f, false}, {degenerate, 0.2f, 0.5f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(lm::pointInQuad(c.quad, c.x, c.y), c.inside) << c.x << ", " << c.y;

    // Each segment is a start point followed by its direction, not two end points: the second one
    // starts at (5, 5) and has length 0.
    const float segments[12] = {0, 0, 3, 4, 5, 5, 0, 0, 1, 1, -2, 0};
    float normals[6], lengths[3];
    lm::segmentNormals(segments, 3, normals, lengths);
    expectArray(lengths, {5, 0, 2}, 0);
    // The normal is (dy, -dx) / length, so (3, 4) gives (0.8, -0.6). A segment of length zero gets
    // the normal (0, 0) instead of a division by zero.
    expectArray(normals, {0.8f, -0.6f, 0, 0, 0, 1}, 1e-7f);
}
