/*
 * Builds the scene objects of a tag from its topic data. Prepare drives it: it makes a container,
 * draws the bubble, places the tag, draws the content for the topic's type, then hands the drawn
 * objects to TagBehaviours and applies the scale. The steps share state through the TopicScript
 * (bubble, content, border, videoPlane, tagController), so their order matters: content drawing
 * reads or even replaces the bubble made before it. Sizes known only later, those of GIFs and
 * videos, are applied afterwards by a callback and by TrySizeVideo. The TopicScript members at the
 * end forward to these functions, which in turn call one another through the tag.
 */
#include "player/tags/TopicDrawing.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/Config.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "devices/ColorHelper.h"
#include "devices/MaterialHelper.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/AnimatedGifPlayer.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "model/FontHelper.h"
#include "model/Topic.h"
#include "player/ExperienceScript.h"
#include "player/SoundManager.h"
#include "player/WorldScript.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/TagIcons.h"
#include "player/tags/TopicScript.h"
#include "telemetry/TelemetryClient.h"

namespace player {

using Type = model::Topic::TopicTypeEnum;

// The plane is centred on its origin, with corners in the order top right, top left, bottom left,
// bottom right. The winding decides which side it faces: the edges of 0, 2, 1 cross toward -z,
// those of 0, 1, 2 (opposed) toward +z. Normals are recalculated last because they depend on the
// triangles.
std::shared_ptr<engine::Mesh> ObjectHelper::CreatePlaneMesh(float width, float height, bool opposed) {
  const float a = width / 2, b = height / 2;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{a, b, 0}, {-a, b, 0}, {-a, -b, 0}, {a, -b, 0}});
  mesh->set_uv({{1, 1}, {0, 1}, {0, 0}, {1, 0}});
  mesh->set_triangles(opposed ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 2, 1, 0, 3, 2});
  mesh->RecalculateBounds();
  mesh->RecalculateNormals();
  return mesh;
}

// The plane is made without a parent; the caller attaches it and sets its local transform.
engine::SceneObject* ObjectHelper::CreatePlane(const std::string& name, float width, float height,
                                               std::shared_ptr<engine::Material> material, bool opposed) {
  auto* obj = engine::SceneObject::Create(name);
  obj->AddComponent<engine::MeshFilter>()->set_sharedMesh(CreatePlaneMesh(width, height, opposed));
  obj->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::move(material));
  return obj;
}

