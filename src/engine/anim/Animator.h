#pragma once
// Runs an AnimatorController on its object.
//
// Each frame, in the Animators phase (after every Update, routine and timed call of the frame has
// set its parameters, before any LateUpdate: see Component.h), with dt = Time::deltaTime() * speed:
//   1. The first evaluation after the animator is enabled enters the default state (or the state
//      asked by Play): OnStateEnter of its behaviours.
//   2. A state asked by Play since the last evaluation is entered: OnStateExit of the current
//      state's behaviours, then OnStateEnter of the new state's.
//   3. Otherwise the state's time advances by dt * state speed, then at most one transition is
//      taken: any-state transitions first, then the state's own, in the order they were added;
//      the first whose conditions all hold (and whose exit time is reached) wins. Triggers it
//      reads are consumed. Exit of the old state's behaviours, then enter of the new state's.
//   4. OnStateUpdate of the current state's behaviours; the state's clip is sampled.
// Disabling the animator (or its object) resets states and parameters to the controller's
// defaults unless keepAnimatorStateOnDisable is set. Parameter writes never run behaviours
// directly, so handlers may set parameters freely.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/Component.h"

namespace engine {

class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  std::shared_ptr<AnimatorController> runtimeAnimatorController() const { return controller_; }
  // Resets parameters to the controller's defaults; the default state is entered at the next
  // evaluation.
  void set_runtimeAnimatorController(std::shared_ptr<AnimatorController> controller);

  float speed = 1;
  bool keepAnimatorStateOnDisable = false;

  // Parameters (names and types, in the controller's order).
  std::vector<AnimatorControllerParameter> parameters() const;
  int parameterCount() const;
  // Unknown names or other types log a warning and read as 0 / false.
  bool GetBool(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  int GetInteger(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);

  // Enters the state at the next evaluation, at this normalized time. An unknown state logs a
  // warning and changes nothing.
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
  bool HasState(const std::string& stateName) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  // Whether the default state has been entered since the animator was enabled.
  bool isInitialized() const { return entered_; }

  // This animator's instances of the behaviours of every state.
  template <typename T>
  T* GetBehaviour() const {
    for (auto& s : stateBehaviours_)
      for (auto& b : s.second)
        if (auto p = dynamic_cast<T*>(b.get())) return p;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetBehaviours() const {
    std::vector<T*> out;
    for (auto& s : stateBehaviours_)
      for (auto& b : s.second)
        if (auto p = dynamic_cast<T*>(b.get())) out.push_back(p);
    return out;
  }

  // Back to the default state with default parameters at the next evaluation.
  void Rebind();
  // One evaluation with this dt (the Animators phase calls it with the frame's dt).
  void Evaluate(float dt);

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Value {
    AnimatorControllerParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  Value* FindValue(const std::string& name, AnimatorControllerParameterType type, const char* op);
  const Value* FindValue(const std::string& name, AnimatorControllerParameterType type, const char* op) const;
  void ResetParameters();
  bool ConditionsHold(const AnimatorStateTransition& t) const;
  void ConsumeTriggers(const AnimatorStateTransition& t);
  // Returns false when a behaviour changed the controller (the evaluation stops).
  bool EnterState(const std::string& name, float normalizedTime);
  bool ExitState();
  std::vector<std::unique_ptr<StateMachineBehaviour>>& BehavioursOf(const AnimatorState& s);
  AnimatorStateInfo Info() const;

  std::shared_ptr<AnimatorController> controller_;
  std::map<std::string, Value> values_;
  std::map<std::string, std::vector<std::unique_ptr<StateMachineBehaviour>>> stateBehaviours_;
  std::string current_;
  float stateTime_ = 0;  // seconds in the state
  bool entered_ = false;
  bool hasPending_ = false;
  std::string pending_;
  float pendingTime_ = 0;
  uint64_t controllerEpoch_ = 0;
  bool evaluating_ = false;
  uint64_t hook_ = 0;  // the engine's Animators phase
  void Unhook();
};

}  // namespace engine
