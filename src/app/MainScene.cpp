#include "app/MainScene.h"

#include "app/BackgroundOpacityScript.h"
#include "app/GUICanvas.h"
#include "app/LaunchServices.h"
#include "app/LocalizedLabel.h"
#include "app/MainScript.h"
#include "app/NetworkIconScript.h"
#include "app/PopUpManager.h"
#include "app/Timer.h"
#include "app/pages/Loading.h"
#include "app/pages/PageTemplates.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "content/download/DownloadQueue.h"
#include "devices/CameraScript.h"
#include "devices/GazeStatusHandler.h"
#include "devices/OculusGlue.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/RefreshAccessTokenScheduler.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/ExperienceScript.h"
#include "player/Stars.h"
#include "player/tags/BottomGO.h"

namespace app {

namespace {

// Top right of the canvas: a spinner while a check runs, then "Online" or "Offline"; a click on
// either checks again.
void AddNetworkIcons(engine::Transform* parent, const std::shared_ptr<ConnectionStateMessageBus>& bus) {
  engine::RectTransform* area = Widgets::Rect(parent, "NetworkIcons", {1, 1}, {-24, -20}, {170, 44});
  struct Icon {
    const char* name;
    const char* key;
    engine::Color color;
  };
  const Icon icons[] = {{"WifiLoading", "CheckingConnection", Widgets::Surface},
                        {"WifiOk", "Online", MorvelColors::Green},
                        {"NoWifi", "Offline", MorvelColors::Red}};
  for (const Icon& icon : icons) {
    engine::SceneObject* holder = Widgets::Stretched(&area->transform(), icon.name)->sceneObject();
    engine::Button* button =
        Widgets::TextButton(&holder->transform(), "Icon", "", icon.color, {0.5f, 0.5f}, {0, 0}, {170, 44});
    Widgets::ButtonLabel(button)->fontSize = 20;
    Widgets::ButtonLabel(button)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(icon.key);
    NetworkIconScript* script = nullptr;
    if (std::string(icon.name) == "WifiLoading") script = holder->AddComponent<WifiLoadingScript>();
    else if (std::string(icon.name) == "WifiOk") script = holder->AddComponent<WifiOkIconScript>();
    else script = holder->AddComponent<NoWifiIconScript>();
    script->_connectionStateMessageBus = bus;
    script->Icon = button->sceneObject();
    if (std::string(icon.name) != "WifiLoading") {
      engine::Handle<NetworkIconScript> handle(script);
      button->onClick.Subscribe([handle] {
        if (handle) handle->OnClick();
      });
    }
  }
}

// What rides on the centre camera: the grab handler's timer bar (the camera script adds the gaze
// pointer).
engine::SceneObject* MakeCameraChildren(engine::Transform* parent) {
  engine::SceneObject* children = engine::SceneObject::Create("CameraChildren", parent);
  TimerBarScript::Create(&children->transform());
  return children;
}

}  // namespace

MainScene MainScene::Build(MainSceneOptions options) {
  PageTemplates::RegisterAll();
  PopUpManager::RegisterTemplates();
  engine::Resources::RegisterTemplate(devices::CameraScript::CameraChildrenTemplate, MakeCameraChildren);

  MainScene scene;
  scene.connection = ConnectionStateMessageBus::Create(std::move(options.probe));
  scene.gaze = std::make_shared<devices::GazeStatusHandler>();
  scene.experienceControl = std::make_shared<player::ExperienceControlMessageBus>();

  // The camera rig and its centre-eye camera.
  engine::SceneObject* rig = engine::SceneObject::Create("OVRCameraRig");
  engine::SceneObject* eye = engine::SceneObject::Create("CenterEyeAnchor", &rig->transform());
  eye->tag = "MainCamera";
  eye->transform().set_localPosition({0, 1.6f, 0});
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->clearFlags = engine::CameraClearFlags::SolidColor;
  camera->backgroundColor = Widgets::Background;
  // The camera script's own mouse, touch and gaze rays reach the scene's colliders; the event
  // system casts at the canvases only, or every click on a tag would arrive twice.
  eye->AddComponent<devices::CameraScript>();
  scene.cameraRig = rig;
  scene.centerCamera = eye;

  // The GUI canvas: Content (tagged "GUI Content") holds PageContent, where pages go.
  engine::SceneObject* canvasObject = engine::SceneObject::Create("GUICanvas");
  auto* canvasRect = canvasObject->AddComponent<engine::RectTransform>();
  canvasRect->set_sizeDelta({1280, 720});
  auto* canvas = canvasObject->AddComponent<engine::Canvas>();
  canvas->worldCamera = camera;
  canvasObject->AddComponent<engine::GraphicRaycaster>();
  auto* guiCanvas = canvasObject->AddComponent<GUICanvas>(scene.connection);
  guiCanvas->CameraTransform = eye;
  engine::SceneObject* content = engine::SceneObject::Create("Content", &canvasObject->transform());
  content->tag = "GUI Content";
  content->AddComponent<engine::RectTransform>()->Stretch();
  // The page background, whose opacity follows the state.
  engine::RectTransform* background = Widgets::Stretched(&content->transform(), "Background");
  auto* backgroundImage = background->sceneObject()->AddComponent<engine::Image>();
  backgroundImage->set_color(Widgets::Background);
  backgroundImage->raycastTarget = false;
  background->sceneObject()->AddComponent<BackgroundOpacityScript>()->_backgroundImage = backgroundImage;
  engine::SceneObject* pageContent = engine::SceneObject::Create("PageContent", &content->transform());
  pageContent->AddComponent<engine::RectTransform>()->Stretch();
  AddNetworkIcons(&content->transform(), scene.connection);
  // The "No VR device found" label, shown over the pages while the main component says so.
  engine::Text* vrError = Widgets::Label(&canvasObject->transform(), "NoVRDeviceFound", "No VR device found", 18,
                                         engine::TextAnchor::UpperLeft, engine::Color::red(), {1, 0}, {-160, 40},
                                         {100, 30});
  vrError->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  vrError->sceneObject()->SetActive(false);
  // The canvas shows once a page is placed on it.
  canvasObject->SetActive(false);
  scene.guiCanvas = canvasObject;

  engine::SceneObject* eventSystem = engine::SceneObject::Create("EventSystem");
  eventSystem->AddComponent<engine::EventSystem>();
  scene.eventSystem = eventSystem;

  // The main object.
  engine::SceneObject* main = engine::SceneObject::Create("Main");
  auto* refresh = main->AddComponent<identity::RefreshAccessTokenScheduler>();
  auto* script = main->AddComponent<MainScript>(options.services);
  script->ConnectionStateMessageBus = scene.connection;
  script->GazeStatusHandler = scene.gaze;
  script->ExperienceControlMessageBus = scene.experienceControl;
  script->RefreshAccessTokenScheduler = refresh;
  script->OVRCamera = rig;
  script->OVRCenterCamera = eye;
  script->GUICanvas = canvasObject;
  script->EventSystem = eventSystem;
  script->VRErrorLabel = vrError->sceneObject();
  // The player component, idle until an experience is launched.
  engine::SceneObject* experience = engine::SceneObject::Create("Experience");
  auto* player = experience->AddComponent<player::ExperienceScript>();
  player->ExperienceControlMessageBus = scene.experienceControl;
  script->PlayExperienceScript = player;
  // The loading page follows the player's steps while an experience prepares.
  experience->AddComponent<PlayerLoadingDisplay>()->Player = player;
  // The background downloads that the home page's tiles queue and follow.
  engine::SceneObject::Create("DownloadQueue")->AddComponent<content::DownloadQueue>();
  // The floor under the learner, shown during play: the circle of won stars.
  engine::SceneObject* floor = engine::SceneObject::Create("BottomGO");
  engine::SceneObject* circle = engine::SceneObject::Create("StarCircle", &floor->transform());
  circle->tag = "Star Circle";
  circle->AddComponent<player::StarCircleScript>();
  floor->AddComponent<player::BottomGO>()->StarCircle = circle;
  script->bottomGO = floor;
  scene.main = main;
  scene.mainScript = script;
  // The controller and hand pointers on the rig, where the device has or may enter VR.
  devices::OculusRig::Build(rig, canvasObject, eventSystem, scene.gaze);
  return scene;
}

MainScene MainScene::BuildAfterVRChoice(bool vrFailed, MainSceneOptions options) {
  MainScene scene = Build(std::move(options));
  if (vrFailed)
    if (MainScript* script = scene.mainScript.get()) script->StartCoroutine(script->DisplayVRError(15.0f));
  return scene;
}

}  // namespace app