namespace TopicDrawing {

namespace {

// A topic without a Size counts as 1 by 1, so the size formulas below need no null check of their
// own.
float SizeX(const model::Topic& t) { return t.Size ? static_cast<float>(t.Size->X) : 1; }
float SizeY(const model::Topic& t) { return t.Size ? static_cast<float>(t.Size->Y) : 1; }
bool Has(const std::optional<std::string>& s) { return s && !s->empty(); }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The callers turn the two characters "/n" of stored texts
// into a line break with a space on each side. An empty "from" must not be passed: it would match
// at every position.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The stored file of a media id, when the experience has one on the device.
std::optional<std::string> LocalPath(const TopicScript& tag, const std::string& mediaId) {
  if (!tag.Experience) return std::nullopt;
  auto it = tag.Experience->MediaLocalPaths.find(mediaId);
  if (it == tag.Experience->MediaLocalPaths.end()) return std::nullopt;
  return it->second;
}

// The picture of a stored file, or none when it is missing or does not decode.
std::shared_ptr<engine::Texture2D> LoadPicture(const std::string& path) {
  // The error code overload keeps a failing file check from throwing; such a path is handled as a
  // missing file.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;
  try {
    auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(path);
    auto texture = std::make_shared<engine::Texture2D>(2, 2, true);
    // The 2 by 2 size above is only a start value for the texture the decoder fills. Bytes that do
    // not decode give null, which the callers answer with the plain frame or by leaving the
    // picture out.
    if (!texture->TryLoadImage(bytes)) return nullptr;
    return texture;
  } catch (const std::exception& e) {
    engine::Log::Warning("Picture {} not read: {}", path, e.what());
    return nullptr;
  }
}

bool IsGif(TopicScript& tag, const std::string& mediaId) {
  if (!tag.Experience) return false;
  auto media = tag.Experience->GetMediaData(mediaId);
  return media && media->SubType == model::ResourceSubType::Gif;
}

// The tag's icon style, else the experience's.
model::IconStyle IconStyle(const TopicScript& tag) {
  // The pointer refers into the experience's own data and is used only within this call. Each link
  // of the chain may be absent, in which case null is passed on and the topic's style has to do
  // alone.
  const model::ExperienceStyle* experienceStyle = nullptr;
  if (tag.Experience && tag.Experience->CurrentExperienceData() && tag.Experience->CurrentExperienceData()->Experience &&
      tag.Experience->CurrentExperienceData()->Experience->Style)
    experienceStyle = &*tag.Experience->CurrentExperienceData()->Experience->Style;
  return TagIcons::IconStyleOf(*tag.Topic, experienceStyle);
}

// The caption style's size and font, the tag's colours (the second one as a background).
void StyleCaption(CaptionScript& caption, const model::Topic& t) {
  // Each part is set only when the topic has it, so the caption keeps its own defaults for the
  // rest. A font size of 0 or less counts as not set, while the font family is still taken over.
  if (t.Style && t.Style->Caption && t.Style->Caption->Font) {
    const auto& f = *t.Style->Caption->Font;
    if (f.FontSize > 0) caption.size = f.FontSize;
    caption.font = model::FontHelper::FamilyName(f.FontFamily);
  }
  if (Has(t.Color)) caption.textColor = ColorHelper::HexToColor(t.Color);
  if (Has(t.SecondColor)) {
    caption.hasBackground = true;
    caption.backgroundColor = ColorHelper::HexToColor(t.SecondColor);
  }
}

// Looked up afresh at each use because ReplaceMarkerBubble puts another object in tag.bubble. Null
// when the tag has no bubble.
BubbleScript* Bubble(const TopicScript& tag) {
  return tag.bubble ? tag.bubble->GetComponent<BubbleScript>() : nullptr;
}

void ScaleClip(engine::AnimationClip& clip, float from, float to) {
  clip.SetScaleCurve("", engine::AnimationCurve::Linear(0, from, ContentAppearSeconds, to));
}

// One frame later the marker picture's collider goes off, one more frame later on again, so the
// pointers see the collider at its final size.
engine::Routine ToggleCollider(engine::Handle<engine::MeshCollider> collider) {
  // The collider is held by a handle and checked after each wait, since the tag can be torn down
  // between two frames.
  co_await engine::NextFrame{};
  if (collider) collider->set_enabled(false);
  co_await engine::NextFrame{};
  if (collider) collider->set_enabled(true);
}

// Runs at once for still pictures, but from the ready callback for GIFs, because border and bubble
// corner need the final plane size. The two flags let the marker bubble use the same picture code
// without either.
void DrawPic2DBubbleAndBorder(TopicScript& tag, float width, float height, engine::SceneObject* content, bool opposed,
                              bool addAnimator, bool addBorder) {
  const auto& t = *tag.Topic;
  if (t.IsBordered && addBorder) tag.border = tag.DrawBorder(width, height, content, opposed);
  if (t.HasBubble && addAnimator) AddMovingAnimation(tag, width, height, content);
}

// Takes over the unparented object from DrawControllers and replaces the position it was given
// there. It is also kept in tag.tagController, through which Resize2DVideoTopic moves it once the
// video size is known.
void PlaceControls(TopicScript& tag, engine::SceneObject* controls, engine::SceneObject* content, float y) {
  controls->transform().SetParent(&content->transform(), false);
  controls->transform().set_localPosition({0, y, 0});
  controls->transform().set_localScale({1, 1, 1});
  tag.tagController = controls;
}

void DrawInfoContent(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  // The panel needs the colours and fonts of a panel style. With another style, or none, the
  // mismatch is reported and the content stays empty; the rest of the tag is still drawn.
  auto* style = dynamic_cast<const model::PanelTagStyle*>(t.Style.get());
  if (!style) {
    telemetry::TelemetryClient::TrackException(std::runtime_error("Info style is not PanelTagStyle"));
    return;
  }
  const int format = t.Content ? static_cast<int>(t.Content->Format) : 0;
  auto* panel = CanvasTag::Create(content, format);
  // Without a text the panel gets an empty string rather than an absent value, while an absent
  // title is passed on as such.
  const std::optional<std::string> text =
      t.Content && t.Content->Text ? std::optional(ReplaceAll(*t.Content->Text, "/n", " \n ")) : std::optional<std::string>("");
  panel->GenerateContent(t.Content ? t.Content->Title : std::nullopt, text, t.Media.value_or(""),
                         style->Panel ? &*style->Panel : nullptr,
                         tag.Experience ? &tag.Experience->MediaLocalPaths : nullptr);
  panel->SetSizePos(SizeX(t), SizeY(t));
  if (t.IsTransparent) panel->AddTransparency();
  if (t.IsBordered) tag.border = tag.DrawBorder(SizeX(t), SizeY(t), content, false);
  if (t.HasBubble) AddMovingAnimation(tag, SizeX(t), SizeY(t), content);
}

// The object of a behaviour template, or a bare one of that name when the template is absent.
engine::SceneObject* Holder(const std::string& templatePath, const std::string& name, engine::SceneObject* content) {
  // The name is set on the template's object too, so both ways give an object that can be found by
  // the same name.
  auto* obj = engine::Instantiate(templatePath, &content->transform());
  if (!obj) obj = engine::SceneObject::Create(name, &content->transform());
  obj->name = name;
  return obj;
}

void DrawQuestionContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  drawn.question = Holder("3DObject/Prefabs/SpecificTags/QuestionTag/QuestionTag", "QuestionTag", content);
  if (tag.Topic->HasBubble) AddMovingAnimation(tag, SizeX(*tag.Topic), SizeY(*tag.Topic), content);
}

void DrawScoreContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  const auto& t = *tag.Topic;
  const auto& a = t.SpecialAttributs;
  // The template is chosen by how many of the three figures are switched on: tags and stars
  // without scenes give n = 2 and so "Score2". With none on, nothing is drawn, and this is tested
  // before the style so that an empty panel reports no style error.
  const int n = a ? (a->ShowTags ? 1 : 0) + (a->ShowScenes ? 1 : 0) + (a->ShowStars ? 1 : 0) : 0;
  if (n == 0) return;
  if (!dynamic_cast<const model::PanelTagStyle*>(t.Style.get())) {
    telemetry::TelemetryClient::TrackException(std::runtime_error("Score style is not PanelTagStyle"));
    return;
  }
  const std::string name = "Score" + std::to_string(n);
  drawn.score = Holder("3DObject/Prefabs/SpecificTags/SpecialTag/Score/" + name, name, content);
}

void DrawTimerContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  const auto& t = *tag.Topic;
  auto* timer = engine::Instantiate("3DObject/Prefabs/SpecificTags/SpecialTag/Timer", &content->transform());
  // The timer text is a caption, so a template without a CaptionScript is of no use here: it is
  // destroyed and a plain caption stands in. From there on both cases run the same code, with
  // timer being the caption's object.
  CaptionScript* caption = timer ? timer->GetComponent<CaptionScript>() : nullptr;
  if (!caption) {
    if (timer) engine::Destroy(timer);
    caption = CaptionScript::Create(content, "Timer");
    timer = caption->sceneObject();
  }
  timer->name = "Timer";
  StyleCaption(*caption, t);
  timer->transform().set_localPosition({0, 0, 0});
  drawn.timer = timer;
  // Must follow the bubble's creation, as it also animates the bubble's holder: the bubble goes
  // when the timer shows and comes back afterwards, instead of moving to a corner.
  AddBubbleDisappearReappearAnimation(tag, content);
}

