/*
 * Draws and drives the page widgets: icon, button, switch and drop-down, then small scripts for
 * phone layouts, toggles, scroll bars, masked and Arabic text, and picture loading. A Morvel
 * widget keeps its look in fields, and UpdateDisplay copies them to the engine's components. The
 * switch writes into its inner button's fields and the button into its icons' fields, so a redraw
 * runs from the outermost widget inwards. Click handlers hold a handle to their widget and test it
 * first, so a click that comes after the widget has gone does nothing.
 */
#include "app/MorvelWidgets.h"

#include <algorithm>
#include <cmath>

#include "app/LocalizedLabel.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "common/Strings.h"
#include "content/storage/ObfuscationHelper.h"
#include "devices/ColorHelper.h"
#include "devices/DeviceHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/image/Image.h"
#include "engine/localization/Localization.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/text/TextShaper.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace app {

namespace {
std::string Localized(const std::string& key) {
  // An empty key means no text and skips the table lookup.
  return key.empty() ? std::string() : engine::Localization::GetString(Strings::TableName, key);
}
}  // namespace

// --- Redrawing ---------------------------------------------------------------------------------

void MorvelComponentScript::Update() {
  // Only a stand-alone widget redraws itself each frame; a nested one is redrawn by its owner, as
  // the button does for its icons.
  if (_isStandAlone) UpdateDisplay(true);
}

// The fields are copied first, so the rebuild that follows sees the new sizes. Owners pass false
// to nested widgets, which leaves the marking to the outermost call.
void MorvelComponentScript::UpdateDisplay(bool markLayoutForRebuild) {
  UpdateComponentDisplay();
  if (markLayoutForRebuild)
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&transform())) engine::LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void MorvelIconScript::UpdateComponentDisplay() {
  if (engine::Image* icon = _iconInternalReferences.Icon.get()) {
    icon->set_sprite(IconImage);
    icon->set_color(IconColor);
  }
  engine::LayoutElement* layout = _iconInternalReferences.LayoutElement.get();
  if (!layout) return;
  float w = 0, h = 0;
  switch (IconSize) {
    case IconSizeEnum::Small:
    // For these two sizes the enumerator's number is the side length itself, so changing it in the
    // enum resizes the icons.
    case IconSizeEnum::Large: w = h = static_cast<float>(static_cast<int>(IconSize)); break;
    case IconSizeEnum::Custom:
      w = CustomWidth;
      h = CustomHeight;
      break;
    // An unlisted size leaves the layout as it was.
    default: return;
  }
  // Equal minimum and preferred sizes keep the layout group from squeezing the icon.
  layout->set_minWidth(w);
  layout->set_preferredWidth(w);
  layout->set_minHeight(h);
  layout->set_preferredHeight(h);
}

// --- Button ------------------------------------------------------------------------------------

