/*
 * Turns the player's tag views into editable ones by overriding the hooks that the player's
 * drawing code calls, and by creating the right view for a tag type. Drawing fills in placeholder
 * media, builds flat parts one unit wide and high with their real size in localScale, and measures
 * the media's proportions for later resizes. The Prepare overrides then add what needs drawn
 * objects, such as the bubble's handler. Redraw and Remove release every holder of the tag before
 * handing over to the parent world. The display topic drives the drawing, while the original topic
 * is consulted for a marker's stored scale.
 */
#include "editor/EditTopicScript.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "content/storage/MediaHelper.h"
#include "devices/VRControllerScript.h"
#include "editor/EditHelper.h"
#include "editor/EditWorldScript.h"
#include "editor/TagHelper.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/AnimatedGifPlayer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "player/objects/GrabbableObjectHandler.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TagBehaviours.h"
#include "player/tags/TopicDrawing.h"

namespace editor {

using Type = model::Topic::TopicTypeEnum;

namespace {

// An unset Media and an empty one both count as missing.
bool HasMedia(const model::Topic& t) { return t.Media && !t.Media->empty(); }

// Climbs the parent chain from the object itself, so the root counts as under itself; a null
// object gives false.
bool IsUnder(const engine::SceneObject* object, const engine::SceneObject* root) {
  for (const engine::Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
    if (t->sceneObject() == root) return true;
  return false;
}

// Gives null as soon as one link is absent: object, renderer, material or texture. The bare
// pointer keeps nothing alive, so callers use it at once.
engine::Texture2D* MainTexture(engine::SceneObject* object) {
  auto* r = object ? object->GetComponent<engine::MeshRenderer>() : nullptr;
  return r && r->sharedMaterial() ? r->sharedMaterial()->mainTexture().get() : nullptr;
}

}  // namespace

// Works in two passes: controllers whose grabbed hit lies under the tag are made to ungrip, then
// handlers that still report being held are freed directly. Without a current engine only the
// second pass runs.
void ReleaseTagHolders(engine::SceneObject* tagObject) {
  if (!tagObject) return;
  if (auto* e = engine::Engine::Current())
    for (auto* pointer : e->scene().FindObjectsOfType<devices::VRControllerScript>(true))
      if (IsUnder(pointer->GrabbedHit.get(), tagObject)) pointer->ForceUngrip();
  // Holders that are no controller pointer of the scene (or a pointer that kept its grip).
  for (auto* handler : tagObject->GetComponentsInChildren<player::GrabbableObjectHandler>(true)) {
    if (!handler->isGrabbed) continue;
    // The controller is fetched and told to forget its hit while the handler is still held, before
    // Ungrab ends the grab.
    if (auto* pointer = handler->controllerScript()) pointer->ForgetGrabbedHit();
    handler->Ungrab(true);
  }
}

// --- EditableTagBase ---

EditWorldScript* EditableTagBase::ParentWorld() const { return dynamic_cast<EditWorldScript*>(parentWorld_.get()); }
// Stored as a plain component handle; ParentWorld() casts it back at each call and gives null when
// it is empty or of another type.
void EditableTagBase::set_ParentWorld(EditWorldScript* world) { parentWorld_ = world; }

// The world and topic ids are filled independently, so either one stays unset when its source is
// missing.
model::Target EditableTagBase::GetTarget() const {
  auto* world = ParentWorld();
  std::optional<std::string> worldId;
  if (world && world->World) worldId = world->World->Id;
  std::optional<std::string> topicId;
  if (Topic()) topicId = Topic()->Id;
  return model::Target(model::Target::TargetTypeEnum::Topic, worldId, topicId);
}

// Without a parent world the holders are still released, but nothing is redrawn.
void EditableTagBase::Redraw() {
  ReleaseTagHolders(TagObject());
  if (auto* world = ParentWorld()) world->RedrawTopic(this);
}

void EditableTagBase::Remove() {
  ReleaseTagHolders(TagObject());
  if (auto* world = ParentWorld()) world->Remove(this);
}

// A 1920 x 1080 texture gives (1, 0.5625), and a 500 x 1000 one gives (0.5, 1).
engine::Vector2 EditableTagBase::RelativeDimensions(const engine::Texture2D* texture) {
  if (!texture) return {1, 1};
  const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  const float m = std::max(w, h);
  // Stops a 0 x 0 texture before the division below.
  if (!(m > 0)) return {1, 1};
  return {w / m, h / m};
}

// --- EditTopicScript ---

EditInteractionGoGoHandler* EditTopicScript::AddEditInteractionHandler(engine::SceneObject* object) {
  // HandlerKind() is virtual, so this one body serves each flat view; a new type overrides only
  // the kind.
  return AddEditInteractionHandlerOfKind(HandlerKind(), object);
}

bool EditTopicScript::ShouldDrawBubble() const { return player::TopicScript::Topic && player::TopicScript::Topic->HasBubble; }

// The player's step comes first because the bubble must exist before it can take a handler. Topic
// has to be set by then, as it is dereferenced unchecked.
void EditTopicScript::Prepare() {
  player::TopicScript::Prepare();
  if (!player::TopicScript::Topic->HasBubble || !bubble) return;
  if (auto* handler = AddEditInteractionHandler(bubble.get())) InitializeEditInteractionHandler(*handler, *this);
}

void EditTopicScript::SetTransformPosition(const engine::Vector3& position) { transform().set_localPosition(position); }

void EditTopicScript::SetTransformRotation(const engine::Vector3& eulerDegrees) { transform().set_localEulerAngles(eulerDegrees); }

player::BubbleScript* EditTopicScript::AddBubbleScript(engine::SceneObject* bubbleObject) {
  return bubbleObject->AddComponent<EditBubbleScript>();
}

// The player's border is asked for at 1 by 1 and the size goes into the scale: 2 by 1.5 becomes
// localScale (2, 1.5, 1).
engine::SceneObject* EditTopicScript::DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) {
  auto* border = player::TopicDrawing::DrawBorder(1, 1, content, opposed);
  border->transform().set_localScale({width, height, 1});
  return border;
}

// The mesh is replaced as well as the scale. If it kept a real width of 2 and the scale were also
// 2, the plane would show 4 wide.
void EditTopicScript::ResizePlane(engine::MeshFilter& mesh, float width, float height, bool opposed) {
  mesh.set_sharedMesh(player::ObjectHelper::CreatePlaneMesh(1, 1, opposed));
  mesh.transform().set_localScale({width, height, 1});
}

// --- Pictures ---

engine::SceneObject* ImageEditTopicScript::DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder) {
  auto* plane = EditTopicScript::DrawPic2DContent(content, addAnimator, addBorder);
  // Remembered so that Update can find the animated picture's player later.
  Pic2DObject = plane;
  // A redraw brings a new plane, so an animated picture has to be measured again.
  gifMeasured_ = false;
  // An animated picture is measured once its player has a frame (Update).
  if (plane && !plane->GetComponent<engine::AnimatedGifPlayer>()) set_MediaRelativeDimensions(RelativeDimensions(MainTexture(plane)));
  return plane;
}

