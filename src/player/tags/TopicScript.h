#pragma once
// The component of one placed tag. Life cycle: created with scale zero and drawn by Prepare;
// Initialize resets its animator; StartTopic makes it appear (at once, after its appear timer, or
// when the tags it depends on are completed); Trigger activates it (a click on its bubble, or a
// default activation for tags opened by the author); its animator's states run the activation
// (GrowingTag, ActivatedTag behaviours) and ValidateTag records the validation with the
// experience; Die kills it. Timers run on the world component so leaving the world stops them.
// Main thread only, except what ITopicScript allows from the speech thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "engine/ui/EventInterfaces.h"
#include "model/IExperiencePlayer.h"
#include "model/Topic.h"

namespace engine {
class AudioClip;
class Animator;
class AnimatorController;
class Material;
class MeshFilter;
class SceneObject;
class Texture2D;
class Transform;
struct Vector2;
struct Vector3;
}  // namespace engine

namespace player {

class BubbleScript;
class ExperienceScript;
class SoundPlayerScript;
class WorldScript;
struct TopicState;
namespace TagBehaviours {
struct DrawnContent;
}

class TopicScript : public engine::Component, public model::ITopicScript {
 public:
  enum class ActivationAction { Growing = 0, ColorChange = 1, Move = 2, Disparition = 3, NoActivation = 4, Reducing = 5 };

  static constexpr float QcmAnswerValidationDelaySeconds = 1.0f;
  static constexpr float ChangeWorldValidationDelaySeconds = 1.0f;

  // --- ITopicScript ---
  const model::Topic& topic() const override { return *Topic; }
  model::IExperiencePlayer* experience() const override;
  bool IsMic() const override { return Topic && Topic->Type == model::Topic::TopicTypeEnum::Mic; }
  std::optional<std::string> Result() const override { return std::nullopt; }
  std::optional<std::string> liveResult() const override { return std::nullopt; }
  bool IsObject3D() const override { return Topic && Topic->Type == model::Topic::TopicTypeEnum::Object3D; }
  void ChangeWorld(const std::optional<std::string>& worldId) override;
  void Trigger(bool defaultActivation) override;
  void StartTopic(bool playSound) override;
  void Die() override;
  void PlayAnimationConfiguration(const model::ResourceAnimationConfiguration&) override {}

  // --- Set up by the world component ---
  std::shared_ptr<model::Topic> Topic;
  const std::shared_ptr<model::Topic>& TopicPtr() const { return Topic; }
  ExperienceScript* Experience = nullptr;  // lives longer than every tag
  engine::Handle<engine::SceneObject> bubble;
  engine::Handle<engine::SceneObject> content;
  // --- Set by the drawing ---
  engine::Handle<engine::SceneObject> caption;
  engine::Handle<engine::SceneObject> border;
  engine::Handle<engine::SceneObject> videoPlane;     // "Video2D"
  bool videoSized = false;                            // the flat video took its picture's proportion
  engine::Handle<engine::SceneObject> slideshow;      // "Slideshow"
  engine::Handle<engine::SceneObject> tagController;  // "Controllers"
  bool isTarget = false;
  std::shared_ptr<engine::AudioClip> tagSound;
  // The player of the sound the tag plays now (its own or one it was given), none after it ended.
  engine::Handle<SoundPlayerScript> soundPlayer;
  bool initialized = false;
  bool ShouldBeVisible = false;
  ActivationAction activationAction = ActivationAction::Growing;
  bool validateOnSoundEnd = false;
  std::string answerWorld;

  void Start() override;
  // Validates the tag once per end of its flat video or once per arrival on its last slide.
  void Update() override;
  // What the tag's drawn content reports, read every frame (the drawing of video and slide-show
  // tags sets them): its flat video played to its end, its started slide show on its last picture.
  std::function<bool()> FlatVideoEnded;
  std::function<bool()> SlidesFinished;

  engine::Animator* anim() const;
  engine::Animator* contentAnim() const;
  bool IsCompleted() const;

  // Returns true when it was initialised already.
  bool Initialize();
  void SetActivationAction();
  virtual void Prepare();
  // Text tags show no bubble in play.
  virtual bool ShouldDrawBubble() const { return Topic && Topic->HasBubble && Topic->Type != model::Topic::TopicTypeEnum::Text; }
  void RestartTopic();
  virtual void Stop() {}
  virtual void HandleDyingAnimation();
  virtual void TreatIsOpened();
  virtual void TriggerWhenNoBubble();
  virtual engine::Task<void> OnTagActivation();
  virtual void OnTagActivated();
  virtual void OnTagDeactivation();
  // A pointer click on the tag's object (3D tags start their default animation).
  virtual void OnClick() {}
  // Rotating 3D tags start turning when the tag starts.
  virtual void Start3DRotation() {}
  // Draws the tag's content itself instead of the type's drawing; false leaves it to the drawing.
  virtual bool DrawOwnContent(engine::SceneObject* /*content*/) { return false; }

