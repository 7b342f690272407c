#include "player/tags/TagBehaviours.h"

#include "model/Topic.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/tags/TagPlayBehaviours.h"
#include "player/tags/TopicScript.h"

namespace player::TagBehaviours {

using Type = model::Topic::TopicTypeEnum;

std::optional<engine::Vector2> AttachTagBehaviour(TopicScript& topic, const DrawnContent& drawn) {
  switch (topic.Topic->Type) {
    case Type::Video2D:   // the flat video's player on drawn.video2D, its controls on drawn.controllers
    case Type::Slides2D:  // the slide show on drawn.slideshow, its controls on drawn.controllers
    case Type::QCM:       // the quiz on drawn.question
    case Type::Special:   // the score panel on drawn.score, the timer on drawn.timer
      return AttachPlayBehaviour(topic, drawn);
    default:
      return std::nullopt;
  }
}

void ControlClicked(TopicScript& topic, engine::SceneObject& control, ControllerTypeEnum type) {
  PlayControlClicked(topic, control, type);  // the tag controller component of the control takes it
}

bool AnswerClicked(engine::SceneObject& bubble) {
  return PlayAnswerClicked(bubble);  // the quiz's answer slots
}

void MakeMarkerDroppable(TopicScript& topic, engine::SceneObject& bubble) {
  Interaction3DHandler::MakeDroppable(topic, bubble);
}

}  // namespace player::TagBehaviours
