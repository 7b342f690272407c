#pragma once
// The mm:ss display of a recording near the learner's view (under the centre camera), shown by
// a microphone tag while it records. Activating its object shows it (ShowTimer), deactivating
// it hides it (HideTimer); a limited display hides itself at "00:00".
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace player {

class CaptionScript;
class TopicScript;

class RecordingTimer : public engine::Component {
 public:
  bool blink = true;
  float blinkingTime = 1.0f;
  engine::Handle<engine::SceneObject> circleTextObject;
  engine::Handle<CaptionScript> timerObject;
  engine::Handle<engine::SceneObject> pointer;

  int recordLength = -1;  // seconds of a limited recording; -1 unlimited
  int minutes = 0;
  int seconds = -1;
  bool limitedTime = false;
  engine::Handle<TopicScript> topic;

  // The display object, inactive, under parent (the centre camera): the red marker, the text.
  static RecordingTimer* Create(engine::SceneObject* parent);

  void OnEnable() override { ShowTimer(); }
  void OnDisable() override { HideTimer(); }
  void ShowTimer();
  void HideTimer();
  void UpdateTime();
  void ToggleCircleText();
  // The text shown now ("" before the first step).
  std::string Text() const { return text_; }

 private:
  void SetParentMeshVisible(bool visible);
  std::string text_;
};

}  // namespace player
