/*
 * Builds the home page, the workspaces page and the parts repeated in them as trees of scene
 * objects, in code. Each builder creates the objects, adds the scripts that drive them, stores the
 * objects in the scripts' fields and binds the buttons to script methods. The page builders return
 * a whole page, while RegisterParts ties the tile and grid builders to the template paths by which
 * they are instantiated, so it must run before a page is filled. Positions are offsets from the
 * anchored edge or corner of the parent, so the numbers of neighbours depend on each other.
 */
#include "app/pages/HomeTemplates.h"

#include <functional>
#include <string>
#include <vector>

#include "app/LocalizedLabel.h"
#include "app/MenuItems.h"
#include "app/MorvelWidgets.h"
#include "app/Tooltip.h"
#include "app/pages/ExperienceElement.h"
#include "app/pages/ExperienceTilesGridScript.h"
#include "app/pages/Home.h"
#include "app/pages/Instructions.h"
#include "app/pages/MyWorkspacesPageScript.h"
#include "app/pages/PageTemplates.h"
#include "app/pages/ReconnectionWarningMessageScript.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "devices/GazeWidgets.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace app::HomeTemplates {

namespace {

using engine::TextAnchor;
using engine::Vector2;
using namespace Widgets;

constexpr engine::Color Thumbnail{0.24f, 0.27f, 0.33f, 1.0f};
// The alpha of 0.82 lets the thumbnail show faintly through the band and the badges drawn in this
// colour.
constexpr engine::Color Band{0.06f, 0.07f, 0.09f, 0.82f};
constexpr engine::Color Draft{0.96f, 0.62f, 0.18f, 1.0f};

// The key goes to a component on the text's own object, so callers here create the text empty.
void Localize(engine::Text* text, const std::string& key) {
  text->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
}

// Runs fn on the component while it lives.
template <typename T>
void Bind(engine::Button* button, T* target, void (T::*fn)()) {
  // The click handler outlives this call and may outlive the target, so it keeps a handle and
  // checks it at each click instead of holding the raw pointer.
  engine::Handle<T> handle(target);
  button->onClick.Subscribe([handle, fn] {
    if (T* t = handle.get()) (t->*fn)();
  });
}

engine::Button* SmallButton(engine::Transform* parent, const std::string& name, const std::string& key,
                            const engine::Color& color, Vector2 anchor, Vector2 position, Vector2 size) {
  engine::Button* button = TextButton(parent, name, "", color, anchor, position, size);
  ButtonLabel(button)->fontSize = 17;
  // With an empty key no script is attached and the caller writes the label itself, as the
  // language arrows do.
  if (!key.empty()) MorvelButtonScript::AddTo(button, key);
  return button;
}

// The warning line above the bottom of the page (offline days left, or the page's error).
void AddWarning(engine::SceneObject* page) {
  engine::Text* warning = Label(&page->transform(), "ReconnectionWarning", "", 22, TextAnchor::MiddleCenter,
                                MorvelColors::Red, {0.5f, 0}, {0, 84}, {900, 36});
  warning->sceneObject()->AddComponent<ReconnectionWarningMessageScript>()->_errorText = warning;
}

// The account menu of the pages of a signed-in user: an opener (anchored at the parent's anchor,
// at position) whose options, Settings and sign-in or sign-out, open above it (up) or below it.
void AddAccountMenu(engine::Transform* parent, Vector2 anchor, Vector2 position, bool up) {
  constexpr float kWidth = 170, kHeight = 52, kGap = 4;
  engine::Button* opener = TextButton(parent, "AccountMenu", "", Surface, anchor, position, {kWidth, kHeight});
  Fitted(ButtonLabel(opener));
  MorvelButtonScript::AddTo(opener, "Menu");
  // The height is 2 * 52 + 3 * 4 = 116: two options with a gap above, between and below them. A
  // third option needs another 52 + 4 here.
  engine::RectTransform* options =
      Rect(&opener->transform(), "Options", {0.5f, up ? 1.0f : 0.0f}, {0, up ? kGap : -kGap},
           {kWidth, 2 * kHeight + 3 * kGap});
  // The pivot is the edge facing the opener, opposite to the anchor. Opening up, the list's bottom
  // edge sits 4 above the opener's top; opening down, its top edge sits 4 below the opener's
  // bottom.
  options->set_pivot({0.5f, up ? 0.0f : 1.0f});
  options->sceneObject()->AddComponent<engine::Image>()->set_color(Background);
  MorvelDropdownScript::MakeOptionsContainer(options->sceneObject());
  auto* dropdown = opener->sceneObject()->AddComponent<MorvelDropdownScript>();
  dropdown->_optionsContainer = options->sceneObject();
  dropdown->_blockerPrefab = MorvelDropdownScript::BlockerTemplate;
  Bind(opener, dropdown, &MorvelDropdownScript::SwitchDropdownOpening);
  engine::Handle<MorvelDropdownScript> menu(dropdown);
  // Each option gets this handler besides its own action, so choosing one also closes the list.
  // The handle keeps a click harmless once the dropdown is gone.
  auto closes = [menu](engine::Button* option) {
    option->onClick.Subscribe([menu] {
      if (menu) menu->Hide();
    });
  };

  engine::Button* settings =
      TextButton(&options->transform(), "SettingsButton", "", Surface, {0.5f, 1}, {0, -kGap}, {kWidth - 2 * kGap, kHeight});
  // Translations run longer than the English: they shrink to the button.
  Fitted(ButtonLabel(settings));
  MorvelButtonScript::AddTo(settings, "Settings");
  Tooltip::AddTo(settings->sceneObject(), "SettingsTooltip");
  closes(settings);
  Bind(settings, settings->sceneObject()->AddComponent<SettingsOptionScript>(), &SettingsOptionScript::OnClick);
  engine::Button* login =
      TextButton(&options->transform(), "LoginOption", "", Surface, {0.5f, 0}, {0, kGap}, {kWidth - 2 * kGap, kHeight});
  auto* option = login->sceneObject()->AddComponent<LoginOptionItemScript>();
  engine::Text* label = Fitted(ButtonLabel(login));
  // Taking 16 off the width and moving the centre 8 to the right leaves the right edge in place
  // and shifts the left edge by 16. The state bar ends at 6 + 6 = 12, so 4 remain between them.
  if (auto* rect = label->sceneObject()->GetComponent<engine::RectTransform>()) {
    // Clear of the state bar at the left.
    rect->set_sizeDelta({rect->sizeDelta().x - 16, rect->sizeDelta().y});
    rect->set_anchoredPosition({rect->anchoredPosition().x + 8, rect->anchoredPosition().y});
  }
  option->_optionLabel = label;
  // This bar takes no pointer hits of its own, so it cannot cover part of the button under it.
  engine::Image* icon = Panel(&login->transform(), "Icon", MorvelColors::Green, {0, 0.5f}, {6, 0}, {6, 36});
  icon->raycastTarget = false;
  option->_icon = icon;
  closes(login);
  Bind(login, option, &LoginOptionItemScript::OnClick);
  // The list starts closed; a click on the opener goes to SwitchDropdownOpening.
  options->sceneObject()->SetActive(false);
}

// The menu along the bottom: the version at the left; the user, refresh and registration at the right.
void AddMenu(engine::SceneObject* page) {
  engine::Text* version = Label(&page->transform(), "Version", "", 18, TextAnchor::MiddleLeft, MutedText, {0, 0},
                                {32, 10}, {240, 30});
  version->sceneObject()->AddComponent<VersionText>();
  // The buttons in this row are placed from its right edge: registration takes 0 to 260, refresh
  // 270 to 460 and the account menu 472 to 642. Widening one means moving those to its left. The
  // user name starts at the left edge instead and ends at 200, well short of the account menu.
  engine::RectTransform* menu = Rect(&page->transform(), "Menu", {1, 0}, {-32, 24}, {1000, 52});
  engine::Text* user = Label(&menu->transform(), "UserName", "", 22, TextAnchor::MiddleRight, TextColor, {0, 0.5f},
                             {0, 0}, {200, 52});
  menu->sceneObject()->AddComponent<UserOptionScript>()->_optionText = user;
  engine::Button* refresh = TextButton(&menu->transform(), "RefreshButton", "", Surface, {1, 0.5f}, {-270, 0}, {190, 52});
  Localize(ButtonLabel(refresh), "Refresh");
  auto* refreshScript = refresh->sceneObject()->AddComponent<RefreshMenuItemScript>();
  refreshScript->_refreshButton = refresh;
  // Says what it needs when it cannot act (offline).
  Tooltip::AddTo(refresh->sceneObject(), "RefreshTooltip");
  engine::Handle<RefreshMenuItemScript> r(refreshScript);
  // Bind takes methods that return void, while this OnClick returns a task, so the handler is
  // written out with the same check of the handle. The task is not awaited: the click returns
  // without its result.
  refresh->onClick.Subscribe([r] {
    if (r) {
      engine::Task<void> run = r->OnClick();
      (void)run;
    }
  });
  engine::Button* registration = TextButton(&menu->transform(), "RegisterDeviceButton", "", Surface, {1, 0.5f}, {0, 0},
                                            {260, 52});
  ButtonLabel(registration)->fontSize = 20;
  auto* registrationScript = registration->sceneObject()->AddComponent<RegisterDeviceMenuItem>();
  registrationScript->_buttonScript = MorvelButtonScript::AddTo(registration, "RegisterDevice");
  Tooltip::AddTo(registration->sceneObject(), "RegisterDeviceTooltip");
  Bind(registration, registrationScript, &RegisterDeviceMenuItem::OnClick);
  // The row lies at the bottom of the page, so the options open upwards.
  AddAccountMenu(&menu->transform(), {1, 0.5f}, {-472, 0}, true);
}

// The program grids scroll inside the experiences' area: more tiles than two rows stay reachable
// with the wheel, a drag, the bar at the right or its up and down buttons, which show only while
// the bar does.
engine::SceneObject* ScrolledPrograms(engine::RectTransform* area) {
  constexpr float kBar = 22, kArrow = 40;
  engine::RectTransform* viewport = Stretched(&area->transform(), "Viewport");
  // Transparent, so wheel and drags between tiles reach the scroll view.
  viewport->sceneObject()->AddComponent<engine::Image>()->set_color({0, 0, 0, 0});
  // The mask clips tiles scrolled beyond the viewport, which would otherwise be drawn over the
  // selector and the menu.
  viewport->sceneObject()->AddComponent<engine::RectMask2D>();
  // Keeps 22 + 4 = 26 free at the right, so the tiles never run under the bar and its arrows.
  viewport->set_offsetMax({-kBar - 4, 0});
  engine::RectTransform* content = Stretched(&viewport->transform(), "Programs");
  // With both anchors on the top edge the content keeps the viewport's width but has a height of
  // its own, and the pivot at the top makes it grow downwards. The size is set after the anchors
  // because it is measured against them; a width of 0 then means exactly the viewport's width.
  content->set_anchorMin({0, 1});
  content->set_pivot({0.5f, 1});
  content->set_sizeDelta({0, 0});
  // Only the shown program's grid counts: the others are inactive.
  auto* column = content->sceneObject()->AddComponent<engine::VerticalLayoutGroup>();
  // Each grid gets the height its rows need, without a share of spare space. The fitter below then
  // gives the content the column's preferred height, which is what the scroll view compares with
  // the viewport to know how far it can scroll.
  column->childForceExpandHeight = false;
  column->childControlHeight = true;
  content->sceneObject()->AddComponent<engine::ContentSizeFitter>()->verticalFit =
      engine::ContentSizeFitter::FitMode::PreferredSize;

  auto* scroll = area->sceneObject()->AddComponent<engine::ScrollRect>();
  scroll->content = content;
  scroll->viewport = viewport;
  scroll->horizontal = false;
  // Clamped stops the list at its ends instead of letting it be pulled past them.
  scroll->movementType = engine::ScrollRect::MovementType::Clamped;
  scroll->verticalScrollbarVisibility = engine::ScrollRect::ScrollbarVisibility::AutoHide;

  // The track leaves 40 for an arrow and 4 for a gap at both ends: for an area 440 high that is
  // 440 - 2 * 44 = 352. The height is read once, so the area must have its size before this runs
  // and the track does not follow a later change.
  engine::Image* track = Panel(&area->transform(), "Scrollbar", Surface, {1, 0.5f}, {0, 0},
                               {kBar, area->size().y - 2 * (kArrow + 4)});
  auto* bar = track->sceneObject()->AddComponent<engine::Scrollbar>();
  // The value runs from 0 at the bottom to 1 at the top, matching a list that begins at its top.
  bar->direction = engine::Scrollbar::Direction::BottomToTop;
  engine::RectTransform* slidingArea = Stretched(&track->transform(), "Sliding Area");
  engine::RectTransform* handle = Stretched(&slidingArea->transform(), "Handle");
  engine::Image* handleImage = handle->sceneObject()->AddComponent<engine::Image>();
  handleImage->set_color(MutedText);
  bar->targetGraphic = handleImage;
  bar->handleRect = handle;
  // Connected last, when the bar already has its handle to move and resize.
  scroll->set_verticalScrollbar(bar);

  // The anchor doubles as the end of the track: 1 puts the button at the top of the area, 0 at the
  // bottom. Both buttons act on the same bar, so the list follows through it.
  auto arrow = [&](const std::string& name, const std::string& label, float anchorY,
                   ScrollbarButtonScript::ButtonDirection direction) {
    engine::Button* b = TextButton(&area->transform(), name, label, Surface, {1, anchorY}, {0, 0}, {kBar, kArrow});
    ButtonLabel(b)->fontSize = 16;
    auto* script = b->sceneObject()->AddComponent<ScrollbarButtonScript>();
    script->_scrollbar = bar;
    script->_buttonDirection = direction;
    Bind(b, script, &ScrollbarButtonScript::OnClick);
    // A press that wanders (a shaky ray, a finger) must still click, not drag the list under it.
    b->sceneObject()->AddComponent<DragInterceptorScript>();
    return b->sceneObject();
  };
  // The arrows are children of the area, not of the track, so hiding the track alone would leave
  // them standing. This script therefore holds both.
  auto* autoHide = track->sceneObject()->AddComponent<ScrollbarAutoHideHandlerScript>();
  autoHide->upButton = arrow("ScrollUp", "^", 1, ScrollbarButtonScript::ButtonDirection::Up);
  autoHide->downButton = arrow("ScrollDown", "v", 0, ScrollbarButtonScript::ButtonDirection::Down);
  // The content is returned rather than the viewport, since the grids must be added below the
  // layout that stacks and measures them.
  return content->sceneObject();
}

// Headsets that can be driven by gaze alone offer the switch between gaze and the controller at
// the top right, under the network state; on other devices the item removes itself.
void AddGazeSwitch(engine::SceneObject* page) {
  auto* sw = MorvelSwitchButtonScript::Create(&page->transform(), "GazeModeSwitch", "ControllerModeActive",
                                              "GazeModeActive", {1, 1}, {-32, -100}, {230, 52});
  auto* item = sw->sceneObject()->AddComponent<devices::GazeActivationMenuItemScript>();
  // On while gaze mode is off.
  item->_switchScript = sw;
  engine::Handle<devices::GazeActivationMenuItemScript> handle(item);
  // This event passes a bool, which Bind has no room for, so the handle is captured and checked by
  // hand.
  sw->_onClick.Subscribe([handle](bool on) {
    if (handle) handle->SetGazeStatus(on);
  });
}

}  // namespace

