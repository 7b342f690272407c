#pragma once
// An editable text. Selecting it (a click) focuses it; while focused it takes typed text and
// editing keys (from Input when readsKeyboard, or through ProcessText / ProcessKey, which an
// in-scene keyboard calls), shows a blinking caret, and ends on deselection, on Escape (the text
// goes back to what it was) or on Return (submit, single-line fields).
// The text component shows the text, or one asteriskChar per character for passwords; the
// placeholder shows while the text is empty. Positions (caret, selection) count characters.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Graphic;
class Image;
class Text;

class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  enum class ContentType { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom };
  enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };
  enum class InputType { Standard, AutoCorrect, Password };

  Handle<Text> textComponent;
  Handle<Graphic> placeholder;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  Event<const std::string&> onSubmit;

  const std::string& text() const { return text_; }
  // Keeps only what the content type allows, up to characterLimit.
  void set_text(const std::string& t) { SetText(t, true); }
  void SetTextWithoutNotify(const std::string& t) { SetText(t, false); }

  ContentType contentType() const { return contentType_; }
  void set_contentType(ContentType t);
  InputType inputType() const { return inputType_; }
  void set_inputType(InputType t) { inputType_ = t; }
  LineType lineType = LineType::SingleLine;
  int characterLimit = 0;  // 0: none
  std::string asteriskChar = "*";
  bool readOnly = false;
  bool onFocusSelectAll = true;
  bool readsKeyboard = true;
  float caretBlinkRate = 0.85f;  // blinks per second; 0 keeps it on
  float caretWidth = 1;
  Color caretColor{0.196f, 0.196f, 0.196f, 1};

  bool isFocused() const { return focused_; }
  int caretPosition() const { return caret_; }
  void set_caretPosition(int p);
  int selectionAnchorPosition() const { return anchor_; }
  int selectionFocusPosition() const { return caret_; }
  void SelectAll();

  void ActivateInputField();
  void DeactivateInputField();
  // Typed characters as Input::inputString gives them ('\b' erases, '\n' or '\r' is Return).
  void ProcessText(const std::string& typed);
  // Editing keys: arrows, Home, End, Delete, Backspace, Return, Escape. True when used.
  bool ProcessKey(KeyCode key);
  // What the text component shows now.
  std::string displayText() const;
  void ForceLabelUpdate();

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnDisable() override;
  void Update() override;

 private:
  void SetText(const std::string& t, bool notify);
  bool Accepts(const std::string& current, size_t pos, uint32_t c) const;
  void Insert(const std::string& s);
  void DeleteSelection();
  bool HasSelection() const { return anchor_ != caret_; }
  void Submit();
  void UpdateLabel();
  void UpdateCaret();
  size_t ByteOf(int charIndex) const;
  int Length() const;

  std::string text_;
  std::string original_;
  ContentType contentType_ = ContentType::Standard;
  InputType inputType_ = InputType::Standard;
  bool focused_ = false;
  int caret_ = 0, anchor_ = 0;
  double focusTime_ = 0;
  Handle<SceneObject> caretObject_;
};

}  // namespace engine