// Swaps the sphere of a marker for its picture. The holder stays, and with it the caption hanging
// there; only the sphere and its icon are destroyed. The new plane then needs everything
// DrawBubble gave the sphere: a BubbleScript, a click handler, a collider and its place in
// tag.bubble.
void ReplaceMarkerBubble(TopicScript& tag, engine::SceneObject* content) {
  auto* holder = tag.bubble ? tag.bubble->transform().parent() : nullptr;
  if (!holder) return;
  if (auto* old = Bubble(tag))
    if (old->icon) engine::Destroy(old->icon.get());
  engine::Destroy(tag.bubble.get());
  // Drawn without animation and border: both would go to the content, but this picture is the
  // bubble itself. The content is only its first parent; it moves to the holder next.
  auto* plane = tag.DrawPic2DContent(content, false, false);
  if (!plane) return;
  plane->transform().SetParent(holder, false);
  auto* renderer = plane->GetComponent<engine::MeshRenderer>();
  auto picture = renderer->sharedMaterial();
  auto* b = tag.AddBubbleScript(plane);
  b->topicScript = &tag;
  b->contentObject = content;
  plane->AddComponent<BubbleClick>()->topicScript = &tag;
  plane->transform().set_localScale({0.4f, 0.4f, 0.4f});
  // A copy, so that the lower opacity of the selected look does not change the idle material as
  // well.
  auto selected = std::make_shared<engine::Material>(*picture);
  selected->set_color({1, 1, 1, 0.7f});
  b->selectedMaterial = selected;
  b->idleMaterial = picture;
  b->isPicture = true;
  auto* collider = plane->AddComponent<engine::MeshCollider>();
  collider->convex = true;
  // The collider takes the mesh the plane has at this moment.
  collider->set_sharedMesh(plane->GetComponent<engine::MeshFilter>()->sharedMesh());
  tag.bubble = plane;
  // The toggle is started only for a tag that is active in the scene; otherwise the collider
  // simply stays on.
  if (tag.sceneObject()->activeInHierarchy()) tag.StartCoroutine(ToggleCollider(engine::Handle<engine::MeshCollider>(collider)));
}

}  // namespace

void DrawVideo2DContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  const auto& t = *tag.Topic;
  // A video that has no stored file draws nothing at all, neither border nor controls.
  if (!Has(t.Media) || !LocalPath(tag, *t.Media)) return;
  auto* video = engine::Instantiate("3DObject/Prefabs/SpecificTags/Video2D/Video2D", &content->transform());
  if (!video) {
    video = engine::SceneObject::Create("Video2D", &content->transform());
    video->AddComponent<engine::MeshFilter>();
    video->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(MaterialHelper::Picture2DMaterial());
  }
  video->name = "Video2D";
  // The picture size is unknown until the player delivers a texture, so plane, border and bubble
  // corner start at 1 by 1. videoSized = false marks this state until TrySizeVideo has put in the
  // real proportions.
  if (auto* filter = video->GetComponent<engine::MeshFilter>()) filter->set_sharedMesh(ObjectHelper::CreatePlaneMesh(1, 1, false));
  tag.videoPlane = video;
  tag.videoSized = false;
  drawn.video2D = video;
  if (t.IsBordered) tag.border = tag.DrawBorder(1, 1, content, false);
  if (t.HasBubble) AddMovingAnimation(tag, 1, 1, content);
  if (auto* controls = DrawControllers(tag)) {
    // The same distance Resize2DVideoTopic uses, for the height of 1: -(1 * 0.5 + 0.15) = -0.65.
    PlaceControls(tag, controls, content, -0.65f);
    drawn.controllers = controls;
  }
}

void DrawSlideshowContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  const auto& t = *tag.Topic;
  auto* slideshow = engine::SceneObject::Create("Slideshow", &content->transform());
  tag.slideshow = slideshow;
  drawn.slideshow = slideshow;
  // Without a media id or a readable slide count n is 0: the empty slide show object still exists
  // and is handed on, but has no planes, border or controls.
  const int n = Has(t.Media) ? tag.GetSlideCount() : 0;
  for (int i = 0; i < n; ++i) {
    auto path = LocalPath(tag, content::MediaHelper::GetSlideMediaId(*t.Media, i));
    auto texture = path ? LoadPicture(*path) : nullptr;
    if (!texture) continue;  // left out of the show
    auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
    mat->set_mainTexture(texture);
    if (t.IsTransparent) MaterialHelper::SetOpacity(*mat, 0.8f);
    const auto size = tag.GetSlideShowPictureDimensions(*texture, t);
    if (i == 0) {
      if (t.IsBordered) tag.border = tag.DrawBorder(size.x, size.y, content, false);
      if (t.HasBubble) AddMovingAnimation(tag, size.x, size.y, content);
      if (auto* controls = DrawControllers(tag)) {
        // Puts the controls 0.15 below the lower edge: a slide 0.6 high gives -(0.3 + 0.15) =
        // -0.45.
        PlaceControls(tag, controls, content, -(size.y * 0.5f + 0.15f));
        drawn.controllers = controls;
      }
    }
    // Named by slide index, so a picture left out leaves a gap in the names: with slide 1 missing
    // the children are "0" and "2". Positions among the children therefore do not equal slide
    // indices.
    auto* plane = ObjectHelper::CreatePlane(std::to_string(i), size.x, size.y, mat, false);
    plane->transform().SetParent(&slideshow->transform(), false);
    plane->transform().set_localScale({1, 1, 1});
    // Only the first slide shows until the show moves on.
    plane->SetActive(slideshow->transform().childCount() == 1);
  }
}

