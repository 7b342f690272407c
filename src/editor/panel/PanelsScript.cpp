/*
 * Builds the editor's window in code and then runs it: one active tab panel at a time, pop-ups
 * that block the rest, and the window's place in front of the user. CreateWindow makes the objects
 * and links their components; the first Open activates the root, Awake hands the thumbnail manager
 * to both panels and Start opens the default one. The menu toggles reach set_ActivePanel through
 * OpenTagPanel and OpenScenePanel. DisplayPopup and ClosePopup keep the pop-up list, its count and
 * the covers in step, and Reset brings all of this back to the starting state.
 */
#include "editor/panel/PanelsScript.h"

#include <algorithm>

#include "common/Shell.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "devices/DeviceHelper.h"
#include "editor/EditorState.h"
#include "editor/panel/AddSceneActions.h"
#include "editor/panel/AddTagTabScript.h"
#include "editor/panel/PanelGrabHandler.h"
#include "editor/panel/SceneMediasTabScript.h"
#include "editor/panel/ScenesListTabScript.h"
#include "editor/panel/ScenesPanel.h"
#include "editor/panel/TabPanelScript.h"
#include "editor/panel/TagMediasTabScript.h"
#include "editor/panel/TagOptionsTabScript.h"
#include "editor/panel/TagParametersPanel.h"
#include "editor/panel/ThumbnailManager.h"
#include "editor/panel/TimelineControls.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CardList.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TabItem.h"
#include "engine/ui/Text.h"

