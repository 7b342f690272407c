/*
 * Pins down the numeric conventions of the Mathf helpers: rounding, saturation, angle wrapping,
 * interpolation, approximate equality and spring smoothing. Most checks are single calls against a
 * known result. The smoothing tests run a loop of 1/60 second frames instead, feeding value and
 * velocity from one call into the next, because SmoothDamp keeps its state in the caller's
 * variables.
 */
#include "engine/math/Mathf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace engine {
namespace {

TEST(Mathf, RoundsHalfToEven) {
  struct Case {
    float in;
    float out;
  };
  // Ties go to the even neighbour: 0.5 gives 0 and 1.5 gives 2, while 2.5 gives 2 again. The
  // result for -0.5 may be negative zero, which compares equal to 0.
  const Case cases[] = {{0.5f, 0.0f},   {1.5f, 2.0f},   {2.5f, 2.0f}, {3.5f, 4.0f}, {-0.5f, 0.0f},
                        {-1.5f, -2.0f}, {-2.5f, -2.0f}, {2.4f, 2.0f}, {2.6f, 3.0f}, {-2.6f, -3.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(Mathf::Round(c.in), c.out) << c.in;
    EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.out)) << c.in;
  }
}

TEST(Mathf, IntConversionsFloorCeilAndSaturate) {
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
  EXPECT_EQ(Mathf::FloorToInt(2.9f), 2);
  EXPECT_EQ(Mathf::CeilToInt(2.1f), 3);
  // Converting a float outside the int range is undefined in C++, so these have to be caught
  // before the cast. Too large or too small gives the nearest limit, and NaN gives 0.
  EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
  EXPECT_EQ(Mathf::FloorToInt(-1e20f), INT_MIN);
  EXPECT_EQ(Mathf::RoundToInt(std::nanf("")), 0);
}

TEST(Mathf, SignOfZeroIsOne) {
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  // Negative zero compares equal to zero, so it counts as non-negative as well.
  EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(3.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-0.001f), -1.0f);
}

TEST(Mathf, WrapsAngles) {
  struct Case {
    const char* what;
    float got;
    float want;
  };
  // Repeat stays below its length and never goes negative, unlike fmod: -10 gives 350.
  // PingPong(3,2) has turned back by 1 and gives 1. DeltaAngle is the short way round with its
  // sign, and a half turn counts as +180. LerpAngle clamps its factor but does not wrap its
  // result, hence 360 and -10. MoveTowardsAngle returns the target itself once the step covers the
  // gap, so the last row gives 10 and not 370.
  const Case cases[] = {
      {"Repeat(370,360)", Mathf::Repeat(370.0f, 360.0f), 10.0f},
      {"Repeat(-10,360)", Mathf::Repeat(-10.0f, 360.0f), 350.0f},
      {"Repeat(720,360)", Mathf::Repeat(720.0f, 360.0f), 0.0f},
      {"PingPong(1.5,2)", Mathf::PingPong(1.5f, 2.0f), 1.5f},
      {"PingPong(3,2)", Mathf::PingPong(3.0f, 2.0f), 1.0f},
      {"PingPong(5,2)", Mathf::PingPong(5.0f, 2.0f), 1.0f},
      {"DeltaAngle(350,10)", Mathf::DeltaAngle(350.0f, 10.0f), 20.0f},
      {"DeltaAngle(10,350)", Mathf::DeltaAngle(10.0f, 350.0f), -20.0f},
      {"DeltaAngle(0,180)", Mathf::DeltaAngle(0.0f, 180.0f), 180.0f},
      {"DeltaAngle(0,540)", Mathf::DeltaAngle(0.0f, 540.0f), 180.0f},
      {"DeltaAngle(0,-190)", Mathf::DeltaAngle(0.0f, -190.0f), 170.0f},
      {"LerpAngle(350,10,.5)", Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
      {"LerpAngle(10,350,2)", Mathf::LerpAngle(10.0f, 350.0f, 2.0f), -10.0f},
      {"MoveTowardsAngle(350,10,5)", Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f},
      {"MoveTowardsAngle(350,10,30)", Mathf::MoveTowardsAngle(350.0f, 10.0f, 30.0f), 10.0f},
  };
  // The calls were already made while the table was built; this only compares, with the expression
  // text as the label.
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4f) << c.what;
}

