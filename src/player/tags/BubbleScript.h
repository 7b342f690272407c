#pragma once
// The clickable round bubble of a tag (also a playback control or a marker picture): its own
// idle and hovered materials, the hover look, the click dispatch and the glide to the corner of
// its opening content.
#include <memory>
#include <optional>
#include <string>

#include "devices/IInteractable.h"
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/ui/EventInterfaces.h"
#include "player/tags/TagBehaviours.h"

namespace engine {
class Material;
class SceneObject;
}  // namespace engine

namespace player {

class TopicScript;

class BubbleScript : public engine::Component,
                     public devices::IInteractable,
                     public engine::IPointerEnterHandler,
                     public engine::IPointerExitHandler {
 public:
  static constexpr float IdleAlpha = 50 / 255.0f;
  static constexpr float SelectedAlpha = 150 / 255.0f;

  // Set on playback-control bubbles only.
  std::optional<ControllerTypeEnum> controllerType;
  engine::Handle<TopicScript> topicScript;
  std::shared_ptr<engine::Material> idleMaterial;
  std::shared_ptr<engine::Material> selectedMaterial;
  bool isPicture = false;
  bool moves = false;
  float xcornerPos = 0, ycornerPos = 0;
  engine::Handle<engine::SceneObject> icon;
  engine::Handle<engine::SceneObject> contentObject;  // whose scale the glide follows

  void Start() override;
  void Update() override;
  // A picture bubble lets go of its texture; the texture itself lives on while another material
  // (the preloaded pictures) holds it.
  void OnDestroy() override;
  void SelectionEnter();
  void SelectionLeave();
  // A quiz answer goes to its quiz, a playback control to its tag's controls; any other bubble
  // reports the click and triggers its tag.
  virtual void SelectionClick();
  // The 3D pointers hover a bubble as an interactable; its click arrives as a pointer click
  // (BubbleClick), so select is not handled here.
  void OnHoverEntered() override { SelectionEnter(); }
  void OnHoverExited() override { SelectionLeave(); }
  void OnPointerEnter(engine::PointerEventData&) override { SelectionEnter(); }
  void OnPointerExit(engine::PointerEventData&) override { SelectionLeave(); }

  void SetColor(const std::string& hexColor);
  void SetColor(const engine::Color& c);
  void SetCornerPos(float x, float y) {
    xcornerPos = x;
    ycornerPos = y;
  }
  // Children of the icon named like "inner" take inner, those like "outer" take outer.
  void SetIconColor(const engine::Color& inner, const engine::Color& outer);

 private:
  void Show(const std::shared_ptr<engine::Material>& m);
};

// Bubbles and their icons draw after the transparent contents they sit on (panels, pictures),
// whatever their distances.
inline constexpr int BubbleRenderQueue = 3005;
inline constexpr int IconRenderQueue = 3010;
// The two bubble looks; each bubble takes its own copies.
std::shared_ptr<engine::Material> BubbleMaterial();
std::shared_ptr<engine::Material> BubbleSelectedMaterial();

}  // namespace player