engine::SceneObject* HomePage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "Home", "Home Page", "", "");
  auto* home = page->AddComponent<Home>();
  // The title is found by its position as the page's first child, so nothing may be put before it.
  if (auto* title = page->transform().GetChild(0)) home->TitleObject = title->sceneObject();

  // The arrows take 56 at each end of the 720, which leaves 608 for the name; its 580 keep 14 free
  // on both sides.
  engine::RectTransform* selector = Rect(&page->transform(), "ProgramSelector", {0.5f, 1}, {0, -104}, {720, 52});
  home->programSelector = selector->sceneObject();
  engine::Button* prev = TextButton(&selector->transform(), "PrevProgram", "<", Surface, {0, 0.5f}, {0, 0}, {56, 48});
  engine::Button* next = TextButton(&selector->transform(), "NextProgram", ">", Surface, {1, 0.5f}, {0, 0}, {56, 48});
  Bind(prev, home, &Home::PrevProgram);
  Bind(next, home, &Home::NextProgram);
  home->ProgramName = Label(&selector->transform(), "ProgramName", "", 28, TextAnchor::MiddleCenter, TextColor,
                            {0.5f, 0.5f}, {0, 0}, {580, 48}, true);

  // Between the program selector and the warning line above the menu: the list scrolls.
  engine::RectTransform* area = Rect(&page->transform(), "Experiences", {0.5f, 0.5f}, {0, -32}, {1180, 440});
  // Home measures this rect in its first frame: 1180 by 440 is wider than high, so outside VR it
  // chooses tiles of 360 by 180.
  home->ExperiencesRectTransform = area;
  // AddProgram puts its grids under this object; without it they would land directly on the page
  // and not scroll.
  home->programsObject = ScrolledPrograms(area);
  // The message belongs to the area and not to the scrolled content, so it stays centred whatever
  // the list does. It is hidden until InitDisplay finds no programs.
  engine::Text* message = Label(&area->transform(), "Message", "", 28, TextAnchor::MiddleCenter, MutedText,
                                {0.5f, 0.5f}, {0, 0}, {900, 120});
  home->Message = message->sceneObject();
  message->sceneObject()->SetActive(false);
  AddMenu(page);
  AddGazeSwitch(page);
  AddWarning(page);
  // Workspace, program and experience names come from the server, in any language.
  auto* arabic = page->AddComponent<ArabicStringFixerScript>();
  // The texts are registered as objects, not as strings, because the names are set later, when the
  // page is filled and when the program changes.
  if (home->TitleObject)
    if (auto* title = home->TitleObject->GetComponent<engine::Text>()) arabic->textsToFix.emplace_back(title);
  arabic->textsToFix.emplace_back(home->ProgramName);
  return page;
}

