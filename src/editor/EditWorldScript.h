#pragma once
// The editor's world components: the link between a displayed world and its original, one
// editable view per tag, the selection on entering, still 360 videos, and the tag creations,
// redraws and removals, each recorded as a patch operation.
#include <memory>
#include <optional>
#include <string>

#include "editor/IEditableTag.h"
#include "model/PatchRequest.h"
#include "model/Resource.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "player/WorldScript.h"

namespace editor {

class SceneConfig;

class EditWorldScript : public player::WorldScript {
 public:
  std::shared_ptr<model::TopicWorld> OriginalWorld;

  // The player's initialisation, then the original world with the same id (fails with "No
  // corresponding original world found.").
  void Initialize(std::shared_ptr<model::TopicWorld> world) override;
  // The player's entry (no forced camera yaw), then the scene and its first flat tag are
  // selected and a loaded 360 video is paused.
  void Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) override;
  void VideoPreparedCallback(engine::Vector3 transformScale, std::function<void()> onStartCallback) override;
  void CreateTopics() override;
  bool IsMedia180(const std::string& mediaId) override;
  bool IsMediaStereo(const std::string& mediaId) override;
  // Which scene fields the panels may edit: a new object at each read.
  virtual std::unique_ptr<editor::SceneConfig> SceneConfig() const = 0;
  virtual std::optional<model::ResourceType> MediaResourceType() const { return std::nullopt; }

  // Builds the view of one display topic and registers it under the tag id.
  void CreateTopic(const std::shared_ptr<model::Topic>& topic);
  IEditableTag* AddEditTopicScript(const model::Topic& topic, engine::SceneObject& object);
  model::Target GetTarget() const;
  // A new tag 2.5 m along the main controller's ray, selected.
  void CreateNewTopic(model::Topic::TopicTypeEnum topicType, int appearsAt);
  IEditableTag* InstantiateNewTopic(const std::shared_ptr<model::Topic>& topic);
  void RedrawTopic(IEditableTag* topicScriptToRedraw);
  void Remove(IEditableTag* topicScript);
  void RemoveWorld();
  // The view registered for a tag id in this world, or none.
  IEditableTag* FindView(const std::string& topicId) const;
  // The view of the first topic when it is a flat view, else none.
  IEditableTag* FirstFlatView() const;
};

class EditWorldVoidScript : public EditWorldScript {
 public:
  std::unique_ptr<editor::SceneConfig> SceneConfig() const override;
};

class EditWorldPic360Script : public EditWorldScript {
 public:
  // An empty picture shows the default gradient (display world only).
  void Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) override;
  std::unique_ptr<editor::SceneConfig> SceneConfig() const override;
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Pic360; }
};

class EditWorldVid360Script : public EditWorldScript {
 public:
  // An empty video shows the placeholder 360 video (display world only).
  void Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) override;
  std::unique_ptr<editor::SceneConfig> SceneConfig() const override;
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Video360; }
};

}  // namespace editor