TEST(Mathf, InterpolatesAndClamps) {
  EXPECT_EQ(Mathf::Lerp(10.0f, 20.0f, 1.5f), 20.0f);
  EXPECT_EQ(Mathf::Lerp(10.0f, 20.0f, -1.0f), 10.0f);
  EXPECT_EQ(Mathf::LerpUnclamped(10.0f, 20.0f, 1.5f), 25.0f);
  EXPECT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
  EXPECT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 30.0f), 1.0f);
  // Equal ends would divide by zero, so the result is defined as 0.
  EXPECT_EQ(Mathf::InverseLerp(10.0f, 10.0f, 30.0f), 0.0f);
  EXPECT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f);
  // The curve is t * t * (3 - 2t): 0.0625 * 2.5 = 0.15625, times the span of 10.
  EXPECT_NEAR(Mathf::SmoothStep(0.0f, 10.0f, 0.25f), 1.5625f, 1e-5f);
  EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
  EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 30.0f), 10.0f);
  // The step is a distance, so it stays positive even when moving down.
  EXPECT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
  EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
  EXPECT_EQ(Mathf::Clamp(-5.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(Mathf::Clamp01(0.25f), 0.25f);
  EXPECT_EQ(Mathf::Max({1.0f, 5.0f, 3.0f}), 5.0f);
  EXPECT_EQ(Mathf::Min({4, -2, 9}), -2);
  // An empty list gives 0 rather than reading a first element that is not there.
  EXPECT_EQ(Mathf::Max(std::initializer_list<float>{}), 0.0f);
}

// The tolerance grows with the operands: 0.5 is nothing at a million, but 0.00001 is too much at
// 1. Near zero a tiny fixed allowance takes over, which accepts Epsilon and still rejects 1e-30.
TEST(Mathf, ApproximatelyIsRelative) {
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
  EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon));
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
}

TEST(Mathf, ConstantsAgreeWithEachOther) {
  EXPECT_NEAR(Mathf::PI, 3.14159265f, 1e-7f);
  EXPECT_NEAR(180.0f * Mathf::Deg2Rad, Mathf::PI, 1e-6f);
  EXPECT_NEAR(Mathf::Rad2Deg, 57.29578f, 1e-4f);
  EXPECT_GT(Mathf::Epsilon, 0.0f);
  EXPECT_TRUE(std::isinf(Mathf::Infinity));
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
  float value = 0.0f, velocity = 0.0f, previous = 0.0f;
  // 300 frames are five seconds, many times the smoothing time of 0.3, so the value must have
  // settled by the end.
  for (int i = 0; i < 300; ++i) {
    value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    ASSERT_LE(value, 10.0f);
    // Together with the upper bound this rules out both overshoot and any step backwards.
    ASSERT_GE(value, previous);
    previous = value;
  }
  EXPECT_NEAR(value, 10.0f, 1e-3f);
  // Halfway-ish after one smooth time: a critically damped spring covers about 60% of the way.
  value = 0.0f;
  // The velocity left from the first run would give the second one a moving start.
  velocity = 0.0f;
  // 18 frames of 1/60 second make exactly one smoothing time of 0.3.
  for (int i = 0; i < 18; ++i)
    value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
  EXPECT_GT(value, 4.0f);
  EXPECT_LT(value, 8.0f);
}

TEST(Mathf, SmoothDampHonoursMaxSpeedAndZeroDeltaTime) {
  float value = 0.0f, velocity = 0.0f;
  // The target is far away and the smoothing time short, so the speed limit of 2 governs the
  // motion: 60 frames are one second, or about 2 units.
  for (int i = 0; i < 60; ++i)
    value = Mathf::SmoothDamp(value, 100.0f, velocity, 0.1f, 2.0f, 1.0f / 60.0f);
  EXPECT_LE(value, 2.2f);  // about maxSpeed metres in one second
  // With no time elapsed, a velocity worked out as distance over time would be 0 / 0. Neither the
  // result nor the stored velocity may turn into NaN, since that would spoil every later frame.
  float still = Mathf::SmoothDamp(5.0f, 10.0f, velocity, 0.1f, 2.0f, 0.0f);
  EXPECT_FALSE(std::isnan(still));
  EXPECT_FALSE(std::isnan(velocity));
}

}  // namespace
}  // namespace engine
