/*
 * Runs one tag through its life: it appears, reacts to clicks, plays its sound or opens its
 * content, is validated and dies. Most tag behaviour is driven by an animator shared in shape by
 * all tags: methods set its flags, and its states call back into the tag on entry. StartTopic
 * raises isVisible, Trigger flips isActivated, and the states then run OnTagActivation,
 * OnTagActivated and OnTagDeactivation in that order. Results meet in ValidateTag, which reports
 * to the experience, settles the star and may start a world change. Since that can destroy the
 * tag, code that goes on afterwards checks an engine handle first.
 */
#include "player/tags/TopicScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/BubbleScript.h"

#include <algorithm>
#include <cctype>

#include "common/ApplicationState.h"
#include "content/storage/StorageHelper.h"
#include "content/storage/PathGuard.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/math/ColorUtility.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphic.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"
#include "player/SoundManager.h"
#include "player/WorldScript.h"
#include "player/tags/TimerScript.h"
#include "player/tags/VideoTag.h"

namespace player {

using Type = model::Topic::TopicTypeEnum;

namespace {

// Drives the tag object's scale from the animator state (the appear and dying animations).
class TagScale : public engine::StateMachineBehaviour {
 public:
  explicit TagScale(float s) : scale_(s) {}
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    a.transform().set_localScale({scale_, scale_, scale_});
  }

 private:
  float scale_;
};

// Entered only by tags whose ActivationAction is 0, before ActivatedTag. It starts the slower
// work, such as an audio tag's sound or a door's address or other experience.
class GrowingTag : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    if (auto* t = a.sceneObject()->GetComponent<TopicScript>()) {
      auto task = t->OnTagActivation();
      (void)task;  // runs on its own; an exception is reported by the task
    }
  }
};

// The callback often clears isActivated again, which sends the animator on through ReducingTag to
// IdleTag, ready for the next click.
class ActivatedTag : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    if (auto* t = a.sceneObject()->GetComponent<TopicScript>()) t->OnTagActivated();
  }
};

// Every activated tag passes here on its way back to idle, so OnTagDeactivation has to filter by
// type itself.
class ReducingTag : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    if (auto* t = a.sceneObject()->GetComponent<TopicScript>()) t->OnTagDeactivation();
  }
};

// The isDead transition also leaves this state, so the flag is cleared on entry; a leftover true
// would send the tag on to DeadTag.
class Unappeared : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
    a.SetBool("isDead", false);
    a.transform().set_localScale({0, 0, 0});
  }
};

}  // namespace

// Built once, on the first call, then shared by the tags. Only the states and transitions are
// common: the flags are set on each tag's own Animator.
std::shared_ptr<engine::AnimatorController> TagAnimatorController() {
  static std::shared_ptr<engine::AnimatorController> controller = [] {
    using PT = engine::AnimatorControllerParameterType;
    auto c = std::make_shared<engine::AnimatorController>();
    c->AddParameter("isVisible", PT::Bool)
        .AddParameter("isActivated", PT::Bool)
        .AddParameter("isDead", PT::Bool)
        .AddParameter("canRevive", PT::Bool)
        .AddParameter("ActivationAction", PT::Int);
    auto& unappeared = c->AddState("UnappearedTag");
    unappeared.AddStateMachineBehaviour<Unappeared>();
    auto& idle = c->AddState("IdleTag");
    idle.AddStateMachineBehaviour<TagScale>(1.0f);
    auto& growing = c->AddState("GrowingTag");
    growing.AddStateMachineBehaviour<TagScale>(1.2f).AddStateMachineBehaviour<GrowingTag>();
    auto& activated = c->AddState("ActivatedTag");
    activated.AddStateMachineBehaviour<TagScale>(1.0f).AddStateMachineBehaviour<ActivatedTag>();
    // Deactivation passes through ReducingTag (the tag's OnTagDeactivation) on its way to idle.
    auto& reducing = c->AddState("ReducingTag");
    reducing.AddStateMachineBehaviour<TagScale>(1.0f).AddStateMachineBehaviour<ReducingTag>();
    auto& dead = c->AddState("DeadTag");
    dead.AddStateMachineBehaviour<TagScale>(0.0f);
    // Death can interrupt any of the five live states. DeadTag gets no transition out, so clearing
    // isDead later does not bring the tag back by itself.
    for (auto* s : {&unappeared, &idle, &growing, &activated, &reducing}) s->AddTransition("DeadTag").WhenTrue("isDead");
    unappeared.AddTransition("IdleTag").WhenTrue("isVisible");
    idle.AddTransition("UnappearedTag").WhenFalse("isVisible");
    // With ActivationAction 0 both idle transitions match, so this one is added ahead of the
    // general one. Other values go straight to ActivatedTag and never run OnTagActivation.
    idle.AddTransition("GrowingTag").WhenTrue("isActivated").WhenEquals("ActivationAction", 0);
    idle.AddTransition("ActivatedTag").WhenTrue("isActivated");
    growing.AddTransition("ActivatedTag").AfterExitTime(0.1f);  // the grow lasts 0.1 s
    // An activated tag stays here until isActivated goes false. An audio tag uses this to play on:
    // OnTagActivated has no case for it, so the flag drops on a second click or when the sound
    // ends.
    activated.AddTransition("ReducingTag").WhenFalse("isActivated");
    reducing.AddTransition("IdleTag").AfterExitTime(0.0f);
    c->set_defaultState("UnappearedTag");
    return c;
  }();
  return controller;
}

