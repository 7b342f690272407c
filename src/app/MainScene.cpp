#include "app/MainScene.h"

#include <cmath>

#include "app/BackgroundOpacityScript.h"
#include "app/GUICanvas.h"
#include "app/InExperienceControls.h"
#include "app/LaunchServices.h"
#include "app/LocalizedLabel.h"
#include "app/MainScript.h"
#include "app/MenuItems.h"
#include "app/NetworkIconScript.h"
#include "app/PopUpManager.h"
#include "app/Tooltip.h"
#include "app/Timer.h"
#include "app/pages/Loading.h"
#include "app/pages/PageTemplates.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "content/download/DownloadQueue.h"
#include "devices/CameraScript.h"
#include "editor/radialmenu/TagMenuActions.h"
#include "devices/DesktopGlue.h"
#include "devices/GazeStatusHandler.h"
#include "devices/OculusGlue.h"
#include "editor/EditExperienceScript.h"
#include "editor/MainMenuActions.h"
#include "editor/panel/PanelsScript.h"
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

// What rides on the centre camera: the grab handler's timer bar and the "press back again"
// notice (the camera script adds the gaze pointer).
engine::SceneObject* MakeCameraChildren(engine::Transform* parent) {
  engine::SceneObject* children = engine::SceneObject::Create("CameraChildren", parent);
  TimerBarScript::Create(&children->transform());
  InExperienceControls::MakeExitMessage(&children->transform());
  return children;
}

// The way into VR during a play in the flat view: a small button low on the right of the view,
// riding on the eye so that it stays there as the learner looks around.
engine::SceneObject* MakeVRButton(engine::SceneObject* eye, engine::Camera* camera, MainScript* script) {
  constexpr float kPixel = 0.0005f;  // metres per canvas unit, half a metre ahead of the eye
  const float ahead = 0.5f;
  const float halfHeight = ahead * std::tan(camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
  engine::SceneObject* root = engine::SceneObject::Create("VRButton", &eye->transform());
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->set_sizeDelta({260, 80});
  root->transform().set_localScale({kPixel, kPixel, kPixel});
  root->transform().set_localPosition({halfHeight * 16.0f / 9.0f - 0.1f, -halfHeight + 0.04f, ahead});
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->worldCamera = camera;
  canvas->set_sortingOrder(200);  // over the world's tags
  root->AddComponent<engine::GraphicRaycaster>();
  engine::Button* button =
      Widgets::TextButton(&root->transform(), "EnterVR", "", MorvelColors::Green, {0.5f, 0.5f}, {0, 0}, {260, 80});
  Widgets::ButtonLabel(button)->fontSize = 30;
  Widgets::ButtonLabel(button)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("EnterVR");
  engine::Handle<MainScript> main = script;
  button->onClick.Subscribe([main] {
    if (main) main->EnterVR();
  });
  root->SetActive(false);
  return root;
}

}  // namespace

