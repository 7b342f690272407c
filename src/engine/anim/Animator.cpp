/*
 * Runs a controller's state machine from an engine hook that exists while the animator is enabled.
 * Parameter setters and Play only record what is wanted; Evaluate acts on it by choosing the
 * state, calling its behaviours and sampling its clip. Behaviours may replace the controller in
 * the middle of an evaluation, which destroys the lists being walked. So controllerEpoch_ counts
 * replacements, and after each callback the code compares it and stops if it has changed.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
const char* TypeName(AnimatorControllerParameterType t) {
  switch (t) {
    case AnimatorControllerParameterType::Float: return "float";
    case AnimatorControllerParameterType::Int: return "int";
    case AnimatorControllerParameterType::Bool: return "bool";
    case AnimatorControllerParameterType::Trigger: return "trigger";
  }
  return "?";
}
}  // namespace

Animator::Animator() = default;
Animator::~Animator() { Unhook(); }

// Called on disable and again by the destructor, since the hook captures this and must not outlive
// it. An id of 0 means no hook, so the second call returns at once.
void Animator::Unhook() {
  if (hook_ == 0) return;
  if (auto* e = Engine::Current()) e->RemoveHook(hook_);
  hook_ = 0;
}

void Animator::OnEnable() {
  // A second hook would advance the state twice per frame.
  if (hook_ != 0) return;
  hook_ = Engine::Get().AddAnimationHook([this] {
    if (isActiveAndEnabled()) Evaluate(Time::deltaTime() * speed);
  });
}

// Counts as a replacement even when the same controller is passed again. Behaviour instances are
// dropped because they are stored by state name, and a state of the same name in the new
// controller would otherwise get the old ones. A waiting Play is dropped too.
void Animator::set_runtimeAnimatorController(std::shared_ptr<AnimatorController> controller) {
  controller_ = std::move(controller);
  ++controllerEpoch_;
  stateBehaviours_.clear();
  current_.clear();
  entered_ = false;
  hasPending_ = false;
  stateTime_ = 0;
  ResetParameters();
}

// The only place that fills values_, so a parameter added to the controller later is unknown here
// until the next reset.
void Animator::ResetParameters() {
  values_.clear();
  if (!controller_) return;
  for (auto& p : controller_->parameters()) {
    Value v{p.type};
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
    values_[p.name] = v;
  }
}

std::vector<AnimatorControllerParameter> Animator::parameters() const {
  return controller_ ? controller_->parameters() : std::vector<AnimatorControllerParameter>{};
}

int Animator::parameterCount() const { return controller_ ? static_cast<int>(controller_->parameters().size()) : 0; }

// Gives null after a warning when the name is unknown or the type does not fit; op only names the
// caller in that warning. Bool and Trigger stand in for each other, while Float and Int do not.
const Animator::Value* Animator::FindValue(const std::string& n, AnimatorControllerParameterType type,
                                           const char* op) const {
  auto it = values_.find(n);
  if (it == values_.end()) {
    Log::Warning("Animator {}: parameter '{}' does not exist ({})", name(), n, op);
    return nullptr;
  }
  bool boolish = [](AnimatorControllerParameterType t) {
    return t == AnimatorControllerParameterType::Bool || t == AnimatorControllerParameterType::Trigger;
  }(type);
  bool actualBoolish = it->second.type == AnimatorControllerParameterType::Bool ||
                       it->second.type == AnimatorControllerParameterType::Trigger;
  if (it->second.type != type && !(boolish && actualBoolish)) {
    Log::Warning("Animator {}: parameter '{}' is a {}, not a {} ({})", name(), n, TypeName(it->second.type),
                 TypeName(type), op);
    return nullptr;
  }
  return &it->second;
}

Animator::Value* Animator::FindValue(const std::string& n, AnimatorControllerParameterType type, const char* op) {
  return const_cast<Value*>(static_cast<const Animator*>(this)->FindValue(n, type, op));
}

bool Animator::GetBool(const std::string& n) const {
  auto* v = FindValue(n, AnimatorControllerParameterType::Bool, "GetBool");
  return v && v->b;
}
void Animator::SetBool(const std::string& n, bool value) {
  if (auto* v = FindValue(n, AnimatorControllerParameterType::Bool, "SetBool")) v->b = value;
}
int Animator::GetInteger(const std::string& n) const {
  auto* v = FindValue(n, AnimatorControllerParameterType::Int, "GetInteger");
  return v ? v->i : 0;
}
void Animator::SetInteger(const std::string& n, int value) {
  if (auto* v = FindValue(n, AnimatorControllerParameterType::Int, "SetInteger")) v->i = value;
}
float Animator::GetFloat(const std::string& n) const {
  auto* v = FindValue(n, AnimatorControllerParameterType::Float, "GetFloat");
  return v ? v->f : 0.0f;
}
void Animator::SetFloat(const std::string& n, float value) {
  if (auto* v = FindValue(n, AnimatorControllerParameterType::Float, "SetFloat")) v->f = value;
}
// Sets the same flag as SetBool. It stays up until a transition that reads it is taken or
// ResetTrigger clears it. On a Bool parameter it stays true, as only Trigger parameters are
// consumed.
void Animator::SetTrigger(const std::string& n) {
  if (auto* v = FindValue(n, AnimatorControllerParameterType::Trigger, "SetTrigger")) v->b = true;
}
void Animator::ResetTrigger(const std::string& n) {
  if (auto* v = FindValue(n, AnimatorControllerParameterType::Trigger, "ResetTrigger")) v->b = false;
}

bool Animator::HasState(const std::string& stateName) const {
  return controller_ && controller_->FindState(stateName);
}

// The last valid call before an evaluation wins. The layer is ignored.
void Animator::Play(const std::string& stateName, int /*layer*/, float normalizedTime) {
  if (!HasState(stateName)) {
    Log::Warning("Animator {}: state '{}' could not be found", name(), stateName);
    return;
  }
  hasPending_ = true;
  pending_ = stateName;
  pendingTime_ = normalizedTime;
}