void RegisterTagTemplates() {
  engine::Resources::RegisterTemplate("3DObject/Prefabs/tag", [](engine::Transform* parent) {
    auto* o = engine::SceneObject::Create("tag", parent);
    auto* a = o->AddComponent<engine::Animator>();
    a->keepAnimatorStateOnDisable = true;
    a->set_runtimeAnimatorController(TagAnimatorController());
    return o;
  });
}

model::IExperiencePlayer* TopicScript::experience() const { return Experience; }

engine::Animator* TopicScript::anim() const { return sceneObject()->GetComponent<engine::Animator>(); }
// Null when there is no content or the content has no animator; callers take that as nothing to
// open or close.
engine::Animator* TopicScript::contentAnim() const {
  return content ? content->GetComponent<engine::Animator>() : nullptr;
}

// Answers false when there is no experience or state, so it cannot by itself tell an unfinished
// tag from one without a player.
bool TopicScript::IsCompleted() const {
  auto* s = Experience ? Experience->State() : nullptr;
  return s && s->CompletedTopics.contains(Topic->Id);
}

// Looks only at the direct parent, so a tag must sit immediately under its world object for this
// to find the world.
WorldScript* TopicScript::World() const {
  auto* p = transform().parent();
  return p ? p->sceneObject()->GetComponent<WorldScript>() : nullptr;
}

// Keeps the tag unseen until the IdleTag state sets the scale to 1.
void TopicScript::Start() { transform().set_localScale({0, 0, 0}); }

void TopicScript::Update() {
  if (videoPlane && !videoSized) TopicDrawing::TrySizeVideo(*this);
  // An ended video stays ended for many frames, and a tag that may retry is not completed by one
  // validation: without the latch each of those frames would validate it again.
  engine::Handle<TopicScript> self(this);
  // FlatVideoEnded is an optional callback: a tag without one counts as not ended here.
  bool videoEnded = FlatVideoEnded && FlatVideoEnded();
  if (videoEnded && !videoValidated_) {
    videoValidated_ = true;
    if (!IsCompleted()) {
      ValidateTag(true);
      if (!self.alive()) return;
      // A looping video keeps its hold on the sound; one that plays once hands it back to the
      // world when it ends.
      if (!Topic->Loop)
        if (auto* w = World()) w->UnmuteWorld();
    }
  }
  // Rearms the latch as soon as the video no longer reports its end, so a replay can validate
  // again if the tag is still not completed.
  if (!videoEnded) videoValidated_ = false;
  // Same latch for the slide show. The handle is tested again because validating may have
  // destroyed the tag, and the line after the block writes to a member.
  bool slidesEnded = SlidesFinished && SlidesFinished();
  if (slidesEnded && !slidesValidated_) {
    slidesValidated_ = true;
    if (!IsCompleted()) ValidateTag(true);
    if (!self.alive()) return;
  }
  if (!slidesEnded) slidesValidated_ = false;
}

