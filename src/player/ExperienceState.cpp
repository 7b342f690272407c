/*
 * Turns the topics' dependency lists into tables that shrink as topics complete, and starts or
 * kills the dependants once their condition is met. Reset empties the tables and refills them from
 * the reachable worlds, ending in AddTopicToWorldGraph for their topics; CompleteTag then uses
 * them up and calls back into the owner's TopicScript components. Those calls can change the
 * tables, so entries are looked up again by id instead of being held across them. A world is
 * replayed by feeding it through BuildWorldGraph once more.
 */
#include "player/ExperienceState.h"

#include <algorithm>
#include <stdexcept>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "model/ActionRule.h"
#include "model/Rule.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"

namespace player {

TopicDependency::TopicDependency(std::shared_ptr<model::Topic> topic, bool isAppear) : Topic(std::move(topic)) {
  // Reads through the member because the parameter has already been moved from and is null here.
  // The topic itself must not be null.
  const auto& t = *Topic;
  AnyTrigger = isAppear ? t.DependsOnAny : t.DiesAfterAny;
  MinimumCountTrigger = isAppear ? t.DependsOnAnyMinimum : t.DiesAfterAnyMinimum;
  const auto& list = isAppear ? t.DependsOn : t.DiesAfter;
  if (list)
    for (const auto& id : *list) Dependencies.push_back(id);
}

// A list that has fired is empty, so this turns false and later completions cannot fire the same
// dependant again.
bool TopicDependency::Awaits(const std::string& id) const {
  return std::find(Dependencies.begin(), Dependencies.end(), id) != Dependencies.end();
}

TopicState::TopicState(engine::Animator* anim, engine::Animator* contentAnim, bool shouldBeVisible)
    : ShouldBeVisible(shouldBeVisible) {
  SaveStatus(anim, contentAnim);
}

void TopicState::SaveStatus(engine::Animator* anim, engine::Animator* contentAnim) {
  using PT = engine::AnimatorControllerParameterType;
  if (anim)
    for (const auto& p : anim->parameters()) {
      // The declared type picks the getter; parameters of other types, such as triggers, are not
      // saved.
      if (p.type == PT::Bool) AnimSavedBoolParameters[p.name] = anim->GetBool(p.name);
      else if (p.type == PT::Int) AnimSavedIntParameters[p.name] = anim->GetInteger(p.name);
      else if (p.type == PT::Float) AnimSavedFloatParameters[p.name] = anim->GetFloat(p.name);
    }
  if (contentAnim) SavedContentAnimOpen = contentAnim->GetBool("isOpened");
}

void TopicState::ReloadState(engine::Animator* anim, engine::Animator* contentAnim, bool isDeadInState) const {
  if (contentAnim) contentAnim->SetBool("isOpened", SavedContentAnimOpen);
  if (!anim) return;
  for (const auto& [k, v] : AnimSavedBoolParameters) anim->SetBool(k, v);
  for (const auto& [k, v] : AnimSavedIntParameters) anim->SetInteger(k, v);
  for (const auto& [k, v] : AnimSavedFloatParameters) anim->SetFloat(k, v);
  // Reads the parameters just written back, so it must follow the three loops. Death wins over
  // visibility: isDead false, isDeadInState true and isVisible true still give DeadTag.
  std::string state = anim->GetBool("isDead") || isDeadInState ? "DeadTag"
                      : anim->GetBool("isVisible")              ? "IdleTag"
                                                                : "UnappearedTag";
  if (anim->HasState(state)) anim->Play(state);
}

ExperienceState::ExperienceState(std::shared_ptr<model::ExperienceEssentials> expEssentials, ExperienceScript* owner)
    : _expEssentials(std::move(expEssentials)), owner_(owner) {
  debugDependencies = true;
  Reset();
}

model::WorldSet ExperienceState::GetAccessibleWorlds(const model::Experience& experience) {
  return model::Metadata::GetReachableScenes(&experience, true);
}

EditExperienceState::EditExperienceState(std::shared_ptr<model::ExperienceEssentials> expEssentials,
                                         ExperienceScript* owner)
    : ExperienceState(std::move(expEssentials), owner) {
  Reset();
}

model::WorldSet EditExperienceState::GetAccessibleWorlds(const model::Experience& experience) {
  model::WorldSet all;
  if (experience.Worlds)
    for (const auto& w : *experience.Worlds) all.insert(w);
  return all;
}

void ExperienceState::Reset() {
  ReachableWorlds = _expEssentials && _expEssentials->Experience ? GetAccessibleWorlds(*_expEssentials->Experience)
                                                                 : model::WorldSet{};
  AppearsAfterTopics.clear();
  DiesAfterTopics.clear();
  RuleDependentTopic.clear();
  StartedTopics.clear();
  DeadTopics.clear();
  CompletedTopics.clear();
  TopicRetriesLeft.clear();
  TopicStates.clear();
  TopicStatus.clear();
  BlockedRulesByTag.clear();
  StarWon.clear();
  StarLost.clear();
  StartDate.reset();
  // Has to come last: AddTopicToWorldGraph throws on an id that a table still holds.
  BuildExperienceGraph();
}

void ExperienceState::BuildExperienceGraph() {
  if (!_expEssentials || !_expEssentials->Experience || !_expEssentials->Experience->Worlds) return;
  for (const auto& w : *_expEssentials->Experience->Worlds)
    if (w && ReachableWorlds.contains(*w)) BuildWorldGraph(*w, false);
}

void ExperienceState::BuildWorldGraph(const model::TopicWorld& world, bool isReplay) {
  if (world.Topics)
    for (const auto& t : *world.Topics)
      if (t) AddTopicToWorldGraph(t, isReplay);
  if (isReplay) TopicStates.erase(world.Id);
}

// The pointer stays good while the vector grows, since the entries are held by unique_ptr, but it
// dies with RemoveFromLists or Reset.
TopicDependency* ExperienceState::FindAppear(const std::string& id) {
  for (auto& [k, d] : AppearsAfterTopics)
    if (k == id) return d.get();
  return nullptr;
}
TopicDependency* ExperienceState::FindDies(const std::string& id) {
  for (auto& [k, d] : DiesAfterTopics)
    if (k == id) return d.get();
  return nullptr;
}

void ExperienceState::AddTopicToWorldGraph(const std::shared_ptr<model::Topic>& topic, bool isReplay) {
  const std::string& id = topic->Id;
  if (isReplay) {
    // Must precede the inserts below, which would otherwise find the first pass's entries and
    // throw.
    RemoveFromLists(id);
    TopicStatus[id] = TopicActivationStatus::NoInteraction;
  }
  // A second entry of the same id fails the state's construction, as a dictionary add would.
  if (topic->CanRetry && !TopicRetriesLeft.emplace(id, topic->MaxTryNumber.value_or(1)).second)
    throw std::invalid_argument("Duplicate tag id: " + id);
  if (topic->DependsOn && !topic->DependsOn->empty()) {
    if (FindAppear(id)) throw std::invalid_argument("Duplicate tag id: " + id);
    AppearsAfterTopics.emplace_back(id, std::make_unique<TopicDependency>(topic, true));
  }
  if (topic->DiesAfter && !topic->DiesAfter->empty()) {
    if (FindDies(id)) throw std::invalid_argument("Duplicate tag id: " + id);
    DiesAfterTopics.emplace_back(id, std::make_unique<TopicDependency>(topic, false));
  }
  if (!topic->Rules) return;
  for (const auto& rule : *topic->Rules) {
    if (!rule) continue;
    rule->InitState();
    if (!rule->Actions) continue;
    for (const auto& action : *rule->Actions) {
      if (!action) continue;
      if (auto* s = dynamic_cast<model::ActionRuleStartTopic*>(action.get())) {
        if (s->Data) RuleDependentTopic.insert(*s->Data);
      } else if (auto* u = dynamic_cast<model::ActionRuleUnblockRule*>(action.get())) {
        // The block is filed under the topic that owns this action, so UnblockRules must be given
        // that topic's id.
        if (u->Data) BlockedRulesByTag[id].insert(*u->Data);
      }
    }
  }
}

// Leaves RuleDependentTopic, BlockedRulesByTag and the stars alone, so a replay keeps stars
// already won. It destroys the dependency objects, so pointers from FindAppear and FindDies for
// this id end here.
void ExperienceState::RemoveFromLists(const std::string& topicId) {
  StartedTopics.erase(topicId);
  DeadTopics.erase(topicId);
  CompletedTopics.erase(topicId);
  TopicRetriesLeft.erase(topicId);
  std::erase_if(AppearsAfterTopics, [&](const auto& e) { return e.first == topicId; });
  std::erase_if(DiesAfterTopics, [&](const auto& e) { return e.first == topicId; });
}

void ExperienceState::RemoveTopic(const std::string& worldId, const std::string& topicId) {
  RemoveFromLists(topicId);
  if (auto it = TopicStates.find(worldId); it != TopicStates.end()) it->second.erase(topicId);
  TopicStatus.erase(topicId);
  RuleDependentTopic.erase(topicId);
}

void ExperienceState::RemoveWorld(const model::TopicWorld& world) {
  if (world.Topics)
    for (const auto& t : *world.Topics)
      if (t) RemoveTopic(world.Id, t->Id);
  TopicStates.erase(world.Id);
  model::WorldSet kept;
  for (const auto& w : ReachableWorlds)
    if (w->Id != world.Id) kept.insert(w);
  ReachableWorlds = std::move(kept);
}

// True only for a topic that nothing else will bring in: AppearsAt is zero, no dependency is open,
// no rule starts it, and it is not dead. An entry whose list has been emptied no longer holds it
// back.
bool ExperienceState::ShouldAppear(const model::Topic& topic) const {
  if (topic.AppearsAt != 0) return false;
  for (const auto& [k, d] : AppearsAfterTopics)
    if (k == topic.Id && !d->Dependencies.empty()) return false;
  return !DeadTopics.contains(topic.Id) && !RuleDependentTopic.contains(topic.Id);
}

// An empty list means the condition is met. A positive minimum is tested first and hides
// AnyTrigger: with a minimum of 2 and three ids, the first completion counts 1 and keeps all
// three, the second counts 2 and clears the list. With AnyTrigger one completion clears it;
// otherwise the ids go one by one and all must complete.
void ExperienceState::CheckAndRemove(TopicDependency& dependency, const std::string& topicId) {
  int m = dependency.MinimumCountTrigger;
  if (m > 0) {
    if (++dependency.TriggeredDependencies >= m) dependency.Dependencies.clear();
  } else if (dependency.AnyTrigger) {
    dependency.Dependencies.clear();
  } else {
    std::erase(dependency.Dependencies, topicId);
  }
}

void ExperienceState::CompleteTag(const std::string& topicId) {
  DebugState("Topic completed: " + topicId);
  // Ids first: starting or killing a dependant may run code that touches these tables.
  std::vector<std::string> appear, dies;
  for (auto& [k, d] : AppearsAfterTopics) appear.push_back(k);
  for (auto& [k, d] : DiesAfterTopics) dies.push_back(k);
  for (const auto& id : appear) {
    // Looked up anew for each id, because an earlier StartTopic may have removed the entry.
    TopicDependency* d = FindAppear(id);
    if (!d || !d->Awaits(topicId)) continue;
    CheckAndRemove(*d, topicId);
    if (!d->Dependencies.empty()) continue;
    // The list is already used up here, so a dead topic that cannot revive misses this trigger
    // until its entry is rebuilt.
    if (DeadTopics.contains(id) && !d->Topic->CanRevive) continue;
    engine::Log::Info("Triggering topic " + id + " from " + topicId);
    // The dependency is not touched after this call, which may free it.
    if (owner_)
      if (auto* ts = owner_->FindTopic(id)) ts->StartTopic(true);
  }
  for (const auto& id : dies) {
    TopicDependency* d = FindDies(id);
    if (!d || !d->Awaits(topicId)) continue;
    CheckAndRemove(*d, topicId);
    if (!d->Dependencies.empty()) continue;
    DebugState("Killing topic " + id + " from " + topicId);
    if (owner_)
      if (auto* ts = owner_->FindTopic(id)) ts->Die();
  }
  TopicScript* component = owner_ ? owner_->FindTopic(topicId) : nullptr;
  // Placed after the loops: a repeated completion can still advance dependants, but does not run
  // the rules or spend a retry again.
  if (CompletedTopics.contains(topicId)) return;
  // All rules are validated before an action runs, so one rule's action cannot change which other
  // rules count.
  model::ActionList actions;
  if (component && component->TopicPtr() && component->TopicPtr()->Rules)
    for (const auto& rule : *component->TopicPtr()->Rules)
      if (rule && rule->IsActionable()) {
        auto got = rule->Validate(component);
        actions.insert(actions.end(), got.begin(), got.end());
      }
  // An action may destroy the component; the handle then turns false and the remaining actions are
  // skipped.
  engine::Handle<TopicScript> alive(component);
  for (const auto& a : actions)
    if (a && alive.alive()) a->StartAction(*component);
  bool canRetry = component && component->TopicPtr() ? component->TopicPtr()->CanRetry : TopicRetriesLeft.contains(topicId);
  if (!actions.empty() || !canRetry) CompletedTopics.insert(topicId);
  if (canRetry) {
    // With MaxTryNumber 3 and rules that give no action, three calls take this from 3 to 2, 1 and
    // 0, and the third one completes the topic. An id without an entry starts at 0, drops to -1
    // and completes at once.
    int& left = TopicRetriesLeft[topicId];
    if (--left <= 0) CompletedTopics.insert(topicId);
  }
}

void ExperienceState::UnblockRules(const std::string& topicId, const std::string& ruleName) {
  if (auto it = BlockedRulesByTag.find(topicId); it != BlockedRulesByTag.end()) it->second.erase(ruleName);
}

bool ExperienceState::IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const {
  auto it = BlockedRulesByTag.find(topicId);
  return it != BlockedRulesByTag.end() && it->second.contains(ruleName);
}

void ExperienceState::SaveTopicStates(const std::string& worldId, engine::Transform& world) {
  auto& map = TopicStates[worldId];
  // Drops the states of an earlier visit, so a topic gone since then leaves no stale one.
  map.clear();
  for (engine::Transform* child : world.children()) {
    engine::SceneObject* o = child->sceneObject();
    if (!o->CompareTag("topic")) continue;
    if (auto* ts = o->GetComponent<TopicScript>()) map[o->name] = ts->SaveState();
  }
}

// True the first time for an id and false afterwards, because insert reports whether it was new;
// StarLost is not consulted.
bool ExperienceState::CanWinStar(const std::string& topicId) { return StarWon.insert(topicId).second; }

void ExperienceState::DebugState(const std::string& message) const {
  if (debugDependencies) engine::Log::Info(message);
}

}  // namespace player
