/*
 * Stores what an Animator runs: parameters, states and any-state transitions, found by a linear
 * search on their names. Names stay unique because adding a known parameter replaces it and adding
 * a known state returns it.
 */
#include "engine/anim/AnimatorController.h"

#include "engine/anim/StateMachineBehaviour.h"

namespace engine {

float AnimatorState::length() const {
  float l = motion ? motion->length() : 0.0f;
  // Without a clip, or with one of length 0, a state lasts 1 second, so dividing by the length is
  // defined.
  return l > 0 ? l : 1.0f;
}

AnimatorController& AnimatorController::AddParameter(const std::string& n, AnimatorControllerParameterType type) {
  AnimatorControllerParameter p;
  p.name = n;
  p.type = type;
  return AddParameter(p);
}

AnimatorController& AnimatorController::AddParameter(AnimatorControllerParameter p) {
  for (auto& existing : parameters_)
    if (existing.name == p.name) {
      // Replaced in place, so the parameter keeps its position in the list.
      existing = p;
      return *this;
    }
  parameters_.push_back(std::move(p));
  return *this;
}

const AnimatorControllerParameter* AnimatorController::FindParameter(const std::string& n) const {
  for (auto& p : parameters_)
    if (p.name == n) return &p;
  return nullptr;
}

AnimatorState& AnimatorController::AddState(const std::string& n) {
  if (AnimatorState* s = FindState(n)) return *s;
  // Each state is allocated on its own, so references returned earlier survive later additions.
  // The first state added becomes the default.
  states_.push_back(std::make_unique<AnimatorState>(n));
  if (defaultState_.empty()) defaultState_ = n;
  return *states_.back();
}

AnimatorState* AnimatorController::FindState(const std::string& n) {
  for (auto& s : states_)
    if (s->name == n) return s.get();
  return nullptr;
}

const AnimatorState* AnimatorController::FindState(const std::string& n) const {
  for (auto& s : states_)
    if (s->name == n) return s.get();
  return nullptr;
}

AnimatorStateTransition& AnimatorController::AddAnyStateTransition(const std::string& destination) {
  anyState_.push_back({});
  anyState_.back().destination = destination;
  return anyState_.back();
}

}  // namespace engine