// Returns true when the work was already done and false on the call that does it, so false does
// not mean failure. Repeated calls leave the animator flags alone.
bool TopicScript::Initialize() {
  if (initialized) return true;
  if (auto* a = anim()) {
    a->SetBool("isDead", false);
    a->SetBool("isVisible", false);
    a->SetBool("canRevive", Topic->CanRevive);
  }
  SetActivationAction();
  // Only the drawing is switched off; the animator has still to run for the tag to be used.
  if (Topic->IsInvisible) {
    SetVisibility(false);
    ShouldBeVisible = false;
  }
  initialized = true;
  return false;
}

// The number reaches the animator, whose transitions compare it with 0 only. The other values
// therefore behave alike there.
void TopicScript::SetActivationAction() {
  switch (Topic->Type) {
    case Type::Door: case Type::Mic: case Type::Audio: activationAction = ActivationAction::Growing; break;
    case Type::Marker: activationAction = ActivationAction::ColorChange; break;
    case Type::Info: case Type::Image2D: case Type::Video2D: case Type::Slides2D: case Type::QCM:
      activationAction = ActivationAction::Move;
      break;
    case Type::Object3D: activationAction = ActivationAction::Disparition; break;
    case Type::Special:
      activationAction = Topic->Kind == model::Topic::KindEnum::Timer   ? ActivationAction::Reducing
                         : Topic->Kind == model::Topic::KindEnum::Score ? ActivationAction::Move
                                                                        : ActivationAction::NoActivation;
      break;
    default: activationAction = ActivationAction::NoActivation; break;
  }
  if (auto* a = anim()) a->SetInteger("ActivationAction", static_cast<int>(activationAction));
}

// The tag's objects (container, bubble, content) come from the drawing module.
void TopicScript::Prepare() { TopicDrawing::Prepare(*this); }

// A bubble script, when there is one, handles the click. Otherwise it goes straight to Trigger as
// a user's click, with sound and notification.
void BubbleClick::OnPointerClick(engine::PointerEventData&) {
  if (auto* bubble = sceneObject()->GetComponent<BubbleScript>()) bubble->SelectionClick();
  else if (topicScript) topicScript->Trigger(false);
}

// Switches renderers and graphics rather than the objects, so scripts and animators under the
// holder keep running. Without a holder only the bubble's own subtree is changed.
void TopicScript::SetVisibility(bool visible) {
  if (!bubble) return;
  // The whole bubble holder: the bubble, its icon and its caption.
  engine::Transform* holder = bubble->transform().parent();
  engine::SceneObject* root = holder ? holder->sceneObject() : bubble.get();
  for (auto* r : root->GetComponentsInChildren<engine::MeshRenderer>(true)) r->set_enabled(visible);
  for (auto* g : root->GetComponentsInChildren<engine::Graphic>(true)) g->set_enabled(visible);
}

// Order matters here. Initialize clears isVisible, so it must run before the flag is raised, and
// an opened tag is triggered only after that, because IdleTag is the state that reacts to
// isActivated. Tags listed as dead do not start again.
void TopicScript::StartTopic(bool playSound) {
  auto* state = Experience ? Experience->State() : nullptr;
  if (!state || state->DeadTopics.contains(Topic->Id)) return;
  state->DebugState("Starting topic " + Topic->Id);
  Initialize();
  // The appearing sound is for a bubble the user can see; invisible tags and tags without a bubble
  // come up silently.
  if (playSound && Topic->HasBubble && !Topic->IsInvisible)
    SoundManager::AddEffect(SoundManager::SoundEffect::Pip, EffectsVolume(), GetSoundTarget());
  StartBubbleAnimation();
  if (auto* a = anim()) a->SetBool("isVisible", true);
  engine::Handle<TopicScript> self(this);
  // A text tag has nothing to click, so appearing is enough to complete it.
  if (Topic->Type == Type::Text) ValidateTag(true);
  if (!self.alive()) return;
  Start3DRotation();
  if (Topic->IsOpened) TreatIsOpened();
  state->StartedTopics.insert(Topic->Id);
}

void TopicScript::RestartTopic() {
  auto* state = Experience ? Experience->State() : nullptr;
  if (!Topic || !Topic->IsOpened || (state && state->DeadTopics.contains(Topic->Id))) return;
  // Only flat videos act on a restart; other opened tags keep the state restored for them.
  if (Topic->Type != Type::Video2D) return;
  if (auto* video = GetComponentInChildren<VideoTag>(true)) video->TriggerOnRestart(false);
}

