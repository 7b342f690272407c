#pragma once
// The tag component of 3D object tags. It places a copy of the tag's prepared model in the tag
// (wrapper "Object3D" -> model copy turned 180 degrees, with its grab handler and mesh
// colliders), plays the model's animation configurations, draws the model gestures of its
// gesture rules as a line with a sweeping highlight, records the learner's gestures (tracker) and
// shows gesture scores in its "Output" caption.
//
// Animation: idle (no configuration) or playing. Every new configuration, and the end of a
// finite one, goes through a fresh idle copy; a held copy is handed to the simple grab handler
// again. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "model/AnimationConfiguration.h"
#include "model/Gesture.h"
#include "player/tags/TopicScript.h"

namespace engine {
class Animator;
class ClipPlayer;
class LineRenderer;
}  // namespace engine

namespace model {
class Object3DTag;
}

namespace player {

class CaptionScript;
class GesturesTracker;
class Interaction3DHandler;

class Object3D : public TopicScript {
 public:
  static constexpr float forwardSpeed = 1;
  static constexpr float backwardSpeed = -1;
  static constexpr float startPoint = 0;
  static constexpr float endPoint = 1;
  static constexpr int infinity = -1;
  static constexpr float LineWidth = 0.02f;

  bool hasDrawableGesture = false;
  engine::Handle<GesturesTracker> tracker;
  engine::Handle<engine::LineRenderer> lineRenderer;
  engine::Handle<CaptionScript> outputText;
  engine::Handle<engine::Animator> obj3DrotateAnimator;
  std::optional<model::AnimationConfiguration> CurrentAnimationConfiguration;
  bool hasPlayedDefaultAnimation = false;
  bool forwardAnimation = true;
  int repetitionGoal = 0;
  int currentRepetitionCount = 0;
  engine::Handle<engine::SceneObject> object3dParentGo;
  engine::Handle<engine::SceneObject> activeGlbContentGo;

  const model::Object3DTag* Object3DTag() const;
  std::vector<std::shared_ptr<const model::Gesture>> GesturesToDraw() const;
  std::shared_ptr<const model::Gesture> LastPerformedGesture() const override;
  void SetOutputText(const std::string& text) const override;
  void PlayAnimationConfiguration(const model::ResourceAnimationConfiguration& configuration) override;
  // Plays a configuration; none returns the model to its idle copy only.
  void PlayConfiguration(const model::AnimationConfiguration* configuration);
  void ClearAnimation() { ResetObject3DToIdleState(); }
  void ShowLine();
  void HideLine();
  bool IsDrawingGesture() const { return drawing_; }
  void PlayDefaultAnimationIfAny();
  void ResetObject3DToIdleState();
  // The model copy's grab handler.
  Interaction3DHandler* GrabHandlerOfCopy() const;
  // The animation player of the current copy, or none.
  engine::ClipPlayer* AnimationPlayer() const;

  // --- TopicScript slots ---
  void Start() override;
  void Update() override;
  void OnClick() override;
  void Start3DRotation() override;
  void Trigger(bool defaultActivation) override;
  void TriggerWhenNoBubble() override;
  void TreatIsOpened() override;
  void HandleDyingAnimation() override;
  engine::Task<void> OnTagActivation() override;
  void OnTagActivated() override;
  void OnTagDeactivation() override;
  bool DrawOwnContent(engine::SceneObject* content) override;
  virtual Interaction3DHandler* AddInteractionScript(engine::SceneObject* copy);

  // The fallback primary colour of the gesture sweep.
  static engine::Color DefaultSweepColor();

 private:
  void SetUpGestures();
  void MakeIdleCopy(engine::Transform* parent);
  bool IsDropTarget() const;
  void ReaimPointers();
  static engine::Routine DrawGestures(engine::Handle<Object3D> self);
  engine::RoutineHandle drawingRoutine_;
  bool drawing_ = false;
};

}  // namespace player
