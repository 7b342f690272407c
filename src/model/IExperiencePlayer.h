#pragma once
// What rules and actions need of the player that runs an experience. The
// player implements both interfaces; the model never reaches the scene itself.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

class Gesture;
class Topic;
class Resource;
class ResourceAnimationConfiguration;
class IExperiencePlayer;

// The component of one placed tag, as rules test it and actions drive it.
//
// Threads: rules of microphone tags are also tested on the speech
// recogniser's thread, which calls topic(), experience(), IsMic(), Result()
// and liveResult(); those must be safe to call from there (the transcripts
// are copies taken under the component's own lock). Every other call is made
// on the main thread.
class ITopicScript {
 public:
  virtual ~ITopicScript() = default;

  // The tag this component plays; lives as long as the document.
  virtual const Topic& topic() const = 0;
  // The player running the tag, or null when none is running.
  virtual IExperiencePlayer* experience() const = 0;

  // A microphone tag component, and its transcripts: the final text so far
  // (each utterance followed by one space) and the latest partial text.
  virtual bool IsMic() const = 0;
  virtual std::optional<std::string> Result() const = 0;
  virtual std::optional<std::string> liveResult() const = 0;

  // A 3D object tag component.
  virtual bool IsObject3D() const = 0;

  // Changes world after the tag's change-world delay.
  virtual void ChangeWorld(const std::optional<std::string>& worldId) = 0;
  // Default activation: no activation sound and no activation event.
  virtual void Trigger(bool defaultActivation) = 0;
  // A tag that is already dead does not start.
  virtual void StartTopic(bool playSound) = 0;
  virtual void Die() = 0;
  // 3D object tag components only.
  virtual void PlayAnimationConfiguration(const ResourceAnimationConfiguration& configuration) = 0;
  // 3D object tag components: the gesture drawn with the tag's model at its last release.
  virtual std::shared_ptr<const Gesture> LastPerformedGesture() const { return nullptr; }
  // 3D object tag components: shows a rule's text in the tag's output caption (the caption is
  // display only, not the tag's state).
  virtual void SetOutputText(const std::string& /*text*/) const {}
};

// The running experience.
class IExperiencePlayer {
 public:
  virtual ~IExperiencePlayer() = default;

  // The component of a tag by id; null when there is none or it no longer
  // exists. Use the pointer within the call only.
  virtual ITopicScript* FindTopicScript(const std::string& topicId) = 0;
  virtual void Restart() = 0;
  // The rule name leaves the tag's set of blocked rule names (a tag without
  // such a set is not changed).
  virtual void UnblockRules(const std::string& topicId, const std::optional<std::string>& ruleName) = 0;
  // Whether the run-time state blocks that rule in that tag; false without a
  // run-time state. Called from the speech recogniser's thread too, so it
  // must not race with UnblockRules.
  virtual bool IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const = 0;
  // The media entry of the current document, or null.
  virtual std::shared_ptr<Resource> GetMediaData(const std::optional<std::string>& mediaId) = 0;
  // Whether a created 3D model object for that media still exists.
  virtual bool HasObject3D(const std::string& mediaId) const = 0;
  // Sends the failure as exception telemetry; raises nothing.
  virtual void TrackException(const std::exception& e) = 0;
  // The tags of every world component of the running experience.
  virtual std::vector<std::shared_ptr<Topic>> TopicsOfWorlds() const { return {}; }
};

}  // namespace model
