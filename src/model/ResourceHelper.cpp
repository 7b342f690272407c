/*
 * Maps tag kinds and scene kinds to the resource type of their media, and looks media up by name
 * in a manifest. It holds no state of its own.
 */
#include "model/ResourceHelper.h"

#include <stdexcept>

#include "model/ResourceManifest.h"

namespace model::ResourceHelper {

ResourceType GetResourceTypeOfTag(Topic::TopicTypeEnum tagType) {
  using T = Topic::TopicTypeEnum;
  switch (tagType) {
    case T::Info:
    case T::Image2D:
    case T::QCM:
    case T::Marker: return ResourceType::Pic2D;
    case T::Video2D: return ResourceType::Video2D;
    case T::Slides2D: return ResourceType::Slideshow;
    case T::Object3D: return ResourceType::Object3D;
    case T::Audio: return ResourceType::Sound;
    case T::Door:
    case T::Text: throw std::invalid_argument("a Door or Text tag has no media");
    // Unlisted values leave the switch and reach the throw below, so a new tag type fails loudly
    // until it gets a case here.
    default: break;
  }
  throw std::out_of_range("no resource type for the tag type " + std::to_string(static_cast<int>(tagType)));
}

std::optional<ResourceType> GetResourceTypeOfScene(TopicWorld::WorldTypeEnum worldType) {
  switch (worldType) {
    case TopicWorld::WorldTypeEnum::Pic360: return ResourceType::Pic360;
    case TopicWorld::WorldTypeEnum::Video360: return ResourceType::Video360;
    default: return std::nullopt;
  }
}

std::shared_ptr<Resource> GetMediaData(const std::optional<std::string>& name, const ResourceManifest& manifest) {
  if (!name || name->empty()) return nullptr;
  // The first lookup builds the manifest's index, so a ResourceIndexException can come out of this
  // call.
  const auto& index = manifest.ResourcesById();
  auto it = index.find(*name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace model::ResourceHelper
