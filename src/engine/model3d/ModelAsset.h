#pragma once
// A 3D model read from a GLB (binary glTF) file: node tree, meshes, base-colour materials with
// their textures, and transform animation clips. Reading is pure (no scene access) and may run
// on the pool; Instantiate builds scene objects and runs on the main thread. Any number of copies
// can be made from one asset: they share meshes, materials and textures.
//
// glTF is right-handed; the scene is left-handed. The importer mirrors X (positions, normals,
// rotations, animation values) and reverses triangle winding, so a model looks the same and its
// glTF front (+Z) is still +Z. Texture V is flipped to this engine's bottom-up convention.
// Materials are unlit: base colour factor x base colour texture; "BLEND" materials are
// transparent, "MASK" ones alpha-tested, double-sided ones not culled. Skinned meshes follow
// their joints (SkinnedMesh, up to four per vertex); morph targets are not applied.
#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/model3d/ModelClip.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"

namespace engine {

class SceneObject;
class Transform;

// A model that cannot be read; what() names the source and the reason.
class ModelImportException : public std::runtime_error {
 public:
  ModelImportException(const std::string& source, const std::string& reason);
  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

struct ModelImportOptions {
  // A MeshCollider on every object with a mesh.
  bool addMeshColliders = false;
  bool convexColliders = false;
  // The clip player starts the first clip by itself.
  bool playAutomatically = true;
};

class ModelAsset {
 public:
  struct Node {
    std::string name;  // unique among its siblings
    int parent = -1;
    std::vector<int> children;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    int mesh = -1;
    int skin = -1;
  };
  struct Skin {
    std::vector<int> joints;                       // node indices
    std::vector<Matrix4x4> inverseBindMatrices;    // one per joint
  };
  struct MeshEntry {
    std::shared_ptr<Mesh> mesh;  // one sub-mesh per glTF primitive
    std::vector<std::shared_ptr<Material>> materials;  // one per sub-mesh
    // Per vertex, for skinned meshes (empty otherwise): joint slots of the node's skin and weights.
    std::vector<std::array<int, 4>> boneIndices;
    std::vector<std::array<float, 4>> boneWeights;
  };

  // Throws ModelImportException naming sourceName. baseFolder: where external files named by
  // the model may be read from (nothing outside it); empty: external files are refused.
  static std::shared_ptr<ModelAsset> LoadGlb(const std::vector<uint8_t>& bytes, const std::string& sourceName,
                                             const std::filesystem::path& baseFolder = {});
  static std::shared_ptr<ModelAsset> LoadGlbFile(const std::filesystem::path& path);

  std::string name;
  std::vector<Node> nodes;
  std::vector<int> roots;  // top-level nodes of the model's scene
  std::vector<MeshEntry> meshes;
  std::vector<Skin> skins;
  std::vector<std::shared_ptr<const ModelClip>> clips;

  // Bounds of every mesh in the model's own space, in the rest pose.
  Bounds bounds() const;
  // The path of a node below the root object ("a/b/c").
  std::string PathOf(int node) const;

  // A new object tree named name under parent: the top-level nodes as its children, a
  // MeshFilter and MeshRenderer on nodes with a mesh (and a MeshCollider when asked), a
  // ClipPlayer with every clip on the root when the model has clips, and a ModelInstance to make
  // more copies. Main thread.
  SceneObject* Instantiate(Transform* parent = nullptr, const ModelImportOptions& options = {}) const;

 private:
  friend class ModelInstance;
  SceneObject* Build(Transform* parent, const ModelImportOptions& options,
                     const std::shared_ptr<const ModelAsset>& self) const;
  std::weak_ptr<const ModelAsset> self_;
};

// On the root of every instantiated model: copies it again (with the same options).
class ModelInstance : public Component {
 public:
  std::shared_ptr<const ModelAsset> asset;
  ModelImportOptions options;
  SceneObject* Clone(Transform* parent = nullptr) const;
};

}  // namespace engine
