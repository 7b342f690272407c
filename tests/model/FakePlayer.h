/*
 * Answers an experience's queries from plain containers that a test fills, and notes commands as
 * short strings to compare afterwards. FakePlayer hands out tags by topic id, and a tag's
 * experience() leads back to the player it was built with, so code under test can go either way.
 * Both links are raw pointers and neither side owns the other, so a test must keep both objects
 * alive while they are in use.
 */
#pragma once
// A player and tag components that record what rules and actions ask of them.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/IExperiencePlayer.h"
#include "model/Resource.h"
#include "model/Topic.h"

namespace model_test {

class FakeTopicScript : public model::ITopicScript {
 public:
  explicit FakeTopicScript(std::shared_ptr<model::Topic> topic, model::IExperiencePlayer* player = nullptr)
      : topic_(std::move(topic)), player_(player) {}

  const model::Topic& topic() const override { return *topic_; }
  model::IExperiencePlayer* experience() const override { return player_; }
  bool IsMic() const override { return topic_->Type == model::Topic::TopicTypeEnum::Mic; }
  // Returns a copy made under the lock, so the caller's value stays put when SetResult runs later.
  std::optional<std::string> Result() const override {
    std::lock_guard lock(m_);
    return result_;
  }
  std::optional<std::string> liveResult() const override {
    std::lock_guard lock(m_);
    return live_;
  }
  bool IsObject3D() const override { return topic_->Type == model::Topic::TopicTypeEnum::Object3D; }
  void ChangeWorld(const std::optional<std::string>& worldId) override { calls.push_back("ChangeWorld " + worldId.value_or("<none>")); }
  void Trigger(bool defaultActivation) override { calls.push_back(defaultActivation ? "Trigger default" : "Trigger"); }
  void StartTopic(bool playSound) override { calls.push_back(playSound ? "StartTopic sound" : "StartTopic"); }
  void Die() override { calls.push_back("Die"); }
  void PlayAnimationConfiguration(const model::ResourceAnimationConfiguration& c) override {
    calls.push_back("Play " + c.Id);
  }

  void SetResult(std::optional<std::string> r) {
    std::lock_guard lock(m_);
    result_ = std::move(r);
  }
  void SetLive(std::optional<std::string> r) {
    std::lock_guard lock(m_);
    live_ = std::move(r);
  }

  std::vector<std::string> calls;

 private:
  // Must not be null: topic(), IsMic() and IsObject3D() dereference it without a check.
  std::shared_ptr<model::Topic> topic_;
  model::IExperiencePlayer* player_;
  // Guards result_ and live_; mutable because the const getters lock it too.
  mutable std::mutex m_;
  std::optional<std::string> result_;
  std::optional<std::string> live_;
};

class FakePlayer : public model::IExperiencePlayer {
 public:
  // An id listed in destroyed wins over its entry in scripts, so a test can make a tag vanish
  // without removing it from the map.
  model::ITopicScript* FindTopicScript(const std::string& topicId) override {
    auto it = scripts.find(topicId);
    if (it == scripts.end() || destroyed.contains(topicId)) return nullptr;
    return it->second;
  }
  void Restart() override { calls.push_back("Restart"); }
  // Without a rule name the request is only recorded and blocked stays as it was; with one, that
  // single rule is taken out of the topic's set and IsRuleBlocked turns false for it.
  void UnblockRules(const std::string& topicId, const std::optional<std::string>& ruleName) override {
    std::lock_guard lock(m_);
    calls.push_back("UnblockRules " + topicId + " " + ruleName.value_or("<none>"));
    auto it = blocked.find(topicId);
    if (it != blocked.end() && ruleName) it->second.erase(*ruleName);
  }
  bool IsRuleBlocked(const std::string& topicId, const std::string& ruleName) const override {
    std::lock_guard lock(m_);
    auto it = blocked.find(topicId);
    return it != blocked.end() && it->second.contains(ruleName);
  }
  // Null stands for both a missing id and an id that is not in media.
  std::shared_ptr<model::Resource> GetMediaData(const std::optional<std::string>& mediaId) override {
    if (!mediaId) return nullptr;
    auto it = media.find(*mediaId);
    return it == media.end() ? nullptr : it->second;
  }
  bool HasObject3D(const std::string& mediaId) const override { return objects.contains(mediaId); }
  void TrackException(const std::exception& e) override { exceptions.push_back(e.what()); }

  std::map<std::string, model::ITopicScript*> scripts;
  std::set<std::string> destroyed;
  std::map<std::string, std::set<std::string>> blocked;
  std::map<std::string, std::shared_ptr<model::Resource>> media;
  std::set<std::string> objects;
  std::vector<std::string> calls;
  std::vector<std::string> exceptions;

 private:
  mutable std::mutex m_;
};

}  // namespace model_test
