/*
 * Builds a new scene that is ready to receive tags: Topics is engaged in both cases, so callers
 * can append without testing it first.
 */
#include "model/TopicWorld.h"

namespace model {

std::shared_ptr<TopicWorld> TopicWorld::CreateDefault(WorldTypeEnum type, std::optional<TopicList> topics) {
  auto world = std::make_shared<TopicWorld>(type);
  world->Id = "";
  world->Color = "#999999";
  world->SecondColor = "#DCDCDC";
  world->Rotation = Point3D(0, 0, 0);
  world->VideoVolume = 1;
  world->SoundVolume = 1;
  world->Topics = topics ? std::move(*topics) : TopicList{};
  return world;
}

}  // namespace model
