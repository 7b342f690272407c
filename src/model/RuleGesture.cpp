/*
 * Records performed gestures as named models and scores later gestures against them.
 * RuleGestureRecord saves through the installed GestureModelFiles, then ReloadGestures lets the
 * drawable rules of the player's tags pick up the new file. RuleGestureSimilarity keeps its model
 * in a mutable cache that TryLoad fills from const methods. Both kinds need LoadSettings to run
 * before their settings reflect Data.
 */
#include "model/RuleGesture.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine/core/Log.h"
#include "model/DocumentJson.h"
#include "model/IExperiencePlayer.h"
#include "model/Topic.h"

namespace model {

namespace {

std::shared_ptr<GestureModelFiles>& InstalledFiles() {
  static std::shared_ptr<GestureModelFiles> files;
  return files;
}

}  // namespace

// The static holder keeps ownership, so fetch the pointer again rather than keep it across a call
// of Use.
GestureModelFiles* GestureModelFiles::Current() { return InstalledFiles().get(); }
void GestureModelFiles::Use(std::shared_ptr<GestureModelFiles> files) { InstalledFiles() = std::move(files); }

void ReloadGestures(const std::vector<std::shared_ptr<Topic>>& topics, const std::string& name) {
  for (const auto& topic : topics) {
    if (!topic || !topic->Rules) continue;
    for (const auto& rule : *topic->Rules)
      if (auto* drawable = dynamic_cast<AbstractRuleDrawableGesture*>(rule.get())) drawable->ReloadGesture(name);
  }
}

// topicScript must not be null here; both IsValid methods test that first.
bool AbstractRuleGesture::IsObject3DComponent(const ITopicScript* topicScript) {
  if (topicScript->IsObject3D()) return true;
  engine::Log::Error("Gesture Rule attached to a non 3Dobject topic");
  return false;
}

bool RuleGestureRecord::IsValid(const ITopicScript* topicScript) const {
  if (!topicScript) return false;
  if (!IsObject3DComponent(topicScript)) return false;
  auto performed = topicScript->LastPerformedGesture();
  if (!performed) return false;
  Gesture stored = *performed;
  stored.Name = modelName_;
  auto* files = GestureModelFiles::Current();
  if (!files) {
    engine::Log::Warning("No place to store the gesture model {}", modelName_);
    return false;
  }
  try {
    files->Save(stored);
  } catch (const std::exception& e) {
    // Nothing was recorded, so the rule does not count as done.
    engine::Log::Error("The gesture model {} could not be stored: {}", modelName_, e.what());
    return false;
  }
  // Reloading comes after Save, or similarity rules would read the former file.
  if (auto* player = topicScript->experience()) ReloadGestures(player->TopicsOfWorlds(), modelName_);
  return true;
}

void RuleGestureRecord::LoadSettings() { modelName_ = Data ? *Data : DefaultModelName; }

void RuleGestureSimilarity::TryLoad() const {
  // While no model is held, each call looks for it again, so one recorded later is found without a
  // reload.
  if (model_) return;
  const std::string name = settings_.Name.value_or("");
  if (auto* files = GestureModelFiles::Current()) model_ = files->Load(name);
  if (!model_ && !missingLogged_) {
    missingLogged_ = true;
    engine::Log::Info("The model gesture file {} could not be found, it will maybe be generated later", name);
  }
}

std::shared_ptr<const Gesture> RuleGestureSimilarity::Model() const {
  TryLoad();
  return model_;
}

std::vector<std::shared_ptr<const Gesture>> RuleGestureSimilarity::DrawableGestures() const {
  if (auto m = Model()) return {m};
  return {};
}

std::string RuleGestureSimilarity::ScoreWording(float score) {
  // The limits are doubles: a float 0.9 widens to slightly less than 0.9 and reads "Very Good",
  // while a float 0.6 widens to slightly more and reads "Almost".
  const double s = score;
  if (s > 0.9) return "Perfect";
  if (s > 0.85) return "Very Good";
  if (s > 0.75) return "Good";
  if (s > 0.6) return "Almost";
  return "Bad";
}

bool RuleGestureSimilarity::IsValid(const ITopicScript* topicScript) const {
  if (!topicScript) return false;
  auto model = Model();
  if (!model) return false;
  if (!IsObject3DComponent(topicScript)) return false;
  auto performed = topicScript->LastPerformedGesture();
  if (!performed) return false;
  const int performedLength = performed->Length();
  const int modelLength = model->Length();
  // A model of length 10 accepts performed lengths from 5 to 20, both included.
  if (modelLength * 0.5 > performedLength) {
    topicScript->SetOutputText("Gesture too short");
    return false;
  }
  if (performedLength > 2 * modelLength) {
    topicScript->SetOutputText("Gesture too long");
    return false;
  }
  auto [path, rotation] = Gesture::Similarity(performed.get(), model.get());
  // With path 0.8 and rotation 0.6 the score is 0.7, which fails the default Treshold of 0.75;
  // without rotation, 0.8 passes.
  const float score = settings_.UseRotation ? (path + rotation) * 0.5f : path;
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(score));
  topicScript->SetOutputText(std::string("Score : ") + text + "\n" + ScoreWording(score));
  return score >= settings_.Treshold;
}

void RuleGestureSimilarity::ReloadGesture(const std::string& name) {
  // Only rules marked RunTimeGesture drop a loaded model; the others keep theirs until
  // LoadSettings runs again.
  if (settings_.RunTimeGesture && model_ && model_->Name == name) model_.reset();
  missingLogged_ = false;
  TryLoad();
}

void RuleGestureSimilarity::LoadSettings() {
  if (!Data) throw std::invalid_argument("a GestureSimilarity rule needs its settings in \"Data\"");
  engine::json::Json settings;
  try {
    settings = engine::json::Parse(*Data);
  } catch (const engine::json::JsonException& e) {
    throw std::invalid_argument(std::string("the \"Data\" of a GestureSimilarity rule is not JSON: ") + e.what());
  }
  if (!settings.is_object())
    throw std::invalid_argument("the \"Data\" of a GestureSimilarity rule is not a JSON object");
  settings_ = engine::json::FromJson<DataContainer>(settings);
  ShouldDrawGesture = settings_.ShouldDrawGesture;
  // TryLoad does nothing while a model is held, so the old one must go before the new name can
  // load.
  model_.reset();
  TryLoad();
}

}  // namespace model
