/*
 * Checks quaternion rotations against a small matrix model built in this file, against values
 * worked out by hand and against each other. Most inputs are Euler angles in degrees: a quaternion
 * is built from them, then applied to vectors, read back as angles, or compared with a rotation
 * built another way. Angles that wrap, pitches at or near the poles, opposite vectors and
 * zero-length input get cases of their own. A rotation has two quaternions, q and -q, so several
 * tests fix where that sign matters and where it does not.
 */
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "MathAsserts.h"

// Expected values come from the conventions themselves: Euler(x, y, z) is the rotation matrix
// Ry(y) * Rx(x) * Rz(z) of column vectors (Ry turns +Z towards +X, Rx turns +Z towards -Y,
// Rz turns +X towards +Y), computed here independently of the quaternion code.

namespace engine {
namespace {

// Reference matrix indexed as m[row][column]. It uses double so that its own rounding stays far
// below the float tolerances of the tests.
struct M3 {
  double m[3][3];
};
M3 Mul(const M3& a, const M3& b) {
  // The braces zero the result, which the += below relies on.
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
M3 Rx(double deg) {
  double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M3 Ry(double deg) {
  double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M3 Rz(double deg) {
  double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// Sums in double and narrows once at the end, so the reference carries a single float rounding per
// component.
Vector3 Apply(const M3& r, const Vector3& v) {
  return Vector3(static_cast<float>(r.m[0][0] * v.x + r.m[0][1] * v.y + r.m[0][2] * v.z),
                 static_cast<float>(r.m[1][0] * v.x + r.m[1][1] * v.y + r.m[1][2] * v.z),
                 static_cast<float>(r.m[2][0] * v.x + r.m[2][1] * v.y + r.m[2][2] * v.z));
}
// The rightmost factor reaches a column vector first, so roll acts first, then pitch, then yaw.
// Swapping the factors would change nearly all of the expected values below.
M3 EulerMatrix(const Vector3& e) { return Mul(Ry(e.y), Mul(Rx(e.x), Rz(e.z))); }

// Same rotation: both map the three axes to the same place.
void ExpectRotationMatches(const Quaternion& q, const M3& r, float tol = 2e-5f) {
  // A linear map is fixed by what it does to three axes, so no further vectors are needed. Both q
  // and -q pass, because they turn vectors alike.
  for (Vector3 axis : {Vector3::right(), Vector3::up(), Vector3::forward()})
    EXPECT_VEC_NEAR(q * axis, Apply(r, axis), tol);
}

TEST(Quaternion, DocumentedAxisTurns) {
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right(), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down(), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up(), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 90, 0) * Vector3::right(), Vector3::back(), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 0, 90) * Vector3::up(), Vector3::left(), 1e-6f);
  // A tolerance of 0 demands that the identity hand the vector back exactly.
  EXPECT_VEC_NEAR(Quaternion::identity() * Vector3(1, 2, 3), Vector3(1, 2, 3), 0.0f);
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  // Ry(45) * Rx(30) * Rz(60), worked out by hand.
  const Quaternion q = Quaternion::Euler(30, 45, 60);
  // Traced for +X: the roll gives (0.5, 0.866, 0), the pitch (0.5, 0.75, 0.433), and the yaw x =
  // 0.7071 * (0.5 + 0.433) = 0.6597 and z = 0.7071 * (0.433 - 0.5) = -0.0474.
  EXPECT_VEC_NEAR(q * Vector3::right(), Vector3(0.659740f, 0.750000f, -0.047367f), 1e-5f);
  EXPECT_VEC_NEAR(q * Vector3::up(), Vector3(-0.435596f, 0.433013f, 0.789149f), 1e-5f);
  EXPECT_VEC_NEAR(q * Vector3::forward(), Vector3(0.612372f, -0.5f, 0.612372f), 1e-5f);
  // By linearity this is 1, 2 and 3 times the three results above; for x, 0.65974 - 2 * 0.435596 +
  // 3 * 0.612372 = 1.62566.
  EXPECT_VEC_NEAR(q * Vector3(1, 2, 3), Vector3(1.625665f, 0.116025f, 3.368048f), 1e-5f);
  // And it is the product of the single-axis turns.
  Quaternion composed = Quaternion::AngleAxis(45, Vector3::up()) *
                        Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(60, Vector3::forward());
  EXPECT_SAME_ROTATION(q, composed);
}

TEST(Quaternion, EulerAnglesReadBackInZeroTo360) {
  struct Case {
    Vector3 in;
    Vector3 expected;  // what eulerAngles should read
  };
  // Inputs are wrapped into one turn, so -30 reads as 330 and 370 as 10. The cases at 89 and -89.5
  // sit close to the poles but must still keep yaw and roll apart.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{30, 45, 60}, {30, 45, 60}},
      {{-30, -45, -60}, {330, 315, 300}},
      {{10, 370, 0}, {10, 10, 0}},
      {{-90, 30, 0}, {270, 30, 0}},
      {{90, 30, 0}, {90, 30, 0}},
      {{89, 20, 10}, {89, 20, 10}},
      {{-89.5f, 200, 300}, {270.5f, 200, 300}},
      // Beyond the pole the pitch folds back and yaw and roll turn half round.
      {{120, 0, 0}, {60, 180, 180}},
      {{0, 180, 0}, {0, 180, 0}},
      {{0, 0, -0.001f}, {0, 0, 359.999f}},
  };
  for (const auto& c : cases) {
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    // The angles are compared as plain numbers without wrapping, so an expected 0 that reads as
    // 359.999 fails even though the rotation is almost the same.
    EXPECT_VEC_NEAR(e, c.expected, 2e-3f) << "Euler" << c.in;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f) << c.in;
      // The upper bound is strict: adding 360 to a tiny negative angle can round to exactly 360 in
      // float, which would have to read as 0.
      EXPECT_LT(e[i], 360.0f) << c.in;
    }
  }
}

