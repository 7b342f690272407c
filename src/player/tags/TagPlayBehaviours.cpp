/*
 * Gives a tag its playing content below a content object and builds the parts this needs, such as
 * the video plane, the controls and the timer's caption. AttachPlayBehaviour is the entry: it
 * makes sure the templates exist, because the video and quiz helpers instantiate them, then calls
 * one helper by topic type. The video and slide-show helpers leave a callback on the tag that
 * tells whether the content has ended, and add controls unless the topic hides them. A quiz that
 * throws or a score with the wrong style is reported to the experience, if there is one, and does
 * not stop the caller.
 */
#include "player/tags/TagPlayBehaviours.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "model/FontHelper.h"
#include "model/TagStyle.h"
#include "content/storage/ObfuscationHelper.h"
#include "player/ColorHelper.h"
#include "player/ExperienceScript.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/QuestionTag.h"
#include "player/tags/ScoreTag.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TimerScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"
#include "player/tags/VideoTag.h"

namespace player {

namespace {

using Type = model::Topic::TopicTypeEnum;
using CT = TagControllerScript::ControllerTypeEnum;

// One round control under the content, in the "Controllers" container.
void AddControl(engine::SceneObject* controllers, const char* name, CT type, float x) {
  // The name is more than a label: AttachSlides tells the Prev arrow from the Next one by it.
  auto* o = engine::SceneObject::Create(name, &controllers->transform());
  o->transform().set_localPosition({x, 0, 0});
  o->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(0.06f, 16, 8));
  // Each control gets a material of its own, so recolouring one would not touch its neighbours.
  auto mat = std::make_shared<engine::Material>("Unlit/Color");
  mat->set_color({1, 1, 1, 0.8f});
  o->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(mat);
  o->AddComponent<engine::SphereCollider>();
  // The component sits on the same object as the collider and stores which control this is;
  // OnPointerClick passes that type on.
  o->AddComponent<TagControllerScript>()->type = type;
}

engine::SceneObject* Controllers(engine::SceneObject* content, float height) {
  auto* c = engine::SceneObject::Create("Controllers", &content->transform());
  // The same distance as in SlideshowController::RedrawSlidesBorder: half the content's height
  // plus 0.15, so a height of 2 gives y = -1.15.
  c->transform().set_localPosition({0, -(height * 0.5f + 0.15f), 0});
  return c;
}

std::string MediaPath(const TopicScript& tag, const std::optional<std::string>& media) {
  // An empty result stands for no media, no experience, or media without a local path.
  if (!media || !tag.Experience) return {};
  auto it = tag.Experience->MediaLocalPaths.find(*media);
  return it == tag.Experience->MediaLocalPaths.end() ? std::string() : it->second;
}

void AttachVideo(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  const float sx = t.Size ? static_cast<float>(t.Size->X) : 1, sy = t.Size ? static_cast<float>(t.Size->Y) : 1;
  engine::SceneObject* plane = engine::Instantiate("3DObject/Prefabs/SpecificTags/Video2D/Video2D", &content->transform());
  if (!plane) return;
  // The template's plane is 1 by 1, so its mesh is replaced by one of the topic's size; the
  // object's scale stays as it is.
  plane->GetComponent<engine::MeshFilter>()->set_sharedMesh(ObjectHelper::CreatePlaneMesh(sx, sy, false));
  // The player comes from the template factory in RegisterPlayBehaviourTemplates; without it
  // there, this pointer would be null on the next line.
  auto* player = plane->GetComponent<engine::VideoPlayer>();
  player->targetMaterial = plane->GetComponent<engine::MeshRenderer>()->material();
  auto* video = plane->AddComponent<VideoTag>();
  video->video = player;
  video->topic = &tag;
  video->is2D = true;
  video->isTransparent = t.IsTransparent;
  // The number of bytes to skip at the start of the stored file. It depends on the experience's id
  // and is 0 when there is none.
  const int offset = tag.Experience && tag.Experience->CurrentExperienceId
                         ? content::ObfuscationHelper::GetFileOffsetSizeInBytes(*tag.Experience->CurrentExperienceId)
                         : 0;
  video->LoadVideo(MediaPath(tag, t.Media), t.Volume.value_or(1.0f), true, offset);
  // Captured as a handle and tested on each call, so an empty one reads as "not ended".
  engine::Handle<VideoTag> handle(video);
  tag.FlatVideoEnded = [handle] { return handle && handle->IsDone(); };
  // Left until the callback is in place, so a video with hidden controls still reports its end.
  if (t.IsControlsHidden) return;
  auto* controls = Controllers(content, sy);
  AddControl(controls, "Play", CT::Play, -0.16f);
  AddControl(controls, "Pause", CT::Pause, 0);
  AddControl(controls, "Stop", CT::Stop, 0.16f);
}

// The show sits on the content object itself and takes the children whose names begin with "Slide"
// as pictures: rfind from position 0 can match only at the start, so "Slide2" counts and "MySlide"
// does not. They are collected before the "Controllers" child is added.
void AttachSlides(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  auto* show = content->AddComponent<SlideshowController>();
  show->TopicScript = &tag;
  if (t.SlideSequence && !t.SlideSequence->empty()) show->SlideSequence = *t.SlideSequence;
  // The slides the drawing made, in order.
  for (engine::Transform* c : content->transform().children())
    if (c->sceneObject()->name.rfind("Slide", 0) == 0) show->AddPicture(c->sceneObject());
  engine::Handle<SlideshowController> handle(show);
  tag.SlidesFinished = [handle] { return handle && handle->IsFinished(); };
  // Without controls the arrow handles stay empty, which the show's SetActive helper tolerates.
  // The first slide is already visible from AddPicture, and Update still starts the show.
  if (t.IsControlsHidden) return;
  const float sy = t.Size ? static_cast<float>(t.Size->Y) : 1;
  auto* controls = Controllers(content, sy);
  AddControl(controls, "Prev", CT::Prev, -0.12f);
  AddControl(controls, "Next", CT::Next, 0.12f);
  // Any child not named "Prev" is taken as Next, which holds because the container has just these
  // two; a third control would need a test of its own.
  for (engine::Transform* c : controls->transform().children())
    (c->sceneObject()->name == "Prev" ? show->prevButton : show->nextButton) = c->sceneObject();
  // Comes after the arrows are assigned, so that it can set them: three slides start with Prev
  // hidden and Next shown, a single slide with both hidden.
  show->FirstPicture();
}

void AttachTimer(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  auto* caption = CaptionScript::Create(content, "Timer");
  // Each link is tested because any of them may be absent; the caption then keeps the size and
  // font family it was created with.
  if (t.Style && t.Style->Caption && t.Style->Caption->Font) {
    caption->size = t.Style->Caption->Font->FontSize;
    if (caption->textObject)
      caption->textObject->SetFontFamily(model::FontHelper::FamilyName(t.Style->Caption->Font->FontFamily));
  }
  // Absent and empty colours are treated alike: the caption keeps the text colour it has.
  if (t.Color && !t.Color->empty()) caption->textColor = ColorHelper::HexToColor(t.Color);
  // The second colour decides whether there is a background at all, not just its tint.
  if (t.SecondColor && !t.SecondColor->empty()) {
    caption->hasBackground = true;
    caption->backgroundColor = ColorHelper::HexToColor(t.SecondColor);
  }
  auto* timer = content->AddComponent<TimerScript>();
  // The timer shares the caption's text object instead of making one, so the font chosen above
  // applies to the text it holds.
  timer->textObject = caption->textObject;
  timer->topic = &tag;
  // Duration is in milliseconds: 90000 gives 90 seconds, and a topic without special attributes
  // gives 0.
  timer->secLength = (t.SpecialAttributs ? t.SpecialAttributs->Duration : 0) / 1000;
}

void AttachScore(TopicScript& tag, engine::SceneObject* content) {
  const auto& t = *tag.Topic;
  const model::Topic::SpecialAttributes a = t.SpecialAttributs.value_or(model::Topic::SpecialAttributes{});
  const int counters = int(a.ShowStars) + int(a.ShowScenes) + int(a.ShowTags);
  // Stops before the style is examined, so a score with nothing to show is not reported as an
  // error.
  if (counters == 0) return;
  const auto* style = dynamic_cast<const model::PanelTagStyle*>(t.Style.get());
  // Null means either no style or one of another kind; the panel's title and look come from this
  // type, so nothing is built without it.
  if (!style) {
    if (tag.Experience) tag.Experience->TrackException(std::invalid_argument("Score style is not PanelTagStyle"));
    return;
  }
  auto* score = ScoreTag::Create(content, counters);
  score->Experience = tag.Experience;
  score->topic = &tag;
  // Fills the panel before SetSizePos lays it out and AddTransparency changes its look.
  score->Prepare(a, *style);
  const int titleSize = style->Panel && style->Panel->Title && style->Panel->Title->Font
                            ? style->Panel->Title->Font->FontSize
                            : 5;
  score->SetSizePos(titleSize, t.Size ? static_cast<float>(t.Size->X) : 1, t.Size ? static_cast<float>(t.Size->Y) : 1);
  if (t.IsTransparent) score->AddTransparency();
}

void AttachQuiz(TopicScript& tag, engine::SceneObject* content) {
  engine::SceneObject* o = engine::Instantiate("3DObject/Prefabs/SpecificTags/QuestionTag/QuestionTag", &content->transform());
  // Covers both a template that could not be instantiated and an object without the quiz
  // component.
  auto* quiz = o ? o->GetComponent<QuestionTag>() : nullptr;
  if (!quiz) return;
  try {
    quiz->Prepare(tag);
  } catch (const std::exception& e) {
    engine::Log::Error("Quiz {} not drawn: {}", tag.Topic->Id, e.what());
    if (tag.Experience) tag.Experience->TrackException(e);
    // Leaves before the transparency step, which is meant for a quiz that was prepared in full.
    return;
  }
  if (tag.Topic->IsTransparent)
    if (auto* q = quiz->Question()) q->AddTransparency();
}

}  // namespace

