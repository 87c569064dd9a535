/*
 * Checks the vector and rotation types by feeding them inputs whose results can be worked out by
 * hand. Plain arithmetic on small numbers is compared exactly, while results that pass through
 * square roots or trigonometry are compared within a tolerance by the three helpers below. Most
 * rotation tests go both ways: a matrix, quaternion, Euler triple or axis with angle is turned
 * into another form and back, and the two matrices must agree element by element. Cases that share
 * a check sit in local tables walked by one loop. The tests share no mutable state, so they can
 * run in any order.
 */
#include <trelvo/Rotation.h>
#include <trelvo/Vectors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using trelvo::Rotation;
using trelvo::Vector2d;
using trelvo::Vector2di;
using trelvo::Vector3d;
using trelvo::Vector4d;

namespace {

// Rounds to the same float as the literal 3.1415927f used further down, so both spellings can be
// mixed in exact comparisons.
const float kPi = 3.14159265358979f;

void expectVec3Near(const Vector3d& a, const Vector3d& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectVec4Near(const Vector4d& a, const Vector4d& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// Compares the stored elements, not the angle between the rotations, so it also works on matrices
// that are no rotations. Element i is row i / 3, column i % 3; a failure at element 5 means row 1,
// column 2.
void expectRotNear(const Rotation& a, const Rotation& b, float tol) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

}  // namespace

TEST(Vectors, LayoutIsPlainFloatsInOrder) {
    // The sizes leave no room for padding or a virtual table pointer. A member added to one of
    // these types stops the build here instead of shifting data that is copied as raw floats.
    static_assert(sizeof(Vector2d) == 2 * sizeof(float), "Vector2d layout");
    static_assert(sizeof(Vector2di) == 2 * sizeof(int), "Vector2di layout");
    static_assert(sizeof(Vector3d) == 3 * sizeof(float), "Vector3d layout");
    static_assert(sizeof(Vector4d) == 4 * sizeof(float), "Vector4d layout");
    static_assert(sizeof(Rotation) == 9 * sizeof(float), "Rotation layout");
    static_assert(std::is_trivially_copyable<Vector3d>::value, "copied by bytes");
    static_assert(std::is_standard_layout<Rotation>::value, "fixed layout");
    Vector4d v(1, 2, 3, 4);
    const float* f = &v.x;
    EXPECT_EQ(f[3], 4.0f);
}

TEST(Vectors, Construction) {
    EXPECT_TRUE(Vector2d().isNull());
    EXPECT_EQ(Vector2d(3.0f), Vector2d(3.0f, 3.0f));
    EXPECT_TRUE(Vector2di().isNull());
    EXPECT_EQ(Vector2di(7), Vector2di(7, 7));
    EXPECT_TRUE(Vector3d().isNull());
    EXPECT_EQ(Vector3d(2.0f), Vector3d(2.0f, 2.0f, 2.0f));

    // Unlike the other vectors, a default Vector4d is not null: w starts at 1, which makes it the
    // identity quaternion. setZero clears w too, so it is not the same as assigning a default
    // value.
    Vector4d q;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_FALSE(q.isNull());
    q.setZero();
    EXPECT_EQ(q.w, 0.0f);
    EXPECT_TRUE(q.isNull());

    Vector3d z(1, 2, 3);
    z.setZero();
    EXPECT_TRUE(z.isNull());
}

// Exact comparison is fine here because small integers and divisions by powers of two have no
// rounding in float. The norm is exact as well: 9 + 16 = 25, whose root is 5.
TEST(Vectors, Vector2dArithmetic) {
    const Vector2d a(3, 4), b(1, 2);
    EXPECT_EQ(a + b, Vector2d(4, 6));
    EXPECT_EQ(a - b, Vector2d(2, 2));
    EXPECT_EQ(a * 2.0f, Vector2d(6, 8));
    EXPECT_EQ(a.cwiseProduct(b), Vector2d(3, 8));
    EXPECT_EQ(a.cwiseQuotient(b), Vector2d(3, 2));
    EXPECT_EQ(a.dot(b), 11.0f);
    EXPECT_EQ(a.squaredNorm(), 25.0f);
    EXPECT_EQ(a.norm(), 5.0f);

    Vector2d c = a;
    // Comparing addresses shows that the operator returns the object itself and not a copy, which
    // chained assignments rely on.
    EXPECT_EQ(&(c += b), &c);
    EXPECT_EQ(c, Vector2d(4, 6));
    c -= b;
    EXPECT_EQ(c, a);
    c *= 4.0f;
    EXPECT_EQ(c, Vector2d(12, 16));
    c /= 8.0f;
    EXPECT_EQ(c, Vector2d(1.5f, 2.0f));
    EXPECT_NE(c, a);
}

// The order is lexicographic: x decides, and y counts only when the x values are equal. So (1, 5)
// comes before (2, 0) although 5 > 0. Equal vectors must give false both ways, as sorted
// containers need a strict order.
TEST(Vectors, Vector2dOrdering) {
    struct Case {
        Vector2d a, b;
        bool less;
    } cases[] = {
        {{1, 5}, {2, 0}, true},
        {{2, 0}, {1, 5}, false},
        {{1, 2}, {1, 3}, true},
        {{1, 3}, {1, 2}, false},
        {{1, 2}, {1, 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.x << "," << c.a.y << " < " << c.b.x << "," << c.b.y;
    }
}

TEST(Vectors, Vector2diComparison) {
    EXPECT_EQ(Vector2di(1, 2), Vector2di(1, 2));
    EXPECT_NE(Vector2di(1, 2), Vector2di(2, 1));
    EXPECT_FALSE(Vector2di(0, 1).isNull());
}

TEST(Vectors, Vector3dArithmetic) {
    const Vector3d a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(-a, Vector3d(-1, -2, -3));
    EXPECT_EQ(a + b, Vector3d(5, 7, 9));
    EXPECT_EQ(b - a, Vector3d(3, 3, 3));
    EXPECT_EQ(a * 2.0f, Vector3d(2, 4, 6));
    EXPECT_EQ(b / 2.0f, Vector3d(2, 2.5f, 3));
    EXPECT_EQ(a.dot(b), 32.0f);
    // Worked out: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). The next line fixes the
    // handedness, with x cross y giving +z.
    EXPECT_EQ(a.cross(b), Vector3d(-3, 6, -3));
    EXPECT_EQ(Vector3d(1, 0, 0).cross(Vector3d(0, 1, 0)), Vector3d(0, 0, 1));
    EXPECT_EQ(a.squaredNorm(), 14.0f);
    EXPECT_EQ(Vector3d(2, 3, 6).norm(), 7.0f);

    Vector3d c = a;
    EXPECT_EQ(&(c += b), &c);
    EXPECT_EQ(c, Vector3d(5, 7, 9));
    EXPECT_EQ(&(c -= a), &c);
    EXPECT_EQ(c, b);
    EXPECT_EQ(&(c *= 2.0f), &c);
    EXPECT_EQ(c, Vector3d(8, 10, 12));
    EXPECT_EQ(&(c /= 4.0f), &c);
    EXPECT_EQ(c, Vector3d(2, 2.5f, 3));
}

TEST(Vectors, Vector3dNormalize) {
    const Vector3d n = Vector3d(0, 3, 4).getNormalized();
    expectVec3Near(n, Vector3d(0, 0.6f, 0.8f), 1e-7f);
    Vector3d m(0, 3, 4);
    m.normalize();
    // Exact on purpose: normalising in place and returning a normalised copy must give the same
    // floats.
    EXPECT_EQ(m, n);

    // No guard: 0/0 gives not-a-number in every component.
    const Vector3d zero = Vector3d().getNormalized();
    EXPECT_TRUE(std::isnan(zero.x));
    EXPECT_TRUE(std::isnan(zero.y));
    EXPECT_TRUE(std::isnan(zero.z));
}

// Same rule as for two components, with z as the last resort: (1, 2, 9) is less than (1, 3, 0)
// because y settles it before z is looked at.
TEST(Vectors, Vector3dOrdering) {
    struct Case {
        Vector3d a, b;
        bool less;
    } cases[] = {
        {{1, 5, 5}, {2, 0, 0}, true},
        {{2, 0, 0}, {1, 5, 5}, false},
        {{1, 2, 9}, {1, 3, 0}, true},
        {{1, 3, 0}, {1, 2, 9}, false},
        {{1, 2, 3}, {1, 2, 4}, true},
        {{1, 2, 4}, {1, 2, 3}, false},
        {{1, 2, 3}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.x << "," << c.a.y << "," << c.a.z;
    }
}

TEST(Vectors, Vector4dArithmetic) {
    const Vector4d a(1, 2, 3, 4), b(4, 3, 2, 1);
    const Vector4d neg = -a;
    // EXPECT_NEAR passes when the difference is at most the bound, so a tolerance of 0 asks for
    // equality and still reports each component on its own.
    expectVec4Near(neg, Vector4d(-1, -2, -3, -4), 0);
    expectVec4Near(a + b, Vector4d(5, 5, 5, 5), 0);
    expectVec4Near(a - b, Vector4d(-3, -1, 1, 3), 0);
    expectVec4Near(a * 2.0f, Vector4d(2, 4, 6, 8), 0);
    expectVec4Near(a / 2.0f, Vector4d(0.5f, 1, 1.5f, 2), 0);
    EXPECT_EQ(a.dot(b), 20.0f);
    EXPECT_EQ(a.squaredNorm(), 30.0f);
    EXPECT_EQ(Vector4d(1, 1, 1, 1).norm(), 2.0f);

    Vector4d c = a;
    // The four steps undo each other in pairs, so c has to end where it began.
    EXPECT_EQ(&(c += b), &c);
    EXPECT_EQ(&(c -= b), &c);
    EXPECT_EQ(&(c *= 3.0f), &c);
    EXPECT_EQ(&(c /= 3.0f), &c);
    expectVec4Near(c, a, 1e-6f);
}

TEST(Rotation, DefaultAndMatrixAccess) {
    const Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r(i, j), i == j ? 1.0f : 0.0f);

    // Nine different values, so a swapped row and column cannot go unnoticed. They are stored row
    // by row: (0, 2) is element 2 and (1, 2) is element 3*1 + 2 = 5.
    const float rows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Rotation a(rows);
    EXPECT_EQ(a(0, 2), 3.0f);
    EXPECT_EQ(a(2, 0), 7.0f);
    a(1, 2) = 60.0f;
    EXPECT_EQ(a.m[5], 60.0f);

    float out[9];
    a.getRotationMatrix(out);
    EXPECT_EQ(out[5], 60.0f);
    // Loading the rows again must overwrite the 60 written through operator(), which brings
    // element (1, 2) back to 6.
    a.setFromRotationMatrix(rows);
    EXPECT_EQ(a(1, 2), 6.0f);

    Rotation b;
    const Rotation& ref = (b = a);
    EXPECT_EQ(&ref, &b);
    EXPECT_EQ(b(2, 1), 8.0f);
    b.setNoRotation();
    expectRotNear(b, Rotation(), 0);
}

TEST(Rotation, Matrix4x4RoundTrip) {
    // This is no rotation matrix, and that is intended: the copy to and from 4x4 must carry the
    // values as they are, without normalising them.
    const float rows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Rotation a(rows);
    float m16[16];
    a.getRotationMatrix4x4(m16);
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m16[i], expected[i]) << i;

    // The translation row and column are ignored on the way back.
    float mv[16] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 50, 60, 70, 1};
    Rotation b;
    b.setFromModelviewMatrix(mv);
    expectRotNear(b, a, 0);
}

TEST(Rotation, QuaternionConversions) {
    struct Case {
        const char* name;
        float rows[9];
        // Ordered x, y, z, w, with the scalar part last, so the identity is (0, 0, 0, 1).
        Vector4d quaternion;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {"half turn about Z (step 4)", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},
        {"half turn about X (step 2)", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
        {"half turn about Y (step 3)", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},
        {"quarter turn about Z", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0.70710677f, 0.70710677f}},
        {"quarter turn about X", {1, 0, 0, 0, 0, -1, 0, 1, 0}, {0.70710677f, 0, 0, 0.70710677f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rotation r(c.rows);
        // q and -q describe the same rotation, but the table pins one sign. The half turns are the
        // hard cases: w is 0 there, so the axis cannot be found by dividing by w and has to come
        // from the diagonal, which is (-1, -1, 1) for a half turn about Z.
        expectVec4Near(r.getQuaternion(), c.quaternion, 1e-6f);
        Rotation back;
        back.setFromQuaternion(c.quaternion);
        expectRotNear(back, r, 1e-6f);
        expectRotNear(Rotation(c.quaternion), r, 1e-6f);
    }
}

TEST(Rotation, QuaternionIsNormalisedButInputIsNot) {
    // A scaled matrix still gives a unit quaternion.
    const float rows[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    EXPECT_NEAR(Rotation(rows).getQuaternion().norm(), 1.0f, 1e-6f);
    // setFromQuaternion uses the formula as is: a quaternion of length 2 does
    // not give a rotation.
    Rotation r;
    r.setFromQuaternion(Vector4d(0, 0, 0, 2));
    // The first element is 1 - 2*(y*y + z*z). With only w set it stays 1 whatever the length, so
    // this input alone would not show the missing normalisation; z = 2 does, with 1 - 2*4 = -7.
    EXPECT_EQ(r(0, 0), 1.0f);
    r.setFromQuaternion(Vector4d(0, 0, 2, 0));
    EXPECT_EQ(r(0, 0), -7.0f);
}

TEST(Rotation, EulerAngles) {
    struct Case {
        Vector3d radians;
        Vector3d point;
        Vector3d rotated;
    } cases[] = {
        {{0, 0, kPi / 2}, {1, 0, 0}, {0, 1, 0}},
        {{kPi / 2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, kPi / 2, 0}, {0, 0, 1}, {1, 0, 0}},
        // X first, then Z: (0, 1, 0) -> (0, 0, 1) about X, unchanged about Z.
        {{kPi / 2, 0, kPi / 2}, {0, 1, 0}, {0, 0, 1}},
        // (1, 0, 0) stays under X, then goes to (0, 1, 0) about Z.
        {{kPi / 2, 0, kPi / 2}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Rotation r(c.radians);
        // The last two cases use the same angles and settle the order of turns. If Z were applied
        // first, (0, 1, 0) would go to (-1, 0, 0) and stay there under X, instead of ending at (0,
        // 0, 1).
        expectVec3Near(r.rotatePoint(c.point), c.rotated, 1e-6f);
        const Rotation r2(c.radians.x, c.radians.y, c.radians.z);
        expectRotNear(r2, r, 0);
        // The angles read back must be the ones put in, not just another triple that gives the
        // same rotation.
        expectVec3Near(r.getEulerAngleRadians(), c.radians, 1e-5f);
    }

    const Rotation z90(0, 0, kPi / 2);
    expectVec3Near(z90.getEulerAngleDegrees(), Vector3d(0, 0, 90), 1e-4f);

    Rotation d;
    d.setFromEulerAngleDegrees(Vector3d(10, -20, 30));
    expectVec3Near(d.getEulerAngleDegrees(), Vector3d(10, -20, 30), 1e-3f);
    Rotation rr;
    rr.setFromEulerAngleRadians(Vector3d(10 * 0.017453292f, -20 * 0.017453292f, 30 * 0.017453292f));
    // Tolerance 0: setting degrees must give the same floats as converting each angle to radians
    // first and setting those.
    expectRotNear(d, rr, 0);
}

TEST(Rotation, EulerAtGimbalLockStaysFinite) {
    // With a pitch of plus or minus 90 degrees the X and Z turns share one axis, so only their
    // combination is defined and just y is checked. The bound is wide because the arcsine is steep
    // near 1: an error of 6e-8 in the sine already moves the angle by about 3.5e-4.
    for (float pitch : {kPi / 2, -kPi / 2}) {
        const Vector3d e = Rotation(0, pitch, 0).getEulerAngleRadians();
        EXPECT_FALSE(std::isnan(e.y));
        EXPECT_NEAR(e.y, pitch, 1e-3f);
    }
}

TEST(Rotation, AxisAngle) {
    struct Case {
        const char* name;
        float rows[9];
        // The axis is in x, y, z and the angle in radians in w. The identity has no axis of its
        // own and is reported as (1, 0, 0) with angle 0. Angles come back positive: a turn of -90
        // degrees about Y reads as +90 degrees about -Y.
        Vector4d axisAngle;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0}},
        {"half turn about Z", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 3.1415927f}},
        {"half turn about X", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 3.1415927f}},
        {"half turn about Y", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 3.1415927f}},
        {"quarter turn about Z", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, kPi / 2}},
        {"quarter turn about -Y", {0, 0, -1, 0, 1, 0, 1, 0, 0}, {0, -1, 0, kPi / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rotation r(c.rows);
        expectVec4Near(r.getAxisAngle(), c.axisAngle, 1e-6f);
        Rotation back;
        back.setFromAxisAngle(c.axisAngle);
        expectRotNear(back, r, 1e-6f);
    }

    // Half turn about (1, 1, 0)/sqrt 2: the symmetric case picks the axis
    // from the diagonal.
    Rotation h;
    h.setFromAxisAngle(Vector4d(0.70710677f, 0.70710677f, 0, 3.1415927f));
    // In a half turn the matrix equals its transpose, so the differences of opposite elements,
    // which normally give the axis, are all 0. The diagonal is (0, 0, -1) here, and sqrt((0 + 1) /
    // 2) = 0.7071 gives x and y, but without a sign.
    const Vector4d aa = h.getAxisAngle();
    EXPECT_EQ(aa.w, 3.1415927f);
    EXPECT_NEAR(std::fabs(aa.x), 0.70710677f, 1e-3f);
    EXPECT_NEAR(std::fabs(aa.y), 0.70710677f, 1e-3f);
    EXPECT_NEAR(aa.z, 0.0f, 1e-3f);
    // The axis and its negative are the same half turn, so either is accepted. x and y must still
    // agree in sign, because (1, -1, 0) would be a different rotation.
    EXPECT_GT(aa.x * aa.y, 0.0f);
}

TEST(Rotation, ProductInverseAndPoints) {
    const Rotation a(0.3f, -0.2f, 1.1f), b(-0.7f, 0.4f, 0.25f);
    const Vector3d p(1, -2, 0.5f);
    // The right-hand factor is applied to the point first, as with matrices acting on column
    // vectors.
    expectVec3Near((a * b).rotatePoint(p), a.rotatePoint(b.rotatePoint(p)), 1e-5f);
    expectRotNear(a * a.inverse(), Rotation(), 1e-6f);
    const Rotation t = a.inverse();
    // Equal without tolerance: the inverse is the transpose, so its elements are moved and not
    // recomputed.
    EXPECT_EQ(t(0, 1), a(1, 0));
    EXPECT_EQ(t(2, 0), a(0, 2));
    // Non-commutative order: this * o.
    const float r1[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
    const float r2[9] = {1, 0, 0, 3, 1, 0, 0, 0, 1};
    const Rotation prod = Rotation(r1) * Rotation(r2);
    // Row (1, 2, 0) times column (1, 3, 0) gives 1 + 6 = 7. In the opposite order this element
    // would be 1, so it is the one that tells the orders apart.
    EXPECT_EQ(prod(0, 0), 7.0f);
    EXPECT_EQ(prod(1, 0), 3.0f);
}

TEST(Rotation, AngleAndEquality) {
    struct Case {
        float angle;
        bool equal;
    } cases[] = {{0.0f, true}, {0.005f, true}, {0.01f, true}, {0.012f, false}, {0.5f, false}};
    const Rotation base(0.2f, 0.1f, -0.3f);
    for (const Case& c : cases) {
        Rotation delta;
        delta.setFromAxisAngle(Vector4d(0, 0.6f, 0.8f, c.angle));
        // The axis (0, 0.6, 0.8) has length 1, so delta turns by exactly c.angle, and that is also
        // the angle between base and other. The table puts the limit of isEqual between 0.01 and
        // 0.012 radians.
        const Rotation other = delta * base;
        EXPECT_NEAR(base.getAngleToRotation(other), c.angle, 2e-3f) << c.angle;
        EXPECT_EQ(base.isEqual(other), c.equal) << c.angle;
    }
    EXPECT_EQ(Rotation().getAngleToRotation(Rotation()), 0.0f);
    const float halfZ[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    EXPECT_NEAR(Rotation().getAngleToRotation(Rotation(halfZ)), kPi, 1e-3f);
    // A trace beyond that of a rotation: angle 0, never NaN.
    const float big[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    // The cosine is (trace - 1) / 2, here (6 - 1) / 2 = 2.5, for which the arccosine is not a
    // number. It has to be limited to 1, giving angle 0. The next matrix has trace -3, so -2 is
    // limited to -1 and gives pi.
    EXPECT_EQ(Rotation().getAngleToRotation(Rotation(big)), 0.0f);
    const float neg[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    EXPECT_EQ(Rotation().getAngleToRotation(Rotation(neg)), 3.1415927f);
}

TEST(Rotation, Interpolation) {
    const Rotation a(0, 0, 0.2f), b(0, 0, 1.0f);
    expectRotNear(a.interpolateRotation(b, 0.0f), a, 1e-6f);
    expectRotNear(a.interpolateRotation(b, 1.0f), b, 1e-6f);
    // Halfway between 0.2 and 1.0 about Z.
    EXPECT_NEAR(a.interpolateRotation(b, 0.5f).getEulerAngleRadians().z, 0.6f, 1e-4f);

    // Quaternions on opposite hemispheres: the blend takes the shorter way
    // (170 deg and -170 deg meet at 180, not at 0).
    const Rotation p(0, 0, 170 * kPi / 180), n(0, 0, -170 * kPi / 180);
    // Confirms that the inputs really trigger the case: the dot product is cos(170 degrees), about
    // -0.98. A blend that kept both signs would pass through the identity.
    EXPECT_LT(p.getQuaternion().dot(n.getQuaternion()), 0.0f);
    const Rotation mid = p.interpolateRotation(n, 0.5f);
    EXPECT_NEAR(mid.getAngleToRotation(Rotation(0, 0, kPi)), 0.0f, 1e-3f);

    // t is not clamped, and the blend is linear in the quaternion, not
    // spherical: t = 2 gives 2*atan2(2 sin .5 - sin .1, 2 cos .5 - cos .1).
    EXPECT_NEAR(a.interpolateRotation(b, 2.0f).getEulerAngleRadians().z, 1.69262f, 1e-3f);
}