TEST(Quaternion, EulerRoundTripsNearGimbalLock) {
  // Close to straight up or down yaw and roll mix; the rotation read back must be the same one.
  const Vector3 inputs[] = {{90, 30, 20},     {-90, 30, 20},      {89.99f, 10, 20},
                            {90.01f, 10, 20}, {89.9999f, 45, 45}, {-89.999f, 170, -60},
                            {270, 0, 90},     {45, 720, -720}};
  for (const Vector3& in : inputs) {
    Quaternion q = Quaternion::Euler(in);
    Vector3 e = q.eulerAngles();
    // Compares rotations and not angles, because at a pole many yaw and roll pairs describe the
    // same turn. The reference is built from the original input, so an error shared by Euler and
    // eulerAngles cannot cancel out.
    ExpectRotationMatches(Quaternion::Euler(e), EulerMatrix(in), 1e-4f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f) << in;
      EXPECT_LT(e[i], 360.0f) << in;
    }
  }
  // At the pole itself roll reads 0 and yaw carries the combination.
  EXPECT_VEC_NEAR(Quaternion::Euler(90, 30, 20).eulerAngles(), Vector3(90, 10, 0), 1e-3f);
  // At pitch 90 yaw and roll work against each other, leaving 30 - 20 = 10 in the check above. At
  // -90 they add up to 30 + 20 = 50, and the pitch itself wraps to 270.
  EXPECT_VEC_NEAR(Quaternion::Euler(-90, 30, 20).eulerAngles(), Vector3(270, 50, 0), 1e-3f);
}

TEST(Quaternion, EulerMatchesMatricesOnAGrid) {
  // Gives 9 pitches, 7 yaws and 5 rolls, 315 rotations in all. The pitches include -90 and 90, so
  // both poles meet each yaw and roll of the grid. The steps are whole numbers, which float adds
  // without drift.
  for (float x = -180; x <= 180; x += 45)
    for (float y = -180; y <= 180; y += 60)
      for (float z = -180; z <= 180; z += 75) {
        Vector3 in(x, y, z);
        Quaternion q = Quaternion::Euler(in);
        ExpectRotationMatches(q, EulerMatrix(in));
        // The trip through eulerAngles adds rounding of its own, hence the wider tolerance than
        // for the direct check.
        ExpectRotationMatches(Quaternion::Euler(q.eulerAngles()), EulerMatrix(in), 1e-4f);
      }
}

