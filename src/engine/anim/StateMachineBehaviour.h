#pragma once
// Code attached to animator states: called when the animator enters, stays in and leaves them
// (see Animator for when). Each animator owns its own instances.
#include <string>

namespace engine {

class Animator;

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // 1 at the end of the first pass over the state's length
  float length = 0;
  float speed = 1;
  bool loop = false;
  bool IsName(const std::string& n) const { return n == name; }
};

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {}
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {}
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {}
};

}  // namespace engine
