#include "engine/ui/BaseRaycaster.h"

#include <algorithm>
#include <climits>

#include "engine/render/Camera.h"

namespace engine {

namespace {
// Registered ray casters; entries are removed on disable, so no pointer outlives its component.
std::vector<BaseRaycaster*>& Registry() {
  static std::vector<BaseRaycaster*> r;
  return r;
}
}  // namespace

BaseRaycaster::~BaseRaycaster() { std::erase(Registry(), this); }

Camera* BaseRaycaster::eventCamera() const { return Camera::main(); }
int BaseRaycaster::sortOrderPriority() const { return INT_MIN; }
int BaseRaycaster::renderOrderPriority() const { return INT_MIN; }

void BaseRaycaster::OnEnable() {
  if (std::find(Registry().begin(), Registry().end(), this) == Registry().end()) Registry().push_back(this);
}

void BaseRaycaster::OnDisable() { std::erase(Registry(), this); }

std::vector<BaseRaycaster*> BaseRaycaster::All() { return Registry(); }

}  // namespace engine
