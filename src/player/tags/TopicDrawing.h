#pragma once
// Builds a tag's objects under its topic object: "Container" (placed from the document, Z
// negated, optionally turned to face the user at the centre), the "Bubble" holder with its
// clickable bubble, type icon and caption, "Content" (and "ParentContent" for 3D tags) with the
// per-type drawing: information panel, picture (still or GIF), flat video plane, slide show,
// playback controls, quiz, score and timer holders, text label, marker picture.
#include <memory>
#include <string>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "player/tags/TagBehaviours.h"

namespace engine {
class AnimatorController;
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

// The bubble: a light translucent shell with the type icon in front of it.
inline constexpr float BubbleRadius = 0.15f;
// The icon sits inside the shell, nearer the viewer than its centre so it draws over the shell.
inline constexpr float IconDepth = 0.05f;
inline constexpr const char* ContentAppearPath = "3DObject/Animations/TagContent/ContentAppear";
// Seconds the content takes to open or close.
inline constexpr float ContentAppearSeconds = 0.25f;

// The yaw (degrees) that turns a tag at (x, z) of the document towards the centre.
float AutoYaw(float x, float z);
// The Euler angles the tag object takes.
engine::Vector3 TagEulerAngles(const model::Topic& topic);
// The document's Scale, (1, 1, 1) without one.
engine::Vector3 TagScale(const model::Topic& topic);
// Document position with Z negated.
engine::Vector3 TagPosition(const model::Topic& topic);
// The picture plane size: the longer side fits Size with KeepsProportion, else Size exactly.
engine::Vector2 GetPic2DPlaneSize(const model::Topic& topic, const engine::Texture2D* texture);
// A slide's size: with KeepsProportion the longer side fits Size, else Size.
engine::Vector2 GetSlideShowPictureDimensions(const engine::Texture2D& texture, const model::Topic& topic);
// Bubbles that follow the corner of their opening content.
bool HasMovingBubble(const model::Topic& topic);
// Bool "isOpened": the object grows from scale 0 to 1 (open) and back (closed).
std::shared_ptr<engine::AnimatorController> ContentAppearController();

// Builds the whole tree of the tag; sets the tag's bubble and content.
void Prepare(TopicScript& tag);
engine::SceneObject* DrawBubble(TopicScript& tag, engine::SceneObject* container);
engine::SceneObject* DrawBorder(float width, float height, engine::SceneObject* content, bool opposed);
// The picture plane "Pic2D" under content (still picture, or a GIF sized once it is decoded).
engine::SceneObject* DrawPic2DContent(TopicScript& tag, engine::SceneObject* content, bool addAnimator, bool addBorder);
// The player's flat video ("Video2D", a 1 x 1 plane sized once its picture is known) and slide
// show ("Slideshow", one plane per stored slide); nothing without a stored media.
void DrawVideo2DContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn);
void DrawSlideshowContent(TopicScript& tag, engine::SceneObject* content, TagBehaviours::DrawnContent& drawn);
// "Controllers" with the type's controls, or none when the type has no controls.
engine::SceneObject* DrawControllers(TopicScript& tag);
engine::SceneObject* DrawController(TopicScript& tag, ControllerTypeEnum type, engine::SceneObject* parent);
// The content opens and closes with its animator; the bubble goes to the open content's corner.
void AddMovingAnimation(TopicScript& tag, float openedWidth, float openedHeight, engine::SceneObject* content);
void AddBubbleDisappearanceAnimation(TopicScript& tag, engine::SceneObject* content);
void AddBubbleDisappearReappearAnimation(TopicScript& tag, engine::SceneObject* content);
// Sizes the flat video to its texture once there is one; true when sized.
bool TrySizeVideo(TopicScript& tag);
void Resize2DVideoTopic(TopicScript& tag, float width, float height);
// Marker and 3D tags listed as a drop target by a 3D tag of the same world.
bool IsTarget(const TopicScript& tag);
// The slide count stored with the tag's slide show; 0 when it cannot be read.
int GetSlideCount(const TopicScript& tag);

}  // namespace TopicDrawing

}  // namespace player
