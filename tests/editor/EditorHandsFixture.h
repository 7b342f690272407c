#pragma once
// A headless editor for the tag manipulation and the radial menu: a fixed frame time, a headset
// profile with six degrees of freedom whose controller the test scripts (thumbstick, grip), the
// editor's experience component as the current one, and tag views built in code.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Config.h"
#include "devices/BaseControls.h"
#include "devices/DeviceSettings.h"
#include "devices/OculusDeviceSettings.h"
#include "devices/VRMagnetScript.h"
#include "editor/EditConfig.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditInteractionGoGoHandler.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "model/Topic.h"
#include "player/tags/TopicScript.h"

namespace editor_test {

// The main controller's buttons as the test sets them; grip edges are reported once.
class ScriptedControls : public devices::BaseControls {
 public:
  engine::Vector2 pad{0, 0};
  bool gripDown = false, gripUp = false;
  engine::Vector2 GetTouchpadPosition(devices::VRControllerTypeEnum, bool) override { return pad; }
  bool GetHandGripDown(devices::VRControllerTypeEnum, bool) override { return std::exchange(gripDown, false); }
  bool GetHandGripUp(devices::VRControllerTypeEnum, bool) override { return std::exchange(gripUp, false); }
  bool IsAnyControllerConnected() override { return true; }
};

class SixDofHeadset : public devices::OculusDeviceSettings {
 public:
  SixDofHeadset() : devices::OculusDeviceSettings("Test") {}
  bool Supports6Dof() const override { return true; }
  devices::IControls& Controls() override { return controls; }
  ScriptedControls controls;
};

// An editable tag view: its two topics and the target of its scene.
class TestTagView : public player::TopicScript, public editor::IEditableTag {
 public:
  std::shared_ptr<model::Topic> original;
  engine::Vector2 dimensions{1, 1};
  std::string worldId = "w1";

  const std::shared_ptr<model::Topic>& Topic() const override { return player::TopicScript::Topic; }
  void set_Topic(std::shared_ptr<model::Topic> topic) override { player::TopicScript::Topic = std::move(topic); }
  const std::shared_ptr<model::Topic>& OriginalTopic() const override { return original; }
  void set_OriginalTopic(std::shared_ptr<model::Topic> topic) override { original = std::move(topic); }
  editor::EditWorldScript* ParentWorld() const override { return nullptr; }
  void set_ParentWorld(editor::EditWorldScript*) override {}
  engine::Vector2 MediaRelativeDimensions() const override { return dimensions; }
  void set_MediaRelativeDimensions(engine::Vector2 d) override { dimensions = d; }
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return nullptr; }
  engine::SceneObject* TagObject() const override { return sceneObject(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return std::nullopt; }
  model::Target GetTarget() const override {
    return model::Target(model::Target::TargetTypeEnum::Topic, worldId, player::TopicScript::Topic->Id);
  }
  editor::EditInteractionGoGoHandler* AddEditInteractionHandler(engine::SceneObject*) override { return nullptr; }
  void Redraw() override {}
  void Remove() override {}
};

class EditorHandsFixture : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.01f;

  void SetUp() override {
    engine = std::make_unique<engine::Engine>();
    app::Config::Reset();
    auto profile = std::make_unique<SixDofHeadset>();
    headset = profile.get();
    devices::DeviceSettings::SetCurrentForTests(std::move(profile));
    editor::EditorState::Reset();
    editorObject = engine::SceneObject::Create("Editor");
    editorScript = editorObject->AddComponent<editor::EditExperienceScript>();
    app::Config::experienceScript = editorScript;
    world = engine::SceneObject::Create("World");
    controllerObject = engine::SceneObject::Create("Controller");
    controllerObject->transform().set_position({0, 1.6f, 0});
    pointer = controllerObject->AddComponent<devices::VRMagnetControllerScript>();
    pointer->type = devices::VRControllerTypeEnum::OculusQuestRight;
    pointer->set_enabled(false);  // the test plays the pointer's part
  }
  void TearDown() override {
    editor::EditorState::Reset();
    app::Config::Reset();
    engine.reset();
    devices::DeviceSettings::ResetCurrent();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine->Step(kDt);
  }
  devices::IControls& Controls() { return headset->controls; }
  ScriptedControls& controller() { return headset->controls; }

  // A tag view of that type at a local place of the world, with its bubble carrying a handler H.
  template <class H>
  H* MakeTag(model::Topic::TopicTypeEnum type, const engine::Vector3& localPosition, const std::string& id = "t1") {
    auto display = std::make_shared<model::Topic>(type);
    display->Id = id;
    display->InteractionType = model::Topic::Interaction3DObjectEnum::Move;
    auto original = std::make_shared<model::Topic>(type);
    original->Id = id;
    engine::SceneObject* tagObject = engine::SceneObject::Create("Tag-" + id, &world->transform());
    tagObject->transform().set_localPosition(localPosition);
    view = tagObject->AddComponent<TestTagView>();
    view->player::TopicScript::Topic = display;
    view->original = original;
    engine::SceneObject* bubble = engine::SceneObject::Create("Bubble", &tagObject->transform());
    bubble->AddComponent<engine::BoxCollider>()->size = {0.3f, 0.3f, 0.05f};
    auto* handler = bubble->AddComponent<H>();
    handler->Initialize(view);
    return handler;
  }
  // The pointer takes hold as it does on a press (its ray on the bubble when hit is set).
  void Grab(editor::EditInteractionGoGoHandler* handler, const std::optional<engine::Vector3>& hit = std::nullopt) {
    if (hit) {
      pointer->CurrentHit = handler->sceneObject();
      pointer->RaycastHitPoint = *hit;
    } else {
      pointer->CurrentHit = nullptr;
    }
    pointer->gripTriggered = true;
    pointer->GrabbedHit = handler->sceneObject();
    handler->Grab(&controllerObject->transform());
  }
  void Release(editor::EditInteractionGoGoHandler* handler) {
    handler->Ungrab(false);
    pointer->gripTriggered = false;
    pointer->GrabbedHit = nullptr;
  }
  // The recorded operations' properties, in order.
  std::vector<std::string> Properties() const {
    std::vector<std::string> out;
    for (auto& op : editorScript->PendingChanges) out.push_back(op->Property.value_or(""));
    return out;
  }
  // The new value of the n-th operation as its JSON text.
  std::string NewValue(size_t n) const {
    auto* replace = dynamic_cast<model::ReplacePatchOperation*>(editorScript->PendingChanges.at(n).get());
    return replace ? replace->NewValue.dump() : std::string("not a replace");
  }

  std::unique_ptr<engine::Engine> engine;
  SixDofHeadset* headset = nullptr;
  engine::SceneObject* editorObject = nullptr;
  editor::EditExperienceScript* editorScript = nullptr;
  engine::SceneObject* world = nullptr;
  engine::SceneObject* controllerObject = nullptr;
  devices::VRMagnetControllerScript* pointer = nullptr;
  TestTagView* view = nullptr;
};

}  // namespace editor_test
