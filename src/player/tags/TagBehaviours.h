#pragma once
// Where the components that make a drawn tag behave (quiz, score, timer, flat video, slide show,
// playback controls) join the objects the drawing builds. The drawing calls these once per tag,
// after its content is drawn, and on clicks; tag types without a playing component stay as drawn.
#include <optional>

#include "engine/math/Vector2.h"

namespace engine {
class SceneObject;
}

namespace player {

class TopicScript;

// The playback controls, in the order of the document's control types.
enum class ControllerTypeEnum { Play = 0, Pause = 1, Stop = 2, Next = 3, Prev = 4 };

namespace TagBehaviours {

// The objects a type's behaviour lives on; those the type does not draw stay null.
struct DrawnContent {
  engine::SceneObject* content = nullptr;      // "Content"
  engine::SceneObject* video2D = nullptr;      // "Video2D": a 1 x 1 plane with its own material
  engine::SceneObject* slideshow = nullptr;    // "Slideshow": slide planes "0", "1", ... (only "0" shown)
  engine::SceneObject* controllers = nullptr;  // "Controllers": "Play", "Pause", "Stop" or "Prev", "Next"
  engine::SceneObject* question = nullptr;     // "QuestionTag"
  engine::SceneObject* score = nullptr;        // "Score<n>"
  engine::SceneObject* timer = nullptr;        // "Timer" with its CaptionScript
};

// Attaches the type's behaviour. May answer the opened size of a content whose size only the
// behaviour knows (the score panel); the drawing then lets the content open to that size.
std::optional<engine::Vector2> AttachTagBehaviour(TopicScript& topic, const DrawnContent& drawn);

// A playback control's bubble was clicked; control is the control's object (named after its type).
void ControlClicked(TopicScript& topic, engine::SceneObject& control, ControllerTypeEnum type);

// A bubble was clicked: true when it is a quiz answer slot (the quiz took the click, or refused
// it because it no longer accepts answers), so the tag itself is not triggered.
bool AnswerClicked(engine::SceneObject& bubble);

// A marker that a 3D tag of its world takes as drop target: the 3D grab handler of the settings'
// hand mode joins its bubble.
void MakeMarkerDroppable(TopicScript& topic, engine::SceneObject& bubble);

}  // namespace TagBehaviours

}  // namespace player
