#pragma once
// Skinning of an imported mesh on the CPU: each vertex follows up to four bones, weighted, from
// the bind pose its mesh was modelled in. The component sits on the object with the mesh filter
// and renderer; it gives the filter a mesh of its own and rewrites its vertices and normals in
// LateUpdate, after the clips have moved the bones, only when a bone moved relative to this
// object. sharedMesh stays the bind pose (what colliders use).
#include <array>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Mesh.h"

namespace engine {

class Transform;

class SkinnedMesh : public Component {
 public:
  std::shared_ptr<const Mesh> sharedMesh;            // the bind pose
  std::vector<Handle<Transform>> bones;
  std::vector<Matrix4x4> bindposes;                  // one per bone: mesh space to the bone's space
  std::vector<std::array<int, 4>> boneIndices;       // per vertex
  std::vector<std::array<float, 4>> boneWeights;     // per vertex, summing to 1 (or all 0: unskinned)
  // Kept up to date while not seen by a camera too (every frame here: nothing is culled).
  bool updateWhenOffscreen = false;

  // The posed mesh the filter draws; made at the first update.
  const std::shared_ptr<Mesh>& posedMesh() const { return posed_; }
  // Poses the mesh now.
  void UpdatePose();
  void LateUpdate() override { UpdatePose(); }

 private:
  std::shared_ptr<Mesh> posed_;
  std::vector<Matrix4x4> lastSkin_;
};

}  // namespace engine