void TopicScript::StartBubbleAnimation() {
  // Only a timer's bubble holder has an animator of its own: it shows the bubble.
  engine::Transform* holder = bubble ? bubble->transform().parent() : nullptr;
  if (auto* a = holder ? holder->sceneObject()->GetComponent<engine::Animator>() : nullptr) a->SetBool("isOpened", true);
}

// Opens the tag as if clicked, but through Trigger(true), which for a tag with a bubble skips the
// click sound and the notice to the experience. Types not listed ignore IsOpened.
void TopicScript::TreatIsOpened() {
  switch (Topic->Type) {
    case Type::Door: case Type::Info: case Type::Image2D: case Type::Video2D: case Type::Slides2D:
    case Type::QCM: case Type::Audio: case Type::Marker:
      Trigger(true);
      break;
    case Type::Special:
      if (Topic->Kind == model::Topic::KindEnum::Timer || Topic->Kind == model::Topic::KindEnum::Score) Trigger(true);
      break;
    default: break;
  }
}

void TopicScript::HandleDyingAnimation() {
  if (auto* a = anim()) a->SetBool("isDead", true);
}

void TopicScript::Die() {
  // A dead tag falls silent: its sound stops, its flat video pauses and gives the world its sound back.
  StopTagSound();
  if (videoPlane)
    if (auto* video = videoPlane->GetComponent<VideoTag>(); video && video->IsPlaying()) {
      video->PauseVideo();
      if (auto* world = Experience ? Experience->CurrentWorldScript() : nullptr) world->UnmuteWorld();
    }
  if (auto* a = anim()) a->SetBool("isVisible", false);
  HandleDyingAnimation();
  // Recording the death makes a later StartTopic return at once, for example when the appearance
  // delay ends after the death delay.
  if (auto* s = Experience ? Experience->State() : nullptr) s->DeadTopics.insert(Topic->Id);
  Stop();
}

// Flips isActivated rather than setting it. For a picture, the first click sets it, OnTagActivated
// opens the content and clears it, and the second click sets it again and closes the content. An
// audio tag leaves it set while playing, so its second click stops the sound.
void TopicScript::Trigger(bool defaultActivation) {
  if (!Topic->HasBubble) {
    TriggerWhenNoBubble();
    return;
  }
  // Only notes that the user has found the hidden tag. SaveState keeps the note and LoadState
  // turns it into actual visibility.
  if (Topic->IsInvisible && !defaultActivation) ShouldBeVisible = true;
  if (auto* a = anim()) a->SetBool("isActivated", !a->GetBool("isActivated"));
  if (defaultActivation) return;
  SoundManager::AddEffect(SoundManager::SoundEffect::Plop, EffectsVolume(), GetSoundTarget());
  if (Experience) Experience->TagActivated(*Topic);
}

static const model::Experience* ExperienceOf(const ExperienceScript* player) {
  return player && player->CurrentExperienceData() ? player->CurrentExperienceData()->Experience.get() : nullptr;
}

// Null means the sound is attached to no object. One ambient setting is enough, on the experience
// or on the tag.
engine::SceneObject* TopicScript::GetSoundTarget() const {
  const auto* experience = ExperienceOf(Experience);
  if ((experience && experience->AmbientSound) || Topic->AmbientSound.value_or(false)) return nullptr;
  return sceneObject();
}

// Full volume when no experience data is loaded.
float TopicScript::EffectsVolume() const {
  const auto* experience = ExperienceOf(Experience);
  return experience ? static_cast<float>(experience->EffectsVolume) : 1.0f;
}

// Without a bubble, some types still go through the animator while others act at once. An
// information or slide tag with a sound is validated later, by OnSoundEnd; without one,
// information is validated now and slides do nothing.
void TopicScript::TriggerWhenNoBubble() {
  auto* a = anim();
  switch (Topic->Type) {
    case Type::Door: case Type::Mic: case Type::Marker:
      if (a) a->SetBool("isActivated", !a->GetBool("isActivated"));
      break;
    case Type::Special:
      if (a && (Topic->Kind == model::Topic::KindEnum::Timer || Topic->Kind == model::Topic::KindEnum::Score))
        a->SetBool("isActivated", !a->GetBool("isActivated"));
      break;
    case Type::Info:
      if (tagSound) PlaySound(nullptr);
      else ValidateTag(true);
      break;
    case Type::Image2D: ValidateTag(true); break;
    case Type::QCM: case Type::Audio: PlaySound(nullptr); break;
    case Type::Slides2D:
      if (tagSound) PlaySound(nullptr);
      break;
    default: break;
  }
}

