/*
 * Builds a world-space row of buttons and carries out what they ask for. A press runs the closure
 * stored in its MainMenuButton, which goes through a checked handle to the MainMenuActions on the
 * menu object, and that passes the request to the current editor component or, for leaving, to the
 * shell. Exit first waits for a running save, then looks at the pending changes, and either leaves
 * or hands the decision to a pop-up. The menu is built inactive, and placing it only moves and
 * turns it.
 */
#include "editor/MainMenuActions.h"

#include <string>

#include "app/LocalizedLabel.h"
#include "app/MainScript.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "editor/EditExperienceScript.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace editor {

namespace {

EditExperienceScript* Editor() { return EditExperienceScript::Current(); }

// The window stands nearer than the pop-ups: it closes so that they are seen and answered.
void CloseWindow(EditExperienceScript* editor) {
  // A null editor also ends here as null panels, so callers need no check of their own.
  if (IEditorPanels* panels = editor ? editor->Panels() : nullptr) panels->Close();
}

// Canvas pixels per local unit of the object that holds the canvas.
constexpr float kPixel = 0.001f;
// The menu draws over the scene's tags.
constexpr int kAboveTheWorld = 100;
constexpr float kButtonWidth = 0.28f, kButtonHeight = 0.1f, kGap = 0.03f;

void AddButton(engine::Transform* menu, const std::string& name, int slot, const std::string& key,
               const engine::Color& color, std::function<void()> action) {
  engine::SceneObject* o = engine::SceneObject::Create(name, menu);
  // Slot 2 is the centre, so the row is balanced for slots 0 to 4: with a step of 0.28 + 0.03 =
  // 0.31, slot 0 lies at -0.62 and slot 4 at 0.62. Another number of buttons needs another centre.
  const float x = (static_cast<float>(slot) - 2.0f) * (kButtonWidth + kGap);
  // PlaceMainMenu points the menu's local +Z away from the viewer, so a negative Z brings the
  // button slightly nearer.
  o->transform().set_localPosition({x, 0, -0.01f});
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->size = {kButtonWidth, kButtonHeight, 0.01f};
  // The face is a child of its own so that its 0.001 scale does not shrink the collider, which is
  // sized in the menu's units.
  engine::SceneObject* face = engine::SceneObject::Create("Face", &o->transform());
  auto* rect = face->AddComponent<engine::RectTransform>();
  // 0.28 / 0.001 gives 280 pixels and 0.1 / 0.001 gives 100; the scale below brings them back to
  // the collider's 0.28 by 0.1.
  rect->set_sizeDelta({kButtonWidth / kPixel, kButtonHeight / kPixel});
  face->transform().set_localScale({kPixel, kPixel, kPixel});
  face->AddComponent<engine::Canvas>()->set_sortingOrder(kAboveTheWorld);
  engine::Image* panel = app::Widgets::Panel(&face->transform(), "Image", color, {0.5f, 0.5f}, {0, 0},
                                             {kButtonWidth / kPixel, kButtonHeight / kPixel});
  panel->raycastTarget = false;
  engine::Text* label = app::Widgets::Label(&face->transform(), "Label", "", 40, engine::TextAnchor::MiddleCenter,
                                            app::Widgets::TextColor, {0.5f, 0.5f}, {0, 0},
                                            {kButtonWidth / kPixel, kButtonHeight / kPixel});
  label->sceneObject()->AddComponent<app::LocalizedLabel>()->SetKey(key);
  o->AddComponent<MainMenuButton>()->Action = std::move(action);
}

}  // namespace

void MainMenuButton::OnSelectEntered() {
  // Calling an empty std::function throws, so a button without an action ignores the press.
  if (Action) Action();
}

void MainMenuActions::OpenPanels() {
  if (EditExperienceScript* editor = Editor())
    if (IEditorPanels* panels = editor->Panels()) panels->Open();
}

engine::Task<void> MainMenuActions::SaveExperienceAsync() {
  co_await engine::OwnedBy(this);
  EditExperienceScript* editor = Editor();
  if (!editor) co_return;
  CloseWindow(editor);
  auto save = editor->SaveExperienceAsync();
  co_await save;
}

void MainMenuActions::GoToNextScene() {
  if (EditExperienceScript* editor = Editor()) editor->GoToNextWorld();
}

void MainMenuActions::GoToPreviousScene() {
  if (EditExperienceScript* editor = Editor()) editor->GoToPreviousWorld();
}

