/*
 * Builds one looping yaw clip, wraps it in a single-state controller and hands that same shared
 * instance to each caller.
 */
#include "player/objects/RotationAnimator.h"

#include "engine/anim/AnimatorController.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace player::RotationAnimator {

std::shared_ptr<engine::AnimatorController> Controller() {
  static const std::shared_ptr<engine::AnimatorController> controller = [] {
    auto clip = std::make_shared<engine::AnimationClip>("3DRotation");
    clip->loop = true;
    // Yaw rises evenly, so 2.5 of the 10 seconds give 90 degrees, and 360 meets 0 without a jump
    // when the clip loops. The x and z angles are read back to keep the object's tilt.
    clip->SetCurve(
        "",
        [](engine::SceneObject& target, float yaw) {
          auto e = target.transform().localEulerAngles();
          target.transform().set_localEulerAngles({e.x, yaw, e.z});
        },
        engine::AnimationCurve::Linear(0, 0, PeriodSeconds, 360));
    auto c = std::make_shared<engine::AnimatorController>(ControllerPath);
    c->AddState("Rotate").motion = clip;
    return c;
  }();
  return controller;
}

}  // namespace player::RotationAnimator