engine::SceneObject* ImageEditTopicScript::CreateImagePlane(float width, float height, engine::SceneObject* content,
                                                            std::shared_ptr<engine::Material> material, bool opposed) {
  auto* plane = EditTopicScript::CreateImagePlane(1, 1, content, std::move(material), opposed);
  plane->transform().set_localScale({width, height, 1});
  return plane;
}

// Polls until the animated picture has a texture with a width, then measures once. For a still
// picture the flag stays false and the check for a player ends the call.
void ImageEditTopicScript::Update() {
  EditTopicScript::Update();
  if (gifMeasured_ || !Pic2DObject) return;
  auto* gif = Pic2DObject->GetComponent<engine::AnimatedGifPlayer>();
  if (!gif) return;
  if (auto texture = gif->texture(); texture && texture->width() > 0) {
    set_MediaRelativeDimensions(RelativeDimensions(texture.get()));
    gifMeasured_ = true;
  }
}

engine::SceneObject* Image2DEditTopicScript::DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder) {
  // Set before the base draws, since that reads Media. From here on the display topic does have
  // media, so a test for missing media no longer finds it empty.
  if (!HasMedia(*player::TopicScript::Topic)) player::TopicScript::Topic->Media = content::MediaHelper::EmptyImage;
  return ImageEditTopicScript::DrawPic2DContent(content, addAnimator, addBorder);
}

