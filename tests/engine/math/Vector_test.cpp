/*
 * Pins the arithmetic of the three vector types to values worked out by hand. EXPECT_EQ on two
 * vectors goes through their operator==, so the tolerance fixed in the first test is also the
 * precision of the later vector comparisons. Scalars compared with EXPECT_EQ must match exactly,
 * while angles are given a margin of their own. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "MathAsserts.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {
namespace {

TEST(Vector3, EqualityIsWithinOneHundredThousandth) {
  // The offsets bracket the limit: 0.000009 must still count as equal and 0.00002 must not. Only
  // one component differs in each pair.
  Vector3 a(1, 2, 3);
  EXPECT_TRUE(a == Vector3(1, 2, 3.000009f));
  EXPECT_FALSE(a == Vector3(1, 2, 3.00002f));
  EXPECT_TRUE(a != Vector3(1.0001f, 2, 3));
  EXPECT_TRUE(Vector2(1, 2) == Vector2(1.000005f, 2));
  EXPECT_FALSE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.0001f));
}

TEST(Vector3, CrossFollowsTheLeftHandedAxes) {
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
  EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
  // By components: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). Swapping the operands would
  // flip each sign.
  EXPECT_EQ(Vector3::Cross(Vector3(1, 2, 3), Vector3(4, 5, 6)), Vector3(-3, 6, -3));
  EXPECT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
}

TEST(Vector3, Angles) {
  struct Case {
    Vector3 from, to;
    float unsignedDeg;
    // Positive when the cross product of from and to points along the axis: forward to right is
    // +90 about up, forward to left is -90.
    float signedAboutUp;
  };
  const Case cases[] = {
      {Vector3::forward(), Vector3::right(), 90, 90},
      {Vector3::forward(), Vector3::left(), 90, -90},
      {Vector3::forward(), Vector3(1, 0, 1), 45, 45},
      {Vector3::forward(), Vector3::back(), 180, 180},  // sign of a zero cross is +
      {Vector3(2, 0, 0), Vector3(2, 0, 0), 0, 0},
      {Vector3::zero(), Vector3::right(), 0, 0},
  };
  for (const auto& c : cases) {
    // The streamed vectors name the failing row, since every row shares these two lines.
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.unsignedDeg, 1e-3f) << c.from << " " << c.to;
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, Vector3::up()), c.signedAboutUp, 1e-3f)
        << c.from << " " << c.to;
  }
  EXPECT_NEAR(Vector2::Angle(Vector2::right(), Vector2(-1, 1)), 135.0f, 1e-3f);
  // In 2D there is no axis to pass; turning from right to up, counter-clockwise, is the positive
  // direction.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-3f);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90.0f, 1e-3f);
}

TEST(Vector3, Projections) {
  // The axis need not have unit length: dot 2 over squared length 4, times (2, 0, 0), gives (1, 0,
  // 0).
  EXPECT_EQ(Vector3::Project(Vector3(1, 1, 0), Vector3(2, 0, 0)), Vector3(1, 0, 0));
  // A zero axis must not divide by zero: the projection is zero, and the plane version below hands
  // the vector back unchanged.
  EXPECT_EQ(Vector3::Project(Vector3(1, 1, 0), Vector3::zero()), Vector3::zero());
  EXPECT_EQ(Vector3::ProjectOnPlane(Vector3(1, 1, 0), Vector3(0, 3, 0)), Vector3(1, 0, 0));
  EXPECT_EQ(Vector3::ProjectOnPlane(Vector3(1, 1, 0), Vector3::zero()), Vector3(1, 1, 0));
  EXPECT_EQ(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up()), Vector3(1, 1, 0));
  EXPECT_EQ(Vector4::Project(Vector4(1, 1, 0, 0), Vector4(0, 2, 0, 0)), Vector4(0, 1, 0, 0));
}

TEST(Vector3, LengthsAndNormalisation) {
  Vector3 v(3, 4, 0);
  EXPECT_EQ(v.magnitude(), 5.0f);
  EXPECT_EQ(v.sqrMagnitude(), 25.0f);
  EXPECT_EQ(v.normalized(), Vector3(0.6f, 0.8f, 0));
  EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());  // too short to have a direction
  v.Normalize();
  EXPECT_NEAR(v.magnitude(), 1.0f, 1e-6f);
  // Length 5 cut to 2.5 halves each component; the next vector has length 0.5, below the limit,
  // and keeps its value.
  EXPECT_EQ(Vector3::ClampMagnitude(Vector3(3, 4, 0), 2.5f), Vector3(1.5f, 2, 0));
  EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0.3f, 0.4f, 0), 2.5f), Vector3(0.3f, 0.4f, 0));
  EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);
  EXPECT_EQ(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f));
  EXPECT_EQ(Vector4(0, 0, 3, 4).normalized(), Vector4(0, 0, 0.6f, 0.8f));
}

TEST(Vector3, InterpolationAndSteps) {
  Vector3 a(0, 0, 0), b(10, 0, 0);
  EXPECT_EQ(Vector3::Lerp(a, b, 0.25f), Vector3(2.5f, 0, 0));
  // Lerp limits the fraction to 1 and stops at b, while LerpUnclamped carries on to twice the
  // distance.
  EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), b);
  EXPECT_EQ(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(20, 0, 0));
  EXPECT_EQ(Vector3::MoveTowards(a, b, 3), Vector3(3, 0, 0));
  EXPECT_EQ(Vector3::MoveTowards(a, b, 30), b);
  // The third argument is a distance, not a fraction, and a negative one steps away from the
  // target.
  EXPECT_EQ(Vector3::MoveTowards(a, b, -1), Vector3(-1, 0, 0));
  EXPECT_EQ(Vector2::MoveTowards(Vector2(0, 0), Vector2(0, 4), 1), Vector2(0, 1));
  EXPECT_EQ(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12));
  EXPECT_EQ(Vector3::Min(Vector3(1, 5, 3), Vector3(4, 2, 6)), Vector3(1, 2, 3));
  EXPECT_EQ(Vector3::Max(Vector3(1, 5, 3), Vector3(4, 2, 6)), Vector3(4, 5, 6));
  EXPECT_EQ(Vector2(2, 3) * Vector2(4, 5), Vector2(8, 15));
}

TEST(Vector3, SmoothDampReachesTargetWithoutPassingIt) {
  Vector3 pos(0, 0, 0), vel;
  Vector3 target(3, 4, 0);
  // 240 frames of 1/60 s are 4 s, twenty times the smoothing time. The velocity is passed back in
  // on each call, so it has to outlive the loop body.
  for (int i = 0; i < 240; ++i) {
    pos = Vector3::SmoothDamp(pos, target, vel, 0.2f, Mathf::Infinity, 1.0f / 60.0f);
    // The path starts at the origin and the target lies 5 away, so a length above 5 means the
    // target was passed.
    ASSERT_LE(pos.magnitude(), 5.0f + 1e-4f);
  }
  EXPECT_EQ(pos, target);
}

TEST(Vector3, ConversionsAndIndexing) {
  Vector3 widened = Vector2(1, 2);
  EXPECT_EQ(widened, Vector3(1, 2, 0));
  EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
  Vector4 v4 = Vector3(1, 2, 3);
  EXPECT_EQ(v4, Vector4(1, 2, 3, 0));
  EXPECT_EQ(Vector3(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
  Vector3 v(7, 8, 9);
  // Indexing must return a reference into the vector, or this write would be lost.
  v[1] = 5;
  EXPECT_EQ(v[0], 7.0f);
  EXPECT_EQ(v[1], 5.0f);
  EXPECT_EQ(v[2], 9.0f);
  EXPECT_THROW(v[3], std::out_of_range);
  EXPECT_THROW(Vector2()[-1], std::out_of_range);
  EXPECT_THROW(Vector4()[4], std::out_of_range);
  EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
}

}  // namespace
}  // namespace engine
