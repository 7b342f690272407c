/*
 * Builds the yes/no pop-ups in code and keeps at most one of them current. RegisterTemplates must
 * run first: it installs the Shell's entry point and registers the two builders that CreatePopup
 * later instantiates by name. CreatePopup replaces the current pop-up, picks the page or the
 * in-experience form, places it, then fills in the texts. Requests from the Shell take the same
 * path and afterwards add their label and actions. The shared handle current_ tells the other
 * methods which pop-up is live.
 */
#include "app/PopUpManager.h"

#include <stdexcept>

#include "app/MainScript.h"
#include "app/MorvelWidgets.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "devices/CameraScript.h"
#include "devices/DeviceHelper.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

namespace {

constexpr engine::Vector2 kPanelSize{760, 400};

// Drops the task, so a click handler neither waits for Yes or No to finish nor sees its result.
void Detach(engine::Task<void> task) { (void)task; }

// The panel of a pop-up: title, body and the "Buttons" row (no on the left, yes on the right).
void BuildPanel(engine::Transform* panel, Popup* popup) {
  using namespace Widgets;
  popup->popupMainText = Label(panel, "Title", "", 34, engine::TextAnchor::UpperCenter, TextColor, {0.5f, 1}, {0, -36},
                               {680, 56}, true);
  popup->popupSecondaryText = Label(panel, "Body", "", 24, engine::TextAnchor::UpperCenter, MutedText, {0.5f, 1},
                                    {0, -104}, {680, 180});
  engine::RectTransform* buttons = Rect(panel, "Buttons", {0.5f, 0}, {0, 32}, {680, 64});
  auto* row = buttons->sceneObject()->AddComponent<engine::HorizontalLayoutGroup>();
  row->spacing = 32;
  row->childAlignment = engine::TextAnchor::MiddleCenter;
  // With size control and expansion off, the buttons keep their own 240 x 64; two of them and the
  // spacing take 240 + 32 + 240 = 512 of the row's 680.
  row->childControlWidth = false;
  row->childControlHeight = false;
  row->childForceExpandWidth = false;
  row->childForceExpandHeight = false;
  engine::Button* no = TextButton(&buttons->transform(), "NoButton", Strings::Cancel, MorvelColors::Grey, {0.5f, 0.5f},
                                  {0, 0}, {240, 64});
  engine::Button* yes = TextButton(&buttons->transform(), "YesButton", Strings::OK, MorvelColors::Green, {0.5f, 0.5f},
                                   {0, 0}, {240, 64});
  // Styled buttons with the template's default labels.
  MorvelButtonScript::AddTo(no, "Cancel");
  MorvelButtonScript::AddTo(yes, "OK");
  popup->popupNoButton = no;
  popup->popupYesButton = yes;
  popup->popupNoText = ButtonLabel(no);
  popup->popupYesText = ButtonLabel(yes);
  // The click handlers hold a handle instead of the raw pointer, so a click arriving after the
  // pop-up is gone finds null and does nothing.
  engine::Handle<Popup> handle(popup);
  yes->onClick.Subscribe([handle] {
    if (Popup* p = handle.get()) Detach(p->Yes());
  });
  no->onClick.Subscribe([handle] {
    if (Popup* p = handle.get()) Detach(p->No());
  });
}

engine::SceneObject* MakePagePopup(engine::Transform* parent) {
  // A dimmed full-canvas blocker holding the panel, so the page behind takes no clicks.
  engine::RectTransform* root = Widgets::Stretched(parent, "Popup");
  root->sceneObject()->AddComponent<engine::Image>()->set_color(engine::Color(0, 0, 0, 0.6f));
  auto* popup = root->sceneObject()->AddComponent<Popup>();
  engine::Image* panel = Widgets::Panel(&root->transform(), "Panel", Widgets::Surface, {0.5f, 0.5f}, {0, 0}, kPanelSize);
  BuildPanel(&panel->transform(), popup);
  return root->sceneObject();
}

engine::SceneObject* MakeInExperiencePopup(engine::Transform* parent) {
  // A world-space canvas 2 m in front of the head, 1.5 m wide, hit by the experience's pointers.
  engine::SceneObject* root = engine::SceneObject::Create("InExperiencePopup", parent);
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->set_sizeDelta(kPanelSize);
  root->transform().set_localPosition({0, 0, 2});
  // Scales panel units to metres: 760 x 0.002 = 1.52 wide and 400 x 0.002 = 0.8 high. A change to
  // kPanelSize therefore also changes the size in the world.
  root->transform().set_localScale({0.002f, 0.002f, 0.002f});
  root->AddComponent<engine::Canvas>();
  auto* raycaster = root->AddComponent<engine::GraphicRaycaster>();
  // Starts disabled; CreatePopup passes the finished object to DeviceHelper::EnableRightRaycaster
  // once it has its place under the camera.
  raycaster->set_enabled(false);
  root->AddComponent<engine::BoxCollider>();
  root->AddComponent<engine::Image>()->set_color(Widgets::Surface);
  auto* popup = root->AddComponent<Popup>();
  BuildPanel(&root->transform(), popup);
  return root;
}

}  // namespace

