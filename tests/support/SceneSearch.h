#pragma once
// The first object named `name` at or below `root` (depth first), or none.
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace testing_support {

inline engine::SceneObject* FindDescendant(engine::SceneObject* root, const std::string& name) {
  if (!root) return nullptr;
  std::vector<engine::SceneObject*> stack{root};
  while (!stack.empty()) {
    engine::SceneObject* o = stack.back();
    stack.pop_back();
    if (o->name == name) return o;
    for (int i = 0; i < o->transform().childCount(); ++i) stack.push_back(o->transform().GetChild(i)->sceneObject());
  }
  return nullptr;
}

}  // namespace testing_support