void AttachPlayBehaviour(TopicScript& tag, engine::SceneObject* content) {
  if (!tag.Topic || !content) return;
  // The video template stands for the whole group: when it is absent, the quiz template is
  // registered along with it. Testing on each call also restores them after the templates were
  // reset.
  if (!engine::Resources::HasTemplate("3DObject/Prefabs/SpecificTags/Video2D/Video2D")) RegisterPlayBehaviourTemplates();
  switch (tag.Topic->Type) {
    case Type::QCM: AttachQuiz(tag, content); break;
    case Type::Video2D: AttachVideo(tag, content); break;
    case Type::Slides2D: AttachSlides(tag, content); break;
    case Type::Special:
      // A Special topic of any kind other than Timer goes to the score.
      if (tag.Topic->Kind == model::Topic::KindEnum::Timer) AttachTimer(tag, content);
      else AttachScore(tag, content);
      break;
    default: break;
  }
}

void RegisterPlayBehaviourTemplates() {
  RegisterQuestionTagTemplate();
  engine::Resources::RegisterTemplate("3DObject/Prefabs/SpecificTags/Video2D/Video2D", [](engine::Transform* parent) {
    // The material is made inside the factory, so each video plane has its own and two videos do
    // not draw into the same one.
    auto* o = ObjectHelper::CreatePlane("Video2D", 1, 1, std::make_shared<engine::Material>("Unlit/Texture"), false);
    if (parent) o->transform().SetParent(parent, false);
    o->AddComponent<engine::VideoPlayer>();
    return o;
  });
}

}  // namespace player
