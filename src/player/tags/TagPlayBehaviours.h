#pragma once
// The playing components of the tag types that have them: quiz panels, score panels, timers,
// slide shows and flat videos, with the playback controls of videos and slide shows. Called with
// a drawn tag's content object (its "Content"); other types are left as drawn.
namespace engine {
class SceneObject;
}

namespace player {

class TopicScript;

void AttachPlayBehaviour(TopicScript& tag, engine::SceneObject* content);

// The quiz template and the video plane template "3DObject/Prefabs/SpecificTags/Video2D/Video2D".
void RegisterPlayBehaviourTemplates();

}  // namespace player
