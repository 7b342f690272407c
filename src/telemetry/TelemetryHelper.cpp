/*
 * Maps the type of an added topic or world to its editor event, one case for each type.
 */
#include "telemetry/TelemetryHelper.h"

#include <stdexcept>

namespace telemetry {

using E = InsightsManager::EditorEventType;

E TelemetryHelper::GetAddTopicEventType(model::Topic::TopicTypeEnum type) {
  using T = model::Topic::TopicTypeEnum;
  // There is no default label, so a compiler that checks switches can warn when an enumerator is
  // added without a case here.
  switch (type) {
    case T::Door: return E::AddDoorTopic;
    case T::Info: return E::AddInfoTopic;
    case T::Image2D: return E::AddPicTopic;
    case T::Video2D: return E::AddVideoTopic;
    case T::Slides2D: return E::AddSlideTopic;
    case T::Object3D: return E::Add3DObjectTopic;
    case T::QCM: return E::AddQuizTopic;
    case T::Mic: return E::AddMicTopic;
    case T::Audio: return E::AddAudioTopic;
    case T::Text: return E::AddTextTopic;
    case T::Marker: return E::AddMarkerTopic;
    case T::Special: return E::AddSpecialTopic;
  }
  // Reached by a number cast to the enumeration or a type without a case; nothing falls back to
  // another event kind.
  throw std::invalid_argument("Unknown topic type");
}

E TelemetryHelper::GetAddWorldEventType(model::TopicWorld::WorldTypeEnum type) {
  using W = model::TopicWorld::WorldTypeEnum;
  switch (type) {
    case W::Void: return E::AddVoidWorld;
    case W::Pic360: return E::AddPic360World;
    case W::Video360: return E::AddVideo360World;
  }
  throw std::invalid_argument("Unknown world type");
}

}  // namespace telemetry