namespace {

void DrawContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  const auto& t = *tag.Topic;
  // The caption of a text tag is its content, which is why this comes before the bubble and opened
  // check and why DrawBubble leaves the caption out for this type.
  if (t.Type == Type::Text) {
    if (!Has(t.Caption)) return;
    auto& tr = tag.transform();
    // Lowers the whole tag a little. This works only because Prepare has set the tag's position
    // before; a later SetTransformPosition would undo it.
    tr.set_localPosition(tr.localPosition() + engine::Vector3(0, -0.02f, 0));
    auto* label = CaptionScript::Create(content, "TextTag");
    label->text = ReplaceAll(*t.Caption, "/n", " \n ");
    StyleCaption(*label, t);
    label->textAlignment = t.TextAlign;
    return;
  }
  // A tag that is neither opened from the start nor has a bubble to open it would not show its
  // content, so none is built.
  if (!t.HasBubble && !t.IsOpened) return;
  switch (t.Type) {
    case Type::Info: DrawInfoContent(tag, content); break;
    case Type::Image2D: tag.DrawPic2DContent(content, true, true); break;
    case Type::Video2D: tag.DrawVideo2DContent(content, drawn); break;
    case Type::Slides2D: tag.DrawSlideshowContent(content, drawn); break;
    case Type::QCM: DrawQuestionContent(tag, content, drawn); break;
    case Type::Marker:
      if (Has(t.Media)) ReplaceMarkerBubble(tag, content);
      break;
    case Type::Special:
      // Each special kind other than Timer takes the score path, which draws nothing unless one of
      // the score figures is switched on.
      if (t.Kind == model::Topic::KindEnum::Timer) DrawTimerContent(tag, content, drawn);
      else DrawScoreContent(tag, content, drawn);
      break;
    default: break;  // doors and audio tags have no content; 3D and microphone tags draw their own
  }
}

}  // namespace

// The yaw, in degrees and in the topic's own axes, that turns a tag at (x, z) away from the
// origin. For x = 1, z = 1 it is -90 - 45 = -135; for x = -1, z = 1 it is 90 + 45 = 135.
// TagEulerAngles negates it for the scene. x = 0 is handled apart because the division needs it
// nonzero; the origin itself gives 0.
float AutoYaw(float x, float z) {
  constexpr double kPi = 3.14159265358979323846;
  if (x != 0) return static_cast<float>((x < 0 ? 90.0 : -90.0) - std::atan(z / x) * 180.0 / kPi);
  return z > 0 ? -180.0f : 0.0f;
}

engine::Vector3 TagScale(const model::Topic& t) {
  if (!t.Scale) return {1, 1, 1};
  return {static_cast<float>(t.Scale->X), static_cast<float>(t.Scale->Y), static_cast<float>(t.Scale->Z)};
}

engine::Vector3 TagPosition(const model::Topic& t) {
  if (!t.Position) return {0, 0, 0};
  // The topic's z axis runs opposite to the scene's: (2, 1, 3) becomes (2, 1, -3). TagEulerAngles
  // has to mirror in the same way.
  return {static_cast<float>(t.Position->X), static_cast<float>(t.Position->Y), -static_cast<float>(t.Position->Z)};
}

engine::Vector3 TagEulerAngles(const model::Topic& t) {
  const float rx = t.Rotation ? static_cast<float>(t.Rotation->X) : 0;
  const float rz = t.Rotation ? static_cast<float>(t.Rotation->Z) : 0;
  float yaw = t.Rotation ? static_cast<float>(t.Rotation->Y) : 0;
  // The automatic yaw replaces only the stored y angle; x and z still come from the topic. It is
  // computed from the unmirrored position, as AutoYaw expects.
  if (t.IsRotationAuto)
    yaw = AutoYaw(t.Position ? static_cast<float>(t.Position->X) : 0, t.Position ? static_cast<float>(t.Position->Z) : 0);
  // Mirroring the z axis reverses turns about x and y but leaves those about z, hence two signs
  // change and one stays.
  return {-rx, -yaw, rz};
}

// With KeepsProportion the longer side fills its Size and the other shrinks in proportion: 200 by
// 100 pixels with a Size of 1 by 1 give 1 by 0.5. Without it, width and height each divide by
// themselves and the picture is stretched to the Size.
engine::Vector2 GetPic2DPlaneSize(const model::Topic& t, const engine::Texture2D* texture) {
  const float w = texture ? static_cast<float>(texture->width()) : 1;
  const float h = texture ? static_cast<float>(texture->height()) : 1;
  const float dw = t.KeepsProportion ? std::max(w, h) : w;
  const float dh = t.KeepsProportion ? std::max(w, h) : h;
  const bool noMedia = !Has(t.Media);
  return {(noMedia ? 1 : w) * SizeX(t) / dw, (noMedia ? 1 : h) * SizeY(t) / dh};
}

// Same rule for slides, per picture: 1600 by 900 pixels with a Size of 2 by 2 give 2 by 1.125.
// Slides of differing proportions therefore get planes of differing sizes.
engine::Vector2 GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& t) {
  if (!t.KeepsProportion) return {SizeX(t), SizeY(t)};
  const float w = static_cast<float>(texture.width()), h = static_cast<float>(texture.height());
  const float m = std::max(w, h);
  return {w / m * SizeX(t), h / m * SizeY(t)};
}

