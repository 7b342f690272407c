#pragma once
// Small number rules of the editor's tag manipulation.
namespace editor::MathfHelper {

// 0 when the magnitude of value is below threshold, else value (a thumbstick's dead zone).
float AbsThreshold(float value, float threshold);

}  // namespace editor::MathfHelper
