/*
 * Checks a 4x4 matrix meant for column vectors: its storage order, how translation, rotation and
 * scale combine, and whether they can be read back out. Composed and inverted matrices are
 * compared cell by cell within a tolerance, while cells that are merely stored or copied are
 * compared exactly. Two facing conventions meet here: the projections look along -Z, whereas the
 * pose built by LookAt points its +Z column at the target. The tests share no state and can run in
 * any order.
 */
#include "engine/math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "MathAsserts.h"

namespace engine {
namespace {

// EXPECT_NEAR lets the loops go on after a failure, so the row and column in the message tell the
// bad cells apart.
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(a(r, c), b(r, c), tol) << "at (" << r << ", " << c << ")";
}

TEST(Matrix4x4, LayoutIsColumnMajor) {
  Matrix4x4 m = Matrix4x4::Translate(Vector3(1, 2, 3));
  EXPECT_EQ(m.m03, 1.0f);
  EXPECT_EQ(m(1, 3), 2.0f);
  EXPECT_EQ(m[14], 3.0f);  // row 2 + 4 * column 3
  EXPECT_EQ(m.GetColumn(3), Vector4(1, 2, 3, 1));
  EXPECT_EQ(m.GetRow(0), Vector4(1, 0, 0, 1));
  auto a = m.ToArray();
  EXPECT_EQ(a[12], 1.0f);
  EXPECT_EQ(a[15], 1.0f);
  m.SetColumn(0, Vector4(5, 6, 7, 8));
  EXPECT_EQ(m.m10, 6.0f);
  EXPECT_EQ(m(3, 0), 8.0f);
  // Row 2 crosses the translation column, so this replaces the 3 that Translate left in m23.
  m.SetRow(2, Vector4(9, 9, 9, 9));
  EXPECT_EQ(m.m23, 9.0f);
  m(3, 2) = 4;
  EXPECT_EQ(m.m32, 4.0f);
  EXPECT_THROW(m(4, 0), std::out_of_range);
  EXPECT_THROW(m[16], std::out_of_range);
  EXPECT_EQ(Matrix4x4(), Matrix4x4::identity());
}

TEST(Matrix4x4, TrsScalesThenRotatesThenTranslates) {
  const Vector3 t(1, 2, 3), s(2, 3, 4);
  const Quaternion r = Quaternion::Euler(0, 90, 0);
  Matrix4x4 m = Matrix4x4::TRS(t, r, s);
  // (1, 1, 1) -> scaled (2, 3, 4) -> yaw 90: (x, y, z) -> (z, y, -x) = (4, 3, -2) -> + t.
  EXPECT_VEC_NEAR(m.MultiplyPoint3x4(Vector3(1, 1, 1)), Vector3(5, 5, 1), 1e-5f);
  // MultiplyPoint also divides by w, which is 1 for an affine matrix, so it must agree with
  // MultiplyPoint3x4.
  EXPECT_VEC_NEAR(m.MultiplyPoint(Vector3(1, 1, 1)), Vector3(5, 5, 1), 1e-5f);
  EXPECT_VEC_NEAR(m.MultiplyVector(Vector3(1, 1, 1)), Vector3(4, 3, -2), 1e-5f);
  ExpectMatrixNear(m, Matrix4x4::Translate(t) * Matrix4x4::Rotate(r) * Matrix4x4::Scale(s), 1e-6f);
  EXPECT_SAME_ROTATION(m.rotation(), r);
  EXPECT_VEC_NEAR(m.lossyScale(), s, 1e-5f);
  // The rotation contributes a factor of 1, which leaves 2 * 3 * 4 = 24.
  EXPECT_NEAR(m.determinant(), 24.0f, 1e-4f);
}

TEST(Matrix4x4, InverseUndoesTheTransform) {
  // The perspective matrix has a bottom row other than (0, 0, 0, 1), so an inverse that assumes an
  // affine matrix fails on it. The last case mirrors x and has a negative determinant.
  const Matrix4x4 cases[] = {
      Matrix4x4::TRS(Vector3(1, -2, 3), Quaternion::Euler(30, 45, 60), Vector3(2, 0.5f, 3)),
      Matrix4x4::Perspective(60, 1.5f, 0.1f, 100),
      Matrix4x4::TRS(Vector3(0, 0, 5), Quaternion::Euler(0, 0, 90), Vector3(-1, 1, 1)),
  };
  for (const Matrix4x4& m : cases) {
    ExpectMatrixNear(m * m.inverse(), Matrix4x4::identity(), 1e-4f);
    ExpectMatrixNear(Matrix4x4::Inverse(m) * m, Matrix4x4::identity(), 1e-4f);
  }
  Matrix4x4 trs = cases[0];
  Vector3 p(0.3f, -7, 2);
  EXPECT_VEC_NEAR(trs.inverse().MultiplyPoint3x4(trs.MultiplyPoint3x4(p)), p, 1e-4f);
  // A zero scale makes the determinant 0, and the zero matrix stands for "no inverse".
  EXPECT_EQ(Matrix4x4::Scale(Vector3(1, 0, 1)).inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, TransposeAndDeterminant) {
  Matrix4x4 m = Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(10, 20, 30), Vector3::one());
  Matrix4x4 t = m.transpose();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
  EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
  EXPECT_NEAR(Matrix4x4::Scale(Vector3(-2, 1, 1)).determinant(), -2.0f, 1e-6f);
  EXPECT_TRUE(Matrix4x4::identity().isIdentity());
  EXPECT_FALSE(m.isIdentity());
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToClipDepth) {
  Matrix4x4 p = Matrix4x4::Perspective(90, 2, 1, 3);
  EXPECT_NEAR(p.m00, 0.5f, 1e-6f);  // cot(45) / aspect
  EXPECT_NEAR(p.m11, 1.0f, 1e-6f);
  // With near 1 and far 3, m22 = (3 + 1) / (1 - 3) = -2 and m23 = 2 * 3 * 1 / (1 - 3) = -3.
  EXPECT_NEAR(p.m22, -2.0f, 1e-6f);
  EXPECT_NEAR(p.m23, -3.0f, 1e-6f);
  EXPECT_EQ(p.m32, -1.0f);
  EXPECT_EQ(p.m33, 0.0f);
  EXPECT_VEC_NEAR(p.MultiplyPoint(Vector3(0, 0, -1)), Vector3(0, 0, -1), 1e-5f);
  // Here z becomes -2 * -3 - 3 = 3 and w becomes 3, so the divide gives a depth of 1.
  EXPECT_VEC_NEAR(p.MultiplyPoint(Vector3(0, 0, -3)), Vector3(0, 0, 1), 1e-5f);
  EXPECT_VEC_NEAR(p.MultiplyPoint(Vector3(2, 1, -1)), Vector3(1, 1, -1), 1e-5f);  // frustum corner
  Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0, 10);
  EXPECT_VEC_NEAR(o.MultiplyPoint(Vector3(2, 1, -10)), Vector3(1, 1, 1), 1e-5f);
  EXPECT_VEC_NEAR(o.MultiplyPoint(Vector3(-2, -1, 0)), Vector3(-1, -1, -1), 1e-5f);
}