MainScene MainScene::Build(MainSceneOptions options) {
  PageTemplates::RegisterAll();
  PopUpManager::RegisterTemplates();
  editor::PanelsScript::RegisterTemplates();
  engine::Resources::RegisterTemplate(devices::CameraScript::CameraChildrenTemplate, MakeCameraChildren);
  // The editor's radial menu, which the magnet controllers carry from their start.
  editor::RadialMenuTemplate::Register();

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
  // The "No VR device found" label, shown over the pages while the main component says so. Only a
  // desktop loads a VR device by name, so phones drop it; its holder stays active for that.
  engine::RectTransform* desktopOnly = Widgets::Stretched(&canvasObject->transform(), "DesktopVRError");
  desktopOnly->sceneObject()->AddComponent<DestroySelfOnMobile>();
  engine::Text* vrError = Widgets::Label(&desktopOnly->transform(), "NoVRDeviceFound", "No VR device found", 18,
                                         engine::TextAnchor::UpperLeft, engine::Color::red(), {1, 0}, {-160, 40},
                                         {100, 30});
  vrError->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  vrError->sceneObject()->SetActive(false);
  // Every control's tooltip shows in this one view.
  TooltipView::Create(&canvasObject->transform());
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
  // The editor's component, on its own object, idle until an experience is edited.
  engine::SceneObject* editing = engine::SceneObject::Create("EditExperience");
  auto* editor = editing->AddComponent<editor::EditExperienceScript>();
  editor->ExperienceControlMessageBus = scene.experienceControl;
  editor->set_enabled(false);
  script->EditExperienceScript = editor;
  editing->AddComponent<PlayerLoadingDisplay>()->Player = editor;
  editor->MainMenu = editor::BuildMainMenu();
  // The editor's window, hidden until the editor's menu opens it.
  editor->set_Panels(editor::PanelsScript::CreateWindow());
  // The background downloads that the home page's tiles queue and follow.
  engine::SceneObject::Create("DownloadQueue")->AddComponent<content::DownloadQueue>();
  // The floor under the learner, shown during play: the circle of won stars.
  engine::SceneObject* floor = engine::SceneObject::Create("BottomGO");
  engine::SceneObject* circle = engine::SceneObject::Create("StarCircle", &floor->transform());
  circle->tag = "Star Circle";
  circle->AddComponent<player::StarCircleScript>();
  // The learner's controls during play: the restart bubble on the floor and the menu button.
  engine::SceneObject* restartBubble = InExperienceControls::MakeRestartBubble(&floor->transform());
  InExperienceControls::MakeMenu(&floor->transform(), scene.experienceControl, scene.gaze.get());
  auto* bottom = floor->AddComponent<player::BottomGO>();
  bottom->StarCircle = circle;
  bottom->RestartBubble = restartBubble;
  script->bottomGO = floor;
  script->VRButton = MakeVRButton(eye, camera, script);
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

engine::SceneObject* MainScene::BuildDesktopStart(MainSceneOptions options) {
  engine::SceneObject* root = engine::SceneObject::Create("DesktopStart");
  root->SetActive(false);  // the choice wakes once its panels are in place
  engine::SceneObject* eye = engine::SceneObject::Create("StartCamera", &root->transform());
  eye->tag = "MainCamera";
  eye->transform().set_localPosition({0, 1.6f, 0});
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->clearFlags = engine::CameraClearFlags::SolidColor;
  camera->backgroundColor = Widgets::Background;
  engine::SceneObject* canvasObject = engine::SceneObject::Create("StartCanvas", &root->transform());
  canvasObject->AddComponent<engine::RectTransform>()->set_sizeDelta({1280, 720});
  // One metre in front of the camera, filling its view (as the shell's canvas in the flat view).
  const float height = 2.0f * std::tan(camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
  canvasObject->transform().set_position({0, 1.6f, 1.0f});
  canvasObject->transform().set_localScale(engine::Vector3::one() * (height / 720.0f));
  canvasObject->AddComponent<engine::Canvas>()->worldCamera = camera;
  canvasObject->AddComponent<engine::GraphicRaycaster>();
  engine::SceneObject::Create("StartEventSystem", &root->transform())->AddComponent<engine::EventSystem>();

  auto* selection = root->AddComponent<devices::OpenVRSelection>();
  engine::Image* selector = Widgets::Panel(&canvasObject->transform(), "Selector", Widgets::Surface, {0.5f, 0.5f},
                                           {0, 0}, {560, 260});
  Widgets::Label(&selector->transform(), "Title", "How do you want to play?", 28, engine::TextAnchor::MiddleCenter,
                 Widgets::TextColor, {0.5f, 1}, {0, -50}, {520, 50}, true);
  engine::Button* vr = Widgets::TextButton(&selector->transform(), "VRMode", "Play in VR", MorvelColors::Green,
                                           {0.5f, 0}, {-130, 70}, {230, 64});
  engine::Button* flat = Widgets::TextButton(&selector->transform(), "FlatMode", "Play on this screen",
                                             Widgets::Background, {0.5f, 0}, {130, 70}, {230, 64});
  engine::Handle<devices::OpenVRSelection> handle = selection;
  vr->onClick.Subscribe([handle] {
    if (handle) handle->SelectMode(true);
  });
  flat->onClick.Subscribe([handle] {
    if (handle) handle->SelectMode(false);
  });
  engine::Image* loading = Widgets::Panel(&canvasObject->transform(), "Loading", Widgets::Background, {0.5f, 0.5f},
                                          {0, 0}, {560, 260});
  Widgets::Label(&loading->transform(), "Text", "Loading...", 28, engine::TextAnchor::MiddleCenter, Widgets::TextColor,
                 {0.5f, 0.5f}, {0, 0}, {520, 60});
  selection->Selector = selector->sceneObject();
  selection->Loading = loading->sceneObject();
  engine::Handle<engine::SceneObject> start = root;
  selection->LoadPlayerScene = [start, options](bool vrFailed) {
    if (start) engine::Destroy(start.get());
    BuildAfterVRChoice(vrFailed, options);
  };
  root->SetActive(true);
  return root;
}

}  // namespace app