namespace editor {

namespace W = app::Widgets;
using engine::Vector2;

namespace {

constexpr float kWidth = 1000, kHeight = 790;  // canvas units, 1 mm each
constexpr float kMenuHeight = 70, kTabsHeight = 56, kHeaderHeight = 60;
// The timeline's strip along the bottom, under the panels.
constexpr float kTimelineStrip = 90;
constexpr engine::Color kOverlay{0, 0, 0, 0.45f};
constexpr engine::Color kHighlight{0.22f, 0.56f, 0.95f, 1};

// A blocking, semi-transparent cover of rect, hidden.
engine::SceneObject* Overlay(engine::Transform* parent, const std::string& name, Vector2 anchor, Vector2 position,
                             Vector2 size) {
  // raycastTarget is not switched off here as it is for the highlights: the cover blocks by
  // catching the rays itself.
  engine::Image* cover = W::Panel(parent, name, kOverlay, anchor, position, size);
  cover->sceneObject()->SetActive(false);
  return cover->sceneObject();
}

// A tab of a tab row: its button, its highlight and its page.
engine::TabItem* Tab(engine::Transform* row, engine::ListSelectionHelper* helper, const std::string& name,
                     const std::string& label, float x, engine::SceneObject* page) {
  engine::Image* back = W::Panel(row, name, W::Background, {0, 0.5f}, {x, 0}, {200, kTabsHeight - 8});
  W::Label(back->rectTransform(), "Label", label, 22, engine::TextAnchor::MiddleCenter, W::TextColor, {0.5f, 0.5f},
           {0, 0}, {190, 40});
  engine::Image* mark = W::Panel(back->rectTransform(), "Highlight", kHighlight, {0.5f, 0}, {0, 0}, {200, 5});
  // The highlight lies on top of the tab's button and must not catch a ray meant for it.
  mark->raycastTarget = false;
  auto* item = back->sceneObject()->AddComponent<engine::TabItem>();
  item->target = page;
  item->highlight = mark;
  item->selection = helper;
  // Called once the page, highlight and helper are linked, so the item has them at that point. The
  // tab to start on is selected later by CreateWindow.
  item->Deactivate();
  return item;
}

// A panel (the area under the menu bar) with a header, a tab row and a page area.
struct PanelFrame {
  // Plain pointers do here because the struct lives only while CreateWindow runs; lasting links go
  // into the components' own fields.
  engine::SceneObject* root;
  engine::RectTransform* header;
  engine::RectTransform* tabs;
  engine::RectTransform* pages;
  engine::ListSelectionHelper* helper;
  TabPanelScript* tabPanel;
};

PanelFrame Frame(engine::Transform* parent, const std::string& name) {
  // 790 - 70 - 90 leaves 630 for the panel, and below the header and the tabs 630 - 60 - 56 - 20
  // leaves 494 for the pages. The 20 is margin, 10 of it under the pages.
  const float height = kHeight - kMenuHeight - kTimelineStrip;
  engine::RectTransform* root = W::Rect(parent, name, {0.5f, 0}, {0, kTimelineStrip}, {kWidth, height});
  PanelFrame f{};
  f.root = root->sceneObject();
  f.header = W::Rect(root, "Header", {0.5f, 1}, {0, 0}, {kWidth, kHeaderHeight});
  f.tabs = W::Rect(root, "Tabs", {0.5f, 1}, {0, -kHeaderHeight}, {kWidth, kTabsHeight});
  f.pages = W::Rect(root, "Pages", {0.5f, 0}, {0, 10}, {kWidth - 20, height - kHeaderHeight - kTabsHeight - 20});
  f.helper = f.tabs->sceneObject()->AddComponent<engine::ListSelectionHelper>();
  f.tabPanel = f.root->AddComponent<TabPanelScript>();
  f.tabPanel->ListSelectionHelper = f.helper;
  // It has the place and size of the tab row alone, so the header and the pages are not covered.
  // Made after the row, it also lies above the tabs that are added to the row later.
  f.tabPanel->DisableMenuOverlay = Overlay(root, "DisableMenuOverlay", {0.5f, 1}, {0, -kHeaderHeight}, {kWidth, kTabsHeight});
  return f;
}

engine::SceneObject* Page(engine::RectTransform* pages, const std::string& name) {
  engine::RectTransform* page = W::Stretched(pages, name);
  // Pages start hidden, so they do not show on top of each other before a tab is selected.
  page->sceneObject()->SetActive(false);
  return page->sceneObject();
}

}  // namespace

// Ties paths to functions that build the objects in code. It has to run before the first use of
// these paths, since DisplayPopup hands its path straight to Instantiate.
void PanelsScript::RegisterTemplates() {
  engine::Resources::RegisterTemplate(TemplatePath, [](engine::Transform* parent) {
    return CreateWindow(parent)->sceneObject();
  });
  engine::Resources::RegisterTemplate(ScenesListTabScript::AddScenePopupPath,
                                      [](engine::Transform* parent) { return AddSceneActions::CreatePopup(parent); });
  engine::Resources::RegisterTemplate(AddTagTabScript::AddingTagPopupPath,
                                      [](engine::Transform* parent) { return AddTagTabScript::CreatePopup(parent); });
}

PanelsScript* PanelsScript::CreateWindow(engine::Transform* parent) {
  // Built inactive: the components wake with their links set, when the window is first opened.
  engine::SceneObject* root = engine::SceneObject::Create("EditorPanels", parent);
  root->SetActive(false);
  auto* window = root->AddComponent<PanelsScript>();

  // The window's forward points at the user; its canvas is turned to face them.
  engine::SceneObject* canvasObject = engine::SceneObject::Create("Canvas", &root->transform());
  auto* canvasRect = canvasObject->AddComponent<engine::RectTransform>();
  canvasRect->set_sizeDelta({kWidth, kHeight});
  // Turns canvas units into metres: 1000 by 790 units become 1.00 by 0.79 m.
  canvasRect->set_localScale({0.001f, 0.001f, 0.001f});
  canvasRect->set_localRotation(engine::Quaternion::Euler(0, 180, 0));
  canvasObject->AddComponent<engine::Canvas>();
  canvasObject->AddComponent<engine::GraphicRaycaster>();
  engine::Image* background = W::Panel(canvasRect, "Background", W::Background, {0.5f, 0.5f}, {0, 0}, {kWidth, kHeight});
  window->Background = background->sceneObject();

  // Menu bar: the tag and scene buttons, one of them on.
  engine::Image* menu = W::Panel(canvasRect, "MenuBar", W::Surface, {0.5f, 1}, {0, 0}, {kWidth, kMenuHeight});
  window->MenuBar = menu->sceneObject();
  auto* group = menu->sceneObject()->AddComponent<engine::ToggleGroup>();
  auto menuToggle = [&](const std::string& name, const std::string& label, float x) {
    engine::Image* back = W::Panel(menu->rectTransform(), name, W::Background, {0, 0.5f}, {x, 0}, {220, kMenuHeight - 14});
    auto* toggle = back->sceneObject()->AddComponent<engine::Toggle>();
    engine::Image* mark = W::Panel(back->rectTransform(), "On", kHighlight, {0.5f, 0}, {0, 0}, {220, 6});
    // The mark lies on the toggle's own image, which has to receive the ray.
    mark->raycastTarget = false;
    toggle->graphic = mark;
    W::Label(back->rectTransform(), "Label", label, 26, engine::TextAnchor::MiddleCenter, W::TextColor, {0.5f, 0.5f},
             {0, 0}, {210, 50}, true);
    toggle->set_group(group);
    return toggle;
  };
  engine::Toggle* tagButton = menuToggle("TagButton", "Tag", 10);
  engine::Toggle* sceneButton = menuToggle("SceneButton", "Scene", 240);
  // Matches DefaultPanel, which is the tag panel. The quiet setter raises no event while the
  // panels do not exist yet.
  tagButton->SetIsOnWithoutNotify(true);
  window->TagButton = tagButton;
  // Callbacks hold handles instead of pointers, so one that fires after the window is gone finds
  // null and does nothing.
  engine::Handle<PanelsScript> self(window);
  // In a group one toggle goes off as the other goes on, so the handlers act on the change to on
  // only and one press opens one panel.
  tagButton->onValueChanged.Subscribe([self](bool on) {
    if (auto* w = self.get(); w && on) w->OpenTagPanel();
  });
  sceneButton->onValueChanged.Subscribe([self](bool on) {
    if (auto* w = self.get(); w && on) w->OpenScenePanel();
  });

  // The tag panel.
  PanelFrame tag = Frame(canvasRect, "TagPanel");
  auto* tagPanel = tag.root->AddComponent<TagParametersPanel>();
  tagPanel->ListSelectionHelper = tag.helper;
  tagPanel->TabPanelScript = tag.tabPanel;
  tagPanel->SelectedTagName = W::Label(tag.header, "SelectedTagName", "", 28, engine::TextAnchor::MiddleLeft,
                                       W::TextColor, {0, 0.5f}, {20, 0}, {700, 50}, true);
  engine::Button* removeTag = W::TextButton(tag.header, "RemoveTagButton", "Delete tag", {0.55f, 0.2f, 0.22f, 1},
                                            {1, 0.5f}, {-20, 0}, {220, 48});
  tagPanel->RemoveTagButton = removeTag->sceneObject();
  engine::Handle<TagParametersPanel> tagHandle(tagPanel);
  removeTag->onClick.Subscribe([tagHandle] {
    if (auto* p = tagHandle.get()) p->RemoveCurrentTopic();
  });
  engine::SceneObject* optionsPage = Page(tag.pages, "OptionsPage");
  engine::SceneObject* tagMediaPage = Page(tag.pages, "MediaPage");
  engine::SceneObject* addTagPage = Page(tag.pages, "AddTagPage");
  engine::RectTransform* optionList = W::Rect(&optionsPage->transform(), "OptionList", {0.5f, 1}, {0, 0}, {kWidth - 40, 440});
  auto* optionLayout = optionList->sceneObject()->AddComponent<engine::GridLayoutGroup>();
  // Two columns take 460 + 10 + 460 = 930 of the list's 960 units, and a third would need 1400.
  // Eight rows need 408 of its 440.
  optionLayout->cellSize = {460, 44};
  optionLayout->spacing = {10, 8};
  auto* options = optionsPage->AddComponent<TagOptionsTabScript>();
  options->OptionList = optionList->sceneObject();
  tagPanel->TagOptionsTab = options;
  auto* tagMedia = tagMediaPage->AddComponent<TagMediasTabScript>();
  tagMedia->CardListManager = engine::CardListManager::Create(&tagMediaPage->transform(), "CardList", {180, 180});
  tagPanel->MediasTab = tagMedia;
  auto* addTag = addTagPage->AddComponent<AddTagTabScript>();
  // The tab needs the window to show and close its pop-up, and the tag panel to switch to the
  // media tab once a tag is made.
  addTag->PanelsScript = window;
  addTag->TagPanel = tagPanel;
  tagPanel->AddTagTab = addTag;
  {
    // Pairs a button's label with the member function its press calls, so one loop can make all
    // the buttons.
    struct Kind {
      const char* label;
      void (AddTagTabScript::*create)();
    };
    const Kind kinds[] = {{"Door", &AddTagTabScript::CreateNewDoorTag},     {"Info", &AddTagTabScript::CreateNewInfoTag},
                          {"Image", &AddTagTabScript::CreateNewImage2DTag}, {"Video", &AddTagTabScript::CreateNewVideo2DTag},
                          {"Slides", &AddTagTabScript::CreateNewSlides2DTag}, {"3D object", &AddTagTabScript::CreateNewObject3DTag},
                          {"Quiz", &AddTagTabScript::CreateNewQCMTag},      {"Microphone", &AddTagTabScript::CreateNewMicTag},
                          {"Audio", &AddTagTabScript::CreateNewAudioTag},   {"Text", &AddTagTabScript::CreateNewTextTag},
                          {"Marker", &AddTagTabScript::CreateNewMarkerTag}, {"Special", &AddTagTabScript::CreateNewSpecialTag}};
    engine::Handle<AddTagTabScript> addHandle(addTag);
    // 12 is the number of rows in kinds and has to change with it. The buttons fill four columns
    // row by row: i = 6 (Quiz) has column 2 and row 1, so x = -360 + 480 = 120 and y = 150 - 80 =
    // 70.
    for (int i = 0; i < 12; ++i) {
      const float x = -360.0f + 240.0f * static_cast<float>(i % 4);
      const float y = 150.0f - 80.0f * static_cast<float>(i / 4);
      engine::Button* b = W::TextButton(&addTagPage->transform(), std::string("Add ") + kinds[i].label, kinds[i].label,
                                        W::Surface, {0.5f, 0.5f}, {x, y}, {220, 64});
      // Copied out for the closure, since kinds is a local array that is gone when the button is
      // pressed.
      auto create = kinds[i].create;
      b->onClick.Subscribe([addHandle, create] {
        if (auto* a = addHandle.get()) (a->*create)();
      });
    }
    engine::Image* box = W::Panel(&addTagPage->transform(), "SetAppearsAtToggle", W::Surface, {0.5f, 0}, {0, 20}, {600, 50});
    auto* appears = box->sceneObject()->AddComponent<engine::Toggle>();
    engine::Image* check = W::Panel(box->rectTransform(), "Check", kHighlight, {0, 0.5f}, {12, 0}, {26, 26});
    check->raycastTarget = false;
    appears->graphic = check;
    W::Label(box->rectTransform(), "Label", "Appears at the video's current time", 22, engine::TextAnchor::MiddleLeft,
             W::TextColor, {0, 0.5f}, {50, 0}, {540, 40});
    // The toggle sits on the box itself, so when AddTagTabScript hides the toggle's object, the
    // label and the check go with it.
    addTag->SetAppearsAtToggle = appears;
  }
  // Tabs are 200 units wide, so starts at 10, 220 and 430 leave gaps of 10.
  engine::TabItem* optionsItem = Tab(tag.tabs, tag.helper, "OptionsTab", "Options", 10, optionsPage);
  engine::TabItem* tagMediaItem = Tab(tag.tabs, tag.helper, "TagMediaTab", "Media", 220, tagMediaPage);
  // The item is not kept because no other component links to it; the other two are needed as the
  // default and the media tab.
  Tab(tag.tabs, tag.helper, "AddTagTab", "Add a tag", 430, addTagPage);
  tag.tabPanel->DefaultItem = optionsItem;
  tagPanel->MediasListItem = tagMediaItem;
  // Comes after Tab, which leaves each item deactivated; selecting earlier would be undone.
  tag.helper->Select(optionsItem);
  window->TagPanel = tagPanel;
  window->DefaultPanel = tag.tabPanel;

  // The scene panel.
  PanelFrame scene = Frame(canvasRect, "ScenePanel");
  auto* scenePanel = scene.root->AddComponent<ScenesPanel>();
  scenePanel->TabPanelScript = scene.tabPanel;
  scenePanel->SelectedSceneName = W::Label(scene.header, "SelectedSceneName", "", 28, engine::TextAnchor::MiddleLeft,
                                           W::TextColor, {0, 0.5f}, {20, 0}, {700, 50}, true);
  engine::Button* deleteScene = W::TextButton(scene.header, "DeleteSceneButton", "Delete scene", {0.55f, 0.2f, 0.22f, 1},
                                              {1, 0.5f}, {-20, 0}, {220, 48});
  scenePanel->DeleteSceneButton = deleteScene;
  engine::Handle<ScenesPanel> sceneHandle(scenePanel);
  deleteScene->onClick.Subscribe([sceneHandle] {
    if (auto* p = sceneHandle.get()) p->RemoveCurrentScene();
  });
  engine::SceneObject* listPage = Page(scene.pages, "ScenesPage");
  engine::SceneObject* sceneMediaPage = Page(scene.pages, "MediaPage");
  auto* list = listPage->AddComponent<ScenesListTabScript>();
  list->PanelsScript = window;
  list->CardListManager = engine::CardListManager::Create(&listPage->transform(), "CardList", {180, 180});
  // Two fields share the name ScenesPanel but not the type: the list gets the tab panel, while the
  // media tab below gets the ScenesPanel component.
  list->ScenesPanel = scene.tabPanel;
  auto* sceneMedia = sceneMediaPage->AddComponent<SceneMediasTabScript>();
  sceneMedia->ScenesPanel = scenePanel;
  sceneMedia->CardListManager = engine::CardListManager::Create(&sceneMediaPage->transform(), "CardList", {180, 180});
  engine::TabItem* scenesItem = Tab(scene.tabs, scene.helper, "ScenesTab", "Scenes", 10, listPage);
  engine::TabItem* sceneMediaItem = Tab(scene.tabs, scene.helper, "SceneMediaTab", "Media", 220, sceneMediaPage);
  list->MediaSelectionItem = sceneMediaItem;
  scene.tabPanel->DefaultItem = scenesItem;
  scene.helper->Select(scenesItem);
  scenePanel->ScenesTab = list;
  scenePanel->MediasTab = sceneMedia;
  // Both panels fill the same area, so this one stays hidden until set_ActivePanel opens it.
  scene.root->SetActive(false);
  window->ScenePanel = scenePanel;

  // The timeline in its strip under the panels.
  window->Timeline = TimelineControls::Create(canvasRect, kWidth - 20);

  // Pop-ups above everything, and the overlays that block the rest meanwhile.
  window->MenuBarDisableOverlay = Overlay(canvasRect, "MenuBarDisableOverlay", {0.5f, 1}, {0, 0}, {kWidth, kMenuHeight});
  // The two covers split the canvas without overlap: 70 units at the top for the menu bar and 720
  // below, the timeline's strip included.
  window->PanelDisableOverlay =
      Overlay(canvasRect, "PanelDisableOverlay", {0.5f, 0}, {0, 0}, {kWidth, kHeight - kMenuHeight});
  // Made after the covers, so pop-ups lie above them and can still be pressed while the rest is
  // blocked.
  window->Popups = W::Stretched(canvasRect, "Popups")->sceneObject();

  // The grab handle above the window's top edge.
  engine::Image* handle = W::Panel(canvasRect, "GrabHandle", W::Surface, {0.5f, 1}, {0, 46}, {400, 36});
  W::Panel(handle->rectTransform(), "Grip", W::MutedText, {0.5f, 0.5f}, {0, 0}, {120, 8})->raycastTarget = false;
  // PanelGrabHandler casts the controller's ray against this box to find the held point. Its size
  // is in canvas units and matches the handle's image: 0.4 by 0.036 m after scaling.
  auto* box = handle->sceneObject()->AddComponent<engine::BoxCollider>();
  box->size = {400, 36, 10};
  auto* grab = handle->sceneObject()->AddComponent<PanelGrabHandler>();
  // The root, not the canvas, so that a grab moves the whole window and the canvas keeps its half
  // turn inside it.
  grab->PanelRoot = &root->transform();

  // MediasTabScript and MediaCard hold weak pointers to the manager, so it needs an owner that
  // outlasts the build; this field is one.
  window->thumbnailManager = std::make_shared<ThumbnailManager>();
  return window;
}

void PanelsScript::Awake() {
  engine::Handle<PanelsScript> self(this);
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* w = self.get()) w->Reset();
  });
  if (!thumbnailManager) thumbnailManager = std::make_shared<ThumbnailManager>();
  // Both panels are initialized, although the scene panel is still inactive, so it has the manager
  // before it is first opened.
  if (auto* tag = TagPanel.get()) tag->Initialize(thumbnailManager);
  if (auto* scene = ScenePanel.get()) scene->Initialize(thumbnailManager);
}