AnimatorStateInfo Animator::Info() const {
  AnimatorStateInfo info;
  info.name = current_;
  const AnimatorState* s = controller_ ? controller_->FindState(current_) : nullptr;
  if (!s) return info;
  info.length = s->length();
  info.speed = s->speed;
  info.loop = s->motion && s->motion->loop;
  // Not wrapped for looping clips: 5 seconds in a 2 second state give 2.5.
  info.normalizedTime = info.length > 0 ? stateTime_ / info.length : 0;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const { return Info(); }

// Creates the state's behaviours on first use and keeps them for later entries, so their fields
// survive leaving the state. GetBehaviour therefore finds nothing for a state not yet reached. Map
// references stay valid when other states are added.
std::vector<std::unique_ptr<StateMachineBehaviour>>& Animator::BehavioursOf(const AnimatorState& s) {
  auto it = stateBehaviours_.find(s.name);
  if (it != stateBehaviours_.end()) return it->second;
  auto& list = stateBehaviours_[s.name];
  for (auto& make : s.behaviours) list.push_back(make());
  return list;
}

bool Animator::ExitState() {
  const AnimatorState* s = controller_ ? controller_->FindState(current_) : nullptr;
  // Having no current state counts as a successful exit.
  if (!s) return true;
  uint64_t epoch = controllerEpoch_;
  AnimatorStateInfo info = Info();
  auto& list = BehavioursOf(*s);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->OnStateExit(*this, info, 0);
    if (epoch != controllerEpoch_) return false;
  }
  return true;
}

bool Animator::EnterState(const std::string& stateName, float normalizedTime) {
  const AnimatorState* s = controller_->FindState(stateName);
  if (!s) return true;
  // Set before the callbacks, so a behaviour that asks for the current state in OnStateEnter sees
  // the new one. A normalized time of 0.5 in a 2 second state starts at 1 second.
  current_ = stateName;
  stateTime_ = normalizedTime * s->length();
  entered_ = true;
  uint64_t epoch = controllerEpoch_;
  AnimatorStateInfo info = Info();
  auto& list = BehavioursOf(*s);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->OnStateEnter(*this, info, 0);
    if (epoch != controllerEpoch_) return false;
  }
  return true;
}