void MorvelButtonScript::UpdateComponentDisplay() {
  auto& refs = _buttonInternalReferences;
  engine::HorizontalLayoutGroup* layout = refs.LayoutController.get();
  // An icon slot without a sprite keeps its height and shrinks to nothing, with less padding.
  auto slot = [&](MorvelIconScript* icon, const std::shared_ptr<engine::Sprite>& sprite, bool start) {
    // Size and padding change only together with the sprite, so frames without a change stop here.
    if (!icon || icon->IconImage == sprite) return;
    icon->IconImage = sprite;
    if (!sprite) {
      icon->IconSize = IconSizeEnum::Custom;
      icon->CustomWidth = 0;
      icon->CustomHeight = 32;
    } else {
      icon->IconSize = IconSizeEnum::Small;
    }
    // When a switch turns on, for example, the start sprite is cleared and the end one set: the
    // left padding becomes 8 beside an icon 0 wide, the right one 16 beside a Small icon.
    if (layout) (start ? layout->padding.left : layout->padding.right) = sprite ? 16 : 8;
  };
  slot(refs.StartIcon.get(), StartIcon, true);
  slot(refs.EndIcon.get(), EndIcon, false);
  if (engine::Text* label = refs.ButtonText.get()) {
    // A custom text wins over the key. The key is looked up at every redraw, which is how a change
    // of language reaches the label.
    const std::string text = !customText_.empty() ? customText_ : Localized(ButtonText);
    if (label->text() != text) label->set_text(text);
  }
  MorvelIconScript* start = refs.StartIcon.get();
  MorvelIconScript* end = refs.EndIcon.get();
  // Both icons share one colour, so if either differs, both are written.
  if ((start && start->IconColor != ButtonColors.IconColor) || (end && end->IconColor != ButtonColors.IconColor)) {
    if (start) start->IconColor = ButtonColors.IconColor;
    if (end) end->IconColor = ButtonColors.IconColor;
  }
  engine::Button* button = refs.Button.get();
  if (button) {
    button->set_colors(ButtonColors.BackgroundColors);
    // The two flags have opposite meanings, so equal values mean they disagree. With Disabled true
    // and interactable true, the button is set to false; once they differ, nothing is written.
    if (button->interactable() == Disabled) button->set_interactable(!Disabled);
  }
  // The label greys as every page button's does while it cannot act, so the two never take
  // turns at its colour.
  if (engine::Text* label = refs.ButtonText.get()) {
    // Starting from TextColor each time brings the full alpha back as soon as the button can act
    // again.
    engine::Color color = ButtonColors.TextColor;
    if (button && !button->IsInteractable()) color.a = Widgets::DisabledLook::DisabledAlpha;
    if (label->color() != color) label->set_color(color);
  }
  // The icons are drawn last, when their sprite, size and colour have been settled above.
  if (start) start->UpdateDisplay(false);
  if (end) end->UpdateDisplay(false);
}

void MorvelButtonScript::OnEnable() {
  engine::Handle<MorvelButtonScript> self(this);
  // The text is looked up only in a redraw, so without this a button that is not stand-alone would
  // keep the old language until its owner redrew it.
  localeChanged_ = engine::Localization::SelectedLocaleChanged().Subscribe([self] {
    if (self) self->UpdateDisplay(false);
  });
}

// Pairs with OnEnable, so a button that is hidden hears no language changes.
void MorvelButtonScript::OnDisable() { localeChanged_.Unsubscribe(); }

// Turns an existing button into a Morvel button that shows the given key. The present colours are
// read into the fields before the first redraw, which would otherwise replace them with the
// defaults. No icons or layout group are set, so those steps of the redraw are skipped. Returns
// null for a null button.
MorvelButtonScript* MorvelButtonScript::AddTo(engine::Button* button, const std::string& key) {
  if (!button) return nullptr;
  auto* script = button->sceneObject()->AddComponent<MorvelButtonScript>();
  script->_isStandAlone = true;
  script->ButtonText = key;
  script->ButtonColors.BackgroundColors = button->colors();
  script->_buttonInternalReferences.Button = button;
  if (auto* label = button->sceneObject()->GetComponentInChildren<engine::Text>(true)) {
    script->_buttonInternalReferences.ButtonText = label;
    script->ButtonColors.TextColor = label->color();
    // The button reads its key itself; a second writer would fight it.
    if (auto* localized = label->sceneObject()->GetComponent<LocalizedLabel>()) engine::Destroy(localized);
  }
  script->UpdateDisplay(false);
  return script;
}

// --- Switch ------------------------------------------------------------------------------------

void MorvelSwitchButtonScript::Start() {
  // The default state is drawn without invoking _onClick; listeners hear of clicks only.
  _isOn = _isOnByDefault;
  if (MorvelButtonScript* inner = _switchInternalReferences.ButtonScript.get())
    if (engine::Button* button = inner->_buttonInternalReferences.Button.get()) {
      engine::Handle<MorvelSwitchButtonScript> self(this);
      click_ = button->onClick.Subscribe([self] {
        if (self) self->OnInternalClick();
      });
    }
  UpdateDisplay(false);
}