// The one current pop-up. It may still point to an object whose destruction has been requested, so
// ask IsAPopUpActive or currentPopUp rather than testing it directly.
engine::Handle<engine::SceneObject> PopUpManager::current_;

namespace {
// The pop-ups the layers below ask for (common/Shell.h).
class PopUpsOfTheShell final : public IPopUps {
 public:
  engine::Handle<engine::Component> Show(const PopUpRequest& request) override {
    Popup* popup = PopUpManager::CreatePopup(request.mainText, request.secondaryText, request.disableButtons);
    if (!popup) return {};
    // Only what the request carries is applied; anything left out keeps what the pop-up was built
    // with, such as the "OK" label.
    if (request.yesText) popup->set_YesText(request.yesText);
    if (request.disableNoButton) popup->DisableNoButton();
    if (request.yesAction) popup->set_YesAction(request.yesAction);
    if (request.noAction) popup->set_NoAction(request.noAction);
    return engine::Handle<engine::Component>(popup);
  }
};
// Static storage keeps the pointer given to Shell::InstallPopUps valid for the rest of the
// program.
PopUpsOfTheShell g_popUps;
}  // namespace

void PopUpManager::RegisterTemplates() {
  Shell::InstallPopUps(&g_popUps);
  engine::Resources::RegisterTemplate(PopupTemplate, MakePagePopup);
  engine::Resources::RegisterTemplate(InExperiencePopupTemplate, MakeInExperiencePopup);
}

// Throws std::runtime_error when the template cannot be instantiated or has no Popup, so a normal
// return is never null. The previous pop-up is already gone by then, whether or not the new one
// succeeds.
Popup* PopUpManager::CreatePopup(const std::optional<std::string>& mainText,
                                 const std::optional<std::string>& secondaryText, bool disableButtons) {
  if (IsAPopUpActive()) DestroyPopUp();
  MainScript* main = Config::mainScript.get();
  engine::SceneObject* object = nullptr;
  Popup* popup = nullptr;
  if (main && MainScript::InExperience()) {
    engine::SceneObject* eye = main->CenterCamera();
    auto* cameraScript = eye ? eye->GetComponent<devices::CameraScript>() : nullptr;
    // Prefers the camera script's CameraChildren, then the camera object itself, then no parent.
    // Under either of the first two, the template's local offset of 2 along z is relative to the
    // camera.
    engine::Transform* parent = cameraScript && cameraScript->CameraChildren
                                    ? &cameraScript->CameraChildren->transform()
                                    : (eye ? &eye->transform() : nullptr);
    object = engine::Instantiate(InExperiencePopupTemplate, parent);
    if (!object) throw std::runtime_error("Pop-up template missing: " + std::string(InExperiencePopupTemplate));
    popup = object->GetComponent<Popup>();
    // The coroutine runs on the pop-up's own component, so it needs the instantiated object, not
    // the template.
    popup->StartCoroutine(popup->FitColliderToRect());
    devices::DeviceHelper::EnableRightRaycaster(object);
    if (auto* canvas = object->GetComponent<engine::Canvas>())
      canvas->worldCamera = eye ? eye->GetComponent<engine::Camera>() : nullptr;
  } else {
    // Also taken when there is no main script at all; the pop-up then has no parent.
    engine::Transform* parent = main && main->GUICanvas ? &main->GUICanvas->transform() : nullptr;
    object = engine::Instantiate(PopupTemplate, parent);
    if (!object) throw std::runtime_error("Pop-up template missing: " + std::string(PopupTemplate));
    object->transform().set_localPosition({0, 0, 0});
    object->transform().set_localScale({1, 1, 1});
    popup = object->GetComponent<Popup>();
  }
  if (!popup) throw std::runtime_error("Pop-up template without its Popup component");
  // Recorded only once the Popup component is known to exist.
  current_ = object;
  popup->set_MainText(mainText);
  popup->set_SecondaryText(secondaryText);
  if (disableButtons) popup->DisableButtons();
  return popup;
}

bool PopUpManager::IsAPopUpActive() {
  engine::SceneObject* popup = current_.get();
  // A pop-up waiting to be destroyed can still be reached through the handle but counts as gone,
  // so it is neither returned as current nor destroyed again.
  return popup && !popup->destroyRequested();
}

engine::SceneObject* PopUpManager::currentPopUp() { return IsAPopUpActive() ? current_.get() : nullptr; }

void PopUpManager::DestroyPopUp() {
  if (engine::SceneObject* popup = currentPopUp()) engine::Destroy(popup);
  // Cleared at once, without waiting for the object to disappear, so a new pop-up can take its
  // place immediately.
  current_.reset();
}

void PopUpManager::Forget(const engine::SceneObject* popup) {
  // Compares identity because a replaced pop-up may report late: if A gave way to B, Forget(A)
  // leaves B current.
  if (current_.get() == popup) current_.reset();
}

}  // namespace app
