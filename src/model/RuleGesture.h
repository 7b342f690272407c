#pragma once
// Gesture rules of 3D object tags: a record rule stores the performed gesture
// as a model under a name; a similarity rule compares the performed gesture
// with a model. Their settings come from Data.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Gesture.h"
#include "model/Rule.h"

namespace model {

class Topic;

// Where model gestures are kept: one file per model name, shared by record and similarity rules.
// The player installs the device's store; with none installed no model exists and nothing is
// stored.
class GestureModelFiles {
 public:
  virtual ~GestureModelFiles() = default;
  // The model of that name; none when it has no file yet or the file is not a gesture.
  virtual std::shared_ptr<const Gesture> Load(const std::string& name) = 0;
  // Replaces the file of the gesture's name; throws on a write failure.
  virtual void Save(const Gesture& gesture) = 0;

  static GestureModelFiles* Current();
  static void Use(std::shared_ptr<GestureModelFiles> files);
};

// Asks every drawable gesture rule of these tags to reload the model name.
void ReloadGestures(const std::vector<std::shared_ptr<Topic>>& topics, const std::string& name);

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
  // The model gestures the tag draws (missing ones left out).
  virtual std::vector<std::shared_ptr<const Gesture>> DrawableGestures() const = 0;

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
  std::vector<std::shared_ptr<const Gesture>> DrawableGestures() const override;
  // The loaded model, or none.
  std::shared_ptr<const Gesture> Model() const;
  // The score's wording: "Perfect", "Very Good", "Good", "Almost" or "Bad".
  static std::string ScoreWording(float score);
  // Settings from Data; std::invalid_argument when Data is absent or not a
  // readable object, which fails the document.
  void LoadSettings();
  const DataContainer& Settings() const { return settings_; }
  template <class Self = void>
  static auto JsonMembers();

 private:
  // Loads the model when none is loaded; a missing file is logged once per rule.
  void TryLoad() const;
  DataContainer settings_;
  mutable std::shared_ptr<const Gesture> model_;
  mutable bool missingLogged_ = false;
};

}  // namespace model
