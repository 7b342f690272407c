#pragma once
// Gesture rules of 3D object tags: a record rule stores the performed gesture
// as a model under a name; a similarity rule compares the performed gesture
// with a model. Their settings come from Data.
#include <optional>
#include <string>

#include "model/Rule.h"

namespace model {

class AbstractRuleGesture : public Rule {
 protected:
  using Rule::Rule;
  // Logs and answers false unless the component is a 3D object tag's.
  static bool IsObject3DComponent(const ITopicScript* topicScript);
};

class AbstractRuleDrawableGesture : public AbstractRuleGesture {
 public:
  bool ShouldDrawGesture = false;  // the tag draws the model's points
  // Reloads the model when a record rule may have replaced it.
  virtual void ReloadGesture(const std::string& name) = 0;

 protected:
  using AbstractRuleGesture::AbstractRuleGesture;
};

class RuleGestureRecord : public AbstractRuleGesture {
 public:
  static constexpr const char* TypeName = "GestureRecord";
  static constexpr const char* DefaultModelName = "NewRecordedGesture";
  RuleGestureRecord() : AbstractRuleGesture(std::string(TypeName)) {}

  bool IsValid(const ITopicScript* topicScript) const override;
  // The model name: Data, or the default name without Data.
  void LoadSettings();
  const std::string& ModelName() const { return modelName_; }
  template <class Self = void>
  static auto JsonMembers();

 private:
  std::string modelName_ = DefaultModelName;
};

class RuleGestureSimilarity : public AbstractRuleDrawableGesture {
 public:
  static constexpr const char* TypeName = "GestureSimilarity";

  // The JSON object held by Data.
  struct DataContainer {
    std::optional<std::string> Name = std::string("Undefined");
    float Treshold = 0.75f;
    bool ShouldDrawGesture = false;
    bool RunTimeGesture = false;
    bool UseRotation = true;
    template <class Self = void>
    static auto JsonMembers();
  };

  RuleGestureSimilarity() : AbstractRuleDrawableGesture(std::string(TypeName)) {}

  bool IsValid(const ITopicScript* topicScript) const override;
  void ReloadGesture(const std::string& name) override;
  // Settings from Data; std::invalid_argument when Data is absent or not a
  // readable object, which fails the document.
  void LoadSettings();
  const DataContainer& Settings() const { return settings_; }
  template <class Self = void>
  static auto JsonMembers();

 private:
  DataContainer settings_;
};

}  // namespace model
