#pragma once
// The document object of a new tag for a scene: its id, its name (the first free "Type_n") and
// the values its type starts with; and where a tag placed in front of the main controller goes.
#include <memory>
#include <optional>
#include <string>

#include "engine/math/Vector3.h"
#include "model/Point3D.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace engine {
class Transform;
}

namespace editor {

namespace TagCreationHelper {

// How far in front of the main controller a new tag is placed, in metres.
inline constexpr float NewTagDistance = 2.5f;

// The defaults, a new id, the first free name in parentWorld (the editor passes the original copy
// of the scene), then the values of the type.
std::shared_ptr<model::Topic> CreateTopicObject(model::Topic::TopicTypeEnum topicType, const model::TopicWorld& parentWorld);
// A new random id (the type plays no part).
std::string GetNewTagId(model::Topic::TopicTypeEnum topicType);
// "{type}_{n}" with the smallest n from 1 that no tag of parentWorld is named (a tag without a
// name goes by its id).
std::string GetNewTagName(model::Topic::TopicTypeEnum type, const model::TopicWorld& parentWorld);

// The document position of a tag placed 2.5 m along the ray (origin, forward) in world space, for
// a scene whose object is worldObject: the point in the scene's local space with Z negated.
model::Point3D NewTagPosition(const engine::Vector3& origin, const engine::Vector3& forward, const engine::Transform& worldObject);
// The same along the main controller; none when there is no main controller.
std::optional<model::Point3D> NewTagPositionFromMainController(const engine::Transform& worldObject);

}  // namespace TagCreationHelper

}  // namespace editor
