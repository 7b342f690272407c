/*
 * Implements a text box that filters, edits and displays UTF-8 text. Typed characters pass through
 * ProcessText and editing keys through ProcessKey; both change text_, then refresh the label and
 * caret, and then notify listeners. caret_ and anchor_ count code points and are turned into byte
 * offsets by ByteOf just before text_ is touched. Focus frames an edit: ActivateInputField
 * remembers the text for Escape, and DeactivateInputField closes the edit with onEndEdit. Update
 * polls the keyboard and keeps the caret blinking while focused.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/text/TextShaper.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Writes one code point as one to four UTF-8 bytes. U+00E9 takes the second branch: 0xC0 | 3 and
// 0x80 | 0x29 give C3 A9.
std::string Encode(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

double Now() {
  Engine* e = Engine::Current();
  // Without an engine the time stands at 0.
  return e ? e->unscaledTime() : 0;
}

}  // namespace

int InputField::Length() const { return static_cast<int>(TextShaper::DecodeUtf8(text_).size()); }

// Byte offset at which a character starts, held within the text: zero or less gives 0, and an
// index past the end gives the byte size. In "éa" character 1 starts at byte 2. The text is
// decoded anew on each call.
size_t InputField::ByteOf(int charIndex) const {
  auto cps = TextShaper::DecodeUtf8(text_);
  if (charIndex <= 0) return 0;
  if (static_cast<size_t>(charIndex) >= cps.size()) return text_.size();
  return cps[static_cast<size_t>(charIndex)].second;
}

void InputField::set_contentType(ContentType t) {
  contentType_ = t;
  // Overwrites the input type, so a set_inputType call has to come after this one to last.
  inputType_ = (t == ContentType::Password || t == ContentType::Pin) ? InputType::Password : InputType::Standard;
  if (t != ContentType::Standard && t != ContentType::Autocorrected && t != ContentType::Custom)
    lineType = LineType::SingleLine;
  SetText(text_, true);  // what was there must still be valid
  UpdateLabel();
}

// Tells whether c may enter at character position pos of current, which is the text without c. A
// line break must pass both the line type and the content type, so a number field refuses it even
// when multi-line. The number types take a minus only at the front and only once, and a decimal
// takes a single separator: after "1,5" a "." is refused.
bool InputField::Accepts(const std::string& current, size_t pos, uint32_t c) const {
  if (c == '\n') {
    if (lineType != LineType::MultiLineNewline) return false;
  } else if (c < 0x20 || c == 0x7F) {
    return false;
  }
  switch (contentType_) {
    case ContentType::IntegerNumber:
      return IsDigit(c) || (c == '-' && pos == 0 && current.find('-') == std::string::npos);
    case ContentType::DecimalNumber:
      return IsDigit(c) || (c == '-' && pos == 0 && current.find('-') == std::string::npos) ||
             ((c == '.' || c == ',') && current.find_first_of(".,") == std::string::npos);
    case ContentType::Pin:
      return IsDigit(c);
    case ContentType::Alphanumeric:
      return IsDigit(c) || IsAsciiLetter(c);
    case ContentType::Name:
      return IsAsciiLetter(c) || c >= 0x80 || c == ' ' || c == '\'' || c == '-';
    case ContentType::EmailAddress: {
      static const std::string extra = "!#$%&'*+-/=?^_`{|}~.@";
      if (c == '@') return current.find('@') == std::string::npos;
      // The c < 0x80 test must come before the cast: U+0121 cut to a char would be 0x21 and pass
      // for '!'.
      return IsDigit(c) || IsAsciiLetter(c) || (c < 0x80 && extra.find(static_cast<char>(c)) != std::string::npos);
    }
    default:
      return true;
  }
}

// Rebuilds the text character by character, judging each one against what has been kept so far: a
// decimal field turns "1-2.5.3" into "12.53". The limit counts kept characters, so refused ones
// use no room. The result is built apart from t because set_contentType passes text_ itself.
// readOnly doesn't apply here; it holds for user edits only.
void InputField::SetText(const std::string& t, bool notify) {
  std::string filtered;
  int count = 0;
  for (auto [c, byte] : TextShaper::DecodeUtf8(t)) {
    if (characterLimit > 0 && count >= characterLimit) break;
    if (!Accepts(filtered, static_cast<size_t>(count), c)) continue;
    filtered += Encode(c);
    ++count;
  }
  bool changed = filtered != text_;
  text_ = filtered;
  caret_ = std::clamp(caret_, 0, count);
  anchor_ = std::clamp(anchor_, 0, count);
  // While unfocused the caret waits at the end of the text.
  if (!focused_) caret_ = anchor_ = count;
  UpdateLabel();
  if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::set_caretPosition(int p) {
  caret_ = anchor_ = std::clamp(p, 0, Length());
  // Restarts the blink in its visible half, so the caret shows at its new place at once.
  focusTime_ = Now();
  UpdateCaret();
}

void InputField::SelectAll() {
  anchor_ = 0;
  caret_ = Length();
}

// Only edits the text and collapses the selection to its start; refreshing and notifying are left
// to the caller. In "héllo" with anchor 3 and caret 1, bytes 1 to 3 go and "hlo" remains.
void InputField::DeleteSelection() {
  if (!HasSelection()) return;
  int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  text_.erase(ByteOf(a), ByteOf(b) - ByteOf(a));
  caret_ = anchor_ = a;
}

void InputField::Insert(const std::string& s) {
  if (readOnly) return;
  std::string before = text_;
  // The selection goes first, so its room counts towards characterLimit and Accepts judges the
  // text that is left.
  DeleteSelection();
  for (auto [c, byte] : TextShaper::DecodeUtf8(s)) {
    if (characterLimit > 0 && Length() >= characterLimit) break;
    if (!Accepts(text_, static_cast<size_t>(caret_), c)) continue;
    text_.insert(ByteOf(caret_), Encode(c));
    ++caret_;
    anchor_ = caret_;
  }
  focusTime_ = Now();
  UpdateLabel();
  // Sent once for the whole string, and not at all when a selection was replaced by equal text.
  if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::ProcessText(const std::string& typed) {
  for (auto [c, byte] : TextShaper::DecodeUtf8(typed)) {
    if (c == '\b') {
      ProcessKey(KeyCode::Backspace);
    } else if (c == '\n' || c == '\r') {
      // Both kinds of Return become "\n", because Accepts refuses '\r' as a control character.
      if (lineType == LineType::MultiLineNewline)
        Insert("\n");
      else
        Submit();
    } else if (c == 0x1B) {
      ProcessKey(KeyCode::Escape);
    } else {
      Insert(Encode(c));
    }
  }
}

bool InputField::ProcessKey(KeyCode key) {
  int len = Length();
  std::string before = text_;
  switch (key) {
    case KeyCode::LeftArrow:
      // With a selection the arrows go to its near end without a further step: for anchor 2 and
      // caret 5, Left gives 2 and Right gives 5.
      caret_ = HasSelection() ? std::min(anchor_, caret_) : std::max(0, caret_ - 1);
      anchor_ = caret_;
      break;
    case KeyCode::RightArrow:
      caret_ = HasSelection() ? std::max(anchor_, caret_) : std::min(len, caret_ + 1);
      anchor_ = caret_;
      break;
    case KeyCode::Home:
      caret_ = anchor_ = 0;
      break;
    case KeyCode::End:
      caret_ = anchor_ = len;
      break;
    case KeyCode::Backspace:
      if (readOnly) return false;
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ > 0) {
        // Erases the whole code point before the caret, which can be one to four bytes.
        size_t a = ByteOf(caret_ - 1), b = ByteOf(caret_);
        text_.erase(a, b - a);
        anchor_ = --caret_;
      }
      break;
    case KeyCode::Delete:
      if (readOnly) return false;
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ < len) {
        size_t a = ByteOf(caret_), b = ByteOf(caret_ + 1);
        text_.erase(a, b - a);
      }
      break;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
      // ProcessText does its own refresh and notification, so the common end of this method is
      // skipped.
      ProcessText("\n");
      return true;
    case KeyCode::Escape: {
      bool changed = text_ != original_;
      // The old text is put back before the field is deactivated, so onEndEdit reports the
      // restored text. Listeners get onValueChanged first.
      text_ = original_;
      caret_ = anchor_ = Length();
      UpdateLabel();
      if (changed) onValueChanged.Invoke(text_);
      DeactivateInputField();
      return true;
    }
    default:
      return false;
  }
  // Common end for movement and erasing. Pure movement leaves text_ equal to before and so sends
  // no event.
  focusTime_ = Now();
  UpdateLabel();
  if (text_ != before) onValueChanged.Invoke(text_);
  return true;
}

void InputField::Submit() {
  if (!focused_) {
    onSubmit.Invoke(text_);
    return;
  }
  // Copied because an onEndEdit listener may change text_ before onSubmit is sent.
  std::string value = text_;
  DeactivateInputField();  // sends onEndEdit
  onSubmit.Invoke(value);
}

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled() || !IsInteractable() || focused_) return;
  // Set before the object is selected: selecting may lead back here through OnSelect, and the
  // focused_ test then ends the second call.
  focused_ = true;
  original_ = text_;
  focusTime_ = Now();
  caret_ = anchor_ = Length();
  // The caret stays at the end and the anchor moves to 0, so the next typed character replaces the
  // whole text.
  if (onFocusSelectAll) anchor_ = 0;
  if (EventSystem* es = EventSystem::current(); es && es->currentSelectedObject() != sceneObject() && !es->alreadySelecting())
    es->SetSelectedObject(sceneObject());
  UpdateLabel();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a second call from a listener returns early and onEndEdit is sent
  // once per focus.
  focused_ = false;
  anchor_ = caret_;
  UpdateCaret();
  onEndEdit.Invoke(text_);
}

std::string InputField::displayText() const {
  if (inputType_ != InputType::Password) return text_;
  std::string out;
  // Counts characters, not bytes, so an accented letter shows as one mark.
  for (size_t i = 0, n = TextShaper::DecodeUtf8(text_).size(); i < n; ++i) out += asteriskChar;
  return out;
}

void InputField::ForceLabelUpdate() { UpdateLabel(); }

void InputField::UpdateLabel() {
  // The label must hold the new text before UpdateCaret asks it for a position.
  if (Text* t = textComponent.get()) t->set_text(displayText());
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
  UpdateCaret();
}

void InputField::UpdateCaret() {
  Text* t = textComponent.get();
  SceneObject* caret = caretObject_.get();
  if (!t || !t->rectTransform()) {
    if (caret) caret->SetActive(false);
    return;
  }
  // The caret object is made on first focus as a child of the text. It takes no pointer hits and
  // ignores layout, so it neither blocks clicks on the field nor gets moved by a layout group.
  if (!caret && focused_) {
    caret = SceneObject::Create("Caret", &t->transform());
    caret->layer = t->sceneObject()->layer;
    auto* rt = caret->AddComponent<RectTransform>();
    rt->set_pivot(Vector2(0.5f, 0));
    auto* img = caret->AddComponent<Image>();
    img->raycastTarget = false;
    caret->AddComponent<LayoutElement>()->set_ignoreLayout(true);
    caretObject_ = caret;
  }
  if (!caret) return;
  // One period lasts 1 / caretBlinkRate seconds, with the first half visible: at 0.85 that is
  // about 0.59 s on and 0.59 s off.
  bool blinkOn = caretBlinkRate <= 0 || std::fmod((Now() - focusTime_) * caretBlinkRate, 1.0) < 0.5;
  bool visible = focused_ && !HasSelection() && blinkOn;
  if (caret->activeSelf() != visible) caret->SetActive(visible);
  if (!visible) return;
  // The offset refers to the displayed string. For a password, caret 3 with a three-byte mark is
  // byte 9, whatever the real characters take.
  size_t byte = inputType_ == InputType::Password ? static_cast<size_t>(caret_) * asteriskChar.size() : ByteOf(caret_);
  Vector2 pos = t->GetCaretPosition(byte);
  auto* rt = dynamic_cast<RectTransform*>(&caret->transform());
  Rect r = t->rectTransform()->rect();
  float size = static_cast<float>(t->fontSize);
  rt->set_sizeDelta(Vector2(caretWidth, size * 1.2f));
  // For font size 20 the caret is 24 high and starts 5 below pos.y, as its pivot is at the bottom.
  // Subtracting the centre makes the position relative to the middle of the text rectangle.
  rt->set_anchoredPosition(Vector2(pos.x, pos.y - size * 0.25f) - r.center());
  if (auto* img = caret->GetComponent<Image>()) img->set_color(caretColor);
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button == InputButton::Left) ActivateInputField();
}

void InputField::OnSubmit(BaseEventData&) { ActivateInputField(); }

void InputField::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
  // The edit is closed while the field is still in its selected state; the base class follows.
  DeactivateInputField();
  Selectable::OnDeselect(e);
}

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::Update() {
  Selectable::Update();
  if (!focused_) return;
  if (readsKeyboard) {
    std::string typed = Input::inputString();
    if (!typed.empty()) ProcessText(typed);
    // Backspace and Return are missing here because they arrive through the typed string and would
    // otherwise act twice. focused_ is tested for each key since typed text or an earlier key may
    // have ended the edit.
    for (KeyCode k : {KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::Home, KeyCode::End, KeyCode::Delete,
                      KeyCode::Escape})
      if (focused_ && Input::GetKeyDown(k)) ProcessKey(k);
  }
  UpdateCaret();
}

}  // namespace engine