void PanelsScript::Start() {
  set_ActivePanel(DefaultPanel.get());
  app::IShellScene* shell = app::Shell::Scene();
  engine::SceneObject* eye = shell ? shell->CenterCamera() : nullptr;
  for (engine::Canvas* canvas : GetComponentsInChildren<engine::Canvas>(true)) {
    devices::DeviceHelper::EnableRightRaycaster(canvas->sceneObject());
    // Without a centre camera the canvases keep the camera they have, but their raycasters are
    // enabled all the same.
    if (eye) canvas->worldCamera = eye->GetComponent<engine::Camera>();
  }
}

// Reads the window's own flag, so it can report open under an inactive parent.
bool PanelsScript::IsOpen() const { return sceneObject()->activeSelf(); }

// Places the window only when it goes from closed to open, so a second call does not move a window
// the user has put elsewhere. Without a camera it opens where it last was.
void PanelsScript::Open() {
  if (IsOpen()) return;
  app::IShellScene* shell = app::Shell::Scene();
  if (engine::SceneObject* eye = shell ? shell->CenterCamera() : nullptr) {
    const engine::Vector3 camera = eye->transform().position();
    const engine::Vector3 place = camera + eye->transform().forward() * DistanceFromCamera;
    transform().set_position(place);
    const engine::Vector3 toCamera = camera - place;
    // The window's forward has to point back at the camera: with the camera looking along +z from
    // the origin and a distance of 1, place is (0, 0, 1) and toCamera is (0, 0, -1). The length
    // test keeps a zero vector, which has no direction, out of LookRotation.
    if (toCamera.sqrMagnitude() > 1e-8f) transform().set_rotation(engine::Quaternion::LookRotation(toCamera));
  }
  // Activated after it is placed, so it does not show at its old position first.
  sceneObject()->SetActive(true);
}

