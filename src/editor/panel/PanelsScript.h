#pragma once
// The editor's window: a menu bar (tag and scene buttons), the tag panel and the scene panel,
// a layer of the editor's own pop-ups, the 360-video timeline and a grab handle. Hidden until
// opened from the editor's menu; opening places it 1.5 m in front of the user's eyes, facing
// them. While a pop-up is shown the menu bar and the panels are blocked.
//
// Invariants:
//   - numberOfActivePopups is the number of pop-ups this window shows now: closing one that is
//     not (or no longer) shown changes nothing, and a reset that closes them all leaves 0 and
//     the window usable.
//   - The thumbnail manager lives with the window and is shared by its media tabs and scene
//     list; it is reset with the editor.
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorParts.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class Canvas;
class SceneObject;
class Toggle;
class Transform;
}

namespace editor {

class ScenesPanel;
class TabPanelScript;
class TagParametersPanel;
class ThumbnailManager;
class TimelineControls;

class PanelsScript : public engine::Component, public IEditorPanels {
 public:
  static constexpr float DistanceFromCamera = 1.5f;
  static constexpr const char* TemplatePath = "Prefabs/Editor/Panels";

  // The window template, made in code; registered under TemplatePath.
  static PanelsScript* CreateWindow(engine::Transform* parent = nullptr);
  static void RegisterTemplates();

  int numberOfActivePopups = 0;
  engine::Handle<TagParametersPanel> TagPanel;
  engine::Handle<ScenesPanel> ScenePanel;
  engine::Handle<TabPanelScript> DefaultPanel;
  engine::Handle<engine::SceneObject> MenuBar;
  engine::Handle<engine::Toggle> TagButton;
  engine::Handle<engine::SceneObject> Background;
  engine::Handle<engine::SceneObject> Popups;
  engine::Handle<engine::SceneObject> MenuBarDisableOverlay, PanelDisableOverlay;
  engine::Handle<TimelineControls> Timeline;
  std::shared_ptr<ThumbnailManager> thumbnailManager;

  void Open() override;
  void Close() override;
  bool IsOpen() const;
  TabPanelScript* ActivePanel() const { return activePanel_.get(); }
  void set_ActivePanel(TabPanelScript* panel);
  void OpenTagPanel();
  void OpenScenePanel();
  // Shows the pop-up template registered under path; its object (none for an unknown path).
  engine::SceneObject* DisplayPopup(const std::string& templatePath);
  void ClosePopup(engine::SceneObject* popup);
  void Reset();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void SetWindowEnabled(bool enabled);
  engine::Handle<TabPanelScript> activePanel_;
  std::vector<engine::Handle<engine::SceneObject>> popups_;
  engine::ScopedSubscription resetSub_;
  bool initialized_ = false;
};

}  // namespace editor
