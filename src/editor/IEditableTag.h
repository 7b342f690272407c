#pragma once
// What the rest of the editor knows of a tag's editable view: its two topics, its scene, its
// patch target and which of its fields the panels may edit. The flat views and the 3D-object view
// implement it; selection, manipulation, the panels and the property changes work through it.
#include <memory>
#include <optional>

#include "engine/math/Vector2.h"
#include "model/PatchRequest.h"
#include "model/Resource.h"
#include "model/Topic.h"

namespace engine {
class SceneObject;
}

namespace editor {

class EditWorldScript;
class EditInteractionGoGoHandler;
class TagConfig;

// The part of the tag manipulation handler that the selection drives: the selected tag's handler
// shows it is selected. The manipulation handler implements it; the selection finds it on the
// tag's object or its children.
class ISelectableTagHandler {
 public:
  virtual ~ISelectableTagHandler() = default;
  virtual void Select() = 0;
  virtual void Unselect() = 0;
};

class IEditableTag {
 public:
  virtual ~IEditableTag() = default;
  // The display topic (a simplified copy) and the original topic with the same id.
  virtual const std::shared_ptr<model::Topic>& Topic() const = 0;
  virtual void set_Topic(std::shared_ptr<model::Topic> topic) = 0;
  virtual const std::shared_ptr<model::Topic>& OriginalTopic() const = 0;
  virtual void set_OriginalTopic(std::shared_ptr<model::Topic> topic) = 0;
  // The scene component that holds the view.
  virtual EditWorldScript* ParentWorld() const = 0;
  virtual void set_ParentWorld(EditWorldScript* world) = 0;
  // Width and height of the shown media over the larger of the two; (1, 1) until measured.
  virtual engine::Vector2 MediaRelativeDimensions() const = 0;
  virtual void set_MediaRelativeDimensions(engine::Vector2 dimensions) = 0;
  // The editable fields of the tag's type: a new object at each read.
  virtual std::unique_ptr<editor::TagConfig> TagConfig() const = 0;
  // The view's own object (none once destroyed).
  virtual engine::SceneObject* TagObject() const = 0;
  // The resource type the tag's media must have; none for types without media.
  virtual std::optional<model::ResourceType> MediaResourceType() const = 0;
  // Topic target: the scene id of the parent world, the tag id of the display topic.
  virtual model::Target GetTarget() const = 0;
  // Adds the manipulation handler of the tag type to the object and returns it.
  virtual EditInteractionGoGoHandler* AddEditInteractionHandler(engine::SceneObject* object) = 0;
  // ParentWorld's RedrawTopic / Remove of this view.
  virtual void Redraw() = 0;
  virtual void Remove() = 0;
};

}  // namespace editor