engine::Task<void> MainMenuActions::ExitExperienceAsync() {
  co_await engine::OwnedBy(this);
  // Leaving while a save runs would drop its answer: the exit waits for it.
  while (Editor() && EditorState::CurrentEditorMode == EditorState::EditorMode::Saving) co_await engine::NextFrame();
  // Fetched again because frames may have passed in the wait, and the component may have changed
  // or gone.
  EditExperienceScript* editor = Editor();
  // Read after the wait, so that changes still pending once the save has ended are the ones that
  // count. Without an editor there is nothing to lose and the exit goes straight on.
  if (editor && !editor->PendingChanges.empty()) {
    CloseWindow(editor);
    StartCoroutine(ShowExitConfirmationPopup());
    // Leaving is now up to the pop-up's Yes task.
    co_return;
  }
  app::IShellNavigation* shell = app::Shell::Navigation();
  if (!shell) co_return;
  auto exit = shell->ExitExperienceAsync();
  co_await exit;
}

engine::Routine MainMenuActions::ShowExitConfirmationPopup() {
  co_await engine::NextFrame{};
  app::Popup* popup = nullptr;
  try {
    // If this throws, the error is logged and the user stays in the editor, since the exit that
    // started this routine has already returned.
    popup = app::PopUpManager::CreatePopup(std::nullopt, std::nullopt, false);
  } catch (const std::exception& e) {
    engine::Log::Error("The unsaved-changes pop-up could not be shown: {}", e.what());
    co_return;
  }
  popup->set_MainText(std::string(app::Strings::UnsavedChanges));
  popup->set_SecondaryText(std::string(app::Strings::UnsavedChangesDescription));
  popup->set_YesText(std::string(app::Strings::Exit));
  popup->set_NoText(std::string(app::Strings::Stay));
  // Yes goes directly to the shell: calling MainMenuActions::ExitExperienceAsync would find the
  // same pending changes and ask again. The shell is looked up when the answer comes, and without
  // one the task is already complete.
  popup->set_YesTask([]() -> engine::Task<void> {
    app::IShellNavigation* shell = app::Shell::Navigation();
    if (!shell) return engine::Task<void>::CompletedTask();
    return shell->ExitExperienceAsync();
  });
}

engine::SceneObject* BuildMainMenu() {
  engine::SceneObject* menu = engine::SceneObject::Create("EditorMainMenu");
  auto* actions = menu->AddComponent<MainMenuActions>();
  // The closures hold this handle, not the raw pointer, and test it at each press, because they
  // may be called after the component is gone.
  engine::Handle<MainMenuActions> self(actions);
  engine::Transform* t = &menu->transform();
  AddButton(t, "PanelsButton", 0, "EditorMenuPanels", app::Widgets::Surface, [self] {
    if (self) self->OpenPanels();
  });
  AddButton(t, "SaveButton", 1, "EditorMenuSave", app::Widgets::Surface, [self] {
    if (!self) return;
    // A press is a plain call that cannot await, so the task is started and let go.
    auto task = self->SaveExperienceAsync();
    (void)task;
  });
  AddButton(t, "PreviousSceneButton", 2, "EditorMenuPreviousScene", app::Widgets::Surface, [self] {
    if (self) self->GoToPreviousScene();
  });
  AddButton(t, "NextSceneButton", 3, "EditorMenuNextScene", app::Widgets::Surface, [self] {
    if (self) self->GoToNextScene();
  });
  AddButton(t, "ExitEditorButton", 4, "Exit", app::MorvelColors::Red, [self] {
    if (!self) return;
    auto task = self->ExitExperienceAsync();
    (void)task;
  });
  menu->SetActive(false);
  return menu;
}

void PlaceMainMenu(engine::SceneObject& menu) {
  engine::SceneObject* eye = nullptr;
  if (app::IShellScene* scene = app::Shell::Scene()) eye = scene->CenterCamera();
  // The eye is the shell's centre camera, else the main camera; with neither, the menu is placed
  // from the world origin looking along +Z.
  if (!eye)
    if (engine::Camera* camera = engine::Camera::main()) eye = camera->sceneObject();
  engine::Vector3 origin{0, 0, 0};
  engine::Vector3 forward{0, 0, 1};
  if (eye) {
    origin = eye->transform().position();
    forward = eye->transform().forward();
    // Dropping the height keeps the menu upright and at the same distance however the head is
    // tilted: (0, -0.6, 0.8) becomes (0, 0, 1). Looking straight up or down leaves a zero vector
    // with no direction, hence the +Z fallback.
    forward.y = 0;
    forward = forward.sqrMagnitude() > 0 ? forward.normalized() : engine::Vector3(0, 0, 1);
  }
  // An eye at (0, 1.6, 0) facing +Z puts the menu at (0, 1.15, 1.4).
  menu.transform().set_position(origin + forward * 1.4f + engine::Vector3(0, -0.45f, 0));
  menu.transform().set_rotation(engine::Quaternion::LookRotation(forward));
}

}  // namespace editor
