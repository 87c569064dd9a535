/*
 * Checks the engine's matrix, quaternion, vector, plane, box and frustum arithmetic, then the
 * colour, material and vertex types used for rendering. Most tests walk a table of inputs and
 * expected results, passing them through the small comparison helpers below. Later tests lean on
 * conventions pinned by earlier ones: sixteen floats with the translation in elements 12 to 14, A
 * * B applying B first, and clip depth from 0 to 1 unless a frustum is told otherwise. Exact
 * comparison is used mainly where the results are representable, and a tolerance where
 * trigonometry or division rounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line2d.h"
#include "engine/core/plane3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SColor.h"
#include "engine/video/materials/SMaterial.h"

using namespace vela;
using namespace vela::core;

namespace {

// Takes the values in the matrix's storage order, four consecutive floats per basis vector and the
// translation last. v must hold at least 16 values, since the vector's index operator checks
// nothing.
CMatrix4 fromValues(const std::vector<f32>& v) {
  CMatrix4 m(CMatrix4::EM4CONST_NOTHING);
  for (u32 i = 0; i < 16; ++i) m[i] = v[i];
  return m;
}

void expectMatrixNear(const CMatrix4& a, const CMatrix4& b, f32 tol, const char* what) {
  for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " element " << i;
}

void expectVecNear(const vector3df& a, const vector3df& b, f32 tol, const char* what = "") {
  EXPECT_NEAR(a.X, b.X, tol) << what;
  EXPECT_NEAR(a.Y, b.Y, tol) << what;
  EXPECT_NEAR(a.Z, b.Z, tol) << what;
}

TEST(CoreMatrix, ProductAndTransforms) {
  std::vector<f32> a, b;
  for (int i = 0; i < 16; ++i) {
    a.push_back(static_cast<f32>(i + 1));
    b.push_back(static_cast<f32>(i + 17));
  }
  const CMatrix4 p = fromValues(a) * fromValues(b);
  // Element 0 combines the first four values of b with every fourth value of a: 17*1 + 18*5 + 19*9
  // + 20*13 = 538. Swapped factors would give other numbers, so the table fixes the order too.
  const f32 want[16] = {538, 612, 686, 760, 650, 740, 830, 920, 762, 868, 974, 1080, 874, 996, 1118, 1240};
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(p[i], want[i]) << i;
  CMatrix4 q(CMatrix4::EM4CONST_NOTHING);
  q.setbyproduct_nocheck(fromValues(a), fromValues(b));
  // The three ways to multiply must agree to the last bit. The *= form also has to cope with its
  // target being the left factor.
  EXPECT_TRUE(q == p);
  CMatrix4 r = fromValues(a);
  r *= fromValues(b);
  EXPECT_TRUE(r == p);

  // A * B applies B first.
  CMatrix4 t, s;
  t.setTranslation(vector3df(1, 2, 3));
  s.setScale(vector3df(2, 3, 4));
  struct Case {
    vector3df in, viaTS, viaST;
  };
  // First row traced: scaling (1, 1, 1) gives (2, 3, 4) and moving it gives (3, 5, 7). The other
  // way round, moving gives (2, 3, 4) and scaling gives (4, 9, 16).
  const Case cases[] = {{{1, 1, 1}, {3, 5, 7}, {4, 9, 16}}, {{0, 0, 0}, {1, 2, 3}, {2, 6, 12}}, {{-1, 2, 0.5f}, {-1, 8, 5}, {0, 12, 14}}};
  for (const Case& c : cases) {
    vector3df o;
    (t * s).transformVect(o, c.in);
    EXPECT_EQ(o, c.viaTS);
    vector3df inPlace = c.in;
    (s * t).transformVect(inPlace);
    // The form with one argument overwrites its input, so it must read the three components before
    // writing them.
    EXPECT_EQ(inPlace, c.viaST);
    // Directions ignore the translation, so only the scale of t * s shows up in the result.
    vector3df dir = c.in;
    (t * s).rotateVect(dir);
    EXPECT_EQ(dir, vector3df(c.in.X * 2, c.in.Y * 3, c.in.Z * 4));
  }
  EXPECT_EQ(t.getTranslation(), vector3df(1, 2, 3));
  f32 out4[4];
  t.transformVect(out4, vector3df(1, 1, 1));
  // The fourth component stays 1 for a matrix without a perspective part, so no division is
  // needed.
  EXPECT_EQ(out4[3], 1.f);
  // Element 1 of the transpose is element 4 of the source, which holds 5.
  EXPECT_EQ(fromValues(a).getTransposed()[1], 5.f);
  EXPECT_EQ(fromValues(a).getTransposed()[4], 2.f);
}

TEST(CoreMatrix, InverseCases) {
  struct Case {
    std::vector<f32> m;
    bool invertible;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}, true},
      {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -5, 2, 1}, true},
      {{1, 2, 0, 1, 3, 1, 4, 0, 0, 2, 1, 5, 1, 0, 3, 2}, true},
      {{1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 3, 1, 2, 0}, false},  // two proportional columns
      {std::vector<f32>(16, 0.f), false},
      {{1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f}, false},  // det 1e-40
  };
  for (const Case& c : cases) {
    const CMatrix4 m = fromValues(c.m);
    CMatrix4 inv(CMatrix4::EM4CONST_NOTHING);
    // Fills the output with a value that no expected inverse contains, so that a write during a
    // failed inversion can be seen.
    for (u32 i = 0; i < 16; ++i) inv[i] = 99.f;
    ASSERT_EQ(m.getInverse(inv), c.invertible);
    if (c.invertible) {
      // Both orders are multiplied because a wrong cofactor layout could pass a check of one side
      // for a symmetric matrix.
      expectMatrixNear(m * inv, CMatrix4(), 1e-5f, "m * inv");
      expectMatrixNear(inv * m, CMatrix4(), 1e-5f, "inv * m");
    } else {
      for (u32 i = 0; i < 16; ++i) EXPECT_EQ(inv[i], 99.f) << "output untouched";
      CMatrix4 copy = m;
      // The in-place form must also leave the matrix as it was when it fails, so a caller may go
      // on using it.
      EXPECT_FALSE(copy.makeInverse());
      EXPECT_TRUE(copy == m);
    }
  }
  // Exact inverse of scale and translation.
  CMatrix4 inv;
  // The first case scales by 2, 4, 8 and then moves by 1, 2, 3. Its inverse scales by 1/2, 1/4,
  // 1/8 and moves by -1/2, -2/4 and -3/8, which binary floats hold exactly.
  ASSERT_TRUE(fromValues(cases[0].m).getInverse(inv));
  EXPECT_EQ(inv[0], 0.5f);
  EXPECT_EQ(inv[5], 0.25f);
  EXPECT_EQ(inv[10], 0.125f);
  EXPECT_EQ(inv[12], -0.5f);
  EXPECT_EQ(inv[13], -0.5f);
  EXPECT_EQ(inv[14], -0.375f);
}

TEST(CoreMatrix, IdentityTestTolerance) {
  struct Case {
    u32 index;
    f32 delta;
    bool identity;
  };
  // The rows place the tolerance between 0.0000009 and 0.00001, on the diagonal as well as
  // elsewhere. The negative delta shows that the size of the deviation counts and not its sign.
  const Case cases[] = {{0, 0.0000005f, true}, {0, 0.00001f, false}, {12, 0.0000009f, true},
                        {12, 0.00001f, false}, {15, -0.00002f, false}, {3, 0.0f, true}};
  for (const Case& c : cases) {
    CMatrix4 m;
    m[c.index] += c.delta;
    EXPECT_EQ(m.isIdentity(), c.identity) << c.index << " " << c.delta;
  }
}

TEST(CoreMatrix, RotationRoundTripAndScale) {
  struct Case {
    vector3df degrees;
    vector3df scale;
    vector3df expected;
  };
  // Angles come back in the range 0 up to but not including 360, so -10 is expected as 350. With Y
  // at 90 the X and Z turns share one axis and only their difference is known: X 30 and Z 0 come
  // back as X 0 and Z -30, written as 330.
  const Case cases[] = {
      {{10, 20, 30}, {1, 1, 1}, {10, 20, 30}},
      {{-10, 0, 0}, {1, 1, 1}, {350, 0, 0}},
      {{0, -45, 0}, {1, 1, 1}, {0, 315, 0}},
      {{10, 20, 30}, {2, 3, 4}, {10, 20, 30}},   // scale divided out first
      {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {{0, 90, 0}, {1, 1, 1}, {0, 90, 0}},       // locked branch: X = 0
      {{30, 90, 0}, {1, 1, 1}, {0, 90, 330}},    // locked: roll folds into Z
  };
  for (const Case& c : cases) {
    CMatrix4 rot;
    rot.setRotationDegrees(c.degrees);
    CMatrix4 scale;
    scale.setScale(c.scale);
    // The scale is the right factor, so it acts before the rotation and stretches the basis
    // vectors without skewing them. That is what allows getRotationDegrees to divide it out.
    const CMatrix4 m = rot * scale;
    const vector3df got = m.getRotationDegrees();
    expectVecNear(got, c.expected, 0.01f, "angles");
    EXPECT_GE(got.X, 0.f);
    EXPECT_LT(got.X, 360.f);
    expectVecNear(m.getScale(), c.scale, 1e-5f, "scale");
  }
  // The signed diagonal without rotation.
  CMatrix4 s;
  s.setScale(vector3df(-2, 3, 0.5f));
  // Lengths of basis vectors could only give positive numbers. Without rotation the diagonal is
  // read directly, which keeps the -2.
  EXPECT_EQ(s.getScale(), vector3df(-2, 3, 0.5f));
  // setRotation leaves translation and the fourth row.
  CMatrix4 m;
  m.setTranslation(vector3df(7, 8, 9));
  // An unusual value in the fourth row, set before the rotation, so that a setter which rebuilt
  // the whole matrix would be noticed.
  m[3] = 0.5f;
  m.setRotationDegrees(vector3df(0, 0, 90));
  EXPECT_EQ(m.getTranslation(), vector3df(7, 8, 9));
  EXPECT_EQ(m[3], 0.5f);
  vector3df x(1, 0, 0);
  m.rotateVect(x);
  expectVecNear(x, vector3df(0, 1, 0), 1e-6f, "Z rotation turns +X to +Y");
  // Inverse rotation is the transpose.
  CMatrix4 r, ri;
  r.setRotationDegrees(vector3df(10, 20, 30));
  ri.setInverseRotationDegrees(vector3df(10, 20, 30));
  // Undoing a rotation needs the three turns in reverse order, so negating the angles in
  // setRotationDegrees would not give the same matrix.
  expectMatrixNear(r * ri, CMatrix4(), 1e-6f, "r * r^-1");
}

TEST(CoreMatrix, TransformBoxEx) {
  struct Case {
    vector3df rotation;
    vector3df translation;
    aabbox3df in;
    aabbox3df expected;
  };
  // A quarter turn about Z sends (x, y) to (-y, x). The Y range 2..5 becomes X -5..-2 and the X
  // range 1..4 becomes Y 1..4. In the last row the turned square needs a larger box, reaching the
  // square root of 2 instead of 1.
  const Case cases[] = {
      {{0, 0, 90}, {0, 0, 0}, {1, 2, 3, 4, 5, 6}, {-5, 1, 3, -2, 4, 6}},
      {{0, 0, 0}, {10, 0, 0}, {-1, -1, -1, 1, 1, 1}, {9, -1, -1, 11, 1, 1}},
      {{0, 0, 45}, {0, 0, 0}, {-1, -1, 0, 1, 1, 0}, {-1.4142135f, -1.4142135f, 0, 1.4142135f, 1.4142135f, 0}},
  };
  for (const Case& c : cases) {
    CMatrix4 m;
    m.setRotationDegrees(c.rotation);
    m.setTranslation(c.translation);
    aabbox3df box = c.in;
    m.transformBoxEx(box);
    expectVecNear(box.MinEdge, c.expected.MinEdge, 1e-5f, "min");
    expectVecNear(box.MaxEdge, c.expected.MaxEdge, 1e-5f, "max");
  }
}

TEST(CoreMatrix, CameraAndProjection) {
  CMatrix4 view;
  view.buildCameraLookAtMatrixLH(vector3df(0, 0, -10), vector3df(0, 0, 0), vector3df(0, 1, 0));
  struct Case {
    vector3df world, eye;
  };
  // The camera stands at z = -10 and looks along +Z, so depth in view space is world z plus 10
  // while X and Y stay.
  const Case cases[] = {{{0, 0, 0}, {0, 0, 10}}, {{1, 2, 3}, {1, 2, 13}}, {{0, 0, -10}, {0, 0, 0}}};
  for (const Case& c : cases) {
    vector3df o;
    view.transformVect(o, c.world);
    expectVecNear(o, c.eye, 1e-6f, "look-at");
  }
  // Looking along +X: world +X becomes depth.
  CMatrix4 side;
  side.buildCameraLookAtMatrixLH(vector3df(0, 0, 0), vector3df(5, 0, 0), vector3df(0, 1, 0));
  vector3df o;
  side.transformVect(o, vector3df(3, 0, 0));
  expectVecNear(o, vector3df(0, 0, 3), 1e-6f, "side view");

  CMatrix4 proj;
  proj.buildProjectionMatrixPerspectiveFovLH(PI / 2, 2.0f, 1.0f, 101.0f);
  // With a field of view of 90 degrees the vertical factor is 1 / tan(45) = 1, and the aspect
  // ratio of 2 halves the horizontal one.
  EXPECT_NEAR(proj[5], 1.0f, 1e-6f);
  EXPECT_NEAR(proj[0], 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(proj[10], 101.0f / 100.0f);
  // Copies view depth into the fourth component, which the division below then uses.
  EXPECT_EQ(proj[11], 1.0f);
  EXPECT_FLOAT_EQ(proj[14], -1.01f);
  EXPECT_EQ(proj[15], 0.0f);
  struct Depth {
    f32 z, ndc;
  };
  for (const Depth& d : {Depth{1.f, 0.f}, Depth{101.f, 1.f}}) {
    f32 h[4];
    proj.transformVect(h, vector3df(0, 0, d.z));
    // At z = 1 the numerator is 1.01 - 1.01 = 0. At z = 101 it is 102.01 - 1.01 = 101, divided by
    // 101 to give 1. Near and far thus map to 0 and 1.
    EXPECT_NEAR(h[2] / h[3], d.ndc, 1e-6f) << d.z;
  }
}

TEST(CoreQuaternion, NormalizeProductAndMatrices) {
  // Squared length exactly 1 stays bit-identical.
  quaternion unit(0.0f, 0.6f, 0.0f, 0.8f);
  // Makes sure that the chosen floats really sum to exactly 1 after rounding, which the bitwise
  // check below depends on.
  ASSERT_EQ(unit.X * unit.X + unit.Y * unit.Y + unit.Z * unit.Z + unit.W * unit.W, 1.0f);
  const quaternion before = unit;
  unit.normalize();
  // Compares bytes rather than values because a needless multiplication could change the last bit.
  EXPECT_EQ(std::memcmp(&before, &unit, sizeof(unit)), 0);
  quaternion q2(0, 0, 3, 4);
  q2.normalize();
  EXPECT_FLOAT_EQ(q2.Z, 0.6f);
  EXPECT_FLOAT_EQ(q2.W, 0.8f);

  // this * other composes like the matrices: i * j = -k, j * i = k.
  struct Case {
    quaternion a, b, expected;
  };
  // Last row traced for X: 4*5 + 1*8 + 3*6 - 2*7 = 32. The usual Hamilton product has the cross
  // terms with opposite signs and would give 24, so the table fixes the reversed order.
  const Case cases[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},
      {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
      {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {32, 32, 56, -6}},
  };
  for (const Case& c : cases) EXPECT_TRUE((c.a * c.b).equals(c.expected)) << c.a.X << c.a.Y << c.a.Z << c.a.W;

  // getMatrix / setFromMatrix round trip over all four branches.
  const quaternion samples[] = {quaternion(0.3f, 0.2f, 0.1f), quaternion(0, 0, 0, 1), quaternion(1, 0, 0, 0),
                                quaternion(0, 1, 0, 0), quaternion(0, 0, 1, 0), quaternion(2.5f, -1.0f, 0.7f)};
  for (const quaternion& q : samples) {
    quaternion back;
    back.setFromMatrix(q.getMatrix());
    // q and -q are the same rotation.
    const f32 sign = back.dotProduct(q) < 0 ? -1.f : 1.f;
    EXPECT_TRUE((back * sign).equals(q, 1e-5f)) << q.X << " " << q.Y << " " << q.Z << " " << q.W;
  }
  // The product's matrix is the product of the matrices.
  const quaternion qa(0.3f, 0.2f, 0.1f), qb(-0.5f, 0.4f, 1.2f);
  // Ties the reversed quaternion product to the matrix convention: in both, the right factor acts
  // first.
  expectMatrixNear((qa * qb).getMatrix(), qa.getMatrix() * qb.getMatrix(), 1e-5f, "product");
  CMatrix4 centred;
  // The centre given here ends up as the translation, while plain getMatrix leaves the translation
  // at zero.
  qa.getMatrixCenter(centred, vector3df(4, 5, 6));
  EXPECT_EQ(centred.getTranslation(), vector3df(4, 5, 6));
  EXPECT_EQ(qa.getMatrix().getTranslation(), vector3df(0, 0, 0));
  // Euler construction gives the transpose of setRotationRadians.
  CMatrix4 r;
  r.setRotationRadians(vector3df(0.3f, 0.2f, 0.1f));
  expectMatrixNear(qa.getMatrix(), r.getTransposed(), 1e-6f, "euler");
}

TEST(CoreQuaternion, AngleAxisAndFromTo) {
  quaternion q;
  // The axis has length 2 and is not normalized, so Z becomes 2 * sin(45 degrees) and the
  // quaternion is not of unit length. Callers who want a pure rotation must pass a unit axis.
  q.fromAngleAxis(PI / 2, vector3df(0, 0, 2));  // axis taken as given
  EXPECT_NEAR(q.W, std::cos(PI / 4), 1e-6f);
  EXPECT_NEAR(q.Z, 2 * std::sin(PI / 4), 1e-6f);

  struct Case {
    vector3df from, to;
  };
  const Case cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 2}, {0, 3, 3}}, {{1, 2, 3}, {-3, 1, 0.5f}}};
  for (const Case& c : cases) {
    quaternion r;
    // The inputs may have any length. They are normalized below only for the comparison, because a
    // rotation keeps lengths and could not turn a length of 2 into another one.
    r.rotationFromTo(c.from, c.to);
    vector3df f = c.from, t = c.to;
    f.normalize();
    t.normalize();
    expectVecNear(r * f, t, 1e-5f, "q * v");
  }
  quaternion same;
  same.rotationFromTo(vector3df(0, 2, 0), vector3df(0, 5, 0));
  // Parallel vectors of different length need no turn, and the result must be the exact identity.
  EXPECT_TRUE(same == quaternion(0, 0, 0, 1));
  quaternion opposite;
  // Opposite vectors have no cross product to serve as an axis. A half turn about any
  // perpendicular axis would do, so the test pins the chosen one: Y with W at 0.
  opposite.rotationFromTo(vector3df(1, 0, 0), vector3df(-1, 0, 0));
  EXPECT_NEAR(opposite.X, 0.f, 1e-7f);
  EXPECT_NEAR(opposite.Y, 1.f, 1e-7f);
  EXPECT_NEAR(opposite.Z, 0.f, 1e-7f);
  EXPECT_NEAR(opposite.W, 0.f, 1e-7f);
  quaternion opposite2;
  opposite2.rotationFromTo(vector3df(0, 0, 1), vector3df(0, 0, -1));
  EXPECT_NEAR(opposite2.Y, -1.f, 1e-7f);  // (1, 0, 0) x (0, 0, 1)
}

TEST(CoreVector, NormalizeAndAngles) {
  struct Case {
    vector3df in;
    vector3df out;
  };
  // Very short vectors, the zero vector included, are left alone, which avoids a division by a
  // length near zero.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0.00005f, 0, 0}, {0.00005f, 0, 0}},  // squared length 2.5e-9: unchanged
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    vector3df v = c.in;
    v.normalize();
    expectVecNear(v, c.out, 1e-7f, "normalize");
  }
  vector3df len(1, 2, 2);
  // The vector has length 3, so a target of 6 doubles it.
  len.setLength(6);
  expectVecNear(len, vector3df(2, 4, 4), 1e-5f, "setLength");

  vector3df y(0, 1, 0);
  y.rotateYZBy(90);
  EXPECT_EQ(y.Z, 1.f);
  // The remainder of about 6.1e-17 is the cosine of a right angle computed in double precision.
  // Working with a single-precision angle would leave an error near 4e-8 instead.
  EXPECT_NE(y.Y, 0.f);
  EXPECT_NEAR(y.Y, 6.1e-17f, 1e-18f);
  vector3df c(5, 2, 3);
  // Relative to the centre, Y 2 and Z 3 are 1 and 2. The half turn makes them -1 and -2, and
  // adding the centre back gives 0 and -1. X is never part of this rotation.
  c.rotateYZBy(180, vector3df(0, 1, 1));
  expectVecNear(c, vector3df(5, 0, -1), 1e-6f, "about a centre");
  vector2df p(1, 0);
  p.rotateBy(90, vector2df(0, 0));
  EXPECT_NEAR(p.X, 0.f, 1e-7f);
  EXPECT_EQ(p.Y, 1.f);

  struct Angle {
    vector3df dir, angle;
  };
  // The X angle is the pitch and counts downwards: looking down gives 90, looking up 270. The Y
  // angle is the yaw from +Z towards +X, and negative angles are brought into 0..360.
  const Angle angles[] = {
      {{0, 0, 1}, {0, 0, 0}}, {{1, 0, 0}, {0, 90, 0}}, {{-1, 0, 0}, {0, 270, 0}}, {{0, 1, 0}, {270, 0, 0}},
      {{0, -1, 0}, {90, 0, 0}}, {{0, 0, -1}, {0, 180, 0}},
  };
  for (const Angle& a : angles) {
    const vector3df got = a.dir.getHorizontalAngle();
    expectVecNear(got, a.angle, 1e-4f, "horizontal angle");
    // And back: the angles turn +Z onto the direction.
    expectVecNear(got.rotationToDirection(), a.dir, 1e-5f, "rotationToDirection");
  }
  // Equality allows a deviation of about one millionth per component, so these two lines sit on
  // either side of that limit.
  EXPECT_TRUE(vector3df(1, 1, 1).equals(vector3df(1.0000009f, 1, 1)));
  EXPECT_FALSE(vector3df(1, 1, 1).equals(vector3df(1.00001f, 1, 1)));
  EXPECT_EQ(vector3df(1, 0, 0).crossProduct(vector3df(0, 1, 0)), vector3df(0, 0, 1));
  EXPECT_EQ(vector3df(1, 2, 3).getDistanceFromSQ(vector3df(2, 4, 6)), 14.f);
}

TEST(CoreGeometry, PlanesTrianglesBoxes) {
  const plane3df def;
  EXPECT_EQ(def.Normal, vector3df(0, 1, 0));
  EXPECT_EQ(def.D, 0.f);
  // The default distance is negative zero. The comparison above cannot tell it from positive zero,
  // so the sign bit is tested separately.
  EXPECT_TRUE(std::signbit(def.D));

  plane3df p;
  // The three points lie at height 2. A point on the plane satisfies Normal * point + D = 0, hence
  // D = -2, and the order of the points decides that the normal points up.
  p.setPlane(vector3df(0, 2, 0), vector3df(0, 2, 1), vector3df(1, 2, 0));
  EXPECT_EQ(p.Normal, vector3df(0, 1, 0));
  EXPECT_EQ(p.D, -2.f);
  struct LineCase {
    vector3df point, dir;
    bool hit;
    vector3df at;
  };
  // The direction may have any length or sign. In the last row (3, 0, 0) needs two steps of (1, 1,
  // 0) to reach height 2, at (5, 2, 0). The third line runs parallel to the plane and never meets
  // it.
  const LineCase lines[] = {{{0, 0, 0}, {0, 1, 0}, true, {0, 2, 0}},
                            {{1, 5, 1}, {0, -2, 0}, true, {1, 2, 1}},
                            {{0, 0, 0}, {1, 0, 0}, false, {}},
                            {{3, 0, 0}, {1, 1, 0}, true, {5, 2, 0}}};
  for (const LineCase& l : lines) {
    vector3df out(-7, -7, -7);
    EXPECT_EQ(p.getIntersectionWithLine(l.point, l.dir, out), l.hit);
    if (l.hit) expectVecNear(out, l.at, 1e-6f, "line");
  }
  // Three axis planes meet at a point; parallel planes do not meet.
  const plane3df px(vector3df(1, 0, 0), -1.f), py(vector3df(0, 1, 0), -2.f), pz(vector3df(0, 0, 1), -3.f);
  vector3df corner;
  EXPECT_TRUE(px.getIntersectionWithPlanes(py, pz, corner));
  expectVecNear(corner, vector3df(1, 2, 3), 1e-6f, "three planes");
  vector3df lp, ld;
  EXPECT_FALSE(px.getIntersectionWithPlane(plane3df(vector3df(1, 0, 0), 5.f), lp, ld));

  const triangle3df t(vector3df(0, 0, 0), vector3df(2, 0, 0), vector3df(0, 3, 0));
  // The triangle's normal is the raw cross product, whose length of 6 is twice the area. getPlane
  // has to normalize it, since plane distances need a unit normal.
  EXPECT_EQ(t.getNormal(), vector3df(0, 0, 6));
  const plane3df tp = t.getPlane();
  EXPECT_EQ(tp.Normal, vector3df(0, 0, 1));
  EXPECT_EQ(tp.D, 0.f);
  EXPECT_TRUE(t.isPointInside(vector3df(0.5f, 0.5f, 0)));
  EXPECT_FALSE(t.isPointInside(vector3df(2, 2, 0)));

  // The box starts as a single point rather than around the origin, so (1, 1, 1) itself counts
  // when the edges grow.
  aabbox3df box(vector3df(1, 1, 1));
  box.addInternalPoint(vector3df(-1, 3, 0));
  box.addInternalPoint(vector3df(2, 0, 5));
  EXPECT_EQ(box.MinEdge, vector3df(-1, 0, 0));
  EXPECT_EQ(box.MaxEdge, vector3df(2, 3, 5));
  aabbox3df bad(5, 0, 9, 1, 2, 3);
  // Edges are swapped per axis: X and Z arrive reversed and are exchanged, while Y is already in
  // order and stays.
  bad.repair();
  EXPECT_EQ(bad.MinEdge, vector3df(1, 0, 3));
  EXPECT_EQ(bad.MaxEdge, vector3df(5, 2, 9));
  box.reset(vector3df(4, 4, 4));
  EXPECT_EQ(box.MinEdge, box.MaxEdge);
  EXPECT_EQ(fract(2.75f), 0.75f);
  // The fraction is measured from the next lower integer, so -0.25 - (-1) = 0.75 and the result is
  // never negative here.
  EXPECT_EQ(fract(-0.25f), 0.75f);
  EXPECT_EQ(fract(3.0f), 0.0f);

  recti r(0, 0, 10, 5);
  EXPECT_EQ(r.getWidth(), 10);
  // The far corner counts as inside, so both ends of the rectangle are inclusive.
  EXPECT_TRUE(r.isPointInside(vector2di(10, 5)));
  // The upper left corner takes the larger coordinates and the lower right one the smaller, giving
  // (5, 0) and (10, 3).
  r.clipAgainst(recti(5, -5, 20, 3));
  EXPECT_TRUE(r == recti(5, 0, 10, 3));
  vector2df cross;
  EXPECT_TRUE(line2df(0, 0, 2, 2).intersectWith(line2df(0, 2, 2, 0), cross));
  EXPECT_TRUE(cross.equals(vector2df(1, 1)));
  EXPECT_FALSE(line2df(0, 0, 1, 0).intersectWith(line2df(0, 1, 1, 1), cross));
}

TEST(CoreFrustum, PlanesFromMatrices) {
  const scene::SViewFrustum fresh;
  EXPECT_EQ(fresh.cameraPosition, vector3df(0, 0, 0));
  EXPECT_EQ(fresh.boundingBox.MinEdge, vector3df(-1, -1, -1));
  EXPECT_TRUE(fresh.Matrices[0].isIdentity());
  EXPECT_EQ(fresh.planes[3].Normal, vector3df(0, 1, 0));

  scene::SViewFrustum f;
  // An identity matrix leaves clip space itself as the volume: X and Y from -1 to 1 and Z from 0
  // to 1. The near plane therefore passes through the origin and the far plane has D = -1, with
  // both normals facing outwards.
  f.setFrom(CMatrix4());
  const plane3df& nearP = f.planes[scene::SViewFrustum::VF_NEAR_PLANE];
  const plane3df& farP = f.planes[scene::SViewFrustum::VF_FAR_PLANE];
  EXPECT_EQ(nearP.getDistanceTo(vector3df(0, 0, 0)), 0.f);
  EXPECT_EQ(nearP.Normal, vector3df(0, 0, -1));
  EXPECT_EQ(farP.Normal, vector3df(0, 0, 1));
  EXPECT_EQ(farP.D, -1.f);
  expectVecNear(f.getFarLeftUp(), vector3df(-1, 1, 1), 1e-6f, "far left up");
  expectVecNear(f.getFarRightDown(), vector3df(1, -1, 1), 1e-6f, "far right down");

  // A camera at z = -10 looking at the origin with a 90 degree view.
  CMatrix4 view, proj;
  view.buildCameraLookAtMatrixLH(vector3df(0, 0, -10), vector3df(0, 0, 0), vector3df(0, 1, 0));
  proj.buildProjectionMatrixPerspectiveFovLH(PI / 2, 1.0f, 1.0f, 100.0f);
  scene::SViewFrustum cam;
  // Has to be set before setFrom, because the box is expected to reach back to the camera at z =
  // -10 and not just to the near plane at -9.
  cam.cameraPosition = vector3df(0, 0, -10);
  cam.setFrom(proj * view);
  struct Case {
    vector3df p;
    bool inside;
  };
  // The planes stand 1 and 100 in front of the camera, at world z -9 and 90. At the origin the
  // depth is 10 and the 90 degree view is 10 wide to each side, so 9 is inside and 11 is not.
  const Case cases[] = {{{0, 0, 0}, true},   {{0, 0, -9.5f}, false}, {{0, 0, 95}, false}, {{0, 0, 85}, true},
                        {{9, 0, 0}, true},   {{11, 0, 0}, false},    {{0, -11, 0}, false}, {{0, 9, 0}, true}};
  for (const Case& c : cases) EXPECT_EQ(cam.isPointInside(c.p), c.inside) << c.p.X << "," << c.p.Y << "," << c.p.Z;
  // At depth 100 the view reaches 100 to the left and upwards, and that depth is world z = 90.
  expectVecNear(cam.getFarLeftUp(), vector3df(-100, 100, 90), 1e-2f, "far corner");
  EXPECT_EQ(cam.boundingBox.MinEdge.Z, -10.f);
  EXPECT_NEAR(cam.boundingBox.MaxEdge.X, 100.f, 1e-2f);

  // Moving the frustum moves its planes and box.
  CMatrix4 shift;
  shift.setTranslation(vector3df(50, 0, 0));
  // The matrix is applied to the finished planes, box and camera position, so no projection is
  // needed again.
  cam.transform(shift);
  EXPECT_TRUE(cam.isPointInside(vector3df(50, 0, 0)));
  EXPECT_FALSE(cam.isPointInside(vector3df(0, 0, 0)) && cam.isPointInside(vector3df(-45, 0, 0)));
  EXPECT_EQ(cam.cameraPosition, vector3df(50, 0, -10));
}

// An OpenGL projection (depth -1..1 over near 50 .. far 30000, as the renderer's
// camera builds it) has its near plane at 50 only when the frustum clips the
// way OpenGL does; read as 0..1 it would sit near twice the clip (~99.8).
TEST(CoreFrustum, NearPlaneFollowsTheDepthRangeOfTheProjection) {
  const f32 n = 50.f, f = 30000.f;
  CMatrix4 gl(CMatrix4::EM4CONST_NOTHING);
  // Clears everything first because only five elements are set below and the constructor was asked
  // for no particular content.
  for (u32 i = 0; i < 16; ++i) gl[i] = 0.f;
  gl[0] = 1.f;
  gl[5] = 1.f;
  gl[10] = (f + n) / (f - n);
  gl[11] = 1.f;
  gl[14] = -2.f * n * f / (f - n);
  struct Case {
    bool zClipFromZero;
    f32 nearAt;
  };
  // The near plane is where clip depth reaches its lower end. With -w as that end, gl[10]*z +
  // gl[14] = -z solves to z = n = 50. With 0 as that end it solves to 2nf / (f + n), about 99.8.
  const Case cases[] = {{false, 50.f}, {true, 2.f * n * f / (f + n)}};
  for (const Case& c : cases) {
    const scene::SViewFrustum frustum(gl, c.zClipFromZero);
    const plane3df& nearP = frustum.planes[scene::SViewFrustum::VF_NEAR_PLANE];
    // Normals point out of the volume: towards the camera.
    EXPECT_NEAR(nearP.Normal.Z, -1.f, 1e-6f) << c.zClipFromZero;
    // Solves Normal.Z * z + D = 0 for the point where the plane crosses the view axis.
    EXPECT_NEAR(-nearP.D / nearP.Normal.Z, c.nearAt, 0.01f) << c.zClipFromZero;
    // The far plane is the same either way.
    const plane3df& farP = frustum.planes[scene::SViewFrustum::VF_FAR_PLANE];
    // A wide tolerance is needed: the far plane comes from subtracting gl[10], about 1.003, from
    // 1, which leaves few significant digits.
    EXPECT_NEAR(-farP.D / farP.Normal.Z, f, 1.f) << c.zClipFromZero;
  }
  const scene::SViewFrustum opengl(gl, false);
  // The depths 51, 60 and 80 lie between the two possible near planes and would be rejected with
  // the other clip range.
  for (f32 z : {51.f, 60.f, 80.f, 100.f}) EXPECT_TRUE(opengl.isPointInside(vector3df(0, 0, z))) << z;
  EXPECT_FALSE(opengl.isPointInside(vector3df(0, 0, 49.f)));
}

TEST(VideoColor, ChannelsConversionAndInterpolation) {
  const video::SColor c(0x80, 0x12, 0x34, 0x56);
  EXPECT_EQ(c.color, 0x80123456u);
  EXPECT_EQ(c.getAlpha(), 0x80u);
  EXPECT_EQ(c.getRed(), 0x12u);
  EXPECT_EQ(c.getGreen(), 0x34u);
  EXPECT_EQ(c.getBlue(), 0x56u);
  EXPECT_EQ(video::SColor(0x1FF, 0x100, 0x2AB, 0x01).color, 0xFF00AB01u);  // low 8 bits kept
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c.color);
  // Blue lies in the lowest byte of the packed value, so it comes first in memory. This holds on
  // little-endian machines.
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[3], 0x80);

  struct Case {
    video::SColorf f;
    u32 expected;
  };
  const Case cases[] = {
      {{1.5f, 0, 0, 1}, 0xFFFF0000u},        // clamped, not wrapped
      {{-0.5f, 0.5f, 1, 1}, 0xFF0080FFu},    // 127.5 + 0.5 floors to 128
      {{0, 0, 0, 0}, 0x00000000u},
      {{1, 1, 1, 1}, 0xFFFFFFFFu},
      {{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC336699u},
      {{100.f, -100.f, 2.f, 1.0001f}, 0xFFFF00FFu},
  };
  // Channels are scaled by 255 and rounded: 0.2 becomes 51, or 0x33, and 0.8 becomes 204, or 0xCC.
  for (const Case& k : cases) EXPECT_EQ(k.f.toSColor().color, k.expected) << k.f.r << "," << k.f.g;

  const video::SColorf fc(video::SColor(255, 0, 51, 255));
  EXPECT_FLOAT_EQ(fc.a, 1.0f);
  EXPECT_FLOAT_EQ(fc.r, 0.0f);
  EXPECT_FLOAT_EQ(fc.g, 0.2f);
  EXPECT_EQ(fc.toSColor().color, 0xFF0033FFu);

  const video::SColor a(255, 200, 100, 0), b(0, 0, 0, 100);
  struct Interp {
    f32 d;
    u32 expected;
  };
  // The factor is the weight of a, not of b, so 1 gives a and 0 gives b, and values beyond either
  // end are clamped. Halfway, alpha 127.5 rounds up to 0x80, red is 100 and green and blue are 50.
  const Interp interps[] = {{1.f, a.color}, {2.f, a.color}, {0.f, b.color}, {-1.f, b.color}, {0.5f, 0x80643232u}};
  for (const Interp& i : interps) EXPECT_EQ(a.getInterpolated(b, i.d).color, i.expected) << i.d;
}

TEST(VideoMaterial, DefaultsFlagsAndComparison) {
  video::SMaterial m;
  EXPECT_EQ(m.MaterialType, video::EMT_SOLID);
  EXPECT_EQ(m.AmbientColor.color, 0xFFFFFFFFu);
  EXPECT_EQ(m.EmissiveColor.color, 0u);
  EXPECT_EQ(m.ZBuffer, 1);
  EXPECT_EQ(m.ColorMask, 15);
  EXPECT_EQ(m.ColorMaterial, 1);
  EXPECT_TRUE(m.GouraudShading && m.Lighting && m.ZWriteEnable && m.BackfaceCulling);
  EXPECT_FALSE(m.Wireframe || m.FrontfaceCulling || m.FogEnable || m.NormalizeNormals || m.Flag2);
  EXPECT_TRUE(m.TextureLayer[7].BilinearFilter);
  EXPECT_EQ(m.TextureLayer[0].Texture, nullptr);
  EXPECT_STREQ(video::sBuiltInMaterialTypeNames[video::EMT_ONETEXTURE_BLEND], "onetexture_blend");
  EXPECT_STREQ(video::sBuiltInMaterialTypeNames[13], "trans_alphach");
  EXPECT_STREQ(video::aTextureClampNames[video::ETC_MIRROR_CLAMP_TO_BORDER], "texture_clamp_mirror_clamp_to_border");

  struct FlagCase {
    video::E_MATERIAL_FLAG flag;
    bool value;
  };
  // Each value is the opposite of the flag's default. Otherwise the comparison with a fresh
  // material in the loop could not notice that the flag was stored.
  const FlagCase flags[] = {
      {video::EMF_WIREFRAME, true},        {video::EMF_FLAG_2, true},       {video::EMF_GOURAUD_SHADING, false},
      {video::EMF_LIGHTING, false},        {video::EMF_ZBUFFER, false},     {video::EMF_ZWRITE_ENABLE, false},
      {video::EMF_BACK_FACE_CULLING, false}, {video::EMF_FRONT_FACE_CULLING, true},
      {video::EMF_BILINEAR_FILTER, false}, {video::EMF_TRILINEAR_FILTER, true},
      {video::EMF_ANISOTROPIC_FILTER, true}, {video::EMF_FOG_ENABLE, true}, {video::EMF_NORMALIZE_NORMALS, true},
      {video::EMF_TEXTURE_WRAP, true},     {video::EMF_ANTI_ALIASING, false}, {video::EMF_COLOR_MASK, false},
      {video::EMF_COLOR_MATERIAL, false},
  };
  for (const FlagCase& f : flags) {
    video::SMaterial x;
    x.setFlag(f.flag, f.value);
    EXPECT_TRUE(x != video::SMaterial()) << f.flag;
    EXPECT_EQ(x.getFlag(f.flag), f.value) << f.flag;
    x.setFlag(f.flag, !f.value);
    EXPECT_EQ(x.getFlag(f.flag), !f.value) << f.flag;
  }
  video::SMaterial w;
  w.setFlag(video::EMF_TEXTURE_WRAP, true);
  // Switching the wrap flag on selects clamping, and a look at the last index used here shows that
  // the setting is not limited to the first layer.
  EXPECT_EQ(w.TextureLayer[7].TextureWrapU, video::ETC_CLAMP);
  w.setFlag(video::EMF_ANISOTROPIC_FILTER, true);
  // The filter is stored as a number and not as a switch, so the flag turns it on with the value
  // 255.
  EXPECT_EQ(w.TextureLayer[3].AnisotropicFilter, 255);
  w.setFlag(static_cast<video::E_MATERIAL_FLAG>(3), true);  // not a flag: nothing changes
  video::SMaterial w2 = w;
  EXPECT_FALSE(w2 != w);

  video::SMaterial thick;
  thick.Thickness = 5.f;
  // Thickness takes no part in the comparison, so two materials that differ only there count as
  // equal. Shininess and the settings of the layers do count.
  EXPECT_FALSE(thick != video::SMaterial());
  video::SMaterial shiny;
  shiny.Shininess = 20.f;
  EXPECT_TRUE(shiny != video::SMaterial());
  video::SMaterial layered;
  layered.TextureLayer[5].LODBias = -2;
  EXPECT_TRUE(layered != video::SMaterial());
}

TEST(VideoMaterial, TextureMatrixCopies) {
  video::SMaterialLayer withM, without;
  EXPECT_FALSE(withM.hasTextureMatrix());
  // Reading through a non-const layer creates an identity matrix, so from here on withM owns one.
  EXPECT_TRUE(withM.getTextureMatrix().isIdentity());  // made on demand
  CMatrix4 scale;
  scale.setScale(2.f);
  withM.setTextureMatrix(scale);
  // A layer with a matrix equals one without.
  EXPECT_FALSE(withM != without);
  video::SMaterialLayer other;
  other.setTextureMatrix(CMatrix4());
  EXPECT_TRUE(withM != other);

  video::SMaterialLayer copy(withM);
  EXPECT_TRUE(copy.hasTextureMatrix());
  EXPECT_TRUE(copy.getTextureMatrix() == scale);
  copy.getTextureMatrix()[0] = 7.f;  // deep copy
  EXPECT_EQ(withM.getTextureMatrix()[0], 2.f);
  // The assignments cover the ownership cases in turn: dropping a matrix the target had, creating
  // one it lacked, and replacing one it already owned.
  copy = without;
  EXPECT_FALSE(copy.hasTextureMatrix());
  copy = other;
  EXPECT_TRUE(copy.getTextureMatrix().isIdentity());
  copy = withM;
  EXPECT_EQ(copy.getTextureMatrix()[0], 2.f);

  video::SMaterial mat;
  mat.setTextureMatrix(2, scale);
  video::SMaterial mat2(mat);
  EXPECT_TRUE(mat2.getTextureMatrix(2) == scale);
  // The const version cannot create a matrix on demand, so an index for which none was set answers
  // an identity instead.
  EXPECT_TRUE(static_cast<const video::SMaterial&>(mat2).getTextureMatrix(9).isIdentity());
}

TEST(VideoVertex, PitchesAndLayout) {
  struct Case {
    int type;
    u32 pitch;
  };
  // Position, normal, colour and one texture coordinate pair take 12 + 12 + 4 + 8 = 36 bytes. A
  // second pair adds 8, and tangent and binormal add 24. Values outside the known types, such as 5
  // and -1, fall back to 36.
  const Case cases[] = {{0, 36}, {1, 44}, {2, 60}, {3, 44}, {5, 36}, {-1, 36}};
  for (const Case& c : cases)
    EXPECT_EQ(video::getVertexPitchFromType(static_cast<video::E_VERTEX_TYPE>(c.type)), c.pitch) << c.type;
  // Byte offsets of the fields the shaders read.
  video::S3DVertexTangents t;
  video::S3DVertexSkinned k;
  video::S3DVertex2TCoords two;
  // Measures the distance in bytes on a real object, so padding added by the compiler would show
  // up as a wrong offset.
  auto at = [](const void* base, const void* field) {
    return static_cast<size_t>(static_cast<const char*>(field) - static_cast<const char*>(base));
  };
  EXPECT_EQ(at(&t, &t.Normal), 12u);
  EXPECT_EQ(at(&t, &t.Color), 24u);
  EXPECT_EQ(at(&t, &t.TCoords), 28u);
  EXPECT_EQ(at(&t, &t.Tangent), 36u);
  EXPECT_EQ(at(&t, &t.Binormal), 48u);
  EXPECT_EQ(at(&k, &k.BoneIndices), 36u);
  // Four bytes of indices precede the weights. With another four bytes of weights the vertex ends
  // at 44, the pitch listed for type 3.
  EXPECT_EQ(at(&k, &k.BoneWeights), 40u);
  EXPECT_EQ(at(&two, &two.TCoords2), 36u);
}

}  // namespace