// All conditions must hold, so an empty list passes and an unknown parameter fails. Values are
// compared as floats, with true as 1: an Int of 3 is Greater than 2, an Int of 2 is not.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
  for (auto& c : t.conditions) {
    auto it = values_.find(c.parameter);
    if (it == values_.end()) return false;
    const Value& v = it->second;
    float x = 0;
    switch (v.type) {
      case AnimatorControllerParameterType::Float: x = v.f; break;
      case AnimatorControllerParameterType::Int: x = static_cast<float>(v.i); break;
      case AnimatorControllerParameterType::Bool:
      case AnimatorControllerParameterType::Trigger: x = v.b ? 1.0f : 0.0f; break;
    }
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = x != 0; break;
      case AnimatorConditionMode::IfNot: ok = x == 0; break;
      case AnimatorConditionMode::Greater: ok = x > c.threshold; break;
      case AnimatorConditionMode::Less: ok = x < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = x == c.threshold; break;
      case AnimatorConditionMode::NotEqual: ok = x != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Clears just the triggers read by the transition taken; other triggers stay set for later
// evaluations.
void Animator::ConsumeTriggers(const AnimatorStateTransition& t) {
  for (auto& c : t.conditions) {
    auto it = values_.find(c.parameter);
    if (it != values_.end() && it->second.type == AnimatorControllerParameterType::Trigger) it->second.b = false;
  }
}

void Animator::Evaluate(float dt) {
  // A behaviour that calls Evaluate during an evaluation gets no nested run.
  if (!controller_ || evaluating_) return;
  std::shared_ptr<AnimatorController> keep = controller_;  // behaviours may swap it
  uint64_t epoch = controllerEpoch_;
  // Clears the flag on every return path; if it stayed set, the animator would never evaluate
  // again.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{evaluating_};
  evaluating_ = true;

  if (hasPending_) {
    // Cleared before any callback, so a Play made by a behaviour stays waiting for the next
    // evaluation.
    hasPending_ = false;
    if (entered_ && !ExitState()) return;
    if (!EnterState(pending_, pendingTime_)) return;
  } else if (!entered_) {
    // Entering adds no dt, so the state is first shown at its very start.
    if (!EnterState(controller_->defaultState(), 0)) return;
  } else {
    const AnimatorState* s = controller_->FindState(current_);
    if (!s) return;
    stateTime_ += dt * s->speed;
    // A state without a clip counts as 1 second long, so an exit time of 0.5 is then reached after
    // half a second of state time.
    float normalized = stateTime_ / s->length();
    const AnimatorStateTransition* chosen = nullptr;
    for (auto& t : controller_->anyStateTransitions()) {
      // Without this, a condition that stays true would restart the state at each evaluation.
      if (t.destination == current_ && !t.canTransitionToSelf) continue;
      if (t.hasExitTime && normalized < t.exitTime) continue;
      if (ConditionsHold(t)) {
        chosen = &t;
        break;
      }
    }
    if (!chosen)
      for (auto& t : s->transitions) {
        if (t.hasExitTime && normalized < t.exitTime) continue;
        if (t.conditions.empty() && !t.hasExitTime) continue;  // would fire every frame
        if (ConditionsHold(t)) {
          chosen = &t;
          break;
        }
      }
    // An unknown destination leaves the current state running and its triggers set.
    if (chosen && controller_->FindState(chosen->destination)) {
      // Done before the callbacks, so a trigger that a behaviour sets while leaving or entering
      // survives to the next evaluation.
      ConsumeTriggers(*chosen);
      // The leaving state's clip ends where its time got to (a grow ends at full size).
      if (s->motion && sceneObject()) s->motion->SampleAnimation(*sceneObject(), stateTime_);
      // Copied because chosen points into the controller's transitions, which a behaviour could
      // change during ExitState.
      std::string destination = chosen->destination;
      if (!ExitState()) return;
      if (!EnterState(destination, 0)) return;
    }
  }
  if (epoch != controllerEpoch_) return;

  // Looked up again because the branches above may have changed the state, and a behaviour may
  // have called Rebind, which empties current_.
  const AnimatorState* s = controller_->FindState(current_);
  if (!s) return;
  AnimatorStateInfo info = Info();
  auto& list = BehavioursOf(*s);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->OnStateUpdate(*this, info, 0);
    if (epoch != controllerEpoch_) return;
  }
  // Sampled after the behaviours, so the clip's values replace what they wrote to the same
  // properties.
  if (s->motion && sceneObject()) s->motion->SampleAnimation(*sceneObject(), stateTime_);
}

// Calls no OnStateExit and keeps the behaviour instances with their fields, unlike a change of
// controller.
void Animator::Rebind() {
  current_.clear();
  entered_ = false;
  hasPending_ = false;
  stateTime_ = 0;
  ResetParameters();
}

void Animator::OnDisable() {
  Unhook();
  if (!keepAnimatorStateOnDisable) Rebind();
}

}  // namespace engine
