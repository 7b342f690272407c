/*
 * Carries a press on a playback control to the content of the tag above it. Trigger finds the tag,
 * Press plays the sound, and ControllerTriggered picks the receiver by topic type. The watch at
 * the end is independent of this: it turns an animator state into single edges for contents that
 * poll it.
 */
#include "player/tags/TagControllerScript.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "model/Experience.h"
#include "player/ExperienceScript.h"
#include "player/SoundManager.h"
#include "player/tags/TopicScript.h"
#include "player/tags/VideoTag.h"

namespace player {

void TagControllerScript::Trigger(ControllerTypeEnum controlType) {
  // A control with no tag above it does nothing, not even the sound.
  if (auto* tag = sceneObject()->GetComponentInParent<TopicScript>(true)) Press(*tag, controlType);
}

void TagControllerScript::Press(TopicScript& tag, ControllerTypeEnum controlType) {
  SoundManager::AddEffect(SoundManager::SoundEffect::Pop, tag.EffectsVolume(), tag.GetSoundTarget());
  ControllerTriggered(tag, controlType);
}

void TagControllerScript::ControllerTriggered(TopicScript& tag, ControllerTypeEnum controlType) {
  using Type = model::Topic::TopicTypeEnum;
  if (!tag.Topic) return;
  switch (tag.Topic->Type) {
    case Type::Video2D: {
      auto* video = tag.sceneObject()->GetComponentInChildren<VideoTag>(true);
      if (!video) return;
      // Next and Prev match no branch and leave a video as it is.
      if (controlType == ControllerTypeEnum::Play) video->PlayVideo2DElement();
      else if (controlType == ControllerTypeEnum::Pause) video->PauseVideo2DElement();
      else if (controlType == ControllerTypeEnum::Stop) video->ReplayVideo2DElement();
      return;
    }
    case Type::Slides2D:
    case Type::Mic:
      if (auto* target = tag.sceneObject()->GetComponentInChildren<ITagControlTarget>(true))
        target->ControllerTriggered(controlType);
      return;
    default: return;
  }
}

TagActivationWatch::Edge TagActivationWatch::Poll(const TopicScript* tag) {
  auto* a = tag ? tag->anim() : nullptr;
  const bool now = a && a->GetCurrentAnimatorStateInfo().IsName("ActivatedTag");
  // The flag starts false, so a tag already activated at the first poll still yields one Activated
  // edge. A missing tag or animator counts as not activated, so losing it afterwards yields
  // Deactivated.
  if (now == activated_) return Edge::None;
  activated_ = now;
  return now ? Edge::Activated : Edge::Deactivated;
}

}  // namespace player
