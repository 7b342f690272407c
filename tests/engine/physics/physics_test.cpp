#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../model3d/TestGlb.h"
#include "engine/core/SceneObject.h"
#include "engine/model3d/ModelAsset.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/MeshFilter.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

class PhysicsTest : public testing_support::TestEngine {
 protected:
  void TearDown() override {
    Physics::Reset();
    LayerMask::ResetLayerNames();
    TestEngine::TearDown();
  }
  BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size = {1, 1, 1},
                   const Quaternion& rot = Quaternion::identity()) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position(pos);
    o->transform().set_rotation(rot);
    auto* c = o->AddComponent<BoxCollider>();
    c->size = size;
    return c;
  }
  SphereCollider* Sphere(const std::string& name, const Vector3& pos, float radius) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position(pos);
    auto* c = o->AddComponent<SphereCollider>();
    c->radius = radius;
    return c;
  }
  static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> n;
    for (auto& h : hits) n.push_back(h.sceneObject()->name);
    return n;
  }
  static std::vector<std::string> Names(const std::vector<Collider*>& cs) {
    std::vector<std::string> n;
    for (auto* c : cs) n.push_back(c->sceneObject()->name);
    return n;
  }
};

TEST_F(PhysicsTest, RaycastsByDistanceLayerAndState) {
  Box("far", {0, 0, 10});
  Sphere("near", {0, 0, 3}, 0.5f);
  Box("middle", {0, 0, 6});
  Box("ignored", {0, 0, 4})->sceneObject()->layer = 2;
  Box("disabled", {0, 0, 5})->set_enabled(false);
  Box("inactive", {0, 0, 7})->sceneObject()->SetActive(false);
  auto* trigger = Box("trigger", {0, 0, 8});
  trigger->isTrigger = true;
  LayerMask::SetLayerName(9, "Tags");
  Box("tag", {0, 0, 9})->sceneObject()->layer = LayerMask::NameToLayer("Tags");
  Box("aside", {3, 0, 5});

  const Ray ahead({0, 0, 0}, {0, 0, 1});
  struct Case {
    const char* what;
    float maxDistance;
    int mask;
    QueryTriggerInteraction triggers;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"default layers", Physics::Infinity, Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal,
       {"near", "middle", "trigger", "tag", "far"}},
      {"all layers", Physics::Infinity, Physics::AllLayers, QueryTriggerInteraction::UseGlobal,
       {"near", "ignored", "middle", "trigger", "tag", "far"}},
      {"no triggers", Physics::Infinity, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore,
       {"near", "middle", "tag", "far"}},
      {"short", 6.0f, Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, {"near", "middle"}},
      {"one layer", Physics::Infinity, LayerMask::GetMask({"Tags"}), QueryTriggerInteraction::UseGlobal, {"tag"}},
      {"default layer only", Physics::Infinity, LayerMask::GetMask({"Default"}), QueryTriggerInteraction::Ignore,
       {"near", "middle", "far"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(Physics::RaycastAll(ahead, c.maxDistance, c.mask, c.triggers)), c.hits) << c.what;

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ahead, hit));
  EXPECT_EQ(hit.sceneObject()->name, "near");
  EXPECT_FLOAT_EQ(hit.distance, 2.5f);
  EXPECT_EQ(hit.point, Vector3(0, 0, 2.5f));
  EXPECT_EQ(hit.normal, Vector3(0, 0, -1));
  auto all = Physics::RaycastAll(ahead);
  EXPECT_FLOAT_EQ(all[1].distance, 5.5f);
  EXPECT_EQ(all[1].normal, Vector3(0, 0, -1));

  Physics::set_queriesHitTriggers(false);
  EXPECT_EQ(Names(Physics::RaycastAll(ahead)), (std::vector<std::string>{"near", "middle", "tag", "far"}));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, -1}), 100));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), 2.0f));
}

