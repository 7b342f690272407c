/*
 * Deforms a bind-pose mesh on the CPU. Each update builds one matrix per bone, stops if none
 * changed since the last pose, and otherwise blends vertices and normals into a private copy of
 * the mesh. The shared mesh is only read.
 */
#include "engine/model3d/SkinnedMesh.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshFilter.h"

namespace engine {

void SkinnedMesh::UpdatePose() {
  if (!sharedMesh) return;
  const size_t n = sharedMesh->vertices().size();
  if (boneIndices.size() != n || boneWeights.size() != n || bindposes.size() != bones.size()) return;
  // Each bone's matrix from the bind pose to this object's space now.
  const Matrix4x4 toLocal = transform().worldToLocalMatrix();
  std::vector<Matrix4x4> skin(bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    auto* bone = bones[b].get();
    // Read right to left: mesh to bone, bone to world, world to this object. A missing bone gets
    // identity, which keeps its vertices in the bind pose.
    skin[b] = bone ? toLocal * bone->localToWorldMatrix() * bindposes[b] : Matrix4x4::identity();
  }
  if (posed_ && skin.size() == lastSkin_.size()) {
    bool same = true;
    for (size_t b = 0; b < skin.size() && same; ++b)
      for (int k = 0; k < 16 && same; ++k) same = skin[b][k] == lastSkin_[b][k];
    if (same) return;
  }
  lastSkin_ = skin;
  if (!posed_) {
    posed_ = std::make_shared<Mesh>(*sharedMesh);
    if (auto* filter = sceneObject()->GetComponent<MeshFilter>()) filter->set_sharedMesh(posed_);
  }
  const auto& vertices = sharedMesh->vertices();
  const auto& normals = sharedMesh->normals();
  std::vector<Vector3> v(n), nr(normals.size());
  for (size_t i = 0; i < n; ++i) {
    Vector3 p(0, 0, 0), q(0, 0, 0);
    float total = 0;
    for (int k = 0; k < 4; ++k) {
      const float w = boneWeights[i][k];
      const int b = boneIndices[i][k];
      if (w <= 0 || b < 0 || b >= static_cast<int>(skin.size())) continue;
      total += w;
      p = p + skin[static_cast<size_t>(b)].MultiplyPoint3x4(vertices[i]) * w;
      if (i < normals.size()) q = q + skin[static_cast<size_t>(b)].MultiplyVector(normals[i]) * w;
    }
    // Dividing by the weights actually used makes up for skipped bones: 0.5 and 0.25 are scaled by
    // 1 / 0.75.
    v[i] = total > 0 ? p * (1 / total) : vertices[i];
    if (i < normals.size()) nr[i] = total > 0 ? q.normalized() : normals[i];
  }
  posed_->set_vertices(std::move(v));
  if (!nr.empty()) posed_->set_normals(std::move(nr));
  posed_->RecalculateBounds();
}

}  // namespace engine