engine::SceneObject* ProgramGrid(engine::Transform* parent) {
  engine::RectTransform* rect = Stretched(parent, "Program");
  auto* grid = rect->sceneObject()->AddComponent<engine::GridLayoutGroup>();
  // Three columns fit the viewport: 3 * 360 + 2 * 24 = 1128 of its 1180 - 26 = 1154. Two rows take
  // 2 * 180 + 24 = 384 of the 440 in height, and a third makes the list scroll. Home replaces this
  // cell size through SetTileSize once it has measured its area.
  grid->cellSize = {360, 180};
  grid->spacing = {24, 24};
  grid->childAlignment = TextAnchor::UpperCenter;
  // The script must share the object with the layout group, which SetTileSize looks up there, and
  // be on the returned root, where AddProgram looks for it.
  rect->sceneObject()->AddComponent<ExperienceTilesGridScript>();
  return rect->sceneObject();
}

engine::SceneObject* ExperienceTile(engine::Transform* parent) {
  engine::Image* root = Panel(parent, "ExperienceTile", Surface, {0.5f, 0.5f}, {0, 0}, {360, 180});
  engine::Transform* t = &root->transform();
  // AddExperience looks for this script on the root of the tile, so it cannot move to a child.
  auto* tile = root->sceneObject()->AddComponent<ExperienceElement>();

  // Stretched, so the picture follows when AddExperience gives the tile another size.
  engine::RectTransform* picture = Stretched(t, "Thumbnail");
  auto* thumbnail = picture->sceneObject()->AddComponent<engine::Image>();
  thumbnail->set_color(Thumbnail);
  thumbnail->raycastTarget = false;
  tile->thumbnailObject = thumbnail;

  // The title band along the bottom, with the play control at its right end.
  engine::Image* band = Panel(t, "TitleBand", Band, {0.5f, 0}, {0, 0}, {360, 46});
  band->raycastTarget = false;
  tile->titleObject = Label(&band->transform(), "Title", "", 20, TextAnchor::MiddleLeft, TextColor, {0, 0.5f},
                            {12, 0}, {250, 40}, true);
  // Comes after titleObject is set, because the handle is read here to obtain the text.
  root->sceneObject()->AddComponent<ArabicStringFixerScript>()->textsToFix.emplace_back(tile->titleObject.get());
  engine::Button* play = SmallButton(&band->transform(), "PlayButton", "Play", MorvelColors::Green, {1, 0.5f},
                                     {-6, 0}, {86, 34});
  tile->playButton = play->sceneObject();
  Bind(play, tile, &ExperienceElement::LaunchExperience);

  // Language selector at the top left.
  engine::RectTransform* langs = Rect(t, "LangSelector", {0, 1}, {6, -6}, {124, 32});
  tile->LangSelector = langs->sceneObject();
  engine::Button* prevLang = SmallButton(&langs->transform(), "PrevLang", "", Band, {0, 0.5f}, {0, 0}, {32, 32});
  ButtonLabel(prevLang)->set_text("<");
  engine::Button* nextLang = SmallButton(&langs->transform(), "NextLang", "", Band, {1, 0.5f}, {0, 0}, {32, 32});
  ButtonLabel(nextLang)->set_text(">");
  tile->prevLangButton = prevLang->sceneObject();
  tile->nextLangButton = nextLang->sceneObject();
  Bind(prevLang, tile, &ExperienceElement::PrevLang);
  Bind(nextLang, tile, &ExperienceElement::NextLang);
  engine::Image* langBack = Panel(&langs->transform(), "Lang", Band, {0.5f, 0.5f}, {0, 0}, {56, 32});
  langBack->raycastTarget = false;
  tile->selectedLang =
      Label(&langBack->transform(), "Text", "", 18, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, 0}, {56, 32});

  // Draft mark and stored size at the top right.
  engine::Image* draft = Panel(t, "Draft", Draft, {1, 1}, {-6, -6}, {70, 28});
  draft->raycastTarget = false;
  Localize(Label(&draft->transform(), "Text", "", 16, TextAnchor::MiddleCenter, Background, {0.5f, 0.5f}, {0, 0},
                 {70, 28}, true),
           "Draft");
  tile->isDraft = draft->sceneObject();
  draft->sceneObject()->SetActive(false);
  engine::Image* size = Panel(t, "Size", Band, {1, 1}, {-82, -6}, {96, 28});
  size->raycastTarget = false;
  tile->localSize =
      Label(&size->transform(), "Text", "", 16, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, 0}, {96, 28});
  size->sceneObject()->SetActive(false);

  // The download controls above the band, right to left.
  const Vector2 controlSize{104, 34};
  // Slots step left by 110, a button of 104 and a gap of 6: slot 0 lies at -6, slot 1 at -116 and
  // slot 2 at -226. The height of 52 is the band's 46 plus 6.
  auto slot = [](int i) { return Vector2{-6.0f - i * 110.0f, 52}; };
  // Queue, downloading, error and delete share slot 0, so showing two of them at once would stack
  // one over the other. Update and edit have slots of their own and can stand beside any of these.
  engine::Button* queue = SmallButton(t, "QueueButton", "Download", MorvelColors::Green, {1, 0}, slot(0), controlSize);
  engine::Button* downloading = SmallButton(t, "DownloadingButton", "Progress", Surface, {1, 0}, slot(0), controlSize);
  engine::Button* error = SmallButton(t, "ErrorButton", "DownloadFailed", MorvelColors::Red, {1, 0}, slot(0), controlSize);
  engine::Button* remove = SmallButton(t, "DeleteButton", "Delete", MorvelColors::Red, {1, 0}, slot(0), controlSize);
  engine::Button* update = SmallButton(t, "UpdateButton", "Refresh", Surface, {1, 0}, slot(1), controlSize);
  engine::Button* edit = SmallButton(t, "EditButton", "Edit", Surface, {1, 0}, slot(2), controlSize);
  Bind(queue, tile, &ExperienceElement::QueueExperienceToDownload);
  Bind(downloading, tile, &ExperienceElement::ShowProgressPopUp);
  Bind(error, tile, &ExperienceElement::ShowErrorPopUp);
  Bind(remove, tile, &ExperienceElement::RefreshExperience);
  // An update goes through the same method as a first download.
  Bind(update, tile, &ExperienceElement::QueueExperienceToDownload);
  Bind(edit, tile, &ExperienceElement::EditExperience);
  tile->queueButton = queue->sceneObject();
  tile->downloadingButton = downloading->sceneObject();
  tile->errorButton = error->sceneObject();
  tile->deleteButton = remove->sceneObject();
  tile->updateButton = update->sceneObject();
  tile->editButton = edit->sceneObject();
  // All six start hidden, so a new tile shows no download control before its script has chosen
  // one.
  for (engine::Button* b : {queue, downloading, error, remove, update, edit}) b->sceneObject()->SetActive(false);
  return root->sceneObject();
}

