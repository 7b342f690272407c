/*
 * Decides when a rule hands out its actions: Validate checks the flag, the block in the tag and
 * the kind's IsValid, and sets the flag last.
 */
#include "model/Rule.h"

#include "model/IExperiencePlayer.h"
#include "model/Topic.h"

namespace model {

bool Rule::IsValid(const ITopicScript*) const { return IsActionable(); }

void Rule::InitState() { validated_.store(false); }

bool Rule::IsBlockedInTag(const IExperiencePlayer* player, const std::string& tagId) const {
  if (!Name || Name->empty()) return false;
  if (!player) return false;
  return player->IsRuleBlocked(tagId, *Name);
}

ActionList Rule::Validate(const ITopicScript* topicScript) {
  if (validated_.load()) return {};
  // The block is tested before IsValid because that call can have effects, such as storing a
  // gesture. Neither refusal sets the flag, so a later call can still succeed.
  if (topicScript && IsBlockedInTag(topicScript->experience(), topicScript->topic().Id)) return {};
  if (!IsValid(topicScript)) return {};
  // Another thread may have handed the actions out while this one tested.
  bool expected = false;
  if (!validated_.compare_exchange_strong(expected, true)) return {};
  return Actions ? *Actions : ActionList{};
}

}  // namespace model