engine::Task<void> TopicScript::OnTagActivation() { return RunTagActivation(); }

engine::Task<void> TopicScript::RunTagActivation() {
  co_await engine::OwnedBy(this);
  if (Topic->Type == Type::Audio) {
    PlaySound(nullptr);
    co_return;
  }

  // A door to another scene passes through here without effect: ValidateTag makes that world
  // change. Only addresses and other experiences are handled below.
  if (Topic->Type != Type::Door || !Topic->ToDestination || !Experience) co_return;
  IPlayerHost* host = Experience->host();
  if (auto* url = dynamic_cast<model::DoorDestinationUrl*>(Topic->ToDestination.get())) {
    // Commands (leaving the experience) need no network; only web addresses wait for one.
    const bool command = url->Url && url->Url->rfind("command:", 0) == 0;
    if (url->Url && !url->Url->empty() && host && (command || host->IsOnline())) {
      auto handled = HandleToURLAsync(*url->Url);
      co_await handled;
    }
  } else if (auto* exp = dynamic_cast<model::DoorDestinationExperience*>(Topic->ToDestination.get())) {
    if (!exp->Id) co_return;
    std::string id = *exp->Id, lang = exp->Language.value_or("");
    // The id and language become folder names: anything else is refused before it reaches a path.
    if (!content::PathGuard::IsSafeExperienceKey(id, false) || !content::PathGuard::IsSafeExperienceKey(lang, true)) {
      engine::Log::Warning("Door {} leads to an invalid experience key", Topic->Id);
      co_return;
    }
    auto read = content::StorageHelper::ReadExperienceDataAsync(id, lang, true);
    auto stored = co_await read;
    // A stored copy is enough to launch offline; with neither a copy nor a network the door does
    // nothing.
    if ((stored || (host && host->IsOnline())) && host) {
      bool cardboard = app::AppState::Get() == app::ApplicationState::ExperienceVR;
      host->LaunchOtherExperience(id, lang, cardboard);  // may destroy this tag: nothing follows
    }
  }
}

// The address is taken by value so that it stays valid in the coroutine while the caller's string
// may be gone.
engine::Task<void> TopicScript::HandleToURLAsync(std::string url) {
  co_await engine::OwnedBy(this);
  if (url.rfind("command:", 0) == 0) {
    std::string word = url.substr(url.find(':') + 1);
    // Case is ignored, so "command:EXIT" gives "exit". The unsigned char parameter keeps tolower
    // defined for bytes above 127. Unknown words end without any action.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if ((word == "exit" || word == "vex_exit") && Experience) {
      IPlayerHost* host = Experience->host();
      auto exit = host->ExitExperienceAsync();
      co_await exit;
    }
    co_return;
  }
  if (!content::PathGuard::IsWebUrl(url)) {
    engine::Log::Warning("Door {}: only http and https addresses are opened", Topic->Id);
    co_return;
  }
  if (Experience && Experience->UrlOpener) Experience->UrlOpener->Open(url);
}