namespace {

// Builds one titled row of workspaces, hung at y below the top of the parent. The height of 236
// holds the heading's 36, the tiles' 196 and 4 between them. The organization name is left empty
// for the list script, while the heading comes from the key.
IdentityWorkspaceListScript* WorkspaceList(engine::Transform* parent, const std::string& name, const std::string& key,
                                           float y) {
  engine::RectTransform* rect = Rect(parent, name, {0.5f, 1}, {0, y}, {1180, 236});
  auto* list = rect->sceneObject()->AddComponent<IdentityWorkspaceListScript>();
  engine::Text* heading = Label(&rect->transform(), "Heading", "", 24, TextAnchor::MiddleLeft, MutedText, {0, 1},
                                {0, 0}, {600, 36}, true);
  Localize(heading, key);
  list->OrganizationName = Label(&rect->transform(), "OrganizationName", "", 24, TextAnchor::MiddleRight, MutedText,
                                 {1, 1}, {0, 0}, {560, 36});
  engine::RectTransform* tiles = Rect(&rect->transform(), "Tiles", {0.5f, 0}, {0, 0}, {1180, 196});
  auto* grid = tiles->sceneObject()->AddComponent<engine::GridLayoutGroup>();
  // Three tiles fill 3 * 360 + 2 * 24 = 1128 of the 1180 in width. The 196 in height hold one row
  // of 180; a second would need 376.
  grid->cellSize = {360, 180};
  grid->spacing = {24, 16};
  list->WorkspaceTileList = tiles->sceneObject();
  return list;
}

}  // namespace

