#pragma once
// Alpha, interactability and ray-cast blocking for a whole branch of the UI. Groups multiply
// their alpha and combine their flags from the object up to the root, stopping after a group
// that ignores its parents.
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"

namespace engine {

class SceneObject;

class CanvasGroup : public Component, public IAlphaAnimatable {
 public:
  CanvasGroup();
  ~CanvasGroup() override;
  float alpha() const { return alpha_; }
  void set_alpha(float a);  // clamped to 0..1
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void SetAnimatedAlpha(float a) override { set_alpha(a); }
  // Canvases re-read their trees when a group comes or goes.
  void OnEnable() override;
  void OnDisable() override;

  // Over the groups enabled on obj and above it.
  static float EffectiveAlpha(const SceneObject* obj);
  static bool AllowsInteraction(const SceneObject* obj);
  static bool AllowsRaycast(const SceneObject* obj);

 private:
  float alpha_ = 1;
};

}  // namespace engine
