#pragma once
// The application's styled interface components: button, icon, on/off switch, drop-down opener,
// phone/default layout switches, sprite-swapping toggle, scroll-bar buttons, masked text mirror,
// drag sink, canvas cycler, the Arabic text fixer and the picture-file-to-sprite loader.
// Main thread only; each keeps no state beyond its component.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/MorvelRatioResponsiveScript.h"
#include "devices/GazeWidgets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Selectable.h"

namespace engine {
class Button;
class HorizontalLayoutGroup;
class Image;
class LayoutElement;
class Scrollbar;
class SceneObject;
class Sprite;
class Text;
class Transform;
class Canvas;
}  // namespace engine

namespace app {

class MorvelComponentScript : public engine::Component {
 public:
  bool _isStandAlone = false;
  void Update() override;
  // UpdateComponentDisplay, then (when asked) a layout rebuild of the component's rectangle.
  void UpdateDisplay(bool markLayoutForRebuild);
  virtual void UpdateComponentDisplay() = 0;
};

enum class IconSizeEnum { Small = 32, Large = 40, Custom = 41 };

class MorvelIconScript : public MorvelComponentScript {
 public:
  std::shared_ptr<engine::Sprite> IconImage;
  engine::Color IconColor = engine::Color::white();
  IconSizeEnum IconSize = IconSizeEnum::Small;
  float CustomWidth = 0, CustomHeight = 0;
  struct IconInternalReferences {
    engine::Handle<engine::Image> Icon;
    engine::Handle<engine::LayoutElement> LayoutElement;
  } _iconInternalReferences;
  void UpdateComponentDisplay() override;
};

struct MorvelButtonColors {
  engine::Color TextColor = engine::Color::white();
  engine::Color IconColor = engine::Color::white();
  engine::ColorBlock BackgroundColors = engine::ColorBlock::defaultColorBlock();
};

class MorvelButtonScript : public MorvelComponentScript {
 public:
  bool Disabled = false;
  std::shared_ptr<engine::Sprite> StartIcon, EndIcon;
  MorvelButtonColors ButtonColors;
  // The "Main UI" key of the label.
  std::string ButtonText;
  struct ButtonInternalReferences {
    engine::Handle<MorvelIconScript> StartIcon, EndIcon;
    engine::Handle<engine::HorizontalLayoutGroup> LayoutController;
    engine::Handle<engine::Text> ButtonText;
    engine::Handle<engine::Button> Button;
  } _buttonInternalReferences;
  const std::string& CustomButtonText() const { return customText_; }
  void set_CustomButtonText(const std::string& text) { customText_ = text; }
  void UpdateComponentDisplay() override;
  // Makes a page's button a styled, self-redrawing one whose label shows the text of the "Main UI"
  // key, keeping the button's colours and its label's colour.
  static MorvelButtonScript* AddTo(engine::Button* button, const std::string& key);

  // A new language redraws the label at once.
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::string customText_;
  engine::ScopedSubscription localeChanged_;
};

class MorvelSwitchButtonScript : public MorvelComponentScript, public devices::ISwitchControl {
 public:
  // A page's switch: a styled button whose knob sits at its end while on, at its start while
  // off, labelled by the "Main UI" keys of both states.
  static MorvelSwitchButtonScript* Create(engine::Transform* parent, const std::string& name, const std::string& onKey,
                                          const std::string& offKey, engine::Vector2 anchor, engine::Vector2 position,
                                          engine::Vector2 size);
  // A knob: a white disc.
  static std::shared_ptr<engine::Sprite> Knob();

  bool _isOnByDefault = false;
  engine::Color _primaryColor = engine::Color::white(), _secondaryColor = engine::Color::black();
  std::string _onText, _offText;  // "Main UI" keys
  std::shared_ptr<engine::Sprite> _icon;
  engine::Event<bool> _onClick;
  struct SwitchInternalReferences {
    engine::Handle<MorvelButtonScript> ButtonScript;
    std::shared_ptr<engine::Sprite> RoundSprite;
    engine::Handle<engine::Image> StartInsideIcon, EndInsideIcon;
  } _switchInternalReferences;
  bool _isOn = false;

  void Start() override;
  void SetState(bool on) override;
  void SetDisabled(bool disabled);
  void SetInteractable(bool on) override { SetDisabled(!on); }
  void OnInternalClick();
  void UpdateComponentDisplay() override;
  // Redraws done (tests).
  int redraws = 0;

