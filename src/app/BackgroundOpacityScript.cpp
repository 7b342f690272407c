/*
 * Polls the application state every frame and, on a change, replaces only the alpha of the image's
 * current colour.
 */
#include "app/BackgroundOpacityScript.h"

#include "app/MainScript.h"
#include "engine/ui/Image.h"

namespace app {

void BackgroundOpacityScript::Update() {
  const ApplicationState state = MainScript::State();
  if (currentState == state) return;
  currentState = state;
  if (engine::Image* image = _backgroundImage.get()) {
    engine::Color c = image->color();
    c.a = BackgroundOpacity(state);
    image->set_color(c);
  }
}

}  // namespace app