engine::SceneObject* WorkspacesPage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "MyWorkspaces", "Group Selection Page", "Workspaces", "");
  auto* script = page->AddComponent<MyWorkspacesPageScript>();
  // The two lists fill this area: the first covers 0 to 236, the second starts 20 lower at 256 and
  // ends at 492 of the 500.
  engine::RectTransform* area = Rect(&page->transform(), "Workspaces", {0.5f, 1}, {0, -96}, {1180, 500});
  script->WorkspacesRectTransform = area;
  area->sceneObject()->AddComponent<PageContentScript>()->_displayType = DisplayType::FullPage;
  script->UserWorkspaceList = WorkspaceList(&area->transform(), "UserWorkspaces", "MyWorkspaces", 0);
  script->DeviceWorkspaceList = WorkspaceList(&area->transform(), "DeviceWorkspaces", "DeviceWorkspaces", -256);
  // Both lists start hidden, so no heading stands over an empty row before the page script shows a
  // list.
  script->UserWorkspaceList->sceneObject()->SetActive(false);
  script->DeviceWorkspaceList->sceneObject()->SetActive(false);

  // The two buttons at the bottom corners, narrow enough to stand side by side on an upright phone.
  engine::Button* samples = TextButton(&page->transform(), "SamplesButton", "", Surface, {0, 0}, {16, 28}, {180, 52});
  MorvelButtonScript::AddTo(samples, "Samples");
  // The script sits on the page and only refers to the button, so it stays active when the
  // button's object is switched off.
  auto* samplesScript = page->AddComponent<SamplesButtonScript>();
  samplesScript->Button = samples->sceneObject();
  Bind(samples, samplesScript, &SamplesButtonScript::OnClick);
  engine::Button* code = TextButton(&page->transform(), "CodeButton", "", Surface, {1, 0}, {-16, 28}, {180, 52});
  MorvelButtonScript::AddTo(code, "AccessCode");
  auto* codeScript = page->AddComponent<LaunchExperienceButtonScript>();
  // What to do here, in numbered steps between the two buttons; a phone held upright has no room
  // beside them, so there the steps stack above them.
  const std::vector<std::string> steps = {"WorkspaceInstructionPick", "WorkspaceInstructionPlay"};
  // Both arrangements are built at once and handed to the layout script, so a turn of the device
  // needs no rebuilding. The buttons reach up to 28 + 52 = 80, and the upright arrangement is
  // given 92 to stay clear of them.
  auto* layout = page->AddComponent<LayoutResponsivenessScript>();
  layout->_horizontalLayout = MorvelInstructionsScript::Create(&page->transform(), steps, 28, 360)->sceneObject();
  layout->_verticalLayout = MorvelInstructionsScript::Create(&page->transform(), steps, 92, 360, true)->sceneObject();
  Bind(code, codeScript, &LaunchExperienceButtonScript::GoToCodePage);
  // Here the menu hangs at the top right, so its options open downwards, unlike on the home page.
  AddAccountMenu(&page->transform(), {1, 1}, {-32, -100}, false);
  AddWarning(page);
  // The version between the two buttons; on an upright phone, where they fill the bottom, at the
  // top left instead, beside the menu.
  engine::Text* version = Label(&page->transform(), "Version", "", 18, TextAnchor::MiddleCenter, MutedText,
                                {0.5f, 0}, {0, 10}, {240, 30});
  version->sceneObject()->AddComponent<VersionText>();
  // The switch sits on the page and points at the text, so turning the text off does not turn off
  // the script that controls it. The phone's version text below is handled the same way, with the
  // opposite condition.
  page->AddComponent<DisableOnMobileScript>()->target = version->sceneObject();
  // Runs from 16 to 176 at the left, while the account menu takes 170 plus a margin of 32 at the
  // right, so the two fit side by side from a width of 378 upwards.
  engine::Text* phoneVersion = Label(&page->transform(), "PhoneVersion", "", 18, TextAnchor::MiddleLeft, MutedText,
                                     {0, 1}, {16, -112}, {160, 30});
  phoneVersion->sceneObject()->AddComponent<VersionText>();
  page->AddComponent<EnableOnMobileScript>()->target = phoneVersion->sceneObject();
  return page;
}

