#pragma once
// The document object of a new scene, with its id, name and default colours.
#include <memory>
#include <string>

#include "model/TopicWorld.h"

namespace editor {

namespace SceneCreationHelper {

inline constexpr const char* DefaultWorldColor = "#999999";
inline constexpr const char* DefaultWorldSecondColor = "#DCDCDC";

// A new world of that type: a fresh id, the type's name ("Void", "Pic360", "Video360"), no
// rotation, an empty tag list; a Void world also gets the two gradient colours. No media.
std::shared_ptr<model::TopicWorld> CreateTopicWorldObject(model::TopicWorld::WorldTypeEnum type);
// A new random id, 8-4-4-4-12 lower-case hexadecimal.
std::string GetNewWorldId();

}  // namespace SceneCreationHelper

}  // namespace editor
