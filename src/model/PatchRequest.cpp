/*
 * Checks the ids a target needs, world before topic, so a topic target lacking both reports the
 * missing world id.
 */
#include "model/PatchRequest.h"

namespace model {

Target::Target(TargetTypeEnum type, std::optional<std::string> worldId, std::optional<std::string> topicId)
    : type_(type) {
  if ((type == TargetTypeEnum::World || type == TargetTypeEnum::Topic) && !worldId)
    throw ArgumentNullException(MissingWorldId);
  worldId_ = std::move(worldId);
  if (type == TargetTypeEnum::Topic && !topicId) throw ArgumentNullException(MissingTopicId);
  topicId_ = std::move(topicId);
}

}  // namespace model
