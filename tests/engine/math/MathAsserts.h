/*
 * Supplies gtest predicate formatters, and macros wrapping them, that compare vectors and
 * rotations within a tolerance and print both expressions and values on failure.
 */
#pragma once
// Tolerant comparisons for the math tests, with readable failure messages.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine::testing {

// The parameter order is fixed by EXPECT_PRED_FORMAT3: three expression texts, then three values.
// Each axis is checked on its own, and a NaN fails because its comparison is false.
inline ::testing::AssertionResult VecNear(const char* ae, const char* be, const char*,
                                          const Vector3& a, const Vector3& b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << ae << " = " << a << " vs " << be << " = " << b << " (tolerance " << tol << ")";
}

// Same rotation (q and -q are the same rotation).
inline ::testing::AssertionResult SameRotation(const char* ae, const char* be, const char*,
                                               const Quaternion& a, const Quaternion& b,
                                               float tol) {
  // Assumes unit quaternions. The dot product is then the cosine of half the angle between them,
  // and fabs makes q and -q agree. Longer ones could pass while pointing elsewhere.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  if (d >= 1.0f - tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << ae << " = " << a << " vs " << be << " = " << b << " (|dot| " << d << ")";
}

}  // namespace engine::testing

#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::engine::testing::VecNear, a, b, tol)
// A tolerance of 1e-6 on the dot product lets through about 0.16 degrees, since the cosine is flat
// near 1.
#define EXPECT_SAME_ROTATION(a, b) EXPECT_PRED_FORMAT3(::engine::testing::SameRotation, a, b, 1e-6f)
