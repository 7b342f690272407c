/*
 * Builds a list of toggle rows for the selected tag and turns a user's change into an edit of that
 * tag's topic. UpdateSelectedTag throws away the old rows and calls CreateFieldToggle once per
 * option; that checks whether the field can be edited, reads its current value and leaves the
 * widgets to CreateToggle. A row's listener keeps the tag's scene object and looks up the view on
 * it at the time of the change. building_ names the tag whose rows are being made and is set only
 * during a rebuild.
 */
#include "editor/panel/TagOptionsTabScript.h"

#include "common/Strings.h"
#include "common/Widgets.h"
#include "editor/EditHelper.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/Topic.h"

namespace editor {

namespace W = app::Widgets;

namespace {

// The view on that object now (a redraw replaces the view, the object keeps the tag id's name).
IEditableTag* ViewOf(const engine::Handle<engine::SceneObject>& object) {
  engine::SceneObject* o = object.get();
  return o ? o->GetComponent<IEditableTag>() : nullptr;
}

}  // namespace

void TagOptionsTabScript::Awake() {
  engine::Handle<TagOptionsTabScript> self(this);
  tagSub_ = EditorState::OnSelectedTopicChanged().Subscribe([self](IEditableTag* tag) {
    if (auto* t = self.get()) t->UpdateSelectedTag(tag);
  });
  UpdateSelectedTag(EditorState::SelectedTopic());
}

// Reads the rows back from the list's children instead of keeping a list of its own, so there is
// no second record to hold in step.
std::vector<engine::Toggle*> TagOptionsTabScript::Toggles() const {
  std::vector<engine::Toggle*> out;
  if (const engine::SceneObject* list = OptionList.get())
    for (engine::Transform* child : list->transform().children())
      if (child->sceneObject()->activeSelf())
        if (auto* t = child->sceneObject()->GetComponent<engine::Toggle>()) out.push_back(t);
  return out;
}

void TagOptionsTabScript::UpdateSelectedTag(IEditableTag* tag) {
  if (engine::SceneObject* list = OptionList.get()) {
    for (engine::Transform* child : list->transform().children()) {
      // Deactivated before Destroy, so that Toggles(), which skips inactive rows, leaves this one
      // out even if it is still a child of the list.
      child->sceneObject()->SetActive(false);
      engine::Destroy(child->sceneObject());
    }
  }
  // The old rows have been discarded by here, so a null tag or one without a topic leaves the tab
  // empty.
  if (!tag || !tag->OriginalTopic()) return;
  // Makes the rows belong to the tag passed in, which need not be EditorState::SelectedTopic().
  building_ = tag;
  auto config = tag->TagConfig();
  using T = model::Topic;
  using S = app::Strings;
  // The last argument is needsRedraw. A setter taking a plain bool selects the bool overload,
  // since std::optional<bool> does not convert to bool implicitly.
  CreateFieldToggle(config->HasBubble(), S::Bubble, [](const T& t) { return t.HasBubble; }, [](T& t, bool v) { t.HasBubble = v; }, true);
  CreateFieldToggle(config->IsOpened(), S::Opened, [](const T& t) { return t.IsOpened; }, [](T& t, bool v) { t.IsOpened = v; }, true);
  // Its own label: two toggles both reading "Opened" could not be told apart.
  CreateFieldToggle(config->AnimateOnStart(), S::AnimateOnStart,
                    std::function<std::optional<bool>(const T&)>([](const T& t) { return t.AnimateOnStart; }),
                    std::function<void(T&, std::optional<bool>)>([](T& t, std::optional<bool> v) { t.AnimateOnStart = v; }),
                    true);
  CreateFieldToggle(config->IsRotating(), S::Rotating, [](const T& t) { return t.IsRotating; }, [](T& t, bool v) { t.IsRotating = v; }, true);
  CreateFieldToggle(config->IsBordered(), S::Bordered, [](const T& t) { return t.IsBordered; }, [](T& t, bool v) { t.IsBordered = v; }, true);
  CreateFieldToggle(config->IsTransparent(), S::Transparent, [](const T& t) { return t.IsTransparent; }, [](T& t, bool v) { t.IsTransparent = v; }, true);
  CreateFieldToggle(config->IsControlsHidden(), S::ControlsHidden, [](const T& t) { return t.IsControlsHidden; }, [](T& t, bool v) { t.IsControlsHidden = v; }, true);
  CreateFieldToggle(config->IsStarable(), S::Starable, [](const T& t) { return t.IsStarable; }, [](T& t, bool v) { t.IsStarable = v; }, false);
  CreateFieldToggle(config->IsInvisible(), S::Invisible, [](const T& t) { return t.IsInvisible; }, [](T& t, bool v) { t.IsInvisible = v; }, true);
  CreateFieldToggle(config->CanRetry(), S::CanRetry, [](const T& t) { return t.CanRetry; }, [](T& t, bool v) { t.CanRetry = v; }, false);
  CreateFieldToggle(config->CanRevive(), S::CanRevive, [](const T& t) { return t.CanRevive; }, [](T& t, bool v) { t.CanRevive = v; }, false);
  CreateFieldToggle(config->AmbientSound(), S::AmbientSound,
                    std::function<std::optional<bool>(const T&)>([](const T& t) { return t.AmbientSound; }),
                    std::function<void(T&, std::optional<bool>)>([](T& t, std::optional<bool> v) { t.AmbientSound = v; }),
                    true);
  CreateFieldToggle(config->ShowOutputText(), S::ShowOutputText, [](const T& t) { return t.ShowOutputText; }, [](T& t, bool v) { t.ShowOutputText = v; }, false);
  CreateFieldToggle(config->AllowAnalysis(), S::AllowAnalysis, [](const T& t) { return t.AllowAnalysis; }, [](T& t, bool v) { t.AllowAnalysis = v; }, false);
  // Cleared so that a later call to CreateFieldToggle falls back to the selected topic, and no
  // pointer to a replaced view is kept.
  building_ = nullptr;
}

void TagOptionsTabScript::CreateFieldToggle(const EditConfig::FieldConfig& fieldConfig, const std::string& label,
                                            std::function<bool(const model::Topic&)> getter,
                                            std::function<void(model::Topic&, bool)> setter, bool needsRedraw) {
  IEditableTag* tag = building_ ? building_ : EditorState::SelectedTopic();
  // A field that cannot be edited gets no row at all, rather than a disabled one.
  if (!fieldConfig.IsEditable || !tag || !tag->OriginalTopic()) return;
  // Holds the object, not the IEditableTag pointer: the first change may redraw the tag and
  // replace its view, and the row must still work for the second.
  engine::Handle<engine::SceneObject> captured(tag->TagObject());
  const std::string name = fieldConfig.Name;
  CreateToggle(label, getter(*tag->OriginalTopic()), [captured, name, getter, setter, needsRedraw](bool v) {
    // SetProperty takes the setter before the getter, the reverse of the parameters here.
    EditHelper::SetProperty(ViewOf(captured), name, setter, getter, v, needsRedraw);
  });
}

void TagOptionsTabScript::CreateFieldToggle(const EditConfig::FieldConfig& fieldConfig, const std::string& label,
                                            std::function<std::optional<bool>(const model::Topic&)> getter,
                                            std::function<void(model::Topic&, std::optional<bool>)> setter,
                                            bool needsRedraw) {
  IEditableTag* tag = building_ ? building_ : EditorState::SelectedTopic();
  if (!fieldConfig.IsEditable || !tag || !tag->OriginalTopic()) return;
  engine::Handle<engine::SceneObject> captured(tag->TagObject());
  const std::string name = fieldConfig.Name;
  const std::optional<bool> current = getter(*tag->OriginalTopic());
  // An unset field shows as off, but a change writes a definite value: nullopt, switched on and
  // off again, goes to true and then false, not back to nullopt.
  CreateToggle(label, current.value_or(false), [captured, name, getter, setter, needsRedraw](bool v) {
    EditHelper::SetProperty(ViewOf(captured), name, setter, getter, std::optional<bool>(v), needsRedraw);
  });
}

engine::Toggle* TagOptionsTabScript::CreateToggle(const std::string& label, bool isOn,
                                                  std::function<void(bool)> onValueChanged) {
  // Without a list no row is made and the caller gets null.
  engine::SceneObject* list = OptionList.get();
  if (!list) return nullptr;
  engine::RectTransform* row = W::Rect(&list->transform(), "Option " + label, {0.5f, 1}, {0, 0}, {400, 44});
  auto* element = row->sceneObject()->AddComponent<engine::LayoutElement>();
  // Repeats the row height of 44 given above; change both together.
  element->set_preferredHeight(44);
  auto* back = row->sceneObject()->AddComponent<engine::Image>();
  back->set_color(W::Surface);
  auto* toggle = row->sceneObject()->AddComponent<engine::Toggle>();
  engine::Image* box = W::Panel(row, "Box", W::Background, {0, 0.5f}, {8, 0}, {30, 30});
  // Box and check take no pointer hits, which leaves them to the background image on the row, the
  // object that carries the toggle.
  box->raycastTarget = false;
  engine::Image* check = W::Panel(box->rectTransform(), "Check", {0.22f, 0.56f, 0.95f, 1}, {0.5f, 0.5f}, {0, 0}, {20, 20});
  check->raycastTarget = false;
  toggle->graphic = check;
  W::Label(row, "Label", label, 22, engine::TextAnchor::MiddleLeft, W::TextColor, {0, 0.5f}, {50, 0}, {340, 40});
  toggle->SetIsOnWithoutNotify(isOn);
  // Only now: setting the value above records nothing.
  toggle->onValueChanged.Subscribe(std::move(onValueChanged));
  return toggle;
}

}  // namespace editor