TEST_F(PhysicsTest, RaysFromInsideAndRotatedScaledBoxes) {
  // A box turned 45 degrees about Y: its corner points at the ray.
  Box("diamond", {0, 0, 5}, {1, 1, 1}, Quaternion::Euler(0, 45, 0));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 5 - std::sqrt(0.5f), 1e-4f);
  // Just beside the ray: the turned box reaches 0.707 sideways, a straight one only 0.5.
  EXPECT_TRUE(Physics::Raycast(Ray({0.6f, 0, 0}, {0, 0, 1}), hit));
  EXPECT_FALSE(Physics::Raycast(Ray({0.75f, 0, 0}, {0, 0, 1}), hit));
  // Normal of the face hit: one of the turned faces.
  ASSERT_TRUE(Physics::Raycast(Ray({0.3f, 0, 0}, {0, 0, 1}), hit));
  EXPECT_EQ(hit.normal, Quaternion::Euler(0, 45, 0) * Vector3(1, 0, 0));  // its right face, turned

  // Scaled through the parent.
  auto* parent = SceneObject::Create("parent");
  parent->transform().set_localScale({4, 1, 1});
  auto* wide = Box("wide", {0, 0, 0});
  wide->transform().SetParent(&parent->transform(), false);
  wide->transform().set_localPosition({0, 3, 5});
  EXPECT_TRUE(Physics::Raycast(Ray({1.9f, 3, 0}, {0, 0, 1}), hit));
  EXPECT_EQ(hit.sceneObject()->name, "wide");
  EXPECT_FALSE(Physics::Raycast(Ray({2.1f, 3, 0}, {0, 0, 1}), hit));

  // Rays that start inside a box or sphere do not report it.
  Sphere("ball", {0, -5, 0}, 1);
  EXPECT_FALSE(Physics::Raycast(Ray({0, -5, 0}, {1, 0, 0}), hit));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 5}, {1, 0, 0}), 0.2f));
  EXPECT_TRUE(Physics::Raycast(Ray({-3, -5, 0}, {1, 0, 0}), hit));
  EXPECT_EQ(hit.normal, Vector3(-1, 0, 0));
}

