#pragma once
// Builds a tag's objects under its topic object: "Container" (placed from the document, Z
// negated, optionally turned to face the user at the centre), the "Bubble" holder with its
// clickable bubble, "Content" (and "ParentContent" for 3D tags) with the per-type drawing.
#include <memory>
#include <string>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {
class Material;
class Mesh;
class SceneObject;
class Texture2D;
}  // namespace engine

namespace model {
struct Topic;
}

namespace player {

class TopicScript;

struct ObjectHelper {
  // A width x height quad in the XY plane; the plain one is seen from -Z, the opposed one from +Z.
  static std::shared_ptr<engine::Mesh> CreatePlaneMesh(float width, float height, bool opposed);
  static engine::SceneObject* CreatePlane(const std::string& name, float width, float height,
                                          std::shared_ptr<engine::Material> material, bool opposed);
};

namespace TopicDrawing {

// The bubble: a light translucent shell round an opaque icon in the tag colour.
inline constexpr float BubbleRadius = 0.15f;

// The yaw (degrees) that turns a tag at (x, z) of the document towards the centre.
float AutoYaw(float x, float z);
// The Euler angles the tag object takes.
engine::Vector3 TagEulerAngles(const model::Topic& topic);
// Document position with Z negated.
engine::Vector3 TagPosition(const model::Topic& topic);
// The picture plane size: the longer side fits Size with KeepsProportion, else Size exactly.
engine::Vector2 GetPic2DPlaneSize(const model::Topic& topic, const engine::Texture2D* texture);

// Builds the whole tree of the tag; sets the tag's bubble and content.
void Prepare(TopicScript& tag);
engine::SceneObject* DrawBubble(TopicScript& tag, engine::SceneObject* container);
engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed);

}  // namespace TopicDrawing

}  // namespace player
