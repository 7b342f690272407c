#pragma once
// The loading page: its loading line says whether the application is loading, migrating its
// stored data or extracting packaged experiences (with the extraction's progress), updated every
// frame. The step views of an experience's preparation come with the player.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Slider;
class Text;
}  // namespace engine

namespace app {

class Loading : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> IconObject;
  engine::Handle<engine::Text> LoadingTextObject;
  // Holds one text and one slider.
  engine::Handle<engine::SceneObject> ExtractionFilesObject;

  void Update() override;
};

}  // namespace app
