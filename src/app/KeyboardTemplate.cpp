/*
 * Builds the in-scene keyboard from code and ties one to an input field. Build lays out a board
 * whose buttons call the VRKeyboard component on it, and AttachTo adds the manager and the select
 * handler that open that board for its field. Callbacks reach the keyboard through a handle
 * checked on each press. The board is returned hidden, and showing it is left to
 * KeyboardVRManager.
 */
#include <cctype>
#include <string>
#include <vector>

#include "app/Keyboard.h"
#include "app/LocalizedLabel.h"
#include "app/MorvelWidgets.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app::KeyboardTemplate {

namespace {

constexpr float kPlainKey = 58, kPlainGap = 6;
// A password's board packs its keys a little tighter, so that with its mask line it stays as tall
// as the others, under the sign-in form's password field and its eye.
constexpr float kMaskedKey = 56, kMaskedGap = 2, kMaskLine = 30;

// x is the key's middle, counted from the board's middle; y is its top edge, counted down from the
// board's top as a negative number.
engine::Button* Key(engine::Transform* parent, const std::string& name, const std::string& label, float x, float y,
                    float width, float height, const engine::Color& color) {
  engine::Button* key =
      Widgets::TextButton(parent, name, label, color, {0.5f, 1}, {x, y}, {width, height});
  Widgets::ButtonLabel(key)->fontSize = 24;
  return key;
}

// A one-pixel sprite of one colour: the key's face, tinted by nothing.
std::shared_ptr<engine::Sprite> Solid(const engine::Color& color) {
  auto texture = std::make_shared<engine::Texture2D>(1, 1, false);
  texture->SetPixel(0, 0, color);
  texture->Apply();
  return engine::Sprite::Create(texture, engine::Rect(0, 0, 1, 1), {0.5f, 0.5f}, 100.0f);
}

}  // namespace