void TopicScript::OnTagActivated() {
  auto* a = anim();
  switch (Topic->Type) {
    case Type::Door:
      if (Topic->HasBubble) {
        if (a) a->SetBool("isActivated", false);
        // The door's world change follows in this frame and stops the world's sounds, and the
        // door goes with its world: the pop plays unattached and outlives the change.
        SoundManager::PlaySound(SoundManager::EffectClip(SoundManager::SoundEffect::Pop), nullptr, EffectsVolume(),
                                false, true);
      }
      // For a door to a scene this call also starts the world change, which is why the flag is
      // cleared and the sound played before it.
      ValidateTag(true);
      break;
    case Type::Info: ActivateMovePlaySoundIfOpened(true); break;
    case Type::Image2D: ActivateMovementTag(true); break;
    case Type::QCM: case Type::Slides2D: ActivateMovePlaySoundIfOpened(false); break;
    case Type::Video2D: {
      // A video tag validates at the end of its video (the per-frame hook), on opening or closing
      // once it has ended, and on closing; one click validates once. A tag with no video
      // validates at once.
      if (!FlatVideoEnded) {
        ValidateTag(true);
        break;
      }
      engine::Handle<TopicScript> self(this);
      // Read once, before the content moves. Opening an unfinished video gives opened true and
      // ended false: no validation. Closing it gives false and false: validated below. After the
      // end, ActivateMovementTag validates, and the ended test below prevents a second one.
      const bool ended = FlatVideoEnded();
      const bool opened = ActivateMovementTag(ended);
      if (self.alive() && !opened && !ended) ValidateTag(true);
      break;
    }
    case Type::Marker:
      // The state is entered with isActivated true, so this normally clears it and lets the marker
      // return to idle.
      if (a) a->SetBool("isActivated", !a->GetBool("isActivated"));
      // A drop target validates when something is dropped on it, not on a click.
      if (tagSound) PlaySound(nullptr);
      else if (!isTarget) ValidateTag(true);
      break;
    case Type::Special:
      if (Topic->Kind == model::Topic::KindEnum::Score) ActivateMovementTag(true);
      // A timer's count shows while it runs (the timer starts itself with the activation).
      if (Topic->Kind == model::Topic::KindEnum::Timer)
        if (auto* ca = contentAnim()) ca->SetBool("isOpened", true);
      break;
    default: break;
  }
}

// Toggles the content and ties the sound to it: opening plays from the start, closing stops. With
// validate set, a tag without sound is validated now; one with a sound waits for OnSoundEnd.
// Returns whether the content is now open, or false if validating destroyed the tag.
bool TopicScript::ActivateMovePlaySoundIfOpened(bool validate) {
  engine::Handle<TopicScript> self(this);
  if (validate && !tagSound) ValidateTag(true);
  if (!self.alive()) return false;
  if (auto* a = anim()) a->SetBool("isActivated", false);
  auto* ca = contentAnim();
  // Stays true when the content has no animator, so each activation then restarts the sound
  // instead of alternating.
  bool open = true;
  if (ca) {
    open = !ca->GetBool("isOpened");
    ca->SetBool("isOpened", open);
    if (caption) caption->SetActive(!open);  // the caption shows while the content is closed
  }
  if (tagSound) {
    if (soundPlayer) {
      SoundManager::StopSound(tagSound);
      soundPlayer = nullptr;
    }
    if (open) PlaySound(nullptr);
  }
  return open;
}

// A null argument means the tag's own sound; with neither, nothing plays. A sound still running is
// stopped first so that the tag does not overlap itself.
void TopicScript::PlaySound(std::shared_ptr<engine::AudioClip> audio) {
  if (soundPlayer && tagSound) SoundManager::StopSound(tagSound);
  std::shared_ptr<engine::AudioClip> clip = audio ? std::move(audio) : tagSound;
  if (!clip) return;
  const auto* experience = Experience && Experience->CurrentExperienceData()
                               ? Experience->CurrentExperienceData()->Experience.get()
                               : nullptr;
  // The callback may come after the tag is gone, so it holds a handle instead of a bare pointer.
  engine::Handle<TopicScript> self(this);
  soundPlayer = SoundManager::PlayTagSound(
      clip, GetSoundTarget(),
      [self] {
        if (self) self->OnSoundEnd();
      },
      *Topic, experience && experience->CanSoundOverlap);
}

void TopicScript::StopTagSound() {
  if (soundPlayer && tagSound) SoundManager::StopSound(tagSound);
  soundPlayer = nullptr;
}

void TopicScript::OnSoundEnd() {
  soundPlayer = nullptr;
  // Lets the animator leave ActivatedTag, which an audio tag would otherwise never do after its
  // sound ends.
  if (auto* a = anim()) a->SetBool("isActivated", false);
  switch (Topic->Type) {
    case Type::Info: case Type::Slides2D: case Type::Audio: ValidateTag(true); break;
    case Type::Marker:
      if (!isTarget) ValidateTag(true);
      break;
    case Type::QCM:
      if (validateOnSoundEnd) {
        // Cleared before validating, so one answer is settled once even if another sound ends
        // later.
        validateOnSoundEnd = false;
        engine::Handle<TopicScript> self(this);
        // No star is asked for here: ValidateQuestion already gave it when the answer was chosen.
        ValidateTag(false);
        if (self.alive() && !answerWorld.empty()) ChangeWorld(answerWorld);
      }
      break;
    default: break;
  }
}

