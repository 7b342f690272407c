// The gaze dwell over real colliders: 1.2 s of continuous gaze clicks once, shorter looks never
// click, a neighbouring object restarts the dwell, and a destroyed object is simply forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/GazeInteraction.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

class GazeDwellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = SceneObject::Create("Camera");
    a = Box("A", -1);
    b = Box("B", 1);
    handler = std::make_unique<devices::PhysicsGazeInteractionHandler>(
        [this](SceneObject* o) { log.push_back("enter " + o->name); },
        [this](SceneObject* o) { log.push_back("leave " + o->name); },
        [this](SceneObject* o, bool mouseClick, bool clickUp) {
          EXPECT_FALSE(mouseClick);
          EXPECT_TRUE(clickUp);
          log.push_back("click " + o->name);
        });
  }
  SceneObject* Box(const char* name, float x) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position({x, 0, 5});
    o->AddComponent<engine::BoxCollider>();
    return o;
  }
  // Frames at 1/60 s, the camera looking at target (or at nothing).
  void Look(SceneObject* target, int frames) {
    camera->transform().LookAt(target ? target->transform().position() : Vector3(0, 0, -5));
    for (int i = 0; i < frames; ++i) {
      engine.Step(1.0f / 60);
      handler->HandleGazeRaycast(camera->transform());
    }
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

  engine::Engine engine;
  SceneObject* camera = nullptr;
  SceneObject* a = nullptr;
  SceneObject* b = nullptr;
  std::unique_ptr<devices::PhysicsGazeInteractionHandler> handler;
  std::vector<std::string> log;
};

TEST_F(GazeDwellTest, DwellLengthsDecideTheClick) {
  struct Case {
    int framesAfterEnter;
    int clicks;
  };
  for (const Case& c : std::vector<Case>{{60, 0}, {71, 0}, {72, 1}, {300, 1}}) {
    SCOPED_TRACE(c.framesAfterEnter);
    log.clear();
    Look(a, 1 + c.framesAfterEnter);
    Look(nullptr, 1);
    EXPECT_EQ(Count("click A"), c.clicks);
    EXPECT_EQ(Count("enter A"), 1);
    EXPECT_EQ(Count("leave A"), 1);
    EXPECT_EQ(handler->state(), devices::GazeStateEnum::Idle);
  }
}

TEST_F(GazeDwellTest, MovingToANeighbourRestartsTheDwell) {
  Look(a, 50);
  Look(b, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"enter A", "leave A", "enter B"}));
  Look(b, 23);
  EXPECT_EQ(log.back(), "click B");
  EXPECT_EQ(handler->state(), devices::GazeStateEnum::Selected);
}

TEST_F(GazeDwellTest, ADestroyedObjectIsForgottenWithoutACallback) {
  Look(a, 10);
  engine::Destroy(a);
  engine.Step(1.0f / 60);
  Look(nullptr, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"enter A"}));
  EXPECT_EQ(handler->CurrentlyInteractedObject(), nullptr);
}

// The tag looked at goes away near the end of its dwell: the next object looked at gets a dwell
// of its own, not what was left of the old one.
TEST_F(GazeDwellTest, AfterATargetIsDestroyedTheNextOneWaitsItsFullDwell) {
  Look(a, 65);
  engine::Destroy(a);
  engine.Step(1.0f / 60);
  Look(b, 10);
  EXPECT_EQ(Count("click B"), 0);
  EXPECT_EQ(Count("enter B"), 1);
  Look(b, 63);  // 72 frames after the one it entered in
  EXPECT_EQ(Count("click B"), 1);
}

}  // namespace