TEST(Quaternion, AngleAxisAndBack) {
  EXPECT_SAME_ROTATION(Quaternion::AngleAxis(90, Vector3::up()), Quaternion::Euler(0, 90, 0));
  // The axis has length 5, and a turn equal to the unit-axis one shows that its length is ignored.
  EXPECT_SAME_ROTATION(Quaternion::AngleAxis(90, Vector3(0, 5, 0)), Quaternion::Euler(0, 90, 0));
  // A zero axis names no direction to turn about, so the result is no turn at all.
  EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::zero()), Quaternion::identity());
  float angle;
  Vector3 axis;
  Quaternion::AngleAxis(135, Vector3(1, 1, 0)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 135.0f, 1e-4f);
  // The axis comes back with unit length, not with the length passed in.
  EXPECT_VEC_NEAR(axis, Vector3(1, 1, 0).normalized(), 1e-5f);
  Quaternion::identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  // No turn has no axis of its own; +X is the fixed answer, so callers still receive a unit
  // vector.
  EXPECT_VEC_NEAR(axis, Vector3::right(), 0.0f);
}

TEST(Quaternion, LookRotation) {
  struct Case {
    Vector3 forward, up;
    Vector3 euler;  // expected eulerAngles
  };
  const Case cases[] = {
      {Vector3::forward(), Vector3::up(), {0, 0, 0}},
      {Vector3::right(), Vector3::up(), {0, 90, 0}},
      {Vector3::back(), Vector3::up(), {0, 180, 0}},
      {Vector3::left(), Vector3::up(), {0, 270, 0}},
      {Vector3(1, 0, 1), Vector3::up(), {0, 45, 0}},
      {Vector3(0, -1, 1), Vector3::up(), {45, 0, 0}},
      {Vector3(0, 1, 1), Vector3::up(), {315, 0, 0}},
      {Vector3::forward(), Vector3::right(), {0, 0, 270}},
      {Vector3::forward(), Vector3(-1, 1, 0), {0, 0, 45}},
      {Vector3(0, 0, 5), Vector3(0, 3, 1), {0, 0, 0}},  // up need not be perpendicular or unit
      // Up parallel to forward: the shortest turn from +Z.
      {Vector3::up(), Vector3::up(), {270, 0, 0}},
      {Vector3::down(), Vector3::up(), {90, 0, 0}},
      {Vector3::right(), Vector3::zero(), {0, 90, 0}},
  };
  for (const auto& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    // The forward check below would accept any roll about the view direction. Comparing all three
    // angles also pins down where up ends.
    EXPECT_VEC_NEAR(q.eulerAngles(), c.euler, 1e-3f) << c.forward << " up " << c.up;
    EXPECT_VEC_NEAR(q * Vector3::forward(), c.forward.normalized(), 1e-5f) << c.forward;
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
  }
  // A zero forward gives no direction to look in and falls back to the identity.
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, FromToRotation) {
  struct Case {
    Vector3 from, to;
  };
  // For opposite vectors the cross product is zero and many half turns would do, so an axis has to
  // be chosen. The last pair is parallel with different lengths and needs no turn.
  const Case cases[] = {
      {Vector3::up(), Vector3::forward()},      {Vector3::forward(), Vector3::right()},
      {Vector3(1, 2, 3), Vector3(-2, 0.5f, 1)}, {Vector3(3, 0, 0), Vector3(0, 0, 0.1f)},
      {Vector3::forward(), Vector3::back()},    {Vector3::up(), Vector3::down()},
      {Vector3(1, 1, 1), Vector3(-1, -1, -1)},  {Vector3(1, 2, 3), Vector3(2, 4, 6)},
  };
  for (const auto& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_VEC_NEAR(q * c.from.normalized(), c.to.normalized(), 1e-5f) << c.from << " -> " << c.to;
    float angle;
    Vector3 axis;
    q.ToAngleAxis(angle, axis);
    // Many rotations carry one vector onto another. Matching the angle between the two vectors
    // shows that the shortest of them was picked.
    EXPECT_NEAR(angle, Vector3::Angle(c.from, c.to), 5e-2f) << c.from << " -> " << c.to;
  }
  // Documented cases: up to forward is a pitch of +90; no turn for parallel vectors.
  EXPECT_SAME_ROTATION(Quaternion::FromToRotation(Vector3::up(), Vector3::forward()),
                       Quaternion::Euler(90, 0, 0));
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

TEST(Quaternion, SlerpAndLerpTakeTheShorterArc) {
  const Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  EXPECT_SAME_ROTATION(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0));
  EXPECT_SAME_ROTATION(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0));
  // Slerp clamps t to 1 and stops at b, while SlerpUnclamped goes on to 2 * 90 = 180 degrees.
  EXPECT_SAME_ROTATION(Quaternion::Slerp(a, b, 2.0f), b);
  EXPECT_SAME_ROTATION(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0));
  Quaternion minusB(-b.x, -b.y, -b.z, -b.w);
  // The dot of a and minusB is negative. Without flipping one sign the path would run 270 degrees
  // the other way, with its midpoint at yaw 225 instead of 45.
  EXPECT_SAME_ROTATION(Quaternion::Slerp(a, minusB, 0.5f), Quaternion::Euler(0, 45, 0));
  // The yaws 10 and 350 lie 20 degrees apart across 0, so the midpoint is 0 and not 180.
  EXPECT_SAME_ROTATION(
      Quaternion::Slerp(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0), 0.5f),
      Quaternion::identity());
  // With equal endpoints the usual slerp weights would divide by the sine of a zero angle, so this
  // case must give the rotation and not NaN.
  EXPECT_SAME_ROTATION(
      Quaternion::Slerp(Quaternion::Euler(30, 0, 0), Quaternion::Euler(30, 0, 0), 0.3f),
      Quaternion::Euler(30, 0, 0));
  // Lerp: same endpoints and symmetric midpoint, normalised.
  Quaternion mid = Quaternion::Lerp(a, minusB, 0.5f);
  EXPECT_SAME_ROTATION(mid, Quaternion::Euler(0, 45, 0));
  // The plain average of these two, once the sign is flipped, has length cos(22.5) = 0.924, so a
  // unit result shows that Lerp normalises.
  EXPECT_NEAR(Quaternion::Dot(mid, mid), 1.0f, 1e-6f);
  EXPECT_SAME_ROTATION(Quaternion::Lerp(a, b, -1.0f), a);
}

