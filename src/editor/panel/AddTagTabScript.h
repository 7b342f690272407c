#pragma once
// The add-tag tab of the tag panel: one button per tag type. A press shows the adding-tag
// pop-up (the window is blocked meanwhile) and the next press of the main controller creates
// the tag in front of the controller, in the scene current at the press of the button, with the
// video's time then as its appearance time when asked.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "model/Topic.h"

namespace engine {
class SceneObject;
class Toggle;
class Transform;
}

namespace editor {

class EditWorldScript;
class PanelsScript;
class TagParametersPanel;

class AddTagTabScript : public engine::Component {
 public:
  static constexpr const char* AddingTagPopupPath = "Prefabs/Editor/AddingTagPopup";

  engine::Handle<editor::PanelsScript> PanelsScript;
  engine::Handle<TagParametersPanel> TagPanel;
  engine::Handle<engine::Toggle> SetAppearsAtToggle;

  void OnSelectedSceneChanged(EditWorldScript* scene);
  void CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum topicType);
  // The appearance time a tag created now gets, in whole milliseconds.
  int AppearanceTime(EditWorldScript* scene) const;

  void CreateNewDoorTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Door); }
  void CreateNewInfoTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Info); }
  void CreateNewImage2DTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Image2D); }
  void CreateNewVideo2DTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Video2D); }
  void CreateNewSlides2DTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Slides2D); }
  void CreateNewObject3DTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Object3D); }
  void CreateNewQCMTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::QCM); }
  void CreateNewMicTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Mic); }
  void CreateNewAudioTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Audio); }
  void CreateNewTextTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Text); }
  void CreateNewMarkerTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Marker); }
  void CreateNewSpecialTag() { CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum::Special); }

  // The adding-tag pop-up's template, made in code.
  static engine::SceneObject* CreatePopup(engine::Transform* parent);

  void Awake() override;

 private:
  engine::ScopedSubscription sceneSub_;
};

}  // namespace editor
