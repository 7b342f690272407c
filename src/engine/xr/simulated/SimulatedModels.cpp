#include "engine/xr/simulated/SimulatedModels.h"

#include <stdexcept>

namespace engine {

XRButtonSet Buttons(std::initializer_list<XRButton> list) {
  XRButtonSet s;
  for (XRButton b : list) s.set(static_cast<size_t>(b));
  return s;
}

namespace {
using B = XRButton;

std::vector<SimulatedModel> Make() {
  const XRButtonSet touch = Buttons({B::Trigger, B::Grip, B::Primary, B::Secondary, B::Primary2DAxisClick,
                                     B::Primary2DAxisTouch});
  const XRButtonSet touchLeft = touch | Buttons({B::Menu});
  const XRButtonSet volume = Buttons({B::VolumeUp, B::VolumeDown});
  std::vector<SimulatedModel> m;
  // Touch controllers, tracked hands, volume keys.
  m.push_back({"Oculus Quest", "Oculus Touch Controller", true, true, true, touchLeft, touch, volume, false, true,
               true, true});
  // One 3-degree remote (right hand unless the script moves it), touchpad, back button.
  const XRButtonSet remote = Buttons({B::Trigger, B::Secondary, B::Primary2DAxisClick, B::Primary2DAxisTouch});
  m.push_back({"Oculus Go", "Oculus Go Controller", false, true, false, remote, remote, volume, true, false, false,
               true});
  // Desktop VR through a PC runtime: touch controllers, no hands.
  m.push_back({"Oculus Rift S", "Oculus Touch Controller", true, true, true, touchLeft, touch, {}, false, true,
               false, false});
  // Pico: TRIGGER, the touchpad click, APP (Menu), and on the Neo the face and grip keys.
  const XRButtonSet neo = Buttons({B::Trigger, B::Grip, B::Primary, B::Secondary, B::Menu, B::Primary2DAxisClick,
                                   B::Primary2DAxisTouch});
  m.push_back({"Pico Neo 3", "PicoXR Controller", true, true, true, neo, neo, volume, false, true, false, false});
  const XRButtonSet g2 = Buttons({B::Trigger, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch});
  m.push_back({"Pico G2 4K", "Pico G2 Controller", false, true, false, g2, g2, volume, true, false, false, false});
  // Vive Wave: trigger, touchpad, menu; the headset has a menu key of its own.
  const XRButtonSet wave = Buttons({B::Trigger, B::Grip, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch});
  m.push_back({"Vive Focus Plus", "Wave Controller", true, true, true, wave, wave, Buttons({B::Menu}) | volume,
               true, false, false, false});
  m.push_back({"VR Test Mock", "Wave Controller", true, true, true, wave, wave, Buttons({B::Menu}), true, false,
               false, false});
  return m;
}
}  // namespace

const std::vector<SimulatedModel>& SimulatedModels() {
  static const std::vector<SimulatedModel> models = Make();
  return models;
}

const SimulatedModel& SimulatedModelNamed(const std::string& model) {
  for (const auto& m : SimulatedModels())
    if (m.model == model) return m;
  throw std::invalid_argument("unknown simulated headset model \"" + model + "\"");
}

}  // namespace engine
