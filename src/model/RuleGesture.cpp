#include "model/RuleGesture.h"

#include "engine/core/Log.h"
#include "model/DocumentJson.h"
#include "model/IExperiencePlayer.h"

namespace model {

bool AbstractRuleGesture::IsObject3DComponent(const ITopicScript* topicScript) {
  if (topicScript->IsObject3D()) return true;
  engine::Log::Error("Gesture Rule attached to a non 3Dobject topic");
  return false;
}

// The component does not report a performed gesture yet, so nothing is
// recorded and no comparison is made: both rules stay not valid.
bool RuleGestureRecord::IsValid(const ITopicScript* topicScript) const {
  if (!topicScript) return false;
  if (!IsObject3DComponent(topicScript)) return false;
  return false;
}

void RuleGestureRecord::LoadSettings() { modelName_ = Data ? *Data : DefaultModelName; }

bool RuleGestureSimilarity::IsValid(const ITopicScript* topicScript) const {
  if (!topicScript) return false;
  // No model gesture is loaded yet.
  return false;
}

void RuleGestureSimilarity::ReloadGesture(const std::string&) {}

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
}

}  // namespace model
