/*
 * Makes a scene's document object in memory, ready to receive tags; adding it to an experience is
 * left to the caller.
 */
#include "editor/SceneCreationHelper.h"

#include "engine/core/Uuid.h"
#include "engine/json/EnumNames.h"
#include "model/DocumentJson.h"

namespace editor::SceneCreationHelper {

std::shared_ptr<model::TopicWorld> CreateTopicWorldObject(model::TopicWorld::WorldTypeEnum type) {
  auto world = std::make_shared<model::TopicWorld>(type);
  world->Id = GetNewWorldId();
  // A type without an enum name gives an empty name.
  world->Name = std::string(engine::json::EnumName(type).value_or(""));
  world->Rotation = model::Point3D{0, 0, 0};
  // Present but empty, as opposed to no list.
  world->Topics = model::TopicList{};
  if (type == model::TopicWorld::WorldTypeEnum::Void) {
    world->Color = DefaultWorldColor;
    world->SecondColor = DefaultWorldSecondColor;
  }
  return world;
}

std::string GetNewWorldId() { return engine::NewUuid(); }

}  // namespace editor::SceneCreationHelper
