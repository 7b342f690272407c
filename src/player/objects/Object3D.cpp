/*
 * Shows a tag's 3D model, plays its clips and draws its gesture lines. The model on show is a copy
 * of a prepared source under a wrapper object, and going idle means replacing that copy rather
 * than rewinding it. PlayConfiguration therefore resets first and starts the clip on the new copy,
 * Update counts the passes, and the last one triggers another reset. Since the copy changes, a
 * running grab and the camera rig's hits are moved over to the new one. The gesture line runs as a
 * separate routine between activation and deactivation.
 */
#include "player/objects/Object3D.h"

#include <algorithm>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "player/tags/TopicDrawing.h"
#include "devices/CameraScript.h"
#include "devices/ColorHelper.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/ColorUtility.h"
#include "engine/model3d/ClipPlayer.h"
#include "engine/model3d/SkinnedMesh.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "model/Resource.h"
#include "model/RuleGesture.h"
#include "player/ExperienceScript.h"
#include "player/WorldScript.h"
#include "player/objects/GestureModelFolder.h"
#include "player/objects/GesturesTracker.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/objects/Object3DModels.h"
#include "player/objects/RotationAnimator.h"
#include "player/tags/CaptionScript.h"

namespace player {

using Loop = model::AnimationConfiguration::LoopMode;

engine::Color Object3D::DefaultSweepColor() { return engine::Color(243 / 255.0f, 218 / 255.0f, 192 / 255.0f, 1); }

const model::Object3DTag* Object3D::Object3DTag() const { return dynamic_cast<const model::Object3DTag*>(Topic.get()); }

// Collects gestures only from drawable rules that ask to be drawn, and skips null entries. The
// shared pointers keep the gestures alive while DrawGestures is suspended between frames.
std::vector<std::shared_ptr<const model::Gesture>> Object3D::GesturesToDraw() const {
  std::vector<std::shared_ptr<const model::Gesture>> out;
  if (!Topic || !Topic->Rules) return out;
  for (const auto& rule : *Topic->Rules) {
    auto* drawable = dynamic_cast<const model::AbstractRuleDrawableGesture*>(rule.get());
    if (!drawable || !drawable->ShouldDrawGesture) continue;
    for (auto& g : drawable->DrawableGestures())
      if (g) out.push_back(g);
  }
  return out;
}

std::shared_ptr<const model::Gesture> Object3D::LastPerformedGesture() const {
  auto* t = tracker.get();
  return t ? t->LastDrawnGesture : nullptr;
}

void Object3D::SetOutputText(const std::string& text) const {
  auto* caption = outputText.get();
  if (!caption) {
    engine::Log::Error("The method SetOutputText was called but outputText was not initialized");
    return;
  }
  caption->ChangeText(text);
}

// --- Set-up ---

void Object3D::Start() {
  TopicScript::Start();
  GestureModelFolder::InstallDefault();
  SetUpGestures();
}

// Adds only the helpers that the tag's rules need. Each one is guarded by its handle, so a second
// call does not add duplicates.
void Object3D::SetUpGestures() {
  bool anyGesture = false, anyDrawable = false, anySimilarity = false;
  if (Topic->Rules)
    for (const auto& rule : *Topic->Rules) {
      anyGesture |= dynamic_cast<const model::AbstractRuleGesture*>(rule.get()) != nullptr;
      anyDrawable |= dynamic_cast<const model::AbstractRuleDrawableGesture*>(rule.get()) != nullptr;
      anySimilarity |= dynamic_cast<const model::RuleGestureSimilarity*>(rule.get()) != nullptr;
    }
  if (anyGesture && !tracker) tracker = sceneObject()->AddComponent<GesturesTracker>();
  hasDrawableGesture = anyDrawable;
  if (anyDrawable && !lineRenderer) {
    auto* line = sceneObject()->AddComponent<engine::LineRenderer>();
    line->startWidth = line->endWidth = LineWidth;
    // The points are taken in the tag's local space, so the drawn gesture moves and turns with the
    // tag.
    line->useWorldSpace = false;
    if (auto m = engine::Resources::Load<engine::Material>("3DObject/Materials/GestureDrawMaterial"))
      line->set_sharedMaterial(m);
    line->set_positionCount(0);
    lineRenderer = line;
    // A ShowLine call made before this point returned early because hasDrawableGesture was still
    // false, so a tag that is already open starts its line here.
    if (Topic->IsOpened) ShowLine();
  }
  if (anySimilarity && !outputText) {
    engine::SceneObject* o = engine::Instantiate("3DObject/Prefabs/Caption", &transform());
    CaptionScript* caption = o ? o->GetComponent<CaptionScript>() : nullptr;
    // The prefab may be absent or lack a CaptionScript. A useless instance is destroyed and a
    // caption is built in code, so the set-up below has an object in both cases.
    if (!caption) {
      if (o) engine::Destroy(o);
      caption = CaptionScript::Create(sceneObject(), "Output");
      o = caption->sceneObject();
    }
    o->transform().set_localPosition({0, 0.5f, 0});
    o->name = "Output";
    caption->text = std::string();
    if (Topic->Style && Topic->Style->Caption && Topic->Style->Caption->Font)
      caption->size = Topic->Style->Caption->Font->FontSize;
    if (Topic->Color && !Topic->Color->empty()) caption->textColor = ColorHelper::HexToColor(Topic->Color);
    if (Topic->SecondColor && !Topic->SecondColor->empty()) {
      caption->hasBackground = true;
      caption->backgroundColor = ColorHelper::HexToColor(Topic->SecondColor);
    }
    outputText = caption;
  }
}

// --- The model copy ---

bool Object3D::DrawOwnContent(engine::SceneObject* content) {
  // A tag without media counts as drawn: it gets neither a wrapper nor a copy.
  if (!Topic->Media || Topic->Media->empty()) return true;
  MakeIdleCopy(&content->transform());
  // Behind a closed bubble the model waits at zero size (out of reach of the pointers) until the
  // bubble is clicked and opens the content.
  if (Topic->HasBubble && !Topic->IsOpened) TopicDrawing::AddBubbleDisappearanceAnimation(*this, content);
  return true;
}

// Builds the wrapper first and the copy under it, then clears all playback state. The wrapper is
// recorded even if the source is missing, so a later reset can still find the parent and try
// again.
void Object3D::MakeIdleCopy(engine::Transform* parent) {
  auto* wrapper = engine::SceneObject::Create("Object3D", parent);
  wrapper->transform().set_localPosition({0, 0, 0});
  object3dParentGo = wrapper;
  engine::SceneObject* source = nullptr;
  if (Experience)
    if (auto it = Experience->Objects3D.find(*Topic->Media); it != Experience->Objects3D.end()) source = it->second.get();
  if (!source) {
    engine::Log::Warning("3D tag {}: the model {} is not prepared", Topic->Id, *Topic->Media);
    activeGlbContentGo = nullptr;
    return;
  }
  engine::SceneObject* copy = Object3DModels::Copy(*source, &wrapper->transform());
  copy->transform().set_localPosition(source->transform().localPosition());
  // The position comes from the source, but the rotation is always a half turn about Y, whatever
  // the source had.
  copy->transform().set_localRotation(engine::Quaternion::Euler(0, 180, 0));
  copy->SetActive(true);
  activeGlbContentGo = copy;
  // The copy must not start by itself: without a clip and with automatic play off, it stays still
  // until PlayConfiguration picks a clip.
  if (auto* clips = copy->GetComponentInChildren<engine::ClipPlayer>(true)) {
    clips->Stop();
    clips->set_clip(nullptr);
    clips->playAutomatically = false;
  }
  CurrentAnimationConfiguration.reset();
  for (auto* skinned : copy->GetComponentsInChildren<engine::SkinnedMesh>(true)) skinned->updateWhenOffscreen = true;
  if (auto* handler = AddInteractionScript(copy)) {
    handler->RelatedTopic = this;
    // This comes after the position and rotation are set above, because it records the place the
    // handler starts from.
    handler->SetInitialPosition();
  }
  if (Topic->IsRotating) {
    // The animator sits on the wrapper, which is the copy's parent and so also the carrier that a
    // grab moves.
    auto* animator = wrapper->AddComponent<engine::Animator>();
    animator->set_runtimeAnimatorController(RotationAnimator::Controller());
    obj3DrotateAnimator = animator;
  }
}

Interaction3DHandler* Object3D::AddInteractionScript(engine::SceneObject* copy) {
  auto settings = app::Config::settings();
  // Without settings the hand mode counts as off, which selects the magnet style.
  return Interaction3DHandler::AddInteractionScript(copy, settings && settings->HandMode);
}

Interaction3DHandler* Object3D::GrabHandlerOfCopy() const {
  auto* copy = activeGlbContentGo.get();
  return copy ? copy->GetComponent<Interaction3DHandler>() : nullptr;
}

engine::ClipPlayer* Object3D::AnimationPlayer() const {
  auto* copy = activeGlbContentGo.get();
  return copy ? copy->GetComponentInChildren<engine::ClipPlayer>(true) : nullptr;
}

void Object3D::Start3DRotation() {
  if (!Topic->IsRotating || !Topic->Media || Topic->Media->empty()) return;
  auto* animator = obj3DrotateAnimator.get();
  if (!animator) return;
  auto& t = animator->transform();
  auto e = t.localEulerAngles();
  // Only the Y angle goes back to 0, so the spin starts from the front while any tilt in X and Z
  // is kept.
  t.set_localEulerAngles({e.x, 0, e.z});
  animator->set_enabled(true);
}

// Swaps the current copy for a fresh idle one under the same parent. If the old copy was held, the
// grab handler lets go of it before it is removed and then clicks the new one, so the user keeps
// holding the model.
void Object3D::ResetObject3DToIdleState() {
  bool wasGrabbed = false;
  auto* grab = GrabHandler::Instance();
  if (auto* h = GrabHandlerOfCopy(); h && h->isGrabbed) {
    if (grab) grab->ClearCurrentObject();
    wasGrabbed = true;
  }
  engine::Transform* parent = nullptr;
  if (auto* wrapper = object3dParentGo.get()) {
    parent = wrapper->transform().parent();
    // The old copy leaves the tree now, so nothing finds it before its deferred destruction.
    wrapper->transform().SetParent(nullptr, true);
    wrapper->SetActive(false);
    engine::Destroy(wrapper);
  } else if (content) {
    parent = &content->transform();
  }
  if (!parent) return;
  MakeIdleCopy(parent);
  if (wasGrabbed && grab && activeGlbContentGo) grab->Click(activeGlbContentGo.get());
}

// --- Animations ---

void Object3D::PlayAnimationConfiguration(const model::ResourceAnimationConfiguration& configuration) {
  PlayConfiguration(&configuration);
}

void Object3D::PlayConfiguration(const model::AnimationConfiguration* configuration) {
  // Copy first: the configuration may live in the document the reset does not touch, but a
  // caller's temporary must not be read after the copy is replaced.
  std::optional<model::AnimationConfiguration> config;
  if (configuration) config = *configuration;
  ResetObject3DToIdleState();
  auto* clips = AnimationPlayer();
  // A null configuration ends here, after the reset: it just returns the model to idle.
  if (!config || !clips) return;
  auto* state = clips->GetState(config->Clip);
  if (!state) {
    engine::Log::Warning("3D tag {}: the model has no clip {}", Topic->Id, config->Clip);
    return;
  }
  clips->set_clip(state->clip());
  const int n = config->Repetitions;
  // A repetition count of 0 (or below, other than endless) still plays once.
  const int times = std::max(1, n);
  forwardAnimation = true;
  state->speed = forwardSpeed;
  state->set_normalizedTime(startPoint);
  // Each counted pass plays with WrapMode::Once so that Update can see it end. With 3 repetitions,
  // Repeat needs 3 passes and PingPong 6, one each way; with 0 they need 1 and 2. Endless modes
  // leave the looping to the clip player.
  switch (config->Loop) {
    case Loop::Once:
      state->wrapMode = engine::WrapMode::Once;
      repetitionGoal = 1;
      break;
    case Loop::Repeat:
      state->wrapMode = n == infinity ? engine::WrapMode::Loop : engine::WrapMode::Once;
      repetitionGoal = n == infinity ? infinity : times;
      break;
    case Loop::PingPong:
      state->wrapMode = n == infinity ? engine::WrapMode::PingPong : engine::WrapMode::Once;
      repetitionGoal = n == infinity ? infinity : 2 * times;
      break;
  }
  // Set only now, because the reset cleared it and a missing clip must leave Update with nothing
  // to do. The count starts at 1 for the pass that begins here.
  CurrentAnimationConfiguration = config;
  currentRepetitionCount = 1;
  clips->Play(config->Clip);
}

// Acts only when a pass has ended. For PingPong with one repetition the goal is 2: the forward
// pass ends at count 1, the backward pass starts and makes it 2, and its end resets the model.
void Object3D::Update() {
  auto* clips = AnimationPlayer();
  if (!clips || clips->isPlaying() || !CurrentAnimationConfiguration) return;
  const auto& config = *CurrentAnimationConfiguration;
  if (config.Loop != Loop::Once && config.Repetitions == infinity) return;
  if (currentRepetitionCount >= repetitionGoal) {
    // The reset clears CurrentAnimationConfiguration, which config refers to, so config must not
    // be read after this call.
    ResetObject3DToIdleState();
    return;
  }
  auto* state = clips->GetState(config.Clip);
  if (!state) return;
  if (config.Loop == Loop::PingPong) {
    forwardAnimation = !forwardAnimation;
    // A backward pass has to start at the end of the clip, since it plays with the backward speed.
    state->set_normalizedTime(forwardAnimation ? startPoint : endPoint);
    state->speed = forwardAnimation ? forwardSpeed : backwardSpeed;
  }
  clips->Play(config.Clip);
  ++currentRepetitionCount;
}

void Object3D::PlayDefaultAnimationIfAny() {
  auto* tag = Object3DTag();
  if (tag && tag->AnimationConfigurationId && Experience) {
    auto resource = std::dynamic_pointer_cast<model::Object3DResource>(Experience->GetMediaData(Topic->Media));
    if (resource) {
      const model::ResourceAnimationConfiguration* found = nullptr;
      if (resource->AnimationConfigurations)
        for (const auto& c : *resource->AnimationConfigurations)
          if (c.Id == *tag->AnimationConfigurationId) {
            found = &c;
            break;
          }
      // If no configuration has the wanted id, found is null and the model is just reset to idle.
      PlayConfiguration(found);
    } else {
      engine::Log::Warning("3D tag {}: its media is not a 3D object resource", Topic->Id);
    }
  }
  // Set even when nothing could be played, so OnClick does not try again.
  hasPlayedDefaultAnimation = true;
}

void Object3D::OnClick() {
  if (Topic->AnimateOnStart == false && !hasPlayedDefaultAnimation) {
    // Playing replaces the copy. The old one is kept by handle because its tree is needed to match
    // the pointers' hits with parts of the new copy.
    engine::Handle<engine::SceneObject> before = activeGlbContentGo;
    PlayDefaultAnimationIfAny();
    if (activeGlbContentGo != before) ReaimPointers(before.get());
  }
}

namespace {
// The object at the same place under another copy of a model (the hit's counterpart).
engine::SceneObject* Counterpart(engine::SceneObject* hit, engine::SceneObject* oldRoot, engine::SceneObject* newRoot) {
  // Names are gathered from the hit up to the old root and then followed in reverse. For Arm under
  // Body the path is Arm, Body, and the search goes to Body first. A hit on the root itself gives
  // an empty path and returns the new root.
  std::vector<std::string> path;
  for (auto* t = &hit->transform(); t && t != &oldRoot->transform(); t = t->parent()) {
    path.push_back(t->sceneObject()->name);
    if (!t->parent()) return nullptr;  // not under the old copy
  }
  engine::Transform* at = &newRoot->transform();
  for (auto it = path.rbegin(); it != path.rend() && at; ++it) {
    engine::Transform* next = nullptr;
    // Among children with the same name the last one is taken; if none matches, the search ends
    // with null.
    for (auto* c : at->children())
      if (c->sceneObject()->name == *it) next = c;
    at = next;
  }
  return at ? at->sceneObject() : nullptr;
}
}  // namespace

void Object3D::ReaimPointers(engine::SceneObject* oldCopy) {
  auto* copy = activeGlbContentGo.get();
  if (!copy || !oldCopy) return;
  auto* cam = engine::Camera::main();
  auto* rig = cam ? cam->sceneObject()->GetComponentInParent<devices::CameraScript>(true) : nullptr;
  if (!rig) return;
  if (rig->CurrentHit) rig->CurrentHit = copy;
  // The mouse and touch rays keep the object they hover: the same part of the new copy, so the
  // coming release reaches it.
  for (auto* hit : {&rig->CurrentMouseHit, &rig->CurrentTouchHit})
    if (auto* o = hit->get()) {
      // Without a counterpart the stored hit is left as it was.
      if (auto* now = Counterpart(o, oldCopy, copy)) *hit = now;
    }
  // Controller pointers re-aim on their next ray cast.
}

// --- Life-cycle slots ---

void Object3D::Trigger(bool defaultActivation) {
  TopicScript::Trigger(defaultActivation);
  if (Topic->AnimateOnStart == true && Topic->IsOpened) PlayDefaultAnimationIfAny();
}

// One test of which tags are drop targets, the drawing's (it also marks markers).
bool Object3D::IsDropTarget() const { return TopicDrawing::IsTarget(*this); }

void Object3D::TriggerWhenNoBubble() {
  // These tags are validated by the grab or the drop, so showing them without a bubble must not do
  // it early.
  if (Topic->InteractionType == model::Topic::Interaction3DObjectEnum::Grab || IsDropTarget()) return;
  ValidateTag(true);
}

void Object3D::TreatIsOpened() { Trigger(true); }

void Object3D::HandleDyingAnimation() { sceneObject()->SetActive(false); }

engine::Task<void> Object3D::OnTagActivation() {
  auto base = TopicScript::OnTagActivation();
  // The line appears without waiting for the base activation, whose task is handed to the caller
  // to await.
  ShowLine();
  return base;
}

void Object3D::OnTagActivated() {
  // Playing the animation and validating can both lead to the end of this tag, so the handle is
  // tested after each before any member is used again.
  engine::Handle<Object3D> self(this);
  if (Topic->HasBubble) {
    if (auto* a = anim()) a->SetBool("isActivated", false);
    PlayDefaultAnimationIfAny();
  }
  if (!self.alive()) return;
  // The Disparition activation: grab tags and drop targets validate by their grab or drop.
  if (!(Topic->InteractionType == model::Topic::Interaction3DObjectEnum::Grab || IsDropTarget())) ValidateTag(true);
  if (!self.alive()) return;
  if (bubble)
    if (auto* holder = bubble->transform().parent()) holder->sceneObject()->SetActive(false);
  if (auto* ca = contentAnim()) {
    ca->SetBool("isActivated", false);
    ca->SetBool("isOpened", true);
  }
}

void Object3D::OnTagDeactivation() {
  TopicScript::OnTagDeactivation();
  HideLine();
}

// --- Gesture line ---

void Object3D::ShowLine() {
  if (!hasDrawableGesture) return;
  if (auto* line = lineRenderer.get()) line->set_enabled(true);
  // At most one drawing routine runs: repeated calls only enable the line again.
  if (drawing_) return;
  drawing_ = true;
  drawingRoutine_ = StartCoroutine(DrawGestures(this));
}

void Object3D::HideLine() {
  // The routine is stopped and its flag cleared, so the next ShowLine starts the drawing from the
  // first gesture.
  if (drawing_) StopCoroutine(drawingRoutine_);
  drawing_ = false;
  drawingRoutine_ = {};
  if (auto* line = lineRenderer.get()) line->set_enabled(false);
}

// Sweeps a coloured band along each gesture in turn, for as long as the tag and its line exist.
// Either may vanish during a wait, so both are fetched again through handles after each one. The
// gestures are collected anew every round, which picks up changed rules.
engine::Routine Object3D::DrawGestures(engine::Handle<Object3D> self) {
  auto* me = self.get();
  if (!me) co_return;
  engine::Color primary = DefaultSweepColor();
  engine::Color secondary = engine::Color::white();
  if (me->Topic->Color) engine::ColorUtility::TryParseHtmlString(*me->Topic->Color, primary);
  if (me->Topic->SecondColor) engine::ColorUtility::TryParseHtmlString(*me->Topic->SecondColor, secondary);
  for (;;) {
    me = self.get();
    if (!me) co_return;
    auto gestures = me->GesturesToDraw();
    if (gestures.empty()) {
      // This wait is needed: without it an empty list would make the loop spin and never give
      // control back.
      co_await engine::WaitForSeconds(1.0f);
      continue;
    }
    for (const auto& g : gestures) {
      me = self.get();
      if (!me) co_return;
      auto* line = me->lineRenderer.get();
      if (!line) co_return;
      line->SetPositions(g->SpatialPoints);
      // The band is 0.1 long and p is its front: at 0.5 the primary colour covers 0.4 to 0.5.
      // Running on to 1.09 lets the tail reach 0.99 as well, so the band shrinks away at the end.
      // The front is capped at 0.99 to stay below the last key at 1. About 110 steps of 1/60
      // second take at least 1.8 seconds.
      for (float p = 0; p <= 1.09f; p += 0.01f) {
        me = self.get();
        line = me ? me->lineRenderer.get() : nullptr;
        if (!line) co_return;
        engine::Gradient gradient;
        gradient.mode = engine::GradientMode::Fixed;
        gradient.SetKeys({{secondary, std::max(0.0f, p - 0.1f)}, {primary, std::min(p, 0.99f)}, {secondary, 1.0f}},
                         {{1.0f, 0.0f}, {1.0f, 1.0f}});
        line->colorGradient = gradient;
        co_await engine::WaitForSeconds(1.0f / 60.0f);
      }
    }
  }
}

}  // namespace player
