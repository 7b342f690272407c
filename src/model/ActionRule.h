#pragma once
// The actions a rule hands out once it is valid, and what each does when run.
// Run on the main thread against the component of the tag holding the rule.
#include <optional>
#include <stdexcept>
#include <string>

namespace model {

class ITopicScript;

class ActionRule {
 public:
  virtual ~ActionRule() = default;
  // Follows from the class; chooses the class on reading.
  virtual std::string ActionRuleType() const = 0;
  std::optional<std::string> Name;  // read and written, not acted on

  virtual void StartAction(ITopicScript& topicScript) = 0;
  template <class Self = void>
  static auto JsonMembers();
};

class BasicActionRule : public ActionRule {
 public:
  static constexpr const char* BasicActionRuleType = "BasicActionRule";
  std::string ActionRuleType() const override { return BasicActionRuleType; }
  // Follows from the class; chooses the basic kind on reading.
  virtual std::string Type() const = 0;
  std::optional<std::string> Data;
  template <class Self = void>
  static auto JsonMembers();
};

// Data: the destination world id.
class ActionRuleChangeWorld : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "ChangeWorld";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

// Data: the target tag id.
class ActionRuleTriggerTopic : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "TriggerTopic";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

class ActionRuleStartTopic : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "StartTopic";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

class ActionRuleKillTopic : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "KillTopic";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

// Data: ignored.
class ActionRuleRestartExperience : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "RestartExperience";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

// Data: the name of a rule of the same tag.
class ActionRuleUnblockRule : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "UnblockRule";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();
};

// Any other "Type": does nothing, written back as "Unknown".
class ActionRuleUnknown : public BasicActionRule {
 public:
  static constexpr const char* TypeName = "Unknown";
  std::string Type() const override { return TypeName; }
  void StartAction(ITopicScript&) override {}
  template <class Self = void>
  static auto JsonMembers();
};

// Plays an animation configuration of a 3D object tag.
class AnimationActionRule : public ActionRule {
 public:
  static constexpr const char* AnimationActionRuleType = "AnimationActionRule";
  class AnimationActionRuleException : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  std::string ActionRuleType() const override { return AnimationActionRuleType; }
  std::optional<std::string> Targeted3DTagId;
  std::optional<std::string> AnimationConfigurationId;

  // Its own failures go to exception telemetry and stop the action; others propagate.
  void StartAction(ITopicScript& topicScript) override;
  template <class Self = void>
  static auto JsonMembers();

 private:
  void Play(ITopicScript& topicScript);
};

}  // namespace model
