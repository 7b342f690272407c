/*
 * Shows one slide of a picture sequence at a time and keeps the arrows, border, controls and
 * bubble corner in step with it. Moves by control, by timing and at the start go through
 * SetPicture, which ignores an index outside the list. Update starts the show on the tag's
 * activation edge or, for a tag without a bubble, once its animator reports it visible.
 * BeginSlideshow then returns to slide 0 and starts one coroutine per later slide, so the slides
 * have to be added before it runs.
 */
#include "player/tags/SlideShowController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "model/Topic.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {

void SetActive(const engine::Handle<engine::SceneObject>& o, bool active) {
  if (o) o->SetActive(active);
}

}  // namespace

engine::SceneObject* SlideshowController::Current() const {
  if (currentPicture < 0 || currentPicture >= static_cast<int>(pictures.size())) return nullptr;
  return pictures[static_cast<size_t>(currentPicture)].get();
}

void SlideshowController::AddPicture(engine::SceneObject* slide) {
  // Tested before the slide joins the list, so the first one added stays visible and later ones
  // start hidden, which agrees with currentPicture starting at 0.
  slide->SetActive(pictures.empty());
  pictures.emplace_back(slide);
  nbPictures = static_cast<int>(pictures.size());
}

void SlideshowController::SetPicture(int index) {
  if (index < 0 || index >= nbPictures) return;
  // Hiding comes before showing: when index is already the current slide, the reverse order would
  // leave it hidden.
  if (auto* cur = Current()) cur->SetActive(false);
  currentPicture = index;
  if (auto* now = Current()) now->SetActive(true);
  RedrawSlidesBorder();
  // The last slide is tested first, so in a show of one slide index 0 counts as last; FirstPicture
  // sets both arrows again afterwards for that case.
  const bool last = currentPicture == nbPictures - 1;
  if (last) {
    SetActive(nextButton, false);
    SetActive(prevButton, true);
  } else if (currentPicture == 0) {
    SetActive(nextButton, true);
    SetActive(prevButton, false);
  } else {
    SetActive(nextButton, true);
    SetActive(prevButton, true);
  }
}

engine::SceneObject* SlideshowController::FirstPicture() {
  if (nbPictures == 0) return nullptr;
  SetPicture(0);
  SetActive(nextButton, nbPictures > 1);
  SetActive(prevButton, false);
  return Current();
}

engine::SceneObject* SlideshowController::NextPicture() {
  if (nbPictures == 0) return nullptr;
  // Stops at the last slide instead of wrapping round; the caller then gets the same slide back.
  if (currentPicture < nbPictures - 1) SetPicture(currentPicture + 1);
  return Current();
}

engine::SceneObject* SlideshowController::PrevPicture() {
  if (nbPictures == 0) return nullptr;
  if (currentPicture > 0) SetPicture(currentPicture - 1);
  return Current();
}

void SlideshowController::RedrawSlidesBorder() {
  auto* slide = Current();
  auto* renderer = slide ? slide->GetComponentInChildren<engine::MeshRenderer>(true) : nullptr;
  auto texture = renderer && renderer->sharedMaterial() ? renderer->sharedMaterial()->mainTexture() : nullptr;
  if (!texture || !TopicScript || !TopicScript->Topic || !TopicScript->content) return;
  const engine::Vector2 size = TopicScript->GetSlideShowPictureDimensions(*texture, *TopicScript->Topic);
  engine::SceneObject* content = TopicScript->content.get();
  // Only a bordered show has a border to follow its slides.
  if (TopicScript->Topic->IsBordered) {
    // The old border goes first because the new one is drawn to this slide's own picture size.
    if (TopicScript->border) engine::Destroy(TopicScript->border.get());
    TopicScript->border = TopicScript->DrawBorder(size.x, size.y, content, false);
  }
  // The controls sit 0.15 below the slide's lower edge: a slide 1 high puts them at y = -0.65.
  if (TopicScript->tagController)
    TopicScript->tagController->transform().set_localPosition({0, -(size.y * 0.5f + 0.15f), 0});
  if (TopicScript->Topic->HasBubble && TopicScript->bubble)
    if (auto* b = TopicScript->bubble->GetComponent<BubbleScript>()) b->SetCornerPos(size.x * 0.5f, size.y * 0.5f);
}

void SlideshowController::BeginSlideshow() {
  // A show started again runs its timings from the new start only.
  for (auto& r : sequence_)
    if (!r.done()) StopCoroutine(r);
  sequence_.clear();
  // Set here so that the visibility test in Update, which runs each frame, does not start the show
  // again.
  isStarted = true;
  FirstPicture();
  if (!SlideSequence) return;
  // A list of zeros only sets no timings, and the show then moves by its controls alone.
  if (std::none_of(SlideSequence->begin(), SlideSequence->end(), [](int ms) { return ms != 0; })) return;
  // The coroutines all start now, so the entries are offsets from the start and not gaps: {2000,
  // 5000} shows slide 1 after 2 s and slide 2 after 5 s, not 7.
  for (int i = 1; i < nbPictures; ++i) sequence_.push_back(StartCoroutine(DisplaySequence(i)));
}

engine::Routine SlideshowController::DisplaySequence(int index) {
  // Slide 0 needs no entry, hence index - 1. Slides beyond the end of a short list get no timing.
  if (!SlideSequence || index - 1 >= static_cast<int>(SlideSequence->size())) co_return;
  const int ms = (*SlideSequence)[static_cast<size_t>(index - 1)];
  co_await engine::WaitForSeconds(static_cast<float>(ms) / 1000.0f);
  SetPicture(index);
}

void SlideshowController::ControllerTriggered(TagControllerScript::ControllerTypeEnum controlType) {
  using CT = TagControllerScript::ControllerTypeEnum;
  if (controlType == CT::Prev) PrevPicture();
  else if (controlType == CT::Next) NextPicture();
}

void SlideshowController::Update() {
  if (watch_.Poll(TopicScript.get()) == TagActivationWatch::Edge::Activated) BeginSlideshow();
  // A show without a bubble is triggered as it appears (it is drawn only when opened).
  if (!isStarted && TopicScript && TopicScript->Topic && !TopicScript->Topic->HasBubble)
    if (auto* a = TopicScript->anim(); a && a->GetBool("isVisible")) BeginSlideshow();
}

}  // namespace player