  // --- Drawing steps (TopicDrawing calls them; the editor's tag views change some) ---
  // The tag object's place and turn from the document.
  virtual void SetTransformPosition(const engine::Vector3& position);
  virtual void SetTransformRotation(const engine::Vector3& eulerDegrees);
  // The container carries the tag's Scale (all types but Object3D).
  virtual void ApplyScaleToContainer(engine::Transform& container);
  // The component of a tag bubble, a playback control or a marker picture.
  virtual BubbleScript* AddBubbleScript(engine::SceneObject* bubbleObject);
  virtual engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed);
  // Gives the plane's mesh the size width x height, seen from -Z (from +Z when opposed).
  virtual void ResizePlane(engine::MeshFilter& mesh, float width, float height, bool opposed);
  virtual engine::SceneObject* DrawPic2DContent(engine::SceneObject* content, bool addAnimator, bool addBorder);
  // The picture plane "Pic2D" under content.
  virtual engine::SceneObject* CreateImagePlane(float width, float height, engine::SceneObject* content,
                                                std::shared_ptr<engine::Material> material, bool opposed);
  virtual void DrawVideo2DContent(engine::SceneObject* content, TagBehaviours::DrawnContent& drawn);
  virtual void Resize2DVideoTopic(float width, float height);
  // Whether the flat video plays when the tag opens or appears.
  virtual bool LaunchesVideo() const { return true; }
  virtual int GetSlideCount();
  virtual void DrawSlideshowContent(engine::SceneObject* content, TagBehaviours::DrawnContent& drawn);
  virtual engine::Vector2 GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& topic);
  // A marker that a 3D tag takes as drop target gets a grab handler on its bubble.
  virtual void MakeMarkerDroppable();
  engine::Task<void> HandleToURLAsync(std::string url);
  bool ActivateMovementTag(bool validate);
  // The same for tags with a sound: opening plays it, and its end validates (see OnSoundEnd).
  bool ActivateMovePlaySoundIfOpened(bool validate);
  // Plays audio, or the tag's own sound when audio is null, as the tag's sound (the overlap rule
  // applies); OnSoundEnd runs at its end.
  void PlaySound(std::shared_ptr<engine::AudioClip> audio);
  virtual void OnSoundEnd();
  // Stops the tag's own sound (no end callback).
  void StopTagSound();
  void ValidateTag(bool giveStar);
  engine::Routine ValidateQuestion(bool correct, bool waitSound, std::string toWorld);
  static engine::Routine ChangeWorldWithDelay(engine::Handle<TopicScript> tag, std::string toWorldId, float delay);
  engine::Routine StartAfterTime();
  engine::Routine DieAfterTime();
  engine::Routine WaitBeforeTriggering(int waitTime);
  std::unique_ptr<TopicState> SaveState();
  void LoadState(const TopicState& oldState);
  void SetVisibility(bool visible);
  void StartBubbleAnimation();
  // Set by the world when it restores this tag's saved state on a later visit instead of
  // starting it.
  bool restoredOnEntry = false;

  // Where the tag's sounds and effects play: none (ambient) when the experience or the tag asks
  // for ambient sound, else the tag's own object.
  engine::SceneObject* GetSoundTarget() const;
  // The experience's effects volume (1 without an experience).
  float EffectsVolume() const;

  // The world component that holds this tag.
  WorldScript* World() const;

 private:
  engine::Task<void> RunTagActivation();
  // Set at an end once handled; cleared when the content leaves its end (replayed, slide changed).
  bool videoValidated_ = false;
  bool slidesValidated_ = false;
};

// The pointer's click on a tag's bubble (the collider's object) activates the tag.
class BubbleClick : public engine::Component, public engine::IPointerClickHandler {
 public:
  engine::Handle<TopicScript> topicScript;
  void OnPointerClick(engine::PointerEventData& eventData) override;
};

// The tag animator: parameters "isVisible", "isActivated", "isDead", "canRevive",
// "ActivationAction"; states "UnappearedTag", "IdleTag", "GrowingTag", "ActivatedTag", "DeadTag".
std::shared_ptr<engine::AnimatorController> TagAnimatorController();
// Registers the tag object template "3DObject/Prefabs/tag".
void RegisterTagTemplates();

}  // namespace player
