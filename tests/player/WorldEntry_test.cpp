// Entering worlds: the heading a ForceCam world takes from the learner's view, and tags that
// died staying dead when their world is entered again.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera.h"
#include "model/Point3D.h"
#include "player/PlayerFixture.h"
#include "player/WorldScript.h"

using namespace player_test;

namespace {

// The angle a in [0, 360).
float Wrapped(float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); }

// A ForceCam world turns so that its front (its Rotation's Y) lies where the learner looks on
// entry: world yaw = view yaw - front.
TEST_F(PlayerTest, AForceCamWorldTurnsItsFrontToTheView) {
  auto* eye = engine::SceneObject::Create("Eye");
  eye->tag = "MainCamera";
  eye->AddComponent<engine::Camera>();
  auto doc = LoadFixture("playthrough.json");
  auto& b = *doc->Experience->Worlds->at(1);
  b.ForceCam = true;
  b.Rotation = model::Point3D{0, 30, 0};
  Launch(doc);
  struct Case {
    float view, worldYaw;
  };
  for (const Case& c : {Case{50, 20}, Case{10, 340}, Case{200, 170}}) {
    SCOPED_TRACE(c.view);
    eye->transform().set_localEulerAngles({0, c.view, 0});
    exp->ChangeWorld("b");
    Step(3);
    ASSERT_EQ(World(), "b");
    EXPECT_NEAR(Wrapped(exp->FindWorld("b")->transform().localEulerAngles().y), c.worldYaw, 0.05f);
    exp->ChangeWorld("start");
    Step(3);
  }
}

// A tag that died before its time to appear stays away when its world is entered again.
TEST_F(PlayerTest, ADeadTagStaysDeadWhenItsWorldIsEnteredAgain) {
  Launch(LoadFixture("playthrough.json"));
  ASSERT_TRUE(StepUntil([&] { return exp->State()->DeadTopics.contains("dies-first"); }, 200));
  exp->ChangeWorld("b");
  Step(5);
  exp->ChangeWorld("start");
  Step(5);
  ASSERT_EQ(World(), "start");
  Step(static_cast<int>(3.0f / kDt));  // past its time to appear
  EXPECT_FALSE(Visible("dies-first"));
  EXPECT_FALSE(exp->State()->StartedTopics.contains("dies-first"));
  EXPECT_TRUE(exp->State()->DeadTopics.contains("dies-first"));
}

}  // namespace