TEST(Matrix4x4, LookAtIsThePoseOfAViewer) {
  Matrix4x4 m = Matrix4x4::LookAt(Vector3(1, 0, 0), Vector3(1, 0, -5), Vector3::up());
  EXPECT_VEC_NEAR(Vector3(m.GetColumn(2)), Vector3::back(), 1e-6f);
  EXPECT_VEC_NEAR(Vector3(m.GetColumn(1)), Vector3::up(), 1e-6f);
  // Right is up cross forward: (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
  EXPECT_VEC_NEAR(Vector3(m.GetColumn(0)), Vector3::left(), 1e-6f);
  EXPECT_VEC_NEAR(Vector3(m.GetColumn(3)), Vector3(1, 0, 0), 0.0f);
}

TEST(Matrix4x4, RotationAndScaleSurviveNegativeAndZeroScales) {
  Quaternion r = Quaternion::Euler(20, -70, 5);
  Matrix4x4 m = Matrix4x4::TRS(Vector3::zero(), r, Vector3(1, 1, -2));
  // A mirror cannot be a rotation: it shows up in the scale instead.
  Matrix4x4 rebuilt = Matrix4x4::TRS(Vector3::zero(), m.rotation(), m.lossyScale());
  ExpectMatrixNear(rebuilt, m, 1e-5f);
  // With x scaled to 0 the first column holds no direction, so the rotation has to come from the
  // other two.
  Matrix4x4 flat = Matrix4x4::TRS(Vector3::zero(), r, Vector3(0, 2, 3));
  EXPECT_SAME_ROTATION(flat.rotation(), r);
  EXPECT_VEC_NEAR(flat.lossyScale(), Vector3(0, 2, 3), 1e-5f);
}

}  // namespace
}  // namespace engine
