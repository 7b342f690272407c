#pragma once
// The run-time state of one launch: reachable worlds, how far each tag has got, the dependency
// tables that make tags appear or die when others complete, rule-started tags, blocked rules,
// retries, stars, the saved tag states of worlds that were left. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "model/ExperienceEssentials.h"
#include "model/Metadata.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

namespace player {

class ExperienceScript;

enum class TopicActivationStatus { NoInteraction = 0, Activated = 1, Validated = 2 };

struct TopicDependency {
  TopicDependency(std::shared_ptr<model::Topic> topic, bool isAppear);
  std::shared_ptr<model::Topic> Topic;
  bool AnyTrigger = false;
  int MinimumCountTrigger = 0;
  int TriggeredDependencies = 0;
  std::vector<std::string> Dependencies;
  bool Awaits(const std::string& id) const;
};

// Animator parameters of a tag saved when its world is left.
struct TopicState {
  TopicState(engine::Animator* anim, engine::Animator* contentAnim, bool shouldBeVisible);
  std::map<std::string, bool> AnimSavedBoolParameters;
  std::map<std::string, int> AnimSavedIntParameters;
  std::map<std::string, float> AnimSavedFloatParameters;
  bool SavedContentAnimOpen = false;
  bool ShouldBeVisible = false;
  void SaveStatus(engine::Animator* anim, engine::Animator* contentAnim);
  // isDeadInState: the tag is in the state's DeadTopics.
  void ReloadState(engine::Animator* anim, engine::Animator* contentAnim, bool isDeadInState) const;
};

class ExperienceState {
 public:
  // owner: the component that runs the tags (may be null in tests of the tables alone).
  ExperienceState(std::shared_ptr<model::ExperienceEssentials> expEssentials, ExperienceScript* owner = nullptr);
  virtual ~ExperienceState() = default;

  void Reset();
  virtual model::WorldSet GetAccessibleWorlds(const model::Experience& experience);
  void BuildExperienceGraph();
  void BuildWorldGraph(const model::TopicWorld& world, bool isReplay);
  void AddTopicToWorldGraph(const std::shared_ptr<model::Topic>& topic, bool isReplay);
  void RemoveFromLists(const std::string& topicId);
  void RemoveTopic(const std::string& worldId, const std::string& topicId);
  void RemoveWorld(const model::TopicWorld& world);
  bool ShouldAppear(const model::Topic& topic) const;
  void CompleteTag(const std::string& topicId);
  void CheckAndRemove(TopicDependency& dependency, const std::string& topicId);
  void UnblockRules(const std::string& topicId, const std::string& ruleName);
  void SaveTopicStates(const std::string& worldId, engine::Transform& world);
  bool CanWinStar(const std::string& topicId);
  void DebugState(const std::string& message) const;
  bool IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const;
  // A tag that needed a retry can no longer win its star; kept here so a restart gives it back.
  bool IsStarLost(const std::string& topicId) const { return StarLost.contains(topicId); }

  bool debugDependencies = true;
  model::WorldSet ReachableWorlds;
  // Kept in document order of the dependants (map order would follow the ids).
  std::vector<std::pair<std::string, std::unique_ptr<TopicDependency>>> AppearsAfterTopics;
  std::vector<std::pair<std::string, std::unique_ptr<TopicDependency>>> DiesAfterTopics;
  std::set<std::string> RuleDependentTopic;
  std::set<std::string> StartedTopics;
  std::set<std::string> DeadTopics;
  std::set<std::string> CompletedTopics;
  std::map<std::string, int> TopicRetriesLeft;
  std::map<std::string, std::map<std::string, std::unique_ptr<TopicState>>> TopicStates;
  std::map<std::string, TopicActivationStatus> TopicStatus;
  std::map<std::string, std::set<std::string>> BlockedRulesByTag;
  std::set<std::string> StarWon;
  std::set<std::string> StarLost;
  std::optional<engine::Clock::TimePoint> StartDate;

  TopicDependency* FindAppear(const std::string& id);
  TopicDependency* FindDies(const std::string& id);

 protected:
  std::shared_ptr<model::ExperienceEssentials> _expEssentials;
  ExperienceScript* owner_;
};

// The editor's variant: every world is accessible.
class EditExperienceState : public ExperienceState {
 public:
  // The base constructor's reset ran before this class's worlds rule existed: it runs again.
  EditExperienceState(std::shared_ptr<model::ExperienceEssentials> expEssentials, ExperienceScript* owner = nullptr);
  model::WorldSet GetAccessibleWorlds(const model::Experience& experience) override;
};

}  // namespace player
