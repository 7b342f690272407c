#include "app/InExperienceControls.h"

#include "app/LocalizedLabel.h"
#include "app/MenuItems.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/controls/ExperienceButtons.h"
#include "player/objects/SwitchInteractionModeButtonScript.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"

namespace app::InExperienceControls {

namespace {

// The eye's height above the floor object when the learner stands at its centre.
constexpr float kEyeHeight = 1.6f;
// Canvas pixels per local unit of the object that holds the canvas.
constexpr float kPixel = 0.001f;

// Turns an object on the floor to face an eye standing at the floor's centre.
void FaceTheEye(engine::Transform& t) {
  const engine::Vector3 toObject = t.localPosition() - engine::Vector3(0, kEyeHeight, 0);
  t.set_localRotation(engine::Quaternion::LookRotation(toObject));
}

// The controls draw over the world's tags, which may stand between them and the eye's view.
constexpr int kAboveTheWorld = 100;

// A world-space panel of w by h local units with a centred label under parent.
engine::Text* Face(engine::Transform* parent, const std::string& name, float w, float h, const engine::Color& color,
                   const std::string& key, int fontSize, engine::Image** image = nullptr) {
  engine::SceneObject* root = engine::SceneObject::Create(name, parent);
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->set_sizeDelta({w / kPixel, h / kPixel});
  root->transform().set_localScale({kPixel, kPixel, kPixel});
  root->AddComponent<engine::Canvas>()->set_sortingOrder(kAboveTheWorld);
  engine::Image* panel = Widgets::Panel(&root->transform(), "Image", color, {0.5f, 0.5f}, {0, 0}, {w / kPixel, h / kPixel});
  panel->raycastTarget = false;
  if (image) *image = panel;
  engine::Text* label = Widgets::Label(&root->transform(), "Label", "", fontSize, engine::TextAnchor::MiddleCenter,
                                       Widgets::TextColor, {0.5f, 0.5f}, {0, 0}, {w / kPixel, h / kPixel});
  label->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
  return label;
}

// A button of the menu: its script and a box the pointers hit, slightly nearer the eye than the
// menu's own box so that it wins the ray.
template <typename T>
T* MenuEntry(engine::Transform* menu, const std::string& name, engine::Vector2 at, engine::Vector2 size,
             const std::string& key, const engine::Color& color) {
  engine::SceneObject* o = engine::SceneObject::Create(name, menu);
  o->transform().set_localPosition({at.x, at.y, -0.02f});
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->size = {size.x, size.y, 0.01f};
  Face(&o->transform(), "Face", size.x, size.y, color, key, 64);
  return o->AddComponent<T>();
}

}  // namespace

player::OpenMenuButtonScript* MakeMenu(engine::Transform* floor,
                                       const std::shared_ptr<player::ExperienceControlMessageBus>& bus,
                                       devices::GazeStatusHandler* gaze) {
  engine::SceneObject* menuObject = engine::SceneObject::Create("OpenMenuButton", floor);
  menuObject->transform().set_localPosition({MenuX, MenuY, MenuZ});
  FaceTheEye(menuObject->transform());
  // The button is 0.15 local units; the menu opens above it.
  menuObject->transform().set_localScale({0.5f, 0.5f, 0.5f});
  auto* menu = menuObject->AddComponent<player::OpenMenuButtonScript>();
  menu->_collider = menuObject->AddComponent<engine::BoxCollider>();
  engine::Image* image = nullptr;
  Face(&menuObject->transform(), "Button", 0.15f, 0.15f, Widgets::Surface, "Menu", 42, &image);
  menu->_image = image;

  auto* restart = MenuEntry<player::RestartButtonScript>(&menuObject->transform(), "RestartButton", {-0.38f, 0.55f},
                                                          {0.6f, 0.3f}, "Restart", Widgets::Surface);
  restart->_experienceControlMessageBus = bus;
  menu->_restartButton = restart;
  auto* exit = MenuEntry<player::ExitButtonScript>(&menuObject->transform(), "ExitButton", {0.38f, 0.55f},
                                                    {0.6f, 0.3f}, "Exit", MorvelColors::Red);
  exit->_experienceControlMessageBus = bus;
  menu->_exitButton = exit;
  auto* mode = MenuEntry<player::SwitchInteractionModeButtonScript>(
      &menuObject->transform(), "SwitchModeButton", {0, 0.92f}, {0.9f, 0.22f}, "EnableGazeMode", Widgets::Surface);
  mode->_gazeStatusHandler = gaze;
  mode->_openMenuButtonScript = menu;
  mode->_buttonCollider = mode->sceneObject()->GetComponent<engine::BoxCollider>();
  // The label follows the mode instead of its fixed key.
  if (auto* label = mode->sceneObject()->GetComponentInChildren<engine::Text>()) {
    if (auto* fixed = label->sceneObject()->GetComponent<LocalizedLabel>()) engine::Destroy(fixed);
    auto* text = mode->sceneObject()->AddComponent<player::SwitchInteractionModeTextScript>();
    text->_gazeStatusHandler = gaze;
    text->_buttonText = label;
  }
  menu->_activateGazeButton = mode;
  menu->CloseMenu();
  // The floor shows the opener while an experience plays; it stays hidden until then.
  floor->sceneObject()->AddComponent<InExperienceMenuScript>()->menuOpener = menuObject;
  menuObject->SetActive(false);
  return menu;
}

engine::SceneObject* MakeRestartBubble(engine::Transform* floor) {
  engine::SceneObject* root = engine::SceneObject::Create("RestartBubble", floor);
  root->transform().set_localPosition({0, 0.05f, RestartBubbleZ});
  FaceTheEye(root->transform());
  auto* button = root->AddComponent<player::MenuButtonScript>();
  engine::SceneObject* bubble = engine::SceneObject::Create("bubble", &root->transform());
  bubble->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(player::TopicDrawing::BubbleRadius, 24, 12));
  bubble->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(player::BubbleMaterial());
  bubble->AddComponent<engine::SphereCollider>()->radius = player::TopicDrawing::BubbleRadius;
  bubble->AddComponent<player::BubbleClick>();
  bubble->AddComponent<player::BubbleScript>();
  button->Logo = Face(&root->transform(), "Logo", 0.26f, 0.08f, Widgets::Surface, "Restart", 40)->transform().parent()->sceneObject();
  button->Text = Face(&root->transform(), "Text", 0.5f, 0.1f, Widgets::Surface, "RestartConfirm", 36)->transform().parent()->sceneObject();
  // Both faces show under the bubble as the learner sees it, clear of its glass.
  const float below = -player::TopicDrawing::BubbleRadius - 0.08f;
  button->Logo->transform().set_localPosition({0, below, 0});
  button->Text->transform().set_localPosition({0, below, 0});
  button->Text->SetActive(false);
  return root;
}

engine::SceneObject* MakeExitMessage(engine::Transform* cameraChildren) {
  engine::Text* label = Face(cameraChildren, "ExitMessage", 0.42f, 0.07f, Widgets::Surface, "PressBackAgainToLeave", 34);
  engine::SceneObject* message = label->transform().parent()->sceneObject();
  // Ahead of the eye and a little low, above anything of the world.
  message->transform().set_localPosition({0, -0.12f, 0.8f});
  message->SetActive(false);
  return message;
}

}  // namespace app::InExperienceControls
