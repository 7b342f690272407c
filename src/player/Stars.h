#pragma once
// The floor circle of star slots and the flying star. The experience counts one slot per
// starable tag of each world it creates; the circle makes the slots when the experience starts;
// each won star flies for a second under the camera, then lands in the next free slot.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "model/TagStyle.h"

namespace engine {
class SceneObject;
}

namespace player {

class StarContainer : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> pendingStar;
  void AddStar(engine::SceneObject& star, const model::IconStyle& iconStyle);
};

class ExperienceScript;

class StarCircleScript : public engine::Component {
 public:
  engine::Handle<ExperienceScript> Experience;  // whose icon style the stars take
  int starAmount = 0;
  std::vector<engine::Handle<StarContainer>> containers;
  int starsObtained = 0;
  void Initialize();
  void AddStar();
  void Exit();
};

// The star of the experience's icon set, or the generic one.
engine::SceneObject* InstantiateStar(const model::IconStyle& iconStyle, engine::Transform* parent);
// "Generic", "GenericIO", ... as the template paths name the sets.
const char* IconSetName(model::IconSetsEnum set);
// Recolours the inner and outer parts of "IO" sets' stars.
void ColorStar(engine::SceneObject& star, const model::IconStyle& iconStyle);
// The slot, star and flying-star templates.
void RegisterStarTemplates();

}  // namespace player