// The whole tile is one button whose label doubles as the workspace name. The script is on the
// root and holds both, and no click is bound here.
engine::SceneObject* WorkspaceTile(engine::Transform* parent) {
  engine::Button* button = TextButton(parent, "WorkspaceTile", "", Surface, {0.5f, 0.5f}, {0, 0}, {360, 180});
  auto* script = button->sceneObject()->AddComponent<WorkspaceTileScript>();
  script->WorkspaceTileButton = button;
  engine::Text* label = ButtonLabel(button);
  label->fontSize = 28;
  script->WorkspaceName = label;
  // Workspace names can be in any language, so the label gets the same Arabic fixer as the
  // experience titles.
  button->sceneObject()->AddComponent<ArabicStringFixerScript>()->textsToFix.emplace_back(label);
  // The strip is 180 high like the tile, a fixed number, so it has to change along with the tile's
  // height.
  engine::Image* accent = Panel(&button->transform(), "Accent", MorvelColors::Green, {0, 0.5f}, {0, 0}, {8, 180});
  accent->raycastTarget = false;
  return button->sceneObject();
}

// The paths are the keys by which the parts are found: the first two must equal
// ExperienceTileListPrefab in Home and ExperienceTilePrefab in the grid script, letter for letter.
// If a lookup yields no object, Home and the grid script skip that grid or tile without a message.
void RegisterParts() {
  using engine::Resources::RegisterTemplate;
  RegisterTemplate("Gui/Prefabs/Home/ExperienceTileList", ProgramGrid);
  RegisterTemplate("Gui/Prefabs/Home/ExperienceTile", ExperienceTile);
  RegisterTemplate("Gui/Prefabs/MyWorkspaces/WorkspaceTile", WorkspaceTile);
}

}  // namespace app::HomeTemplates