 private:
  engine::ScopedSubscription click_;
};

class MorvelDropdownScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> _optionsContainer;
  std::string _blockerPrefab;
  engine::Handle<engine::Canvas> _parentCanvas;
  engine::Handle<engine::SceneObject> _blocker;
  bool _isOpenSwitch = false;
  void Start() override;
  void OnDestroy() override;
  void SwitchDropdownOpening();
  void Hide();

  // The pages' blocker: a clear button over the whole canvas, under the options.
  static constexpr const char* BlockerTemplate = "Gui/Prefabs/Shared/DropdownBlocker";
  static void RegisterBlockerTemplate();
  // Makes container draw over its page and the blocker, and take the device's pointers.
  static void MakeOptionsContainer(engine::SceneObject* container);
};

class DisableOnMobileScript : public MorvelRatioResponsiveScript {
 public:
  engine::Handle<engine::SceneObject> target;
  void OnPhoneScreenMode() override;
  void OnDefaultScreenMode() override;
};

class EnableOnMobileScript : public MorvelRatioResponsiveScript {
 public:
  engine::Handle<engine::SceneObject> target;
  void OnPhoneScreenMode() override;
  void OnDefaultScreenMode() override;
};

class LayoutResponsivenessScript : public MorvelRatioResponsiveScript {
 public:
  engine::Handle<engine::SceneObject> _verticalLayout, _horizontalLayout;
  void OnPhoneScreenMode() override;
  void OnDefaultScreenMode() override;
};

class ToggleSpriteSwap : public engine::Component {
 public:
  engine::Handle<engine::Image> targetImage;
  std::shared_ptr<engine::Sprite> onSprite, offSprite;
  bool isOn = false;
  engine::Event<bool> onValueChanged;
  engine::Handle<engine::Button> button;
  bool IsOn() const { return isOn; }
  void set_IsOn(bool value);
  void Initialize(bool value);
  void Start() override;

 private:
  void Set(bool value, bool notify);
  engine::ScopedSubscription click_;
};

class ScrollbarButtonScript : public engine::Component {
 public:
  enum class ButtonDirection { Up = 0, Down = 1 };
  engine::Handle<engine::Scrollbar> _scrollbar;
  ButtonDirection _buttonDirection = ButtonDirection::Up;
  void OnClick();
};

// Shows the up and down buttons while its scroll bar is enabled.
class ScrollbarAutoHideHandlerScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> upButton, downButton;
  void OnEnable() override { Show(true); }
  void OnDisable() override { Show(false); }

 private:
  void Show(bool shown);
};

class CopyTextWithChars : public engine::Component {
 public:
  std::string characterToUse = "*";
  engine::Handle<engine::Text> textToCopy;
  void Start() override;
  void Update() override;

 private:
  void Copy();
  engine::Handle<engine::Text> own_;
  std::optional<std::string> last_;
};

// Swallows scroll and drag events so that the scroll views above do not move.
class DragInterceptorScript : public engine::Component,
                              public engine::IScrollHandler,
                              public engine::IInitializePotentialDragHandler,
                              public engine::IBeginDragHandler,
                              public engine::IDragHandler {
 public:
  void OnScroll(engine::PointerEventData&) override {}
  void OnInitializePotentialDrag(engine::PointerEventData&) override {}
  void OnBeginDrag(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData&) override {}
};

class SwitchUI : public engine::Component {
 public:
  std::vector<engine::Handle<engine::SceneObject>> canvas;
  int currentIndex = 0;
  void NextUI();
};

// Interface texts with Arabic letters: vowel marks hidden and Hindu digits; the letters' joined
// forms and right-to-left order come from the engine's text shaping when drawn.
class ArabicStringFixerScript : public engine::Component {
 public:
  std::vector<engine::Handle<engine::Text>> textsToFix;
  static bool NeedsFix(const std::string& text);
  static std::string Fix(const std::string& text);
  void Start() override;
  void Update() override;

 private:
  std::vector<std::string> seen_;
};

namespace IMG2Sprite {
constexpr int MaxTextureSize = 4096;
// The picture as a sprite, scaled down to fit MaxTextureSize; none when missing or undecodable.
std::shared_ptr<engine::Sprite> LoadNewSprite(const std::string& filePath);
// The size a picture of that size is scaled to.
std::pair<int, int> FittedSize(int width, int height);
}  // namespace IMG2Sprite

}  // namespace app
