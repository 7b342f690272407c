// Skinned meshes: joints and weights read from the GLB move the vertices with their bones, the
// bind pose stays the shared mesh, and an unchanged pose is not computed again.
#include <gtest/gtest.h>

#include "TestGlb.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/model3d/ClipPlayer.h"
#include "engine/model3d/ModelAsset.h"
#include "engine/model3d/SkinnedMesh.h"
#include "engine/render/MeshFilter.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

// A strip of two quads up the y axis (scene convention): the bottom row follows "Hip", the middle
// row both bones half and half, the top row "Knee" (at y = 1). One clip, "Lift": Knee y 1 -> 2.
std::vector<uint8_t> StripGlb() {
  testglb::Builder b;
  auto mesh = std::make_shared<Mesh>();
  mesh->set_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}});
  mesh->SetTriangles({0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}, 0);
  int meshIndex = b.Mesh(*mesh, b.Material("Skin", {1, 1, 1, 1}), "Strip");
  int joints = b.Accessor({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 4, "VEC4", 5123);
  int weights = b.Accessor({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 4, "VEC4");
  b.doc["meshes"][meshIndex]["primitives"][0]["attributes"]["JOINTS_0"] = joints;
  b.doc["meshes"][meshIndex]["primitives"][0]["attributes"]["WEIGHTS_0"] = weights;
  // Knee is one up: its inverse bind matrix moves one down (column-major).
  int ibm = b.Accessor({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,  //
                        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                       16, "MAT4");
  int knee = b.Node({{"name", "Knee"}, {"translation", {0, 1, 0}}});
  int hip = b.Node({{"name", "Hip"}, {"children", {knee}}});
  int skinNode = b.Node({{"name", "Strip"}, {"mesh", meshIndex}, {"skin", 0}});
  int root = b.Node({{"name", "Root"}, {"children", {hip, skinNode}}});
  b.doc["skins"] = {{{"joints", {hip, knee}}, {"inverseBindMatrices", ibm}}};
  b.doc["scenes"] = {{{"nodes", {root}}}};
  b.doc["scene"] = 0;
  int times = b.Accessor({0, 1}, 1, "SCALAR");
  int moves = b.Accessor({0, 1, 0, 0, 2, 0}, 3, "VEC3");
  b.doc["animations"] = {{{"name", "Lift"},
                          {"samplers", {{{"input", times}, {"output", moves}, {"interpolation", "LINEAR"}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", knee}, {"path", "translation"}}}}}}}};
  return b.Build();
}

Transform* Child(Transform& t, const std::string& name) {
  for (auto* c : t.children())
    if (c->sceneObject()->name == name) return c;
  return nullptr;
}

class Skinning : public testing_support::TestEngine {};

TEST_F(Skinning, VerticesFollowTheirBonesByWeight) {
  auto asset = ModelAsset::LoadGlb(StripGlb(), "strip.glb");
  ASSERT_EQ(asset->skins.size(), 1u);
  SceneObject* model = asset->Instantiate(nullptr, {.playAutomatically = false});
  auto* root = Child(model->transform(), "Root");
  auto* strip = Child(*root, "Strip")->sceneObject();
  auto* skinned = strip->GetComponent<SkinnedMesh>();
  ASSERT_NE(skinned, nullptr);
  auto* knee = Child(*Child(*root, "Hip"), "Knee");
  // The rest pose is the bind pose.
  Step();
  const auto& posed = strip->GetComponent<MeshFilter>()->sharedMesh();
  ASSERT_EQ(posed, skinned->posedMesh());
  for (size_t i = 0; i < 6; ++i) EXPECT_LT(Vector3::Distance(posed->vertices()[i], skinned->sharedMesh->vertices()[i]), 1e-5);

  // The knee lifted by 1: the top row rises by 1, the middle one by a half, the bottom stays.
  model->GetComponent<ClipPlayer>()->Play("Lift");
  Step(61);
  const auto v = posed->vertices();
  EXPECT_NEAR(v[0].y, 0, 1e-4);
  EXPECT_NEAR(v[2].y, 1.5f, 1e-3);
  EXPECT_NEAR(v[4].y, 3, 1e-3);
  EXPECT_NEAR(v[5].x, 1, 1e-4);
  // The bind pose is untouched; the bounds follow the pose.
  EXPECT_NEAR(skinned->sharedMesh->vertices()[4].y, 2, 1e-6);
  EXPECT_NEAR(posed->bounds().max().y, 3, 1e-3);

  // A turn of the knee swings the top row about it.
  knee->set_localRotation(Quaternion::Euler(0, 0, 90));
  Step();
  // (1, 2, 0) sits at (1, 1, 0) from the knee's bind place.
  const Vector3 expected = knee->position() + Quaternion::Euler(0, 0, 90) * Vector3(1, 1, 0);
  EXPECT_LT(Vector3::Distance(posed->vertices()[5], expected), 1e-3);
}

TEST_F(Skinning, AnUnchangedPoseIsNotWrittenAgain) {
  auto asset = ModelAsset::LoadGlb(StripGlb(), "strip.glb");
  SceneObject* model = asset->Instantiate(nullptr, {.playAutomatically = false});
  auto* strip = model->GetComponentInChildren<SkinnedMesh>();
  Step();
  const auto* before = strip->posedMesh()->vertices().data();
  Step(5);
  EXPECT_EQ(strip->posedMesh()->vertices().data(), before);
  // Moving the whole model moves no bone relative to the mesh: still nothing to do.
  model->transform().set_position({3, 0, 0});
  Step();
  EXPECT_EQ(strip->posedMesh()->vertices().data(), before);
}

}  // namespace
}  // namespace engine
