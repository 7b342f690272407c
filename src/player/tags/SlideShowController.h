#pragma once
// The picture sequence of a slide-show tag: one slide object per picture, the first visible;
// Prev and Next move through them, and a started show with a timing list shows slide k + 1 at
// entry k of the list (milliseconds from the start of the show). Starting the show again while
// its timings run starts them again from the beginning.
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "player/tags/TagControllerScript.h"

namespace engine {
class SceneObject;
}

namespace player {

class TopicScript;

class SlideshowController : public engine::Component, public ITagControlTarget {
 public:
  std::optional<std::vector<int>> SlideSequence;  // none when the tag's list is empty
  std::vector<engine::Handle<engine::SceneObject>> pictures;
  int nbPictures = 0;
  int currentPicture = 0;
  bool isStarted = false;
  engine::Handle<engine::SceneObject> prevButton, nextButton;
  engine::Handle<player::TopicScript> TopicScript;

  bool IsFinished() const { return isStarted && nbPictures > 0 && currentPicture == nbPictures - 1; }

  void AddPicture(engine::SceneObject* slide);
  void BeginSlideshow();
  engine::SceneObject* FirstPicture();
  engine::SceneObject* NextPicture();
  engine::SceneObject* PrevPicture();
  void SetPicture(int index);
  void RedrawSlidesBorder();
  engine::Routine DisplaySequence(int index);

  void ControllerTriggered(TagControllerScript::ControllerTypeEnum controlType) override;
  // Begins the show when its tag activates (a tag without a bubble: when it appears).
  void Update() override;

 private:
  engine::SceneObject* Current() const;
  std::vector<engine::RoutineHandle> sequence_;
  TagActivationWatch watch_;
};

}  // namespace player
