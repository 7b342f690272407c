#pragma once
// A choice among options. A click opens a list under the control (a canvas of its own that sorts
// above the rest, with a ray caster) and a blocker over the root canvas; choosing an item sets
// value, and a click anywhere else closes the list. onShow runs once the list exists, so callers
// can add their own ray casters or styling to it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Image;
class RectTransform;
class Sprite;
class Text;

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
    OptionData() = default;
    OptionData(std::string t) : text(std::move(t)) {}  // NOLINT: options are often plain texts
    OptionData(std::string t, std::shared_ptr<Sprite> i) : text(std::move(t)), image(std::move(i)) {}
  };

  Event<int> onValueChanged;
  // The list's root, right after it was built.
  Event<RectTransform&> onShow;
  Handle<Text> captionText;
  Handle<Image> captionImage;
  float itemHeight = 40;
  float listHeight = 200;
  int listSortingOrder = 30000;

  const std::vector<OptionData>& options() const { return options_; }
  void set_options(std::vector<OptionData> o);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& o);
  void ClearOptions();

  int value() const { return value_; }
  void set_value(int v) { Set(v, true); }
  void SetValueWithoutNotify(int v) { Set(v, false); }
  void RefreshShownValue();

  void Show();
  void Hide();
  bool IsExpanded() const { return list_.alive(); }
  RectTransform* list() const;

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnCancel(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Set(int v, bool notify);
  std::vector<OptionData> options_;
  int value_ = 0;
  Handle<SceneObject> list_;
  Handle<SceneObject> blocker_;
};

}  // namespace engine
