/*
 * Runs the actions of a rule against the component of the tag that holds it. The holder leads to
 * the experience player, which either does the work itself or finds the other tag an action names.
 * A basic action whose player or target is missing does nothing, while the animation action throws
 * at its first unmet condition and StartAction turns that into a tracked exception.
 */
#include "model/ActionRule.h"

#include <algorithm>

#include "model/IExperiencePlayer.h"
#include "model/Resource.h"
#include "model/Topic.h"

namespace model {
namespace {

// The live component of the tag named by an action's Data, or null.
ITopicScript* FindTarget(ITopicScript& holder, const std::optional<std::string>& topicId) {
  IExperiencePlayer* player = holder.experience();
  if (!player || !topicId) return nullptr;
  return player->FindTopicScript(*topicId);
}

}  // namespace

// Data is passed on even when it is absent, unlike in the actions that go through FindTarget.
void ActionRuleChangeWorld::StartAction(ITopicScript& topicScript) { topicScript.ChangeWorld(Data); }

void ActionRuleTriggerTopic::StartAction(ITopicScript& topicScript) {
  if (auto* target = FindTarget(topicScript, Data)) target->Trigger(true);
}

void ActionRuleStartTopic::StartAction(ITopicScript& topicScript) {
  if (auto* target = FindTarget(topicScript, Data)) target->StartTopic(true);
}

void ActionRuleKillTopic::StartAction(ITopicScript& topicScript) {
  if (auto* target = FindTarget(topicScript, Data)) target->Die();
}

void ActionRuleRestartExperience::StartAction(ITopicScript& topicScript) {
  if (auto* player = topicScript.experience()) player->Restart();
}

void ActionRuleUnblockRule::StartAction(ITopicScript& topicScript) {
  if (auto* player = topicScript.experience()) player->UnblockRules(topicScript.topic().Id, Data);
}

void AnimationActionRule::StartAction(ITopicScript& topicScript) {
  try {
    Play(topicScript);
  } catch (const AnimationActionRuleException& e) {
    if (auto* player = topicScript.experience()) player->TrackException(e);
  }
}

void AnimationActionRule::Play(ITopicScript& topicScript) {
  const std::string tagId = Targeted3DTagId.value_or("");
  ITopicScript* target = FindTarget(topicScript, Targeted3DTagId);
  // The null test has to come first, since the other two use the target. The pointer form of
  // dynamic_cast gives null for another kind of topic, so that case ends in the same exception.
  if (!target || !target->IsObject3D() || !dynamic_cast<const Object3DTag*>(&target->topic()))
    throw AnimationActionRuleException("3DTag with id " + tagId + " not found");

  const std::optional<std::string>& mediaId = target->topic().Media;
  const std::string media = mediaId.value_or("");
  IExperiencePlayer* player = topicScript.experience();
  // The player needs no null check here because FindTarget returns a target only when there is
  // one. A null resource and one of another type both leave the cast null.
  auto resource = std::dynamic_pointer_cast<Object3DResource>(player->GetMediaData(mediaId));
  if (!resource) throw AnimationActionRuleException("Invalid media in animation rule topic: " + media);

  const ResourceAnimationConfiguration* configuration = nullptr;
  if (resource->AnimationConfigurations)
    for (const auto& c : *resource->AnimationConfigurations)
      if (AnimationConfigurationId && c.Id == *AnimationConfigurationId) {
        // Points into the list owned by the resource, which the local shared pointer keeps alive
        // through the play call below. The first match wins if an id occurs twice.
        configuration = &c;
        break;
      }
  if (!configuration)
    throw AnimationActionRuleException("Couldn't find animation configuration with Id " +
                                       AnimationConfigurationId.value_or(""));

  if (!player->HasObject3D(media))
    throw AnimationActionRuleException("Couldn't find instantiated object for mediaId " + media);

  target->PlayAnimationConfiguration(*configuration);
}

}  // namespace model
