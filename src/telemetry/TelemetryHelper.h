#pragma once
// The editor event kind of a new tag or world.
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "telemetry/InsightsManager.h"

namespace telemetry {

struct TelemetryHelper {
  // std::invalid_argument "Unknown topic type" / "Unknown world type" outside the enumeration.
  static InsightsManager::EditorEventType GetAddTopicEventType(model::Topic::TopicTypeEnum type);
  static InsightsManager::EditorEventType GetAddWorldEventType(model::TopicWorld::WorldTypeEnum type);
};

}  // namespace telemetry
