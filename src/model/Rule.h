#pragma once
// A condition attached to a tag; once valid it hands out its actions, at most
// once until InitState. Kinds: DefaultRule (this file), RuleMatchKeyWords,
// RuleMatchSentence, the gesture rules and the logical rules.
//
// Threads: Validate may be called for the same rule on the main thread and on
// the speech recogniser's thread at once; the test of the validated flag and
// its setting are one compare-exchange, so the actions go out once.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ActionRule.h"

namespace model {

class ITopicScript;
class IExperiencePlayer;

using ActionList = std::vector<std::shared_ptr<ActionRule>>;

class Rule {
 public:
  static constexpr const char* LiveMode = "Live";

  Rule() = default;
  // A copy carries the validated flag as it stands.
  Rule(const Rule& other)
      : Name(other.Name),
        Mode(other.Mode),
        Data(other.Data),
        Actions(other.Actions),
        type_(other.type_),
        validated_(other.validated_.load()) {}
  Rule& operator=(const Rule& other) {
    Name = other.Name;
    Mode = other.Mode;
    Data = other.Data;
    Actions = other.Actions;
    type_ = other.type_;
    validated_.store(other.validated_.load());
    return *this;
  }
  virtual ~Rule() = default;

  // The rule kind; each kind's constructor sets its own, reading replaces it.
  const std::optional<std::string>& Type() const { return type_; }
  void set_Type(std::optional<std::string> type) { type_ = std::move(type); }

  std::optional<std::string> Name;  // rules are blocked and looked up by it
  std::optional<std::string> Mode;  // "Live" for a live rule
  std::optional<std::string> Data;  // the kind's settings as text
  std::optional<ActionList> Actions;

  bool IsLive() const { return Mode && *Mode == LiveMode; }
  bool IsActionable() const { return Actions && !Actions->empty(); }
  bool HasBeenValidated() const { return validated_.load(); }

  // The kind's condition, tested against the component of the tag holding
  // the rule; the base: valid when the rule has an action.
  virtual bool IsValid(const ITopicScript* topicScript) const;
  // Lets the rule hand out its actions again.
  virtual void InitState();

  // Whether the run-time state of the running experience blocks this rule in
  // that tag. A rule without a name is never blocked.
  bool IsBlockedInTag(const IExperiencePlayer* player, const std::string& tagId) const;

  // The actions to run now: the rule's actions the first time it is valid and
  // not blocked since the last InitState, otherwise none.
  ActionList Validate(const ITopicScript* topicScript);

  template <class Self = void>
  static auto JsonMembers();

 protected:
  explicit Rule(std::optional<std::string> type) : type_(std::move(type)) {}

 private:
  std::optional<std::string> type_;
  std::atomic<bool> validated_{false};
};

// Every type the reader does not build, none and the logical names included.
class DefaultRule : public Rule {
 public:
  DefaultRule() = default;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
