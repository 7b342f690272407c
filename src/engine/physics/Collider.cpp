/*
 * Ties broad-phase membership to the collider's lifetime, so no entry outlives its collider.
 */
#include "engine/physics/Collider.h"

#include "engine/physics/BroadPhase.h"

namespace engine {

Collider::~Collider() { BroadPhase::Forget(*this); }
void Collider::OnEnable() { BroadPhase::Add(*this); }
void Collider::OnDisable() { BroadPhase::Remove(*this); }

}  // namespace engine