// Tells which bubbles travel to the content's corner. Of the special tags only the score does; a
// timer's bubble disappears and returns instead, and 3D objects are excluded.
bool HasMovingBubble(const model::Topic& t) {
  if (!t.HasBubble) return false;
  if (t.Type == Type::Special) return t.Kind == model::Topic::KindEnum::Score;
  return t.Type != Type::Object3D;
}

std::shared_ptr<engine::AnimatorController> ContentAppearController() {
  // Built on the first call and then shared by each animator that uses it, so a change to its
  // states or clips would reach them all.
  static std::shared_ptr<engine::AnimatorController> controller = [] {
    auto c = std::make_shared<engine::AnimatorController>(ContentAppearPath);
    c->AddParameter("isOpened", engine::AnimatorControllerParameterType::Bool);
    // "Idle" keeps the scale the drawing gave; the other two grow or shrink the object.
    auto& idle = c->AddState("Idle");
    auto& open = c->AddState("Open");
    open.motion = std::make_shared<engine::AnimationClip>("Open");
    ScaleClip(*open.motion, 0, 1);
    auto& close = c->AddState("Close");
    close.motion = std::make_shared<engine::AnimationClip>("Close");
    ScaleClip(*close.motion, 1, 0);
    // Idle is left for Open once and not entered again; from then on the flag switches between
    // Open and Close. While isOpened stays false in Idle, the scale set by the drawing remains.
    idle.AddTransition("Open").WhenTrue("isOpened");
    open.AddTransition("Close").WhenFalse("isOpened");
    close.AddTransition("Open").WhenTrue("isOpened");
    c->set_defaultState("Idle");
    return c;
  }();
  return controller;
}

engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) {
  auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
  mat->set_color({1, 1, 1, 0.6f});
  // A plane 5 percent larger than the content, so a rim of 2.5 percent shows on each side: 2 by 1
  // gives 2.1 by 1.05. Resize2DVideoTopic repeats this factor.
  auto* border = ObjectHelper::CreatePlane("Border", width * 1.05f, height * 1.05f, mat, opposed);
  border->tag = "Border";
  border->transform().SetParent(&content->transform(), false);
  // The tiny offset keeps border and picture from lying in the same plane, where they would
  // flicker against each other.
  border->transform().set_localPosition({0, 0, 0.0001f});
  return border;
}

// Sphere, icon and caption are siblings under the holder, not children of the sphere. That lets
// ReplaceMarkerBubble exchange the sphere alone and lets the timer scale all three through the
// holder.
engine::SceneObject* DrawBubble(TopicScript& tag, engine::SceneObject* container) {
  const auto& t = *tag.Topic;
  auto* holder = engine::SceneObject::Create("Bubble", &container->transform());
  auto* b = engine::SceneObject::Create("bubble", &holder->transform());
  b->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(BubbleRadius, 24, 12));
  b->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(BubbleMaterial());
  b->AddComponent<engine::SphereCollider>();
  b->AddComponent<BubbleClick>()->topicScript = &tag;
  auto* script = tag.AddBubbleScript(b);
  script->topicScript = &tag;
  // Set before the content is drawn, because the content steps find the bubble through the tag.
  tag.bubble = b;

  const model::IconStyle iconStyle = IconStyle(tag);
  if (auto* icon = TagIcons::InstantiateIcon(iconStyle.IconSet, TagIcons::TypeSuffix(t.Type), &holder->transform())) {
    icon->transform().set_localPosition({0, 0, -IconDepth});
    script->icon = icon;
    // Only these icon sets are recoloured; others keep the colours they were drawn with.
    if (TagIcons::IsIOSet(iconStyle.IconSet)) {
      try {
        script->SetIconColor(ColorHelper::HexToColor(iconStyle.IconInnerColor), ColorHelper::HexToColor(iconStyle.IconOuterColor));
      } catch (const std::exception&) {
        // A colour that cannot be applied leaves the icon as drawn.
      }
    }
  }
  if (Has(t.Caption) && t.Type != Type::Text) {
    auto* caption = CaptionScript::Create(holder, "Caption");
    // Hangs 0.08 under the lower edge of the sphere.
    caption->transform().set_localPosition({0, -(BubbleRadius + 0.08f), 0});
    caption->text = ReplaceAll(*t.Caption, "/n", " \n ");
    StyleCaption(*caption, t);
    tag.caption = caption->sceneObject();
  }
  return holder;
}