TEST_F(PhysicsTest, OverlapBoxWithOrientation) {
  Box("cube", {0, 0, 0});
  Sphere("ball", {3, 0, 0}, 0.5f);
  Box("turned", {0, 3, 0}, {1, 1, 1}, Quaternion::Euler(0, 0, 45));
  Box("off", {10, 0, 0})->set_enabled(false);
  Box("ui", {0, 0, 0})->sceneObject()->layer = 5;
  struct Case {
    const char* what;
    Vector3 center, halfExtents;
    Quaternion orientation;
    int mask;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"around the cube", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, Quaternion::identity(), Physics::AllLayers, {"cube", "ui"}},
      {"UI excluded", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, Quaternion::identity(), ~LayerMask::GetMask({"UI"}), {"cube"}},
      {"touching faces", {1.0f, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity(), 1, {"cube"}},
      {"gap", {1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::identity(), 1, {}},
      {"turned query reaches", {1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}, Quaternion::Euler(0, 0, 45), 1, {"cube"}},
      {"sphere", {2.3f, 0, 0}, {0.25f, 0.25f, 0.25f}, Quaternion::identity(), 1, {"ball"}},
      {"sphere corner miss", {2.3f, 0.6f, 0}, {0.2f, 0.2f, 0.2f}, Quaternion::identity(), 1, {}},
      // The turned box's corner reaches down to y = 3 - 0.707.
      {"turned box corner", {0, 2.25f, 0}, {0.05f, 0.05f, 0.05f}, Quaternion::identity(), 1, {"turned"}},
      {"beside the corner", {0.4f, 2.4f, 0}, {0.05f, 0.05f, 0.05f}, Quaternion::identity(), 1, {}},
      {"everything", {1.5f, 1.5f, 0}, {3, 3, 1}, Quaternion::identity(), 1, {"cube", "ball", "turned"}},
      {"disabled never", {10, 0, 0}, {1, 1, 1}, Quaternion::identity(), Physics::AllLayers, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Names(Physics::OverlapBox(c.center, c.halfExtents, c.orientation, c.mask)), c.found) << c.what;
  EXPECT_EQ(Names(Physics::OverlapSphere({2, 0, 0}, 0.6f, 1)), (std::vector<std::string>{"ball"}));
}

TEST_F(PhysicsTest, MeshCollidersFromAGlbModel) {
  auto asset = ModelAsset::LoadGlb(testglb::SampleModel().Build(), "sample.glb");
  ModelImportOptions concave;
  concave.addMeshColliders = true;
  SceneObject* model = asset->Instantiate(nullptr, concave);
  model->transform().set_position({0, 0, 10});
  // The box node: a 1 x 2 x 1 cube at (-1, 0, 10).
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({-1, 0.9f, 0}, {0, 0, 1}), hit));
  EXPECT_EQ(hit.sceneObject()->name, "Box");
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  EXPECT_EQ(hit.normal, Vector3(0, 0, -1));
  EXPECT_GE(hit.triangleIndex, 0);
  EXPECT_NEAR(hit.barycentricCoordinate.x + hit.barycentricCoordinate.y + hit.barycentricCoordinate.z, 1.0f, 1e-5f);
  EXPECT_FALSE(Physics::Raycast(Ray({-1, 1.6f, 0}, {0, 0, 1}), hit));  // above the box and the arm
  // From inside, a concave mesh shows only back faces: nothing is hit.
  EXPECT_FALSE(Physics::Raycast(Ray({-1, 0, 10}, {0, 0, 1}), 5.0f));

  // The quad (the arm, at (-1, 1, 10)): hit from the front, missed from behind unless convex.
  EXPECT_TRUE(Physics::Raycast(Ray({-1, 1.2f, 0}, {0, 0, 1}), hit));
  EXPECT_EQ(hit.sceneObject()->name, "Arm");
  EXPECT_NEAR(hit.textureCoord.y, 0.7f, 1e-4f);
  const Ray fromBehind({-1, 1.2f, 20}, {0, 0, -1});
  EXPECT_FALSE(Physics::Raycast(fromBehind, 100));
  auto* armCollider = hit.collider;
  static_cast<MeshCollider*>(armCollider)->convex = true;
  EXPECT_TRUE(Physics::Raycast(fromBehind, hit));
  EXPECT_EQ(hit.normal, Vector3(0, 0, 1));

  // Grabbing puts the model on the layer rays ignore.
  for (auto* c : model->GetComponentsInChildren<Collider>()) c->sceneObject()->layer = 2;
  EXPECT_FALSE(Physics::Raycast(Ray({-1, 0.9f, 0}, {0, 0, 1}), 100));
  for (auto* c : model->GetComponentsInChildren<Collider>()) c->sceneObject()->layer = 0;

  // Overlaps: a small box at the cube's surface touches it; inside a concave mesh it does not,
  // inside a convex one it does.
  EXPECT_EQ(Names(Physics::OverlapBox({-1, 0, 9.5f}, {0.05f, 0.05f, 0.05f})), (std::vector<std::string>{"Box"}));
  EXPECT_TRUE(Physics::OverlapBox({-1, -0.5f, 10}, {0.05f, 0.05f, 0.05f}).empty());
  auto* boxCollider = model->GetComponentsInChildren<MeshCollider>()[0];
  boxCollider->convex = true;
  EXPECT_EQ(Names(Physics::OverlapBox({-1, -0.5f, 10}, {0.05f, 0.05f, 0.05f})), (std::vector<std::string>{"Box"}));
  EXPECT_FALSE(Physics::Raycast(Ray({-1, -0.5f, 10}, {0, 0, 1}), 5.0f));  // convex: from inside, nothing

  // Moving the model moves its colliders.
  model->transform().set_position({0, 0, 20});
  ASSERT_TRUE(Physics::Raycast(Ray({-1, 0.9f, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 19.5f, 1e-4f);
}

TEST_F(PhysicsTest, LargeMeshColliderAndMirroredTransform) {
  // A dense sphere: the tree finds the same nearest hit as the analytic sphere.
  auto* o = SceneObject::Create("ball mesh");
  o->transform().set_position({0, 0, 10});
  auto mesh = Mesh::CreateSphere(2, 256, 128);
  o->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
  o->AddComponent<MeshCollider>();
  RaycastHit hit;
  for (float x : {-1.5f, -0.5f, 0.0f, 0.7f, 1.9f}) {
    ASSERT_TRUE(Physics::Raycast(Ray({x, 0.1f, 0}, {0, 0, 1}), hit)) << x;
    float expected = 10 - std::sqrt(4 - x * x - 0.01f);
    EXPECT_NEAR(hit.distance, expected, 0.01f) << x;
  }
  EXPECT_FALSE(Physics::Raycast(Ray({2.1f, 0, 0}, {0, 0, 1}), hit));
  // A mirroring scale flips the winding; the outside must still be the front.
  o->transform().set_localScale({-1, 1, 1});
  EXPECT_TRUE(Physics::Raycast(Ray({0.5f, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 10 - std::sqrt(4 - 0.25f), 0.01f);
  EXPECT_EQ(hit.normal.z < 0, true);
}

TEST(LayerMask, NamesAndMasks) {
  EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  EXPECT_EQ(LayerMask::LayerToName(0), "Default");
  EXPECT_EQ(LayerMask::LayerToName(40), "");
  EXPECT_EQ(LayerMask::GetMask({"Default", "UI", "Nope"}), (1 << 0) | (1 << 5));
  EXPECT_THROW(LayerMask::SetLayerName(3, "x"), std::out_of_range);
  LayerMask::SetLayerName(12, "Grabbed");
  EXPECT_EQ(LayerMask::NameToLayer("Grabbed"), 12);
  LayerMask::ResetLayerNames();
  EXPECT_EQ(LayerMask::NameToLayer("Grabbed"), -1);
}

// The collider tree follows the scene without a frame in between: moves, shape changes,
// colliders disabled, enabled, added and destroyed.
TEST_F(PhysicsTest, QueriesSeeEveryChangeAtOnce) {
  std::vector<SphereCollider*> row;
  for (int i = 0; i < 40; ++i) row.push_back(Sphere("s" + std::to_string(i), {static_cast<float>(i) * 3, 0, 10}, 1));
  auto hitAt = [&](float x) {
    RaycastHit hit;
    return Physics::Raycast(Ray({x, 0, 0}, {0, 0, 1}), hit) ? hit.collider->sceneObject()->name : std::string();
  };
  EXPECT_EQ(hitAt(9), "s3");
  EXPECT_EQ(hitAt(200), "");

  row[3]->transform().set_position({200, 0, 10});
  EXPECT_EQ(hitAt(200), "s3") << "hit at its new place";
  EXPECT_EQ(hitAt(9), "");
  // A parent's move carries its child's collider.
  auto* parent = SceneObject::Create("parent");
  row[5]->transform().SetParent(&parent->transform(), true);
  parent->transform().set_position({0, 50, 0});
  EXPECT_EQ(hitAt(15), "");
  EXPECT_EQ(Physics::Raycast(Ray({15, 50, 0}, {0, 0, 1})), true);
  // A shape change without a move.
  row[7]->radius = 3;
  EXPECT_EQ(hitAt(23.5f), "s7");

  struct Case {
    const char* what;
    std::function<void(bool)> set;
  };
  std::vector<Case> cases = {
      {"collider enabled flag", [&](bool on) { row[10]->set_enabled(on); }},
      {"object active flag", [&](bool on) { row[10]->sceneObject()->SetActive(on); }},
  };
  for (auto& c : cases) {
    c.set(false);
    EXPECT_EQ(hitAt(30), "") << c.what;
    EXPECT_TRUE(Physics::OverlapSphere({30, 0, 10}, 0.5f).empty()) << c.what;
    c.set(true);
    EXPECT_EQ(hitAt(30), "s10") << c.what;
    EXPECT_EQ(Physics::OverlapSphere({30, 0, 10}, 0.5f).size(), 1u) << c.what;
  }
  Destroy(row[12]->sceneObject());
  EXPECT_EQ(hitAt(36), "") << "gone as soon as its destruction is asked";
  Step();
  EXPECT_EQ(hitAt(36), "");
  Sphere("late", {36, 0, 8}, 1);
  EXPECT_EQ(hitAt(36), "late");
}

}  // namespace
}  // namespace engine
