#pragma once
// The playback controls (play, pause, stop, next, previous) drawn under video, slide-show and
// microphone tags. A press plays the Pop effect where the tag plays its sounds, then hands the
// control to the tag: slide shows move, flat videos play, pause or replay, and any component of
// the tag that implements ITagControlTarget (the microphone tag) takes it too.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventInterfaces.h"
#include "player/tags/TagBehaviours.h"

namespace engine {
class SceneObject;
}

namespace player {

class TopicScript;

class TagControllerScript : public engine::Component, public engine::IPointerClickHandler {
 public:
  using ControllerTypeEnum = player::ControllerTypeEnum;

  // The Play and Stop controls of a microphone tag.
  engine::Handle<engine::SceneObject> playObject, stopObject;
  // The control this object stands for (set with its object).
  ControllerTypeEnum type = ControllerTypeEnum::Play;

  void Trigger(ControllerTypeEnum controlType);
  void OnPointerClick(engine::PointerEventData&) override { Trigger(type); }

  // The Pop effect where the tag plays its sounds, then the control handed to the tag.
  static void Press(TopicScript& tag, ControllerTypeEnum controlType);
  // What a tag does with a control, by its type.
  static void ControllerTriggered(TopicScript& tag, ControllerTypeEnum controlType);
};

// A tag component that answers the playback controls itself.
class ITagControlTarget {
 public:
  virtual ~ITagControlTarget() = default;
  virtual void ControllerTriggered(TagControllerScript::ControllerTypeEnum controlType) = 0;
};

// A tag's activations as its animator shows them: entering and leaving the "ActivatedTag" state.
// Polled once a frame by the contents that start or refresh when their tag activates.
class TagActivationWatch {
 public:
  enum class Edge { None, Activated, Deactivated };
  Edge Poll(const TopicScript* tag);

 private:
  bool activated_ = false;
};

}  // namespace player
