/*
 * Joins the playing components to objects the drawing has already built. AttachTagBehaviour picks
 * one helper by topic type, and each helper does nothing when the object it needs was not drawn.
 * The video and slide-show helpers also leave a callback on the tag that tells whether the content
 * has reached its end, and give the drawn controls their components by object name. The remaining
 * functions route clicks to a control or a quiz answer and pass a marker's bubble to the 3D grab
 * handler.
 */
#include "player/tags/TagBehaviours.h"

#include <stdexcept>

#include "content/storage/ObfuscationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/EventData.h"
#include "engine/video/VideoPlayer.h"
#include "model/TagStyle.h"
#include "player/ExperienceScript.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/QuestionTag.h"
#include "player/tags/ScoreTag.h"
#include "player/tags/SlideShowController.h"
#include "player/tags/TagControllerScript.h"
#include "player/tags/TimerScript.h"
#include "player/tags/TopicScript.h"
#include "player/tags/VideoTag.h"

namespace player::TagBehaviours {

namespace {

using Type = model::Topic::TopicTypeEnum;

// A topic without a size counts as 1 by 1, here and in SizeY.
float SizeX(const model::Topic& t) { return t.Size ? static_cast<float>(t.Size->X) : 1; }
float SizeY(const model::Topic& t) { return t.Size ? static_cast<float>(t.Size->Y) : 1; }

// Each control of the drawn "Controllers" takes the control component of its type.
void AttachControls(engine::SceneObject* controllers) {
  if (!controllers) return;
  // These names have to equal the ones the drawing gives its control objects; a child with another
  // name gets no component and so does not react as a control.
  static const std::pair<const char*, ControllerTypeEnum> kinds[] = {
      {"Play", ControllerTypeEnum::Play}, {"Pause", ControllerTypeEnum::Pause}, {"Stop", ControllerTypeEnum::Stop},
      {"Next", ControllerTypeEnum::Next}, {"Prev", ControllerTypeEnum::Prev}};
  for (engine::Transform* c : controllers->transform().children())
    for (const auto& [name, type] : kinds)
      if (c->sceneObject()->name == name) c->sceneObject()->AddComponent<TagControllerScript>()->type = type;
}

// Gives an empty path when the topic has no media, the tag has no experience, or the media has no
// entry among the local paths.
std::string MediaPath(const TopicScript& tag, const std::optional<std::string>& media) {
  if (!media || !tag.Experience) return {};
  auto it = tag.Experience->MediaLocalPaths.find(*media);
  return it == tag.Experience->MediaLocalPaths.end() ? std::string() : it->second;
}

void AttachVideo(TopicScript& tag, const DrawnContent& drawn) {
  if (!drawn.video2D) return;
  const auto& t = *tag.Topic;
  engine::SceneObject* plane = drawn.video2D;
  // A player already on the plane is reused, so the plane does not end up with two.
  auto* player = plane->GetComponent<engine::VideoPlayer>();
  if (!player) player = plane->AddComponent<engine::VideoPlayer>();
  // The player gets the very material the plane renders with, not a copy, so what it puts there is
  // what the plane shows.
  if (auto* r = plane->GetComponent<engine::MeshRenderer>()) player->targetMaterial = r->sharedMaterial();
  auto* video = plane->AddComponent<VideoTag>();
  video->video = player;
  video->topic = &tag;
  video->is2D = true;
  video->isTransparent = t.IsTransparent;
  // Stored videos of a padded experience start after their media head.
  const int offset = tag.Experience && tag.Experience->CurrentExperienceId
                         ? content::ObfuscationHelper::GetFileOffsetSizeInBytes(*tag.Experience->CurrentExperienceId)
                         : 0;
  // Called after the fields above are filled, so the component knows its player, topic and flags
  // when loading begins. A topic without a volume plays at 1.
  video->LoadVideo(MediaPath(tag, t.Media), t.Volume.value_or(1.0f), true, offset);
  // The callback keeps a handle and tests it on each call, so an empty handle answers "not ended"
  // instead of being dereferenced.
  engine::Handle<VideoTag> handle(video);
  tag.FlatVideoEnded = [handle] { return handle && handle->IsDone(); };
  AttachControls(drawn.controllers);
}

void AttachSlides(TopicScript& tag, const DrawnContent& drawn) {
  if (!drawn.slideshow) return;
  const auto& t = *tag.Topic;
  auto* show = drawn.slideshow->AddComponent<SlideshowController>();
  show->TopicScript = &tag;
  // An empty list is left as no list, which BeginSlideshow takes to mean a show without timings.
  if (t.SlideSequence && !t.SlideSequence->empty()) show->SlideSequence = *t.SlideSequence;
  // Child order becomes slide order, and with it the index that the timings refer to.
  for (engine::Transform* c : drawn.slideshow->transform().children()) show->AddPicture(c->sceneObject());
  if (drawn.controllers)
    for (engine::Transform* c : drawn.controllers->transform().children()) {
      // The show needs the two arrows itself, to hide the one that leads nowhere at either end.
      if (c->sceneObject()->name == "Prev") show->prevButton = c->sceneObject();
      if (c->sceneObject()->name == "Next") show->nextButton = c->sceneObject();
    }
  engine::Handle<SlideshowController> handle(show);
  tag.SlidesFinished = [handle] { return handle && handle->IsFinished(); };
  AttachControls(drawn.controllers);
}

void AttachTimer(TopicScript& tag, const DrawnContent& drawn) {
  if (!drawn.timer) return;
  auto* timer = drawn.timer->AddComponent<TimerScript>();
  if (auto* caption = drawn.timer->GetComponent<CaptionScript>()) timer->textObject = caption->textObject;
  timer->topic = &tag;
  // Milliseconds to seconds: a Duration of 90000 gives 90. A topic without special attributes
  // gives 0.
  timer->secLength = (tag.Topic->SpecialAttributs ? tag.Topic->SpecialAttributs->Duration : 0) / 1000;
}

std::optional<engine::Vector2> AttachScore(TopicScript& tag, const DrawnContent& drawn) {
  // The cast gives null both for a missing style and for a style of another kind, and either one
  // ends the helper without a score.
  const auto* style = dynamic_cast<const model::PanelTagStyle*>(tag.Topic->Style.get());
  if (!drawn.score || !style) return std::nullopt;  // the drawing left it without content
  const auto& t = *tag.Topic;
  const auto a = t.SpecialAttributs.value_or(model::Topic::SpecialAttributes{});
  auto* score = drawn.score->GetComponent<ScoreTag>();
  // The flags count as 0 or 1, so their sum is the number of counters to build: stars and tags
  // without scenes give 2.
  if (!score) score = ScoreTag::Build(drawn.score, int(a.ShowStars) + int(a.ShowScenes) + int(a.ShowTags));
  score->Experience = tag.Experience;
  score->topic = &tag;
  score->Prepare(a, *style);
  // Any missing link in the chain from panel to title to font leads to a title size of 5.
  const int titleSize = style->Panel && style->Panel->Title && style->Panel->Title->Font
                            ? style->Panel->Title->Font->FontSize
                            : 5;
  // Runs once Prepare has filled the panel. The result travels back through AttachTagBehaviour,
  // because the drawing cannot know this size beforehand.
  const engine::Vector2 size = score->SetSizePos(titleSize, SizeX(t), SizeY(t));
  if (t.IsTransparent) score->AddTransparency();
  return size;
}

void AttachQuiz(TopicScript& tag, const DrawnContent& drawn) {
  if (!drawn.question) return;
  auto* quiz = drawn.question->GetComponent<QuestionTag>();
  if (!quiz) quiz = QuestionTag::Build(drawn.question);
  // A quiz that cannot be prepared is logged and reported here, so the exception does not reach
  // the drawing code; the return also skips the transparency step.
  try {
    quiz->Prepare(tag);
  } catch (const std::exception& e) {
    engine::Log::Error("Quiz {} not drawn: {}", tag.Topic->Id, e.what());
    if (tag.Experience) tag.Experience->TrackException(e);
    return;
  }
  if (tag.Topic->IsTransparent)
    if (auto* q = quiz->Question()) q->AddTransparency();
}

}  // namespace

std::optional<engine::Vector2> AttachTagBehaviour(TopicScript& tag, const DrawnContent& drawn) {
  if (!tag.Topic) return std::nullopt;
  switch (tag.Topic->Type) {
    case Type::QCM: AttachQuiz(tag, drawn); break;
    case Type::Video2D: AttachVideo(tag, drawn); break;
    case Type::Slides2D: AttachSlides(tag, drawn); break;
    case Type::Special:
      // Any Special topic that is not a timer is treated as a score. It is the one branch that can
      // answer a size.
      if (tag.Topic->Kind == model::Topic::KindEnum::Timer) AttachTimer(tag, drawn);
      else return AttachScore(tag, drawn);
      break;
    default: break;
  }
  return std::nullopt;
}

// Both ways end in TagControllerScript::Press, so a click sounds once. The component finds its tag
// among its own parents; the tag passed in serves only when the control has no such component.
void ControlClicked(TopicScript& tag, engine::SceneObject& control, ControllerTypeEnum type) {
  if (auto* script = control.GetComponentInParent<TagControllerScript>(true)) {
    script->Trigger(type);
    return;
  }
  TagControllerScript::Press(tag, type);
}

bool AnswerClicked(engine::SceneObject& bubble) {
  // The clicked bubble may lie below the answer, so the search goes up through its parents.
  // Finding none tells the caller to treat the click as one on the tag.
  auto* answer = bubble.GetComponentInParent<QuestionAnswer>(true);
  if (!answer) return false;
  engine::PointerEventData click;
  answer->OnPointerClick(click);
  return true;
}

void MakeMarkerDroppable(TopicScript& topic, engine::SceneObject& bubble) {
  Interaction3DHandler::MakeDroppable(topic, bubble);
}

}  // namespace player::TagBehaviours