engine::SceneObject* Build(engine::Transform* parent, engine::Text* maskedSource) {
  const std::vector<std::string> rows = {"1234567890", "qwertyuiop", "asdfghjkl@", "zxcvbnm.-!"};
  const float kKey = maskedSource ? kMaskedKey : kPlainKey;
  const float kGap = maskedSource ? kMaskedGap : kPlainGap;
  // Ten columns and the nine gaps between them: 634 units for plain keys, 578 for a password's.
  const float width = 10 * kKey + 9 * kGap;
  // A password's keyboard shows one mask per typed character above its keys, where the keyboard
  // covers the field it types into.
  const float top = maskedSource ? kMaskLine + kGap : 0;
  // Five rows count here, the four of characters and the bottom one. A plain board is 5 * 64 + 22
  // = 342 high, a masked one 5 * 58 + 22 + 32 = 344.
  engine::Image* board = Widgets::Panel(parent, "VRKeyboard", Widgets::Background, {0.5f, 0}, {0, 16},
                                        {width + 2 * 18, 5 * (kKey + kGap) + 22 + top});
  auto* keys = board->sceneObject()->AddComponent<VRKeyboard>();
  engine::Handle<VRKeyboard> handle(keys);
  engine::Transform* t = &board->transform();
  if (maskedSource) {
    engine::Image* line = Widgets::Panel(t, "Preview", Widgets::Surface, {0.5f, 1}, {0, -14}, {width, kMaskLine});
    // The mask line is for display, so it takes no pointer hits.
    line->raycastTarget = false;
    engine::Text* masks = Widgets::Label(&line->transform(), "Text", "", 22, engine::TextAnchor::MiddleLeft,
                                         Widgets::TextColor, {0.5f, 0.5f}, {0, 0}, {width - 24, kMaskLine});
    masks->sceneObject()->AddComponent<CopyTextWithChars>()->textToCopy = maskedSource;
  }
  std::vector<engine::Text*> letters;
  for (size_t r = 0; r < rows.size(); ++r) {
    const float y = -14 - top - r * (kKey + kGap);
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const std::string c(1, rows[r][i]);
      // Plain keys run from x = -288 for the first column to 288 for the tenth, 64 apart.
      const float x = -width / 2 + kKey / 2 + i * (kKey + kGap);
      engine::Button* key = Key(t, "Key_" + c, c, x, y, kKey, kKey, Widgets::Surface);
      // Only letters are collected for relabelling, as the other keys have no case.
      if (std::isalpha(static_cast<unsigned char>(rows[r][i]))) letters.push_back(Widgets::ButtonLabel(key));
      key->onClick.Subscribe([handle, c] {
        if (handle) handle->Press(c);
      });
    }
  }
  const float y = -14 - top - 4 * (kKey + kGap);
  // The bottom row keeps to the columns above: shift covers two and space four, then backspace,
  // enter and close take one each. With plain keys their middles are -256, -64, 96, 160 and 224,
  // which leaves the tenth column empty.
  const float wide = 2 * kKey + kGap;
  float x = -width / 2 + wide / 2;
  engine::Button* shift = Key(t, "Key_Shift", "", x, y, wide, kKey, Widgets::Surface);
  Widgets::ButtonLabel(shift)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("KeyboardShift");
  // The shift key is lit while on.
  auto* lit = shift->sceneObject()->AddComponent<ToggleSpriteSwap>();
  auto* face = shift->GetComponent<engine::Image>();
  // White leaves the sprites' own colours unchanged, since an image's colour multiplies its
  // sprite.
  face->set_color(engine::Color::white());
  lit->targetImage = face;
  lit->onSprite = Solid(MorvelColors::Green);
  lit->offSprite = Solid(Widgets::Surface);
  // Starts off, matching VRKeyboard's Shift and the lower-case labels the rows were built with.
  lit->Initialize(false);
  lit->onValueChanged.Subscribe([handle, letters](bool on) {
    if (!handle) return;
    // Each key's callback keeps its lower-case character; Press applies Shift when the key is hit,
    // so only the flag and the labels change here.
    handle->Shift = on;
    // The letter keys show the case they type.
    for (engine::Text* label : letters) {
      std::string s = label->text();
      for (char& ch : s)
        ch = static_cast<char>(handle->Shift ? std::toupper(static_cast<unsigned char>(ch))
                                             : std::tolower(static_cast<unsigned char>(ch)));
      label->set_text(s);
    }
  });
  x += wide / 2 + kGap + (4 * kKey + 3 * kGap) / 2;
  engine::Button* space = Key(t, "Key_Space", "", x, y, 4 * kKey + 3 * kGap, kKey, Widgets::Surface);
  space->onClick.Subscribe([handle] {
    if (handle) handle->Press(" ");
  });
  x += (4 * kKey + 3 * kGap) / 2 + kGap + kKey / 2;
  engine::Button* back = Key(t, "Key_Backspace", "<-", x, y, kKey, kKey, Widgets::Surface);
  back->onClick.Subscribe([handle] {
    // Press treats "\b" as a deletion, so backspace needs no method of its own.
    if (handle) handle->Press("\b");
  });
  x += kKey / 2 + kGap + kKey / 2;
  engine::Button* enter = Key(t, "Key_Enter", "OK", x, y, kKey, kKey, MorvelColors::Green);
  enter->onClick.Subscribe([handle] {
    if (handle) handle->Enter();
  });
  x += kKey / 2 + kGap + kKey / 2;
  engine::Button* close = Key(t, "Key_Close", "X", x, y, kKey, kKey, MorvelColors::Red);
  auto* closer = close->sceneObject()->AddComponent<KeyboardExtension>();
  engine::Handle<KeyboardExtension> c(closer);
  close->onClick.Subscribe([c] {
    // Closing goes through the shared ActiveKeyboard, which is also cleared; otherwise
    // OpenKeyboard would take this board for open and return early.
    if (c) c->CloseKeyboard();
  });
  board->sceneObject()->SetActive(false);
  return board->sceneObject();
}

KeyboardVRManager* AttachTo(engine::SceneObject* page, engine::InputField* field) {
  // The content type is read once, so a password field must already have it when attached. Showing
  // the password later does not rebuild the board.
  const bool password = field->contentType() == engine::InputField::ContentType::Password;
  engine::SceneObject* keyboard = Build(&page->transform(), password ? field->textComponent.get() : nullptr);
  keyboard->name = field->sceneObject()->name + "Keyboard";
  auto* manager = field->sceneObject()->AddComponent<KeyboardVRManager>();
  // The manager needs both the board and the field: OpenKeyboard does nothing without the first,
  // and keys have nowhere to type without the second.
  manager->KeyboardObject = keyboard;
  manager->InputObject = field;
  field->sceneObject()->AddComponent<OpenKeyboardOnSelect>()->manager = manager;
  return manager;
}

}  // namespace app::KeyboardTemplate
