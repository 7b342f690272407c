/*
 * Prepares the document object of a new tag and works out where it goes. Creation layers the
 * values: common defaults from TagHelper, then id and name, then what the type needs. Placement is
 * separate: it follows the main controller's aim and converts the point to the scene's document
 * coordinates, and the caller joins the two.
 */
#include "editor/TagCreationHelper.h"

#include "devices/DeviceHelper.h"
#include "devices/VRControllerScript.h"
#include "editor/TagHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/Uuid.h"
#include "engine/json/EnumNames.h"
#include "model/DocumentJson.h"

namespace editor::TagCreationHelper {

using Type = model::Topic::TopicTypeEnum;

std::shared_ptr<model::Topic> CreateTopicObject(Type topicType, const model::TopicWorld& parentWorld) {
  auto topic = TagHelper::CreateDefaultTopic(topicType);
  // Must follow the defaults, which set the id to an empty string.
  topic->Id = GetNewTagId(topicType);
  topic->set_Name(GetNewTagName(topicType, parentWorld));
  switch (topicType) {
    case Type::Info:
      topic->KeepsProportion = false;
      topic->IsOpened = true;
      break;
    case Type::Image2D:
    case Type::Video2D:
    case Type::Slides2D:
    case Type::Object3D: topic->IsOpened = true; break;
    case Type::QCM:
      // The cast succeeds because CreateDefaultTopic makes an ExerciseTag for this type. Four
      // blank answers with ids 1 to 4 are added only when there are none.
      if (auto* quiz = dynamic_cast<model::ExerciseTag*>(topic.get()); quiz && quiz->Answers.empty())
        for (int id = 1; id <= 4; ++id) {
          model::ExerciseTag::Answer answer;
          answer.Id = id;
          quiz->Answers.push_back(answer);
        }
      topic->IsOpened = true;
      break;
    case Type::Mic:
      topic->ShowOutputText = true;
      topic->MicMode = model::Topic::MicModeEnum::ListenRecognize;
      topic->RecognizeLang = "fr-FR";
      break;
    case Type::Special:
      // Attributes that the defaults already supplied are kept.
      if (!topic->SpecialAttributs) {
        model::Topic::SpecialAttributes a;
        a.ShowStars = a.ShowScenes = a.ShowTags = true;
        a.Duration = 10000;
        topic->SpecialAttributs = a;
      }
      break;
    default: break;  // doors, audio, text and marker tags keep the defaults
  }
  return topic;
}

std::string GetNewTagId(Type) { return engine::NewUuid(); }

std::string GetNewTagName(Type type, const model::TopicWorld& parentWorld) {
  const std::string prefix = std::string(engine::json::EnumName(type).value_or("")) + "_";
  // Null entries are skipped, and a scene without a tag list has every name free.
  auto taken = [&](const std::string& name) {
    if (!parentWorld.Topics) return false;
    for (const auto& t : *parentWorld.Topics)
      if (t && t->Name() == name) return true;
    return false;
  };
  // Ends because the list is finite. Gaps are filled: with numbers 1 and 3 taken, the result is 2.
  for (int n = 1;; ++n)
    if (auto name = prefix + std::to_string(n); !taken(name)) return name;
}

model::Point3D NewTagPosition(const engine::Vector3& origin, const engine::Vector3& forward, const engine::Transform& worldObject) {
  // forward must have length 1 for the distance to hold; it is not normalised here.
  const engine::Vector3 p = origin + forward * NewTagDistance;
  const engine::Vector3 q = worldObject.InverseTransformPoint(p);
  // For an unmoved, unscaled scene, origin (0, 1.5, 0) and forward (0, 0, 1) give (0, 1.5, 2.5),
  // stored as (0, 1.5, -2.5).
  return {q.x, q.y, -q.z};
}

std::optional<model::Point3D> NewTagPositionFromMainController(const engine::Transform& worldObject) {
  auto* controller = devices::ControllerHelper::GetMainControllerObject();
  if (!controller) return std::nullopt;
  const auto& t = controller->transform();
  // The pointer's own aim where it has one (a hand's ray, the mouse ray on the desktop).
  engine::Vector3 forward = t.forward();
  if (auto* pointer = controller->GetComponentInChildren<devices::VRControllerScript>(true)) forward = pointer->GetControllerForward();
  // A zero aim stays zero, which puts the tag at the controller itself.
  if (forward.sqrMagnitude() > 0) forward = forward.normalized();
  return NewTagPosition(t.position(), forward, worldObject);
}

}  // namespace editor::TagCreationHelper