// --- Flat video ---

void Video2DEditTopicScript::DrawVideo2DContent(engine::SceneObject* content, player::TagBehaviours::DrawnContent& drawn) {
  if (!HasMedia(*player::TopicScript::Topic)) player::TopicScript::Topic->Media = content::MediaHelper::EmptyVideo;
  EditTopicScript::DrawVideo2DContent(content, drawn);
}

void Video2DEditTopicScript::Resize2DVideoTopic(float width, float height) {
  // The size is applied on every call; only the measuring depends on videoSized. A plane without a
  // texture yields (1, 1).
  EditTopicScript::Resize2DVideoTopic(width, height);
  // Only the first automatic sizing measures: later resizes come from the manipulation.
  if (!videoSized) set_MediaRelativeDimensions(RelativeDimensions(MainTexture(videoPlane.get())));
}

// --- Slide show ---

int Slides2DEditTopicScript::GetSlideCount() {
  // Recognises the placeholder by its Media value, so it depends on DrawSlideshowContent having
  // put it there first.
  if (player::TopicScript::Topic->Media == content::MediaHelper::EmptySlideshow) return 1;
  return EditTopicScript::GetSlideCount();
}

void Slides2DEditTopicScript::DrawSlideshowContent(engine::SceneObject* content, player::TagBehaviours::DrawnContent& drawn) {
  auto& t = *player::TopicScript::Topic;
  if (!HasMedia(t)) t.Media = content::MediaHelper::EmptySlideshow;
  EditTopicScript::DrawSlideshowContent(content, drawn);
  const auto [sx, sy] = SizeScale();
  // The tag's size is applied here, once for all slides, instead of in each slide's plane.
  if (slideshow) slideshow->transform().set_localScale({sx, sy, 1});
  // The slides are unscaled planes under the scaled show: the bubble's corner and the controls
  // follow the shown size of the first slide.
  if (!border && !tagController && !bubble) return;
  // The first child of the show stands for its first slide. Without it or its texture, the
  // controls and bubble stay where the base drawing put them.
  auto* first = slideshow && slideshow->transform().childCount() > 0 ? slideshow->transform().GetChild(0) : nullptr;
  if (!first) return;
  const auto* texture = MainTexture(first->sceneObject());
  if (!texture) return;
  const auto size = GetSlideShowPictureDimensions(*texture, t);
  const float w = size.x * sx, h = size.y * sy;
  // A slide of 1 by 0.5 with Size (2, 2) shows as 2 by 1: the controls go to y = -(0.5 + 0.15) =
  // -0.65 and the bubble's corner to (1, 0.5).
  if (tagController) tagController->transform().set_localPosition({0, -(h * 0.5f + 0.15f), 0});
  if (t.HasBubble && bubble)
    if (auto* b = bubble->GetComponent<player::BubbleScript>()) b->SetCornerPos(w * 0.5f, h * 0.5f);
}

std::pair<float, float> Slides2DEditTopicScript::SizeScale() const {
  const auto& t = *player::TopicScript::Topic;
  return {t.Size ? static_cast<float>(t.Size->X) : 1, t.Size ? static_cast<float>(t.Size->Y) : 1};
}

engine::SceneObject* Slides2DEditTopicScript::DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) {
  // The slide sizes are unscaled; the border around the scaled show takes the tag's size.
  const auto [sx, sy] = SizeScale();
  // A slide of 1 by 0.5 with Size (2, 3) gets a border scaled to (2, 1.5, 1).
  return EditTopicScript::DrawBorder(width * sx, height * sy, content, opposed);
}

engine::Vector2 Slides2DEditTopicScript::GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& topic) {
  // Must stay unscaled: the show's localScale and the callers' use of SizeScale() add the tag's
  // size, which would otherwise count twice.
  const auto [w, h] = TagHelper::GetSlideShowPictureUnscaledDimensions(&texture, topic);
  return {w, h};
}

