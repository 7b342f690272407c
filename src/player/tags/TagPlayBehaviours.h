#pragma once
// The playing components of the tag types that have them, joined to the objects the drawing made
// (TagBehaviours calls these): quiz panels, score panels, timers, slide shows and flat videos,
// with the playback controls of videos and slide shows.
#include <optional>

#include "engine/math/Vector2.h"
#include "player/tags/TagBehaviours.h"

namespace engine {
class SceneObject;
}

namespace player {

class TopicScript;

// The score panel answers its opened size.
std::optional<engine::Vector2> AttachPlayBehaviour(TopicScript& tag, const TagBehaviours::DrawnContent& drawn);
// A control's bubble was clicked: its TagControllerScript takes it.
void PlayControlClicked(TopicScript& tag, engine::SceneObject& control, ControllerTypeEnum type);
// A quiz answer's bubble was clicked: true when it is one (the quiz took or refused the click).
bool PlayAnswerClicked(engine::SceneObject& bubble);

}  // namespace player
