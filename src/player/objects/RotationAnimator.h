#pragma once
// The rotation controller of rotating 3D tags ("3DObject/Animations/Rotation/3DRotation"): one
// looping state that turns its object about the vertical axis, one turn every PeriodSeconds.
#include <memory>

namespace engine {
class AnimatorController;
}

namespace player::RotationAnimator {

inline constexpr const char* ControllerPath = "3DObject/Animations/Rotation/3DRotation";
inline constexpr float PeriodSeconds = 10.0f;

std::shared_ptr<engine::AnimatorController> Controller();

}  // namespace player::RotationAnimator