void TopicScript::OnTagDeactivation() {
  if (Topic->Type == Type::Special && Topic->Kind == model::Topic::KindEnum::Timer) {
    // Closing the count; a count that reached its end completes the tag.
    if (auto* ca = contentAnim()) ca->SetBool("isOpened", false);
    // A timer closed early has not completed, so it only hides its count and can be started again.
    auto* timer = content ? content->GetComponentInChildren<TimerScript>(true) : nullptr;
    if (timer && timer->HasCompleted) ValidateTag(true);
    return;
  }
  // Other types come through here too after each activation and need no clean-up. For audio, this
  // is what makes a second click silence the tag.
  if (Topic->Type != Type::Audio) return;
  StopTagSound();
  if (auto* a = anim()) a->SetBool("isActivated", false);
}

// Validates first, then toggles the content. Returns true when the content is now open, and also
// when there is no animator, since nothing was closed; false also covers a tag destroyed by its
// validation.
bool TopicScript::ActivateMovementTag(bool validate) {
  engine::Handle<TopicScript> self(this);
  if (validate) ValidateTag(true);
  if (!self.alive()) return false;
  if (auto* a = anim()) a->SetBool("isActivated", false);
  auto* ca = contentAnim();
  if (!ca) return true;
  bool open = !ca->GetBool("isOpened");
  ca->SetBool("isOpened", open);
  if (caption) caption->SetActive(!open);  // the caption shows while the content is closed
  return open;
}

// Can be called again on a completed tag: reporting and stars are skipped, but the destination is
// still followed, so a completed door keeps working.
void TopicScript::ValidateTag(bool giveStar) {
  if (!Experience || !Experience->State()) return;
  engine::Handle<TopicScript> self(this);
  // The id and the experience pointer are copied because TagValidated may destroy the tag, and the
  // next test still needs the experience.
  const std::string id = Topic->Id;
  ExperienceScript* exp = Experience;
  if (!IsCompleted()) {
    exp->TagValidated(id);
    if (!self.alive() || !exp->State()) return;
    // A tag that needed a retry can no longer win its star (this launch only).
    if (Topic->CanRetry && Topic->IsStarable && !IsCompleted()) exp->State()->StarLost.insert(id);
    if (giveStar && Topic->IsStarable && !exp->State()->IsStarLost(id)) exp->NewStar(*Topic);
  }
  if (!self.alive()) return;
  // The cast gives null for a missing destination or another kind, and then no world change
  // follows.
  if (auto* scene = dynamic_cast<model::DoorDestinationScene*>(Topic->ToDestination.get())) {
    if (scene->Scene && !scene->Scene->empty() &&
        (Topic->Type == Type::Door || Topic->Type == Type::Video2D || Topic->Type == Type::Audio ||
         Topic->Type == Type::Marker))
      ChangeWorld(*scene->Scene);
  }
}

engine::Routine TopicScript::ValidateQuestion(bool correct, bool waitSound, std::string toWorld) {
  // The star is given at once, while the tag is still not completed; the later validation passes
  // false so that it is not given twice.
  if (correct && Topic->IsStarable && !IsCompleted() && Experience) Experience->NewStar(*Topic);
  // The outcome is parked in two members, and OnSoundEnd finishes the job in place of the fixed
  // delay.
  if (waitSound) {
    validateOnSoundEnd = true;
    answerWorld = toWorld;
    co_return;
  }
  co_await engine::WaitForSeconds(QcmAnswerValidationDelaySeconds);
  // A wrong answer with a retry allowed validates nothing, so the question stays open for another
  // try.
  if (correct || !Topic->CanRetry) {
    ValidateTag(false);
    if (!toWorld.empty()) ChangeWorld(toWorld);
  }
}