// Only hides the window: the active panel and any open pop-ups stay as they are and come back with
// the next Open.
void PanelsScript::Close() { sceneObject()->SetActive(false); }

void PanelsScript::set_ActivePanel(TabPanelScript* panel) {
  // Asking for the panel that is already active does nothing, so it is not closed and opened
  // again. A null request with no live panel passes this test and merely clears the handle.
  if (panel == activePanel_.get() && activePanel_.alive()) return;
  // The old panel closes before the new one opens, because both use the same area.
  if (TabPanelScript* current = activePanel_.get()) current->Close();
  if (panel) panel->Open();
  activePanel_ = panel;
}

void PanelsScript::OpenTagPanel() {
  if (auto* tag = TagPanel.get()) set_ActivePanel(tag->TabPanelScript.get());
}

void PanelsScript::OpenScenePanel() {
  if (auto* scene = ScenePanel.get()) set_ActivePanel(scene->TabPanelScript.get());
}

// The covers show when the window is disabled, hence the inverted flag. Only the active panel is
// told besides.
void PanelsScript::SetWindowEnabled(bool enabled) {
  if (auto* o = MenuBarDisableOverlay.get()) o->SetActive(!enabled);
  if (auto* o = PanelDisableOverlay.get()) o->SetActive(!enabled);
  if (TabPanelScript* panel = activePanel_.get()) {
    if (enabled) panel->Enable();
    else panel->Disable();
  }
}

