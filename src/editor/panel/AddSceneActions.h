#pragma once
// The add-scene pop-up: a void, a 360-picture or a 360-video scene, or cancel. The scene list
// fills the four links when it shows the pop-up.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "model/TopicWorld.h"

namespace engine {
class Item;
}

namespace editor {

class PanelsScript;
class ScenesListTabScript;
class TabPanelScript;

class AddSceneActions : public engine::Component {
 public:
  engine::Handle<editor::PanelsScript> PanelsScript;
  engine::Handle<ScenesListTabScript> SceneList;
  engine::Handle<TabPanelScript> ScenesPanel;
  engine::Handle<engine::Item> MediaSelectionItem;

  void AddScene(model::TopicWorld::WorldTypeEnum type);
  void AddVoidScene() { AddScene(model::TopicWorld::WorldTypeEnum::Void); }
  void AddPic360Scene() { AddScene(model::TopicWorld::WorldTypeEnum::Pic360); }
  void AddVid360Scene() { AddScene(model::TopicWorld::WorldTypeEnum::Video360); }
  void Cancel();

  // The pop-up's template, made in code.
  static engine::SceneObject* CreatePopup(engine::Transform* parent);
};

}  // namespace editor