// Starts from the white frame and replaces it when a picture can be had: from the preloaded
// materials first, else from the stored file. A missing or unreadable picture leaves the frame, so
// a plane is returned in each case. GIFs keep the frame until their player is ready.
engine::SceneObject* DrawPic2DContent(TopicScript& tag, engine::SceneObject* content, bool addAnimator, bool addBorder) {
  const auto& t = *tag.Topic;
  auto mat = MaterialHelper::WhiteEmptyFrameMaterial();
  const bool gif = Has(t.Media) && IsGif(tag, *t.Media);
  if (Has(t.Media) && !gif) {
    auto settings = app::Config::settings();
    const bool preload = settings && settings->PreloadImages;
    // The default-made iterator of the other branch is not compared with anything: the next
    // condition tests preload and Experience again first.
    auto preloaded = preload && tag.Experience ? tag.Experience->Pic2DMaterials.find(*t.Media)
                                               : std::map<std::string, std::shared_ptr<engine::Material>>::iterator{};
    if (preload && tag.Experience && preloaded != tag.Experience->Pic2DMaterials.end() && preloaded->second) {
      // A copy, because the opacity set below would otherwise show on each tag that uses the
      // preloaded material.
      mat = std::make_shared<engine::Material>(*preloaded->second);
    } else if (auto path = LocalPath(tag, *t.Media)) {
      if (auto texture = LoadPicture(*path)) {
        mat = MaterialHelper::Picture2DMaterial();
        mat->set_mainTexture(texture);
      }
    }
  }
  if (t.IsTransparent) MaterialHelper::SetOpacity(*mat, 0.8f);
  const auto size = GetPic2DPlaneSize(t, mat->mainTexture().get());
  bool opposed = false;
  // The plane is turned round when the tag's forward axis points toward the camera. With forward
  // (0, 0, 1) and the camera at the origin, a tag at z = 5 gives 5 and stays, one at z = -5 gives
  // -5 and is opposed. The tag's position and rotation must be set before this; without a main
  // camera it stays unturned.
  if (auto* cam = engine::Camera::main())
    opposed = engine::Vector3::Dot(tag.transform().forward(), tag.transform().position() - cam->transform().position()) < 0;
  auto* plane = tag.CreateImagePlane(size.x, size.y, content, mat, opposed);
  if (!gif) {
    DrawPic2DBubbleAndBorder(tag, size.x, size.y, content, opposed, addAnimator, addBorder);
    return plane;
  }
  auto path = LocalPath(tag, *t.Media);
  // A GIF without a stored file remains a plain frame, without border or bubble animation.
  if (!path) return plane;
  auto* player = plane->AddComponent<engine::AnimatedGifPlayer>();
  engine::Handle<TopicScript> self(&tag);
  engine::Handle<engine::SceneObject> planeHandle(plane), contentHandle(content);
  engine::Handle<engine::AnimatedGifPlayer> playerHandle(player);
  // Set before Load, so it is in place whenever the player becomes ready. By then the tag or its
  // objects may be gone, hence handles instead of pointers. The material is captured as a shared
  // pointer and is the one on the plane, so setting its texture is enough to show the picture.
  player->onReady = [self, planeHandle, contentHandle, playerHandle, mat, opposed, addAnimator, addBorder] {
    if (!self || !planeHandle || !contentHandle || !playerHandle) return;
    mat->set_mainTexture(playerHandle->texture());
    const auto gifSize = GetPic2DPlaneSize(*self->Topic, playerHandle->texture().get());
    // The plane was sized from the frame's texture; only now are the GIF's proportions known, and
    // border and corner follow from the same size.
    if (auto* filter = planeHandle->GetComponent<engine::MeshFilter>()) self->ResizePlane(*filter, gifSize.x, gifSize.y, opposed);
    DrawPic2DBubbleAndBorder(*self, gifSize.x, gifSize.y, contentHandle.get(), opposed, addAnimator, addBorder);
  };
  try {
    player->Load(content::ObfuscationHelper::ReadAllBytesFromFile(*path), *t.Media);
  } catch (const std::exception& e) {
    engine::Log::Warning("GIF {} not shown: {}", *t.Media, e.what());
  }
  return plane;
}

engine::SceneObject* DrawController(TopicScript& tag, ControllerTypeEnum type, engine::SceneObject* parent) {
  // Both tables are indexed by the numeric value of ControllerTypeEnum, so they must keep its
  // order and length. Next shares the play icon.
  static const char* names[] = {"Play", "Pause", "Stop", "Next", "Prev"};
  static const char* suffixes[] = {"/play", "/pause", "/stop", "/play", "/back"};
  const auto i = static_cast<size_t>(type);
  auto* control = engine::SceneObject::Create(names[i], &parent->transform());
  auto* b = engine::SceneObject::Create("bubble", &control->transform());
  b->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(BubbleRadius, 16, 8));
  b->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(BubbleMaterial());
  b->AddComponent<engine::SphereCollider>();
  b->AddComponent<BubbleClick>()->topicScript = &tag;
  auto* script = tag.AddBubbleScript(b);
  // Set in addition to what a tag's own bubble gets; it records which control this bubble stands
  // for.
  script->controllerType = type;
  script->topicScript = &tag;
  const auto iconStyle = IconStyle(tag);
  if (auto* icon = TagIcons::InstantiateIcon(iconStyle.IconSet, suffixes[i], &control->transform())) {
    icon->transform().set_localPosition({0, 0, -IconDepth});
    script->icon = icon;
  }
  control->transform().set_localScale({0.5f, 0.5f, 0.5f});
  return control;
}

engine::SceneObject* DrawControllers(TopicScript& tag) {
  const auto& t = *tag.Topic;
  auto* controls = engine::SceneObject::Create("Controllers");
  // Hidden controls still give an object, only an empty one, so the callers place it and pass it
  // on as usual. Null comes back only for types that have no controls.
  if (t.IsControlsHidden) return controls;
  controls->transform().set_localPosition({0, -0.5f, 0});
  std::vector<engine::SceneObject*> made;
  if (t.Type == Type::Video2D) {
    auto* play = DrawController(tag, ControllerTypeEnum::Play, controls);
    auto* pause = DrawController(tag, ControllerTypeEnum::Pause, controls);
    auto* stop = DrawController(tag, ControllerTypeEnum::Stop, controls);
    // From left to right: stop, pause, play.
    stop->transform().set_localPosition({-0.25f, 0, 0});
    pause->transform().set_localPosition({0, 0, 0});
    play->transform().set_localPosition({0.25f, 0, 0});
    made = {play, pause, stop};
  } else if (t.Type == Type::Slides2D) {
    auto* prev = DrawController(tag, ControllerTypeEnum::Prev, controls);
    auto* next = DrawController(tag, ControllerTypeEnum::Next, controls);
    prev->transform().set_localPosition({-0.15f, 0, 0});
    next->transform().set_localPosition({0.15f, 0, 0});
    prev->SetActive(false);  // the slide show shows them
    next->SetActive(false);
    made = {prev, next};
  }
  // Only video and slide show tags fill the list; for others the empty parent is destroyed rather
  // than left in the scene.
  if (made.empty()) {
    engine::Destroy(controls);
    return nullptr;
  }
  const auto iconStyle = IconStyle(tag);
  if (Has(iconStyle.IconInnerColor) || Has(iconStyle.IconOuterColor)) {
    for (auto* control : made)
      if (auto* b = control->GetComponentInChildren<BubbleScript>(true)) {
        // Inside the loop, so a colour that fails leaves that control as drawn and the next one is
        // still tried.
        try {
          b->SetIconColor(ColorHelper::HexToColor(iconStyle.IconInnerColor), ColorHelper::HexToColor(iconStyle.IconOuterColor));
        } catch (const std::exception&) {
        }
      }
  }
  return controls;
}