TEST(Quaternion, AngleUsesTheDotThreshold) {
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 30, 0), Quaternion::Euler(0, -30, 0)), 60.0f,
              1e-3f);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 0, 0), Quaternion::Euler(0, 270, 0)), 90.0f,
              1e-3f);
  // Below about 0.16 degrees the rotations count as equal.
  EXPECT_EQ(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0.1f, 0, 0)), 0.0f);
  // The dot of two unit quaternions is the cosine of half the angle between them. It falls short
  // of 1 by about 3.8e-7 at 0.1 degrees and by about 1.5e-6 at 0.2, and the cut-off lies between
  // the two.
  EXPECT_GT(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0.2f, 0, 0)), 0.19f);
  Quaternion q = Quaternion::Euler(10, 20, 30);
  EXPECT_EQ(Quaternion::Angle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f);
}

// EXPECT_EQ on quaternions goes through this ==, so wherever these tests use it the match is
// approximate too.
TEST(Quaternion, EqualityIsApproximateAndSignSensitive) {
  Quaternion q = Quaternion::Euler(10, 20, 30);
  EXPECT_TRUE(q == Quaternion::Euler(10, 20, 30.05f));
  EXPECT_FALSE(q == Quaternion::Euler(10, 20, 31));
  // Angle reports 0 for this same pair, so == cannot stand in for a test of equal rotation.
  EXPECT_FALSE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
}

TEST(Quaternion, InverseComposeAndRotateTowards) {
  Quaternion a = Quaternion::Euler(10, 20, 30), b = Quaternion::Euler(-40, 5, 70);
  Vector3 v(1, -2, 0.5f);
  // In a product the right factor acts first: b turns v, then a turns the result.
  EXPECT_VEC_NEAR((a * b) * v, a * (b * v), 1e-5f);
  EXPECT_VEC_NEAR(Quaternion::Inverse(a) * (a * v), v, 1e-5f);
  EXPECT_SAME_ROTATION(a * Quaternion::Inverse(a), Quaternion::identity());
  Quaternion to = Quaternion::Euler(0, 90, 0);
  EXPECT_SAME_ROTATION(Quaternion::RotateTowards(Quaternion::identity(), to, 30),
                       Quaternion::Euler(0, 30, 0));
  // The step of 120 exceeds the 90 degrees left, so the turn ends on the target and does not
  // overshoot.
  EXPECT_SAME_ROTATION(Quaternion::RotateTowards(Quaternion::identity(), to, 120), to);
  EXPECT_SAME_ROTATION(Quaternion::Normalize(Quaternion(0, 2, 0, 0)), Quaternion(0, 1, 0, 0));
  // A zero quaternion has no length to divide by and becomes the identity.
  EXPECT_EQ(Quaternion::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::identity());
  EXPECT_EQ(Quaternion(), Quaternion::identity());
  EXPECT_THROW(Quaternion()[4], std::out_of_range);
}

}  // namespace
}  // namespace engine