void TopicScript::ChangeWorld(const std::optional<std::string>& worldId) {
  if (!worldId) return;
  // A door has already been chosen deliberately and changes world without a wait; other types
  // leave a short pause after validation.
  float delay = Topic->Type == Type::Door ? 0.0f : ChangeWorldValidationDelaySeconds;
  // The experience runs the wait: a tag that dies meanwhile (its object switched off, as a
  // dropped 3D object is) would stop a routine of its own, and the world would never change.
  if (Experience) Experience->StartCoroutine(ChangeWorldWithDelay(engine::Handle<TopicScript>(this), *worldId, delay));
}

// Works on the handle it is given because the experience, not the tag, runs this routine. A delay
// of 0 skips the wait entirely, so the change happens within the same frame.
engine::Routine TopicScript::ChangeWorldWithDelay(engine::Handle<TopicScript> tag, std::string toWorldId, float delay) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  // A tag destroyed meanwhile (the world left, a restart) takes its change with it.
  if (!tag) co_return;
  if (tag->Topic->HasBubble)
    if (auto* a = tag->anim()) a->SetBool("isActivated", false);
  if (tag->Experience) tag->Experience->ChangeWorld(toWorldId);
}

// Waits waitTime milliseconds. Ordinary tags use scene time, so 2500 gives 2.5 seconds. Tags on
// video time in a 360 video world follow the video's clock instead, so pausing the video also
// holds them back.
engine::Routine TopicScript::WaitBeforeTriggering(int waitTime) {
  WorldScript* world = World();
  auto clock = world ? world->VideoClock : nullptr;
  if (!(world && world->World && world->World->Type == model::TopicWorld::WorldTypeEnum::Video360 &&
        Topic->TimeBasis == model::Topic::TimeBasisEnum::VideoTime && clock)) {
    co_await engine::WaitForSeconds(static_cast<float>(waitTime) / 1000.0f);
    co_return;
  }
  int loopCount = 0;
  float lastTimeMS = 0;
  float duration = clock->DurationMs();
  const float target = static_cast<float>(waitTime);
  for (;;) {
    // Adds the finished loops to the current position. With a 10000 ms video and a target of
    // 25000, the wait ends 5000 ms into the third pass, when loopCount is 2.
    float elapsed = duration * static_cast<float>(loopCount) + clock->TimeMs();
    if (elapsed >= target) co_return;
    float current = clock->TimeMs();
    // A drop of more than half the duration counts as a new loop. In a 10000 ms video, 9900 to 50
    // counts, while a jump back from 6000 to 3000 does not. On the frame of the drop, elapsed was
    // still computed with the old count, so it reads low for one frame rather than ending the wait
    // early.
    if (current < lastTimeMS && clock->IsLooping() && lastTimeMS - current > duration * 0.5f) ++loopCount;
    // A finished video no longer advances, so the rest is waited in real time: a 10000 ms video
    // with a target of 12500 leaves 2.5 seconds.
    if (clock->IsDone() && !clock->IsLooping()) {
      co_await engine::WaitForSecondsRealtime((target - clock->DurationMs()) / 1000.0f);
      co_return;
    }
    lastTimeMS = current;
    co_await engine::NextFrame{};
  }
}

engine::Routine TopicScript::StartAfterTime() {
  engine::Handle<TopicScript> self(this);
  co_await WaitBeforeTriggering(Topic->AppearsAt);
  // The wait can outlast the tag, so the handle is tested before touching it.
  if (self.alive()) StartTopic(true);
}

// Runs its own wait and does not ask whether the tag has appeared, so a tag can die before it ever
// starts.
engine::Routine TopicScript::DieAfterTime() {
  engine::Handle<TopicScript> self(this);
  co_await WaitBeforeTriggering(Topic->DiesAt);
  if (self.alive()) Die();
}

std::unique_ptr<TopicState> TopicScript::SaveState() {
  return std::make_unique<TopicState>(anim(), contentAnim(), ShouldBeVisible);
}

// Whether the tag is dead comes from the experience's current state, not from the snapshot.
// ShouldBeVisible is restored before it is applied, and only tags marked invisible have their
// drawing changed.
void TopicScript::LoadState(const TopicState& oldState) {
  auto* s = Experience ? Experience->State() : nullptr;
  oldState.ReloadState(anim(), contentAnim(), s && s->DeadTopics.contains(Topic->Id));
  ShouldBeVisible = oldState.ShouldBeVisible;
  if (Topic->IsInvisible) SetVisibility(ShouldBeVisible);
}

}  // namespace player
