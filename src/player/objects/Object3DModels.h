#pragma once
// The 3D models of a launch: each GLB of the reachable worlds is read on the I/O pool and built
// into an inactive object named after its media id under the player's "Object3DContainer"; 3D
// tags place copies of it.
#include <string>

#include "engine/core/Task.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace player {

class ExperienceScript;

namespace Object3DModels {

// Prepares every model the player does not hold yet; a model that does not load reports the
// 3D-object error and stops the launch.
engine::Task<void> Prepare(ExperienceScript* player, unsigned generation);
// A copy of a prepared model under parent (inactive, like its source).
engine::SceneObject* Copy(const engine::SceneObject& source, engine::Transform* parent);

}  // namespace Object3DModels

}  // namespace player