void AddMovingAnimation(TopicScript& tag, float openedWidth, float openedHeight, engine::SceneObject* content) {
  AddBubbleDisappearanceAnimation(tag, content);
  // The corner is half the opened size from the centre: 2 by 1 gives (1, 0.5). Prepare may call
  // this a second time with the size a behaviour reports; the content's animator is then reused
  // and the corner overwritten.
  if (auto* b = Bubble(tag)) b->SetCornerPos(openedWidth * 0.5f, openedHeight * 0.5f);
}

void AddBubbleDisappearanceAnimation(TopicScript& tag, engine::SceneObject* content) {
  auto* a = content->GetComponent<engine::Animator>();
  // Reuses an animator already there, so repeated calls do not stack a second one on the content.
  if (!a) a = content->AddComponent<engine::Animator>();
  a->keepAnimatorStateOnDisable = true;
  a->set_runtimeAnimatorController(ContentAppearController());
  // The controller rests in Idle and does not touch the scale, so the starting state has to be set
  // by hand: full size when opened, else zero.
  const float s = tag.Topic->IsOpened ? 1.0f : 0.0f;
  content->transform().set_localScale({s, s, s});
}

// Gives content and bubble holder an animator each with opposite flags: the content starts closed
// at scale 0, the bubble shown at scale 1. Without a bubble only the content is prepared.
void AddBubbleDisappearReappearAnimation(TopicScript& tag, engine::SceneObject* content) {
  auto* a = content->GetComponent<engine::Animator>();
  if (!a) a = content->AddComponent<engine::Animator>();
  a->keepAnimatorStateOnDisable = true;
  a->set_runtimeAnimatorController(ContentAppearController());
  a->SetBool("isOpened", false);
  content->transform().set_localScale({0, 0, 0});
  if (!tag.Topic->HasBubble || !tag.bubble) return;
  auto* holder = tag.bubble->transform().parent();
  if (!holder) return;
  // Added without looking for an existing one, so this is meant to run once per holder.
  auto* ha = holder->sceneObject()->AddComponent<engine::Animator>();
  ha->keepAnimatorStateOnDisable = true;
  ha->set_runtimeAnimatorController(ContentAppearController());
  ha->SetBool("isOpened", true);
  holder->set_localScale({1, 1, 1});
}

// Brings everything that depends on the video size into line: plane, border, bubble corner and
// controls. A height of 1.125 puts the controls at -(0.5625 + 0.15) = -0.7125. Each part is
// skipped when the tag does not have it.
void Resize2DVideoTopic(TopicScript& tag, float width, float height) {
  if (tag.videoPlane)
    if (auto* f = tag.videoPlane->GetComponent<engine::MeshFilter>()) tag.ResizePlane(*f, width, height, false);
  if (tag.Topic->IsBordered && tag.border)
    if (auto* f = tag.border->GetComponent<engine::MeshFilter>())
      f->set_sharedMesh(ObjectHelper::CreatePlaneMesh(width * 1.05f, height * 1.05f, false));
  if (tag.Topic->HasBubble)
    if (auto* b = Bubble(tag)) b->SetCornerPos(width * 0.5f, height * 0.5f);
  if (tag.tagController) tag.tagController->transform().set_localPosition({0, -(height * 0.5f + 0.15f), 0});
}

bool TrySizeVideo(TopicScript& tag) {
  if (!tag.videoPlane) return false;
  auto* r = tag.videoPlane->GetComponent<engine::MeshRenderer>();
  auto texture = r && r->sharedMaterial() ? r->sharedMaterial()->mainTexture() : nullptr;
  // Until the player has put a texture with a real size on the plane this returns false and
  // changes nothing, so it can be asked again later. The size check also keeps the division below
  // from meeting a zero.
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return false;
  const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  const float m = std::max(w, h);
  // The longer side fills the topic's Size: 1920 by 1080 with a Size of 2 by 2 gives 2 by 1.125.
  tag.Resize2DVideoTopic(w * SizeX(*tag.Topic) / m, h * SizeY(*tag.Topic) / m);
  tag.videoSized = true;
  return true;
}

// A tag is a target when a 3D object of the world lists its Id. The link is stored only on the
// object's side, so all topics are searched. Without a loaded world the answer is false.
bool IsTarget(const TopicScript& tag) {
  const auto& t = *tag.Topic;
  if (t.Type != Type::Marker && t.Type != Type::Object3D) return false;
  auto* world = tag.World();
  if (!world || !world->World || !world->World->Topics) return false;
  for (const auto& other : *world->World->Topics) {
    if (!other || other->Type != Type::Object3D || !other->TargetObjectIDs) continue;
    const auto& ids = *other->TargetObjectIDs;
    if (std::find(ids.begin(), ids.end(), t.Id) != ids.end()) return true;
  }
  return false;
}

