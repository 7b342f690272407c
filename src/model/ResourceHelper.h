#pragma once
#include <memory>
#include <optional>
#include <string>

#include "model/Resource.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace model {

class ResourceManifest;

namespace ResourceHelper {

// The resource type of a tag's Media. Door and Text tags have no media
// (std::invalid_argument); Mic, Special and unknown types are out of range
// (std::out_of_range).
ResourceType GetResourceTypeOfTag(Topic::TopicTypeEnum tagType);
// Pic360 and Video360 for those worlds, nothing for Void.
std::optional<ResourceType> GetResourceTypeOfScene(TopicWorld::WorldTypeEnum worldType);
// The resource of that media name, or null for no name, an empty name or a
// name not in the index (an empty name does not build the index).
std::shared_ptr<Resource> GetMediaData(const std::optional<std::string>& name, const ResourceManifest& manifest);

}  // namespace ResourceHelper
}  // namespace model
