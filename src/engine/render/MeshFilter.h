#pragma once
// Holds the mesh a MeshRenderer on the same object draws (and a MeshCollider may use).
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshFilter : public Component {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    owned_ = false;
  }
  // This filter's own copy of the mesh (made on first use, so edits do not reach other users of
  // a shared mesh).
  std::shared_ptr<Mesh> mesh() {
    if (mesh_ && !owned_) {
      mesh_ = std::make_shared<Mesh>(*mesh_);
      owned_ = true;
    }
    return mesh_;
  }
  // Uses m as this filter's own mesh.
  void set_mesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    owned_ = true;
  }

 private:
  std::shared_ptr<Mesh> mesh_;
  bool owned_ = false;
};

}  // namespace engine
