#pragma once
// A state machine asset built in code and shared by animators: parameters, states (each with an
// optional property clip and state behaviours), and transitions whose conditions read the
// parameters. Transitions are instant.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace engine {

class Animator;
class StateMachineBehaviour;

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Bool;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  std::string parameter;
  float threshold = 0;
};

struct AnimatorStateTransition {
  std::string destination;
  std::vector<AnimatorCondition> conditions;
  // With an exit time the transition also waits for the state's normalized time to reach it.
  bool hasExitTime = false;
  float exitTime = 1;
  // Any-state transitions only: whether they may re-enter the state they start from.
  bool canTransitionToSelf = false;

  AnimatorStateTransition& AddCondition(AnimatorConditionMode mode, float threshold, const std::string& parameter) {
    conditions.push_back({mode, parameter, threshold});
    return *this;
  }
  // Shorthands.
  AnimatorStateTransition& WhenTrue(const std::string& p) { return AddCondition(AnimatorConditionMode::If, 0, p); }
  AnimatorStateTransition& WhenFalse(const std::string& p) { return AddCondition(AnimatorConditionMode::IfNot, 0, p); }
  AnimatorStateTransition& WhenEquals(const std::string& p, int v) {
    return AddCondition(AnimatorConditionMode::Equals, static_cast<float>(v), p);
  }
  AnimatorStateTransition& WhenGreater(const std::string& p, float v) { return AddCondition(AnimatorConditionMode::Greater, v, p); }
  AnimatorStateTransition& WhenLess(const std::string& p, float v) { return AddCondition(AnimatorConditionMode::Less, v, p); }
  AnimatorStateTransition& AfterExitTime(float normalizedTime) {
    hasExitTime = true;
    exitTime = normalizedTime;
    return *this;
  }
};

class AnimatorState {
 public:
  using BehaviourFactory = std::function<std::unique_ptr<StateMachineBehaviour>()>;

  explicit AnimatorState(std::string n) : name(std::move(n)) {}
  std::string name;
  std::shared_ptr<AnimationClip> motion;
  float speed = 1;
  std::deque<AnimatorStateTransition> transitions;  // references stay valid as more are added
  // Each animator gets its own instance of each behaviour.
  std::vector<BehaviourFactory> behaviours;

  AnimatorStateTransition& AddTransition(const std::string& destination) {
    transitions.push_back({});
    transitions.back().destination = destination;
    return transitions.back();
  }
  template <typename T, typename... A>
  AnimatorState& AddStateMachineBehaviour(A... args) {
    behaviours.push_back([args...]() -> std::unique_ptr<StateMachineBehaviour> { return std::make_unique<T>(args...); });
    return *this;
  }
  // Normalized time runs over the motion's length, or over one second without motion.
  float length() const;
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string n = "Controller") : name(std::move(n)) {}
  std::string name;

  AnimatorController& AddParameter(const std::string& name, AnimatorControllerParameterType type);
  AnimatorController& AddParameter(AnimatorControllerParameter p);
  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  const AnimatorControllerParameter* FindParameter(const std::string& name) const;

  // The first state added is the default one unless set_defaultState names another.
  AnimatorState& AddState(const std::string& name);
  AnimatorState* FindState(const std::string& name);
  const AnimatorState* FindState(const std::string& name) const;
  const std::vector<std::unique_ptr<AnimatorState>>& states() const { return states_; }
  const std::string& defaultState() const { return defaultState_; }
  void set_defaultState(const std::string& name) { defaultState_ = name; }

  // Checked before the current state's own transitions.
  AnimatorStateTransition& AddAnyStateTransition(const std::string& destination);
  const std::deque<AnimatorStateTransition>& anyStateTransitions() const { return anyState_; }

 private:
  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<std::unique_ptr<AnimatorState>> states_;
  std::deque<AnimatorStateTransition> anyState_;
  std::string defaultState_;
};

}  // namespace engine
