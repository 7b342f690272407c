// The grab handlers in a headless world of 3D tags, held by simulated controllers and hands.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/MeshCollider.h"
#include "engine/render/LineRenderer.h"
#include "player/objects/InteractionGoGoHandler.h"
#include "player/objects/InteractionMagnetHandler.h"
#include "player/objects/ObjectsFixture.h"

namespace objects_test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// A grab tag "key" at (0, 0, 2) that may be dropped on "lock" at (1, 0, 2); "stone" at (-1, 0, 2)
// is interactive but no target.
const std::string kKeyLockStone =
    R"({"Id":"key","Type":"Object3D","Media":"cube","InteractionType":"Grab","TargetObjectIDs":["lock"],"Position":"0,0,-2"},)"
    R"({"Id":"lock","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"1,0,-2"},)"
    R"({"Id":"stone","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"-1,0,-2"})";

TEST_F(ObjectsTest, ATagPlacesAGrabbableCopyOfItsModel) {
  LaunchTags(kKeyLockStone);
  auto* key = Object("key");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->activeGlbContentGo.alive());
  auto* copy = key->activeGlbContentGo.get();
  EXPECT_EQ(key->object3dParentGo->name, "Object3D");
  EXPECT_EQ(copy->transform().parent(), &key->object3dParentGo->transform());
  EXPECT_NEAR(copy->transform().localEulerAngles().y, 180, 1e-3);
  EXPECT_TRUE(copy->activeInHierarchy());
  auto* handler = key->GrabHandlerOfCopy();
  ASSERT_NE(handler, nullptr);
  EXPECT_NE(dynamic_cast<player::InteractionMagnetHandler*>(handler), nullptr);  // hand mode off
  EXPECT_EQ(handler->RelatedTopic.get(), key);
  EXPECT_FALSE(copy->GetComponentsInChildren<engine::MeshCollider>().empty());
  EXPECT_EQ(handler->OriginalPosition, Carrier("key")->position());
  // The source model stays hidden; each tag has its own copy.
  EXPECT_NE(Object("lock")->activeGlbContentGo.get(), copy);
  EXPECT_FALSE(exp->Objects3D.at("cube")->activeSelf());
}

TEST_F(ObjectsTest, AMagnetGrabGlidesToTheHandAndTheObjectFollowsAndTurnsWithIt) {
  UseDevice(true, true);
  LaunchTags(kKeyLockStone);
  const Vector3 keyAt = Carrier("key")->position();
  auto* hand = Controller({0, 0, 0.5f}, keyAt);
  ASSERT_TRUE(hand->Grip());
  auto* h = Handler("key");
  EXPECT_TRUE(h->isAnimating);
  ASSERT_TRUE(StepUntil([&] { return h->isGrabbed; }, 200));
  EXPECT_FALSE(h->isAnimating);
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), h->GrabPositionToAccessInVR()), 0.01f);

  // The hand moves and turns: the object keeps to the grab position and turns by the same amount.
  hand->transform().set_position({0.3f, 0.2f, 0.4f});
  const Quaternion before = Carrier("key")->rotation();
  const Quaternion handBefore = hand->transform().rotation();
  hand->transform().set_rotation(Quaternion::Euler(0, 90, 0) * handBefore);
  Step();
  EXPECT_LT(Vector3::Distance(Carrier("key")->position(), h->GrabPositionToAccessInVR()), 1e-4);
  EXPECT_LT(Quaternion::Angle(Carrier("key")->rotation(), Quaternion::Euler(0, 90, 0) * before), 0.5f);
}

TEST_F(ObjectsTest, ResizingWithTheStickClampsTheLargestAxisTo2AndTheSmallestTo0_2) {
  LaunchTags(kKeyLockStone);
  auto* h = Handler("key");
  auto* pointer = Controller({0, 0, 0}, {0, 0, 1});
  h->set_GrabbingController(&pointer->transform());
  h->touchingPad = true;
  struct Case {
    Vector3 scale;
    float stick;
    Vector3 expected;
  } cases[] = {
      {{1, 1, 1}, 1, {1.05f, 1.05f, 1.05f}},
      {{1.99f, 1, 1}, 1, {2, 2 / 1.99f, 2 / 1.99f}},  // uniform scale-down to 2
      {{0.2f, 0.2f, 0.2f}, -1, {0.2f, 0.2f, 0.2f}},   // uniform scale-up to 0.2
      {{0.19f, 2.0f, 1}, 0.5f, {0.19f, 2, 1}},  // grown by 1.0125, then back under 2
      {{0.1f, 1.9f, 1}, 0.1f, {0.2f, 1.9f * 0.2f / 0.1f, 1 * 0.2f / 0.1f}},  // may leave an axis above 2
  };
  for (const auto& c : cases) {
    Carrier("key")->set_localScale(c.scale);
    pointer->pad = {0, c.stick};
    h->UpdateScale(0.05f);
    const Vector3 s = Carrier("key")->localScale();
    EXPECT_NEAR(s.x, c.expected.x, 1e-4) << c.scale << " " << c.stick;
    EXPECT_NEAR(s.y, c.expected.y, 1e-4) << c.scale << " " << c.stick;
    EXPECT_NEAR(s.z, c.expected.z, 1e-4) << c.scale << " " << c.stick;
  }
  h->set_GrabbingController(nullptr);
}

}  // namespace
}  // namespace objects_test