int GetSlideCount(const TopicScript& tag) {
  if (!tag.Experience || !tag.Topic->Media || !tag.Experience->CurrentExperienceId) return 0;
  try {
    // A negative count is raised to 0, and an unreadable one ends up as 0 too, so the drawing loop
    // can rely on the result.
    return std::max(0, content::MediaHelper::GetLocalSlideCount(*tag.Experience->CurrentExperienceId, tag.Experience->language,
                                                                *tag.Topic->Media));
  } catch (const std::exception& e) {
    engine::Log::Warning("Slide show {} has no readable slide count: {}", *tag.Topic->Media, e.what());
    return 0;
  }
}

void Prepare(TopicScript& tag) {
  const auto& t = *tag.Topic;
  auto& topicTransform = tag.transform();
  auto* container = engine::SceneObject::Create("Container", &topicTransform);
  // The bubble comes before the content: content drawing sets the bubble's corner, adds animators
  // to its holder or replaces it.
  if (tag.ShouldDrawBubble()) DrawBubble(tag, container);
  // Placed before the content is drawn, because the picture's facing test reads the tag's position
  // and rotation and the text tag shifts its position from here.
  tag.SetTransformPosition(TagPosition(t));
  tag.SetTransformRotation(TagEulerAngles(t));

  auto* content = engine::SceneObject::Create("Content", &container->transform());
  tag.content = content;
  TagBehaviours::DrawnContent drawn;
  drawn.content = content;
  // A tag that draws its own content returns true and skips the common drawing by type.
  if (!tag.DrawOwnContent(content)) DrawContent(tag, content, drawn);
  // Position and rotation are reset, but not the scale: the animation setup may have set it to 0
  // for a closed tag.
  content->transform().set_localPosition({0, 0, 0});
  content->transform().set_localRotation(engine::Quaternion::identity());
  container->transform().set_localPosition({0, 0, 0});
  // Done after drawing, so that it reaches the picture that may have replaced a marker's sphere.
  if (auto* b = Bubble(tag)) b->contentObject = content;
  // Some behaviours know their opened size only once attached. When one is returned, the bubble's
  // corner is set from it.
  if (auto opened = TagBehaviours::AttachTagBehaviour(tag, drawn); opened && t.HasBubble)
    AddMovingAnimation(tag, opened->x, opened->y, content);

  tag.isTarget = IsTarget(tag);
  // Needs isTarget from the line above and the final bubble, so it follows the content drawing.
  if (t.Type == Type::Marker && tag.isTarget) tag.MakeMarkerDroppable();
  if (Has(t.Sound) && tag.Experience) tag.tagSound = SoundManager::LoadAudioClipFromFile(*t.Sound, tag.Experience->MediaLocalPaths);

  if (t.Type != Type::Object3D) {
    // Scales bubble and content together, as both hang under the container.
    tag.ApplyScaleToContainer(container->transform());
  } else {
    // For 3D objects only the content takes the tag's scale; the bubble keeps its size. The extra
    // parent is needed because the opening animation writes the content's own scale between 0 and
    // 1 and would overwrite a tag scale set there.
    auto* parentContent = engine::SceneObject::Create("ParentContent", &container->transform());
    content->transform().SetParent(&parentContent->transform(), false);
    parentContent->transform().set_localScale(TagScale(t));
  }
}

}  // namespace TopicDrawing

// --- The player's drawing steps ---

void TopicScript::SetTransformPosition(const engine::Vector3& position) { transform().set_position(position); }
void TopicScript::SetTransformRotation(const engine::Vector3& eulerDegrees) { transform().set_eulerAngles(eulerDegrees); }
void TopicScript::ApplyScaleToContainer(engine::Transform& container) { container.set_localScale(TopicDrawing::TagScale(*Topic)); }
BubbleScript* TopicScript::AddBubbleScript(engine::SceneObject* bubbleObject) { return bubbleObject->AddComponent<BubbleScript>(); }
engine::SceneObject* TopicScript::DrawBorder(float width, float height, engine::SceneObject* content, bool opposed) {
  return TopicDrawing::DrawBorder(width, height, content, opposed);
}
// Puts a new mesh in place instead of moving the old vertices, so other holders of the old mesh
// are not affected.
void TopicScript::ResizePlane(engine::MeshFilter& mesh, float width, float height, bool opposed) {
  mesh.set_sharedMesh(ObjectHelper::CreatePlaneMesh(width, height, opposed));
}
engine::SceneObject* TopicScript::DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder) {
  return TopicDrawing::DrawPic2DContent(*this, content, addAnimator, addBorder);
}
engine::SceneObject* TopicScript::CreateImagePlane(float width, float height, engine::SceneObject* content,
                                                   std::shared_ptr<engine::Material> material, bool opposed) {
  auto* plane = ObjectHelper::CreatePlane("Pic2D", width, height, std::move(material), opposed);
  plane->transform().SetParent(&content->transform(), false);
  return plane;
}
void TopicScript::DrawVideo2DContent(engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  TopicDrawing::DrawVideo2DContent(*this, content, drawn);
}
void TopicScript::Resize2DVideoTopic(float width, float height) { TopicDrawing::Resize2DVideoTopic(*this, width, height); }
int TopicScript::GetSlideCount() { return TopicDrawing::GetSlideCount(*this); }
void TopicScript::DrawSlideshowContent(engine::SceneObject* content, TagBehaviours::DrawnContent& drawn) {
  TopicDrawing::DrawSlideshowContent(*this, content, drawn);
}
engine::Vector2 TopicScript::GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& topic) {
  return TopicDrawing::GetSlideShowPictureDimensions(texture, topic);
}
void TopicScript::MakeMarkerDroppable() {
  // A marker without a bubble has nothing to attach the dropping to and is left unchanged.
  if (Topic->HasBubble && bubble) TagBehaviours::MakeMarkerDroppable(*this, *bubble);
}

}  // namespace player