void Slides2DEditTopicScript::Prepare() {
  EditTopicScript::Prepare();
  // Only the placeholder show is changed; a real slide show keeps control of its buttons.
  if (player::TopicScript::Topic->Media != content::MediaHelper::EmptySlideshow || !slideshow) return;
  auto* show = slideshow->GetComponent<player::SlideshowController>();
  if (!show) return;
  for (auto* button : {show->prevButton.get(), show->nextButton.get()})
    if (button) button->SetActive(true);
  // Cleared after the loop, which reads both buttons from the show. With no reference left, the
  // show cannot hide them again through these fields.
  show->prevButton = nullptr;
  show->nextButton = nullptr;
}

// --- Marker ---

void MarkerEditTopicScript::Prepare() {
  const auto& original = OriginalTopic();
  // Asks the original topic, so the test and the scale come from the stored tag and not from what
  // is displayed.
  if (original && !HasMedia(*original) && original->Scale) {
    const auto& s = *original->Scale;
    // The largest component wins: (1, 2, 0.5) becomes (2, 2, 2). A scale that is already uniform
    // records no change.
    const double m = std::max({s.X, s.Y, s.Z});
    // The operation carries points in their document text form "x,y,z".
    if (!(s == model::Point3D{m, m, m}))
      EditHelper::SetProperty(
          static_cast<IEditableTag*>(this), "Scale",
          [](model::Topic& t, const std::string& v) { t.Scale = model::Point3D::Parse(v); },
          [](const model::Topic& t) { return t.Scale ? std::optional(t.Scale->ToString()) : std::nullopt; },
          model::Point3D{m, m, m}.ToString(), false);
  }
  // Drawing comes last, after the scale has been settled.
  ImageEditTopicScript::Prepare();
}

void MarkerEditTopicScript::ApplyScaleToContainer(engine::Transform& container) {
  const auto& t = *player::TopicScript::Topic;
  if (!t.KeepsProportion) {
    ImageEditTopicScript::ApplyScaleToContainer(container);
    return;
  }
  const auto scale = player::TopicDrawing::TagScale(t);
  const auto d = MediaRelativeDimensions();
  // A 1920 x 1080 picture has proportions (1, 0.5625), so a scale of (2, 2, 2) gives (2, 1.125,
  // 2). Depth takes no part in the proportions.
  container.set_localScale({d.x * scale.x, d.y * scale.y, scale.z});
}

// --- 3D object ---

void Object3DEditTopicScript::SetTransformPosition(const engine::Vector3& position) { transform().set_localPosition(position); }

void Object3DEditTopicScript::SetTransformRotation(const engine::Vector3& eulerDegrees) {
  transform().set_localEulerAngles(eulerDegrees);
}

// This view derives from the player's 3D tag and inherits nothing from EditTopicScript, so a
// change to the flat views' version of this or of the two placement methods must be repeated here.
player::BubbleScript* Object3DEditTopicScript::AddBubbleScript(engine::SceneObject* bubbleObject) {
  return bubbleObject->AddComponent<EditBubbleScript>();
}

// --- Creation ---

IEditableTag* AddEditTopicScript(Type type, engine::SceneObject& object) {
  // A new tag type needs its own case here; otherwise creating its view throws.
  switch (type) {
    case Type::Door: return object.AddComponent<DoorEditTopicScript>();
    case Type::Info: return object.AddComponent<InfoEditTopicScript>();
    case Type::Image2D: return object.AddComponent<Image2DEditTopicScript>();
    case Type::Video2D: return object.AddComponent<Video2DEditTopicScript>();
    case Type::Slides2D: return object.AddComponent<Slides2DEditTopicScript>();
    case Type::Object3D: return object.AddComponent<Object3DEditTopicScript>();
    case Type::QCM: return object.AddComponent<QCMEditTopicScript>();
    case Type::Mic: return object.AddComponent<MicEditTopicScript>();
    case Type::Audio: return object.AddComponent<AudioEditTopicScript>();
    case Type::Text: return object.AddComponent<TextEditTopicScript>();
    case Type::Marker: return object.AddComponent<MarkerEditTopicScript>();
    case Type::Special: return object.AddComponent<SpecialEditTopicScript>();
  }
  // Reached by a value that matches no case; no component has been added to the object at that
  // point.
  throw std::invalid_argument("Unknown Topic Type: " + std::to_string(static_cast<int>(type)));
}

}  // namespace editor