engine::SceneObject* PanelsScript::DisplayPopup(const std::string& templatePath) {
  engine::SceneObject* layer = Popups.get();
  // Without a pop-up layer the window itself becomes the parent.
  engine::SceneObject* popup = engine::Instantiate(templatePath, layer ? &layer->transform() : &transform());
  // Has to return before the window is disabled: with no pop-up there would be nothing to close,
  // and the covers would stay on.
  if (!popup) return nullptr;
  popups_.emplace_back(popup);
  numberOfActivePopups = static_cast<int>(popups_.size());
  SetWindowEnabled(false);
  return popup;
}

void PanelsScript::ClosePopup(engine::SceneObject* popup) {
  if (!popup) return;
  auto it = std::find_if(popups_.begin(), popups_.end(),
                         [popup](const engine::Handle<engine::SceneObject>& h) { return h.get() == popup; });
  if (it == popups_.end()) return;  // not one of the pop-ups shown now
  popups_.erase(it);
  // Hidden first, so the pop-up is out of sight even if its destruction takes effect later.
  popup->SetActive(false);
  engine::Destroy(popup);
  // Pop-ups destroyed another way are no longer counted.
  popups_.erase(std::remove_if(popups_.begin(), popups_.end(), [](const auto& h) { return !h.alive(); }), popups_.end());
  numberOfActivePopups = static_cast<int>(popups_.size());
  // With two pop-ups open, closing one leaves a count of 1 and the covers stay; closing the second
  // frees the window.
  if (numberOfActivePopups <= 0) SetWindowEnabled(true);
}

void PanelsScript::Reset() {
  // ClosePopup removes the entry it is given, so the list shrinks with each turn. Dead handles
  // have to be popped here, because ClosePopup returns on null without touching the list and the
  // loop would not end.
  while (!popups_.empty()) {
    engine::SceneObject* popup = popups_.back().get();
    if (!popup) {
      popups_.pop_back();
      continue;
    }
    ClosePopup(popup);
  }
  numberOfActivePopups = 0;
  // Needed when the list was empty or held only dead handles: ClosePopup did not run then, and the
  // covers could still be on.
  SetWindowEnabled(true);
  set_ActivePanel(DefaultPanel.get());
  if (thumbnailManager) thumbnailManager->Reset();
  // Set after the panel, so that the menu bar agrees with it. If this raises the toggle's event,
  // OpenTagPanel finds its panel active already and set_ActivePanel returns at once.
  if (auto* toggle = TagButton.get()) toggle->set_isOn(true);
}

// Dropping the subscription ends the reset calls to this window.
void PanelsScript::OnDestroy() { resetSub_ = {}; }

}  // namespace editor
