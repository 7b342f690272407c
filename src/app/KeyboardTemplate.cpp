#include <cctype>
#include <string>
#include <vector>

#include "app/Keyboard.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace app::KeyboardTemplate {

namespace {

constexpr float kKey = 58, kGap = 6;

engine::Button* Key(engine::Transform* parent, const std::string& name, const std::string& label, float x, float y,
                    float width, const engine::Color& color) {
  engine::Button* key =
      Widgets::TextButton(parent, name, label, color, {0.5f, 1}, {x, y}, {width, kKey});
  Widgets::ButtonLabel(key)->fontSize = 24;
  return key;
}

}  // namespace

engine::SceneObject* Build(engine::Transform* parent) {
  const std::vector<std::string> rows = {"1234567890", "qwertyuiop", "asdfghjkl@", "zxcvbnm.-!"};
  const float width = 10 * kKey + 9 * kGap;
  engine::Image* board = Widgets::Panel(parent, "VRKeyboard", Widgets::Background, {0.5f, 0}, {0, 16},
                                        {width + 2 * 14, 5 * (kKey + kGap) + 22});
  auto* keys = board->sceneObject()->AddComponent<VRKeyboard>();
  engine::Handle<VRKeyboard> handle(keys);
  engine::Transform* t = &board->transform();
  std::vector<engine::Text*> letters;
  for (size_t r = 0; r < rows.size(); ++r) {
    const float y = -14 - r * (kKey + kGap);
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const std::string c(1, rows[r][i]);
      const float x = -width / 2 + kKey / 2 + i * (kKey + kGap);
      engine::Button* key = Key(t, "Key_" + c, c, x, y, kKey, Widgets::Surface);
      if (std::isalpha(static_cast<unsigned char>(rows[r][i]))) letters.push_back(Widgets::ButtonLabel(key));
      key->onClick.Subscribe([handle, c] {
        if (handle) handle->Press(c);
      });
    }
  }
  const float y = -14 - 4 * (kKey + kGap);
  const float wide = 2 * kKey + kGap;
  float x = -width / 2 + wide / 2;
  engine::Button* shift = Key(t, "Key_Shift", "Shift", x, y, wide, Widgets::Surface);
  shift->onClick.Subscribe([handle, letters] {
    if (!handle) return;
    handle->ToggleShift();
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
  engine::Button* space = Key(t, "Key_Space", "", x, y, 4 * kKey + 3 * kGap, Widgets::Surface);
  space->onClick.Subscribe([handle] {
    if (handle) handle->Press(" ");
  });
  x += (4 * kKey + 3 * kGap) / 2 + kGap + kKey / 2;
  engine::Button* back = Key(t, "Key_Backspace", "<-", x, y, kKey, Widgets::Surface);
  back->onClick.Subscribe([handle] {
    if (handle) handle->Press("\b");
  });
  x += kKey / 2 + kGap + kKey / 2;
  engine::Button* enter = Key(t, "Key_Enter", "OK", x, y, kKey, MorvelColors::Green);
  enter->onClick.Subscribe([handle] {
    if (handle) handle->Enter();
  });
  x += kKey / 2 + kGap + kKey / 2;
  engine::Button* close = Key(t, "Key_Close", "X", x, y, kKey, MorvelColors::Red);
  auto* closer = close->sceneObject()->AddComponent<KeyboardExtension>();
  engine::Handle<KeyboardExtension> c(closer);
  close->onClick.Subscribe([c] {
    if (c) c->CloseKeyboard();
  });
  board->sceneObject()->SetActive(false);
  return board->sceneObject();
}

}  // namespace app::KeyboardTemplate