std::shared_ptr<engine::Sprite> MorvelSwitchButtonScript::Knob() {
  const std::shared_ptr<engine::Sprite> knob = [] {
    constexpr int kSide = 32;
    engine::ImageData disc(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Distances are measured from pixel centres. For x = 0, y = 15 the offsets are -15.5 and
        // -0.5, the distance is about 15.51, so a is about 0.49 and the alpha byte 125. A corner
        // pixel lies about 21.9 away and clamps to 0.
        const float dx = x + 0.5f - kSide / 2.0f, dy = y + 0.5f - kSide / 2.0f;
        // One pixel of soft edge.
        const float a = std::clamp(kSide / 2.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        uint8_t* p = &disc.pixels[(static_cast<size_t>(y) * kSide + x) * 4];
        // White, so that the icon's colour alone decides how the knob looks.
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(std::lround(a * 255));
      }
    auto texture = engine::Texture2D::FromImage(std::move(disc), false);
    return engine::Sprite::Create(texture, engine::Rect(0, 0, kSide, kSide), {0.5f, 0.5f}, 100.0f);
  }();
  return knob;
}

MorvelSwitchButtonScript* MorvelSwitchButtonScript::Create(engine::Transform* parent, const std::string& name,
                                                           const std::string& onKey, const std::string& offKey,
                                                           engine::Vector2 anchor, engine::Vector2 position,
                                                           engine::Vector2 size) {
  engine::SceneObject* root = engine::SceneObject::Create(name, parent);
  root->layer = parent ? parent->sceneObject()->layer : 0;
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->set_anchorMin(anchor);
  rect->set_anchorMax(anchor);
  // The anchor serves as the pivot too: with (1, 1), the switch's top right corner is placed
  // relative to the parent's top right corner.
  rect->set_pivot(anchor);
  rect->set_sizeDelta(size);
  rect->set_anchoredPosition(position);
  auto* background = root->AddComponent<engine::Image>();
  auto* button = root->AddComponent<engine::Button>();
  button->targetGraphic = background;
  auto* row = root->AddComponent<engine::HorizontalLayoutGroup>();
  row->childAlignment = engine::TextAnchor::MiddleCenter;
  row->spacing = 8;
  row->childForceExpandWidth = false;
  row->childForceExpandHeight = false;
  auto icon = [&](const std::string& iconName) {
    engine::SceneObject* o = engine::SceneObject::Create(iconName, &root->transform());
    o->layer = root->layer;
    o->AddComponent<engine::RectTransform>();
    auto* image = o->AddComponent<engine::Image>();
    // Icons and label ignore pointers, so the whole area acts as one button through the background
    // image.
    image->raycastTarget = false;
    auto* script = o->AddComponent<MorvelIconScript>();
    script->_iconInternalReferences.Icon = image;
    script->_iconInternalReferences.LayoutElement = o->AddComponent<engine::LayoutElement>();
    return script;
  };
  // The order of creation is the order in the row: start icon, text, end icon.
  MorvelIconScript* start = icon("StartIcon");
  engine::SceneObject* labelObject = engine::SceneObject::Create("Text", &root->transform());
  labelObject->layer = root->layer;
  labelObject->AddComponent<engine::RectTransform>();
  auto* label = labelObject->AddComponent<engine::Text>();
  label->fontSize = 20;
  label->alignment = engine::TextAnchor::MiddleCenter;
  label->raycastTarget = false;
  auto* labelLayout = labelObject->AddComponent<engine::LayoutElement>();
  // The label takes the width left over, which pushes the icons to the two ends.
  labelLayout->set_flexibleWidth(1);
  labelLayout->set_preferredHeight(size.y);
  MorvelIconScript* end = icon("EndIcon");

  auto* inner = root->AddComponent<MorvelButtonScript>();
  inner->_buttonInternalReferences.StartIcon = start;
  inner->_buttonInternalReferences.EndIcon = end;
  inner->_buttonInternalReferences.LayoutController = row;
  inner->_buttonInternalReferences.ButtonText = label;
  inner->_buttonInternalReferences.Button = button;
  auto* sw = root->AddComponent<MorvelSwitchButtonScript>();
  sw->_isStandAlone = true;
  sw->_primaryColor = MorvelColors::Green;
  sw->_secondaryColor = Widgets::Surface;
  sw->_onText = onKey;
  sw->_offText = offKey;
  // Start subscribes to the click through this reference, so it must be set before Start runs.
  sw->_switchInternalReferences.ButtonScript = inner;
  sw->_switchInternalReferences.RoundSprite = Knob();
  return sw;
}

void MorvelSwitchButtonScript::OnInternalClick() {
  // The state is flipped and drawn before listeners are called, so they find the switch already in
  // its new state.
  _isOn = !_isOn;
  UpdateDisplay(true);
  _onClick.Invoke(_isOn);
}

// Does not invoke _onClick, so a listener may set the state itself without starting a loop.
// Setting the present state again costs no redraw.
void MorvelSwitchButtonScript::SetState(bool on) {
  if (_isOn == on) return;
  _isOn = on;
  UpdateDisplay(true);
}

void MorvelSwitchButtonScript::SetDisabled(bool disabled) {
  // The flag takes effect in the redraw below, when the inner button compares it with the engine's
  // button.
  if (MorvelButtonScript* inner = _switchInternalReferences.ButtonScript.get()) inner->Disabled = disabled;
  UpdateDisplay(true);
}

void MorvelSwitchButtonScript::UpdateComponentDisplay() {
  ++redraws;
  auto& refs = _switchInternalReferences;
  for (engine::Image* icon : {refs.StartInsideIcon.get(), refs.EndInsideIcon.get()})
    if (icon) {
      icon->set_sprite(_icon);
      icon->set_color(_primaryColor);
    }
  MorvelButtonScript* inner = refs.ButtonScript.get();
  if (!inner) return;
  if (_isOn) {
    // On and off swap the two colours between background and text, and move the knob. On puts it
    // at the end, off at the start; the null sprite on the other side makes that slot shrink to
    // nothing.
    inner->ButtonColors.BackgroundColors = player::ColorHelper::GetColorBlockFromColor(_primaryColor);
    inner->ButtonText = _onText;
    inner->ButtonColors.TextColor = _secondaryColor;
    inner->StartIcon = nullptr;
    inner->EndIcon = refs.RoundSprite;
  } else {
    inner->ButtonColors.BackgroundColors = player::ColorHelper::GetColorBlockFromColor(_secondaryColor);
    inner->ButtonText = _offText;
    inner->ButtonColors.TextColor = _primaryColor;
    inner->StartIcon = refs.RoundSprite;
    inner->EndIcon = nullptr;
  }
  // The inner button copies these fields on to the engine's components, so this has to come after
  // both branches.
  inner->UpdateDisplay(false);
}

// --- Drop-down ---------------------------------------------------------------------------------

void MorvelDropdownScript::Start() { _parentCanvas = GetComponentInParent<engine::Canvas>(); }

// Opens or closes the options. Opening also places a blocker under the parent canvas, whose click
// calls Hide(); closing destroys it. If no blocker can be made, the options still open, but a
// click outside them does not close them.
void MorvelDropdownScript::SwitchDropdownOpening() {
  _isOpenSwitch = !_isOpenSwitch;
  if (engine::SceneObject* options = _optionsContainer.get()) options->SetActive(_isOpenSwitch);
  if (_isOpenSwitch) {
    engine::Transform* parent = _parentCanvas ? &_parentCanvas->transform() : nullptr;
    engine::SceneObject* blocker = _blockerPrefab.empty() ? nullptr : engine::Instantiate(_blockerPrefab, parent);
    if (blocker) {
      // With false, the blocker keeps its local layout values under the new parent.
      if (parent) blocker->transform().SetParent(parent, false);
      _blocker = blocker;
      if (auto* button = blocker->GetComponent<engine::Button>()) {
        engine::Handle<MorvelDropdownScript> self(this);
        button->onClick.Subscribe([self] {
          if (self) self->Hide();
        });
      }
    }
  } else if (engine::SceneObject* blocker = _blocker.get()) {
    engine::Destroy(blocker);
    _blocker = nullptr;
  }
}

// May be called in any state. Resetting the flag makes the next SwitchDropdownOpening() open the
// options again.
void MorvelDropdownScript::Hide() {
  if (engine::SceneObject* blocker = _blocker.get()) engine::Destroy(blocker);
  _blocker = nullptr;
  _isOpenSwitch = false;
  if (engine::SceneObject* options = _optionsContainer.get()) options->SetActive(false);
}

// The blocker lives under the canvas, not under its page: a page that goes while its options are
// open must not leave it eating every click.
void MorvelDropdownScript::OnDestroy() {
  if (engine::SceneObject* blocker = _blocker.get()) engine::Destroy(blocker);
  _blocker = nullptr;
}

namespace {
// Just under the options, which sort at engine::Dropdown's list order.
constexpr int kOptionsOrder = 30000;

// Options and blocker draw over the page and take the pointers of the device in use.
void Overlay(engine::SceneObject* o, int order) {
  auto* canvas = o->AddComponent<engine::Canvas>();
  // Without its own sorting, the nested canvas would be drawn in the order of the canvas around
  // it.
  canvas->overrideSorting = true;
  canvas->set_sortingOrder(order);
  // The search starts at the parent because the object itself now holds a canvas, the one that
  // needs the camera.
  if (o->transform().parent())
    if (auto* above = o->transform().parent()->sceneObject()->GetComponentInParent<engine::Canvas>())
      canvas->worldCamera = above->worldCamera;
  o->AddComponent<engine::GraphicRaycaster>();
  devices::DeviceHelper::EnableRightRaycaster(o);
}
}  // namespace

void MorvelDropdownScript::RegisterBlockerTemplate() {
  // Must run before a drop-down that names this template opens.
  engine::Resources::RegisterTemplate(BlockerTemplate, [](engine::Transform* parent) {
    engine::SceneObject* o = engine::SceneObject::Create("Blocker", parent);
    o->layer = parent ? parent->sceneObject()->layer : 0;
    o->AddComponent<engine::RectTransform>()->Stretch();
    // One below the options, 29999 against 30000, so clicks on an option reach it and clicks
    // elsewhere land on the blocker.
    Overlay(o, kOptionsOrder - 1);
    // The clear image cannot be seen but gives the button an area to be hit.
    o->AddComponent<engine::Image>()->set_color(engine::Color::clear());
    o->AddComponent<engine::Button>();
    return o;
  });
}

void MorvelDropdownScript::MakeOptionsContainer(engine::SceneObject* container) { Overlay(container, kOptionsOrder); }

// --- Phone or default layout -------------------------------------------------------------------

namespace {
void SetShown(const engine::Handle<engine::SceneObject>& o, bool shown) {
  // Unset or destroyed objects are skipped, so the scripts below may leave a target empty.
  if (engine::SceneObject* object = o.get()) object->SetActive(shown);
}
}  // namespace

void DisableOnMobileScript::OnPhoneScreenMode() { SetShown(target, false); }
void DisableOnMobileScript::OnDefaultScreenMode() { SetShown(target, true); }
void EnableOnMobileScript::OnPhoneScreenMode() { SetShown(target, true); }
void EnableOnMobileScript::OnDefaultScreenMode() { SetShown(target, false); }
void LayoutResponsivenessScript::OnPhoneScreenMode() {
  // Each callback sets both layouts, so the result does not depend on which mode came before.
  SetShown(_verticalLayout, true);
  SetShown(_horizontalLayout, false);
}
void LayoutResponsivenessScript::OnDefaultScreenMode() {
  SetShown(_horizontalLayout, true);
  SetShown(_verticalLayout, false);
}

// --- Toggle, scroll bars, mirror, cycler --------------------------------------------------------

void ToggleSpriteSwap::Start() {
  button = GetComponent<engine::Button>();
  if (engine::Button* b = button.get()) {
    // The sprite shows the state, so the engine's own transition is turned off to leave the image
    // alone.
    b->transition = engine::Selectable::Transition::None;
    engine::Handle<ToggleSpriteSwap> self(this);
    click_ = b->onClick.Subscribe([self] {
      if (self) self->Set(!self->isOn, true);
    });
  }
}

void ToggleSpriteSwap::set_IsOn(bool value) { Set(value, true); }
// Sets the state and picture without telling listeners, for filling in a stored value.
void ToggleSpriteSwap::Initialize(bool value) { Set(value, false); }

void ToggleSpriteSwap::Set(bool value, bool notify) {
  isOn = value;
  if (notify) onValueChanged.Invoke(isOn);
  // Reads isOn, not the argument: if a listener sets the toggle again, the picture still matches
  // the final state.
  if (engine::Image* image = targetImage.get()) image->set_sprite(isOn ? onSprite : offSprite);
}

void ScrollbarButtonScript::OnClick() {
  engine::Scrollbar* bar = _scrollbar.get();
  if (!bar) return;
  // Brings the layout up to date first, so that the bar's size and value are current when the step
  // is computed.
  engine::Canvas::ForceUpdateCanvases();
  // One click moves by one handle length. With size 0.3 and value 0.5, Up gives 0.8, and a second
  // click stops at 1 instead of 1.1.
  if (_buttonDirection == ButtonDirection::Up) bar->set_value(std::min(1.0f, bar->value() + bar->size()));
  else if (_buttonDirection == ButtonDirection::Down) bar->set_value(std::max(0.0f, bar->value() - bar->size()));
  engine::Canvas::ForceUpdateCanvases();
}

void ScrollbarAutoHideHandlerScript::Show(bool shown) {
  SetShown(upButton, shown);
  SetShown(downButton, shown);
}

void CopyTextWithChars::Start() {
  own_ = GetComponent<engine::Text>();
  if (!own_ || !textToCopy) {
    // With no text of its own or no source there is nothing to mirror, so the script switches
    // itself off.
    set_enabled(false);
    return;
  }
  Copy();
}

void CopyTextWithChars::Update() {
  if (own_ && textToCopy) Copy();
}

void CopyTextWithChars::Copy() {
  const std::string& source = textToCopy->text();
  // last_ starts without a value, so even an empty source is written once.
  if (last_ && *last_ == source) return;
  last_ = source;
  // One mask per 16-bit unit of the source: characters beyond the basic plane count twice.
  size_t units = 0;
  // For example, "a" followed by U+1F600 counts 1 + 2 units and gives three masks.
  for (auto [c, byte] : engine::TextShaper::DecodeUtf8(source)) units += c > 0xFFFF ? 2 : 1;
  std::string masked;
  for (size_t i = 0; i < units; ++i) masked += characterToUse;
  own_->set_text(masked);
}

void SwitchUI::NextUI() {
  if (canvas.empty()) return;
  // The index may have been set from outside or the list shortened, so it is brought into range
  // before use.
  currentIndex = std::clamp(currentIndex, 0, static_cast<int>(canvas.size()) - 1);
  SetShown(canvas[currentIndex], false);
  // Wraps round: with three entries, index 2 is followed by 0.
  currentIndex = (currentIndex + 1) % static_cast<int>(canvas.size());
  SetShown(canvas[currentIndex], true);
}

// --- Arabic texts ------------------------------------------------------------------------------

namespace {
// Appends one code point as one to four bytes, six bits in each continuation byte. U+0663 takes
// the second branch: 0xC0 | 0x19 is 0xD9 and 0x80 | 0x23 is 0xA3.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

bool ArabicStringFixerScript::NeedsFix(const std::string& text) {
  for (auto [c, byte] : engine::TextShaper::DecodeUtf8(text))
    if (c >= 0x0600 && c <= 0x06FF) return true;
  return false;
}

std::string ArabicStringFixerScript::Fix(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (auto [c, byte] : engine::TextShaper::DecodeUtf8(text)) {
    if ((c >= 0x064B && c <= 0x0652) || c == 0x0670) continue;  // vowel marks hidden
    // '3', for example, becomes U+0663. This applies to every ASCII digit in the text, including
    // those next to Latin words.
    if (c >= '0' && c <= '9') c = 0x0660 + (c - '0');           // Hindu digits
    AppendUtf8(out, c);
  }
  return out;
}

void ArabicStringFixerScript::Start() {
  seen_.clear();
  for (auto& handle : textsToFix) {
    engine::Text* text = handle.get();
    seen_.push_back(text ? text->text() : std::string());
    if (text && NeedsFix(text->text())) text->set_text(Fix(text->text()));
  }
}

void ArabicStringFixerScript::Update() {
  // Keeps one remembered text per entry, even if the list has changed length since the last frame.
  seen_.resize(textsToFix.size());
  for (size_t i = 0; i < textsToFix.size(); ++i) {
    engine::Text* text = textsToFix[i].get();
    if (!text || text->text() == seen_[i]) continue;
    if (NeedsFix(text->text())) text->set_text(Fix(text->text()));
    // The text is remembered as it stands after the fix, so the fixer does not take its own output
    // for a change in the next frame.
    seen_[i] = text->text();
  }
}

// --- Picture file to sprite --------------------------------------------------------------------

std::pair<int, int> IMG2Sprite::FittedSize(int width, int height) {
  // Scales both sides by the same factor when the larger exceeds the limit: an image of twice the
  // limit by the limit becomes the limit by half of it. Fractions are cut off, and smaller images
  // are never enlarged.
  const int larger = std::max(width, height);
  if (larger <= MaxTextureSize) return {width, height};
  const double scale = static_cast<double>(MaxTextureSize) / larger;
  return {static_cast<int>(scale * width), static_cast<int>(scale * height)};
}

std::shared_ptr<engine::Sprite> IMG2Sprite::LoadNewSprite(const std::string& filePath) {
  std::shared_ptr<engine::Texture2D> texture = content::ObfuscationHelper::LoadTexture(filePath);
  // A file that yields no texture gives a null sprite, which callers must expect.
  if (!texture) return nullptr;
  const auto [w, h] = FittedSize(texture->width(), texture->height());
  if (w != texture->width() || h != texture->height()) {
    engine::ImageData scaled(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Samples at the centre of each target pixel, so the picture does not shift by half a
        // pixel.
        const engine::Color c = texture->GetPixelBilinear((x + 0.5f) / w, (y + 0.5f) / h);
        // The rows are flipped: y = 0 samples near v = 0 and is written to the last row of the
        // image.
        uint8_t* p = &scaled.pixels[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        // Clamped before the conversion, since a value outside 0 to 1 would not fit the byte.
        p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
        p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
        p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
        p[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
      }
    texture = engine::Texture2D::FromImage(std::move(scaled));
    texture->filterMode = engine::FilterMode::Trilinear;
  }
  // The rectangle uses the final texture's size, after any scaling. The pivot is the corner (0,
  // 0), unlike the knob's centre.
  return engine::Sprite::Create(texture, engine::Rect(0, 0, static_cast<float>(texture->width()),
                                                      static_cast<float>(texture->height())),
                                {0, 0}, 100.0f);
}

}  // namespace app
