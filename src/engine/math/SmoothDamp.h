#pragma once
// Critically damped spring shared by the vector types (see Mathf::SmoothDamp). The change is
// limited by length (maxSpeed * smoothTime), and the result never passes the target.
#include <cmath>

#include "engine/math/Mathf.h"

namespace engine::detail {

template <typename V>
V SmoothDampVector(const V& current, V target, V& currentVelocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  V change = current - target;
  V originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  float sqrLen = change.sqrMagnitude();
  if (sqrLen > maxChange * maxChange) change = change / std::sqrt(sqrLen) * maxChange;
  target = current - change;
  V temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * decay;
  V output = target + (change + temp) * decay;
  if (V::Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    currentVelocity = V::zero();
  }
  return output;
}

}  // namespace engine::detail
