#pragma once
// The editable tag views: each tag of an edited scene is drawn like the player's tag but kept
// still (no playback, no click action, no droppable markers), its flat parts drawn as unit planes
// scaled by their objects so that a resize is a change of scale, with a placeholder where media is
// missing. One class per tag type; the 3D-object view derives from the player's 3D tag instead.
// Each knows its original topic, its scene component and which fields the panels may edit.
#include <memory>
#include <optional>
#include <utility>

#include "editor/EditConfig.h"
#include "editor/IEditableTag.h"
#include "engine/core/Object.h"
#include "player/objects/Object3D.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/TopicScript.h"

namespace editor {

// The manipulation handler each view puts on its grabbable object.
enum class EditHandlerKind { Base, Info, Image2D, Video2D, Slides2D, Object3D, QCM, Marker };

// Adds the manipulation handler of that kind to the object.
EditInteractionGoGoHandler* AddEditInteractionHandlerOfKind(EditHandlerKind kind, engine::SceneObject* object);
// Ties a new handler to the view it manipulates.
void InitializeEditInteractionHandler(EditInteractionGoGoHandler& handler, IEditableTag& view);

// Lets go of whatever holds the tag object or one of its children: every controller gripping it is
// released and every handler under it that is held drops its holder. Safe without controllers.
void ReleaseTagHolders(engine::SceneObject* tagObject);

// What the flat views and the 3D view share: the original topic, the scene, the measured media
// proportions, the patch target, redraw and removal.
class EditableTagBase : public IEditableTag {
 public:
  const std::shared_ptr<model::Topic>& OriginalTopic() const override { return originalTopic_; }
  void set_OriginalTopic(std::shared_ptr<model::Topic> topic) override { originalTopic_ = std::move(topic); }
  EditWorldScript* ParentWorld() const override;
  void set_ParentWorld(EditWorldScript* world) override;
  engine::Vector2 MediaRelativeDimensions() const override { return mediaRelativeDimensions_; }
  void set_MediaRelativeDimensions(engine::Vector2 dimensions) override { mediaRelativeDimensions_ = dimensions; }
  model::Target GetTarget() const override;
  // Both first release what holds the tag, so no controller keeps a destroyed object.
  void Redraw() override;
  void Remove() override;

  // (w, h) over the larger of the two; (1, 1) for a missing or empty (0 x 0) texture.
  static engine::Vector2 RelativeDimensions(const engine::Texture2D* texture);

 protected:
  std::shared_ptr<model::Topic> originalTopic_;
  engine::Handle<engine::Component> parentWorld_;
  engine::Vector2 mediaRelativeDimensions_{1, 1};
};

// The flat-tag views.
class EditTopicScript : public player::TopicScript, public EditableTagBase {
 public:
  // --- IEditableTag ---
  const std::shared_ptr<model::Topic>& Topic() const override { return player::TopicScript::Topic; }
  void set_Topic(std::shared_ptr<model::Topic> topic) override { player::TopicScript::Topic = std::move(topic); }
  engine::SceneObject* TagObject() const override { return sceneObject(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return std::nullopt; }
  EditInteractionGoGoHandler* AddEditInteractionHandler(engine::SceneObject* object) override;
  // The handler kind of the type (Base here).
  virtual EditHandlerKind HandlerKind() const { return EditHandlerKind::Base; }

  // --- Drawing ---
  // Text tags show their bubble too.
  bool ShouldDrawBubble() const override;
  // The player's preparation, then the manipulation handler on the bubble.
  void Prepare() override;
  // Relative to the scene's object.
  void SetTransformPosition(const engine::Vector3& position) override;
  void SetTransformRotation(const engine::Vector3& eulerDegrees) override;
  // A bubble whose click does nothing.
  player::BubbleScript* AddBubbleScript(engine::SceneObject* bubbleObject) override;
  // Unit planes scaled to (width, height, 1).
  engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) override;
  void ResizePlane(engine::MeshFilter& mesh, float width, float height, bool opposed) override;
  // Markers are not drop targets while editing.
  void MakeMarkerDroppable() override {}
};

// The picture views (Image2D and Marker).
class ImageEditTopicScript : public EditTopicScript {
 public:
  engine::Handle<engine::SceneObject> Pic2DObject;
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Pic2D; }
  // The player's picture, then its proportions measured.
  engine::SceneObject* DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder) override;
  engine::SceneObject* CreateImagePlane(float width, float height, engine::SceneObject* content,
                                        std::shared_ptr<engine::Material> material, bool opposed) override;
  void Update() override;

 private:
  bool gifMeasured_ = false;
};

class DoorEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<DoorTagConfig>(); }
};

class InfoEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<InfoTagConfig>(); }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::Info; }
};

class Image2DEditTopicScript : public ImageEditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<Image2DTagConfig>(); }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::Image2D; }
  // No media shows the placeholder picture (display topic only).
  engine::SceneObject* DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder) override;
};

class Video2DEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<Video2DTagConfig>(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Video2D; }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::Video2D; }
  // No media shows the placeholder video (display topic only).
  void DrawVideo2DContent(engine::SceneObject* content, player::TagBehaviours::DrawnContent& drawn) override;
  // The video stays still.
  bool LaunchesVideo() const override { return false; }
  // The player's resize; the first automatic sizing also measures the proportions.
  void Resize2DVideoTopic(float width, float height) override;
};

class Slides2DEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<Slides2DTagConfig>(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Slideshow; }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::Slides2D; }
  // One slide for the placeholder, else the stored count.
  int GetSlideCount() override;
  // No media shows the placeholder slide with both buttons; the show takes the tag's size as scale.
  void DrawSlideshowContent(engine::SceneObject* content, player::TagBehaviours::DrawnContent& drawn) override;
  // Unscaled: the size comes from the show's scale.
  engine::Vector2 GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& topic) override;
  // The placeholder's buttons stay shown, out of the show's hands.
  void Prepare() override;
  // Around the show as scaled by the tag's size.
  engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) override;

 private:
  // The tag's Size X and Y (1 each without a size).
  std::pair<float, float> SizeScale() const;
};

class QCMEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<QCMTagConfig>(); }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::QCM; }
};

class MicEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<MicTagConfig>(); }
};

class AudioEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<AudioTagConfig>(); }
};

class TextEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<TextTagConfig>(); }
};

class MarkerEditTopicScript : public ImageEditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<MarkerTagConfig>(); }
  EditHandlerKind HandlerKind() const override { return EditHandlerKind::Marker; }
  // A marker without media is made uniform first (recorded as a "Scale" change).
  void Prepare() override;
  // With kept proportions the container takes the picture's proportions times Scale.
  void ApplyScaleToContainer(engine::Transform& container) override;
};

class SpecialEditTopicScript : public EditTopicScript {
 public:
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<SpecialTagConfig>(); }
};

// The 3D-object view: the player's 3D tag, its model drawn only with media and grabbed by the
// model (its manipulation handler replaces the player's grab handler).
class Object3DEditTopicScript : public player::Object3D, public EditableTagBase {
 public:
  const std::shared_ptr<model::Topic>& Topic() const override { return player::TopicScript::Topic; }
  void set_Topic(std::shared_ptr<model::Topic> topic) override { player::TopicScript::Topic = std::move(topic); }
  std::unique_ptr<editor::TagConfig> TagConfig() const override { return std::make_unique<Object3DTagConfig>(); }
  engine::SceneObject* TagObject() const override { return sceneObject(); }
  std::optional<model::ResourceType> MediaResourceType() const override { return model::ResourceType::Object3D; }
  EditInteractionGoGoHandler* AddEditInteractionHandler(engine::SceneObject* object) override;
  // The loaded model gets the manipulation handler instead of the player's grab handler.
  player::Interaction3DHandler* AddInteractionScript(engine::SceneObject* copy) override;
  // Placed in the scene's space like the flat views, so a tag added to a turned scene lands where
  // it was aimed.
  void SetTransformPosition(const engine::Vector3& position) override;
  void SetTransformRotation(const engine::Vector3& eulerDegrees) override;
  // Its bubble's click does nothing either (no activation, no click telemetry while editing).
  player::BubbleScript* AddBubbleScript(engine::SceneObject* bubbleObject) override;
};

// The editor's tag bubble: a click does nothing (no trigger, no control, no answer, no telemetry).
class EditBubbleScript : public player::BubbleScript {
 public:
  void SelectionClick() override {}
};

// The view class of a tag type, added to the tag's object; "Unknown Topic Type: {0}" for another
// value.
IEditableTag* AddEditTopicScript(model::Topic::TopicTypeEnum type, engine::SceneObject& object);

}  // namespace editor
