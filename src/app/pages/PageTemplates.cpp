/*
 * Builds the loading, error and landing pages in code and registers them, with the pages built
 * elsewhere, under the resource paths they are instantiated by. RegisterAll has to run before the
 * first of those paths is requested. MakePage gives each page built here its tag and an empty
 * title, which the page function then fills with a locale key or a fixed text. Click handlers look
 * up the main component or test a handle at the moment of the click, so a page can be built before
 * the main component exists and does not keep it alive.
 */
#include "app/pages/PageTemplates.h"
#include "app/pages/SettingsPage.h"

#include <functional>
#include <string>

#include "app/AccessibilityUIMessage.h"
#include "app/BackButtonScript.h"
#include "app/GUICanvas.h"
#include "app/LocalizedLabel.h"
#include "app/MainScript.h"
#include "app/MenuItems.h"
#include "app/MorvelWidgets.h"
#include "app/Tooltip.h"
#include "app/pages/DevicePages.h"
#include "app/pages/HomeTemplates.h"
#include "app/pages/Loading.h"
#include "app/pages/ReconnectionWarningMessageScript.h"
#include "app/pages/SignInPages.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace app::PageTemplates {

namespace {

using engine::TextAnchor;
using engine::Vector2;
using namespace Widgets;

// Lets a click handler start a task and return at once, without waiting for it or looking at its
// outcome.
void Detach(engine::Task<void> task) { (void)task; }

// Runs fn on the main component, if there is one, when the button is clicked.
void OnClick(engine::Button* button, std::function<void(MainScript&)> fn) {
  // The main component is looked up at each click rather than captured, so the button never calls
  // one that has been replaced or destroyed.
  button->onClick.Subscribe([fn = std::move(fn)] {
    if (MainScript* main = Config::mainScript.get()) fn(*main);
  });
}

// A label whose text follows the selected locale.
engine::Text* Localized(engine::Text* text, const std::string& key) {
  text->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
  // Returning the text lets the call wrap the expression that creates the label.
  return text;
}

// A page: a panel covering the page content, tagged so that the main component finds it, with
// its title at the top.
engine::SceneObject* MakePage(engine::Transform* parent, const std::string& name, const std::string& tag,
                              engine::Text** title) {
  engine::RectTransform* page = Stretched(parent, name);
  // The tag is what the page is found by, so pages sharing a tag are treated as the same kind: the
  // error pages carry the loading page's tag for this reason.
  page->sceneObject()->tag = tag;
  engine::Text* t =
      Label(&page->transform(), "Title", "", 44, TextAnchor::MiddleCenter, TextColor, {0.5f, 1}, {0, -48}, {900, 72}, true);
  // The text is still empty here. A caller that passes null leaves the page without a visible
  // title.
  if (title) *title = t;
  return page->sceneObject();
}

// The back button at the top left of a page.
void AddBackButton(engine::SceneObject* page) {
  engine::Button* back = TextButton(&page->transform(), "BackButton", "", Surface, {0, 1}, {32, -36}, {150, 52});
  MorvelButtonScript::AddTo(back, "Back");
  auto* script = back->sceneObject()->AddComponent<BackButtonScript>();
  script->Button = back;
  // The handler tests this handle on each click, so a click that arrives after the script is
  // destroyed is ignored.
  engine::Handle<BackButtonScript> handle(script);
  back->onClick.Subscribe([handle] {
    if (handle) handle->OnClick();
  });
}

// A column of wide buttons under the title.
engine::Button* MenuButton(engine::SceneObject* page, int row, const std::string& name, const engine::Color& color) {
  // Rows are 88 apart and buttons 68 high, which leaves a gap of 20. Row 0 sits at y = -190 and
  // row 3 at -454.
  return TextButton(&page->transform(), name, "", color, {0.5f, 1}, {0, -190.0f - row * 88.0f}, {460, 68});
}

// The application's icon, as a styled icon of side pixels.
engine::SceneObject* AppIcon(engine::Transform* parent, Vector2 position, float side) {
  engine::RectTransform* rect = Rect(parent, "Icon", {0.5f, 0.5f}, position, {side, side});
  engine::SceneObject* o = rect->sceneObject();
  auto* image = o->AddComponent<engine::Image>();
  image->raycastTarget = false;
  auto* icon = o->AddComponent<MorvelIconScript>();
  // The icon script works through these references, so they are set before UpdateDisplay is
  // called.
  icon->_iconInternalReferences.Icon = image;
  icon->_iconInternalReferences.LayoutElement = o->AddComponent<engine::LayoutElement>();
  // CustomWidth and CustomHeight are meant for the Custom size, so the two are set together.
  icon->IconSize = IconSizeEnum::Custom;
  icon->CustomWidth = icon->CustomHeight = side;
  // Read for each page: a texture kept across runs of the renderer would outlive its context.
  const std::shared_ptr<engine::Sprite> sprite = [] () -> std::shared_ptr<engine::Sprite> {
    // A missing or unreadable file must not stop the page from being built, least of all the
    // loading page. Both cases end in a null sprite, which the colour choice further down handles.
    try {
      auto texture = engine::Texture2D::FromFile(engine::Resources::Resolve("icons/morvel-player.png"));
      if (!texture) return nullptr;
      // The sprite covers the whole texture, whatever its size, with its pivot in the middle.
      return engine::Sprite::Create(texture, engine::Rect(0, 0, static_cast<float>(texture->width()),
                                                          static_cast<float>(texture->height())),
                                    {0.5f, 0.5f}, 100.0f);
    } catch (const std::exception& e) {
      engine::Log::Warning("The application icon cannot be read: {}", e.what());
      return nullptr;
    }
  }();
  icon->IconImage = sprite;
  // Without the file the accent colour stands in.
  icon->IconColor = sprite ? engine::Color::white() : MorvelColors::Green;
  // Called last, so that it works from the image, size and colour set above.
  icon->UpdateDisplay(false);
  return o;
}

// Assembles the page and connects it to its Loading component. The component's handles are filled
// here, by AppIcon, the labels and AddSteps, and Loading::Update skips whichever of its own are
// empty.
engine::SceneObject* LoadingPage(engine::Transform* parent) {
  engine::Text* title = nullptr;
  engine::SceneObject* page = MakePage(parent, "Loading", "Loading Page", &title);
  // The title is set directly and not through a locale key, so it reads the same in every
  // language.
  title->set_text("morvel");
  title->fontSize = 64;
  auto* loading = page->AddComponent<Loading>();
  // The application's icon above the loading line.
  loading->IconObject = AppIcon(&page->transform(), {0, 60}, 120);
  // The line starts empty; Loading::Update writes it on its first frame.
  loading->LoadingTextObject =
      Label(&page->transform(), "LoadingText", "", 30, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, -60},
            {700, 48});
  // The extraction view: "n/m" and a bar over the current archive's entries.
  engine::RectTransform* extraction = Rect(&page->transform(), "ExtractionFiles", {0.5f, 0.5f}, {0, -130}, {520, 70});
  // Loading::Update finds this label and the slider below by type, so a second text or slider
  // added to this view could receive the progress instead.
  Label(&extraction->transform(), "Progress", "", 22, TextAnchor::MiddleCenter, MutedText, {0.5f, 1}, {0, 0}, {520, 30});
  engine::Image* track = Panel(&extraction->transform(), "Slider", Surface, {0.5f, 0}, {0, 0}, {520, 16});
  auto* slider = track->sceneObject()->AddComponent<engine::Slider>();
  engine::RectTransform* fillArea = Stretched(&track->transform(), "Fill Area");
  engine::RectTransform* fill = Stretched(&fillArea->transform(), "Fill");
  fill->sceneObject()->AddComponent<engine::Image>()->set_color(MorvelColors::Green);
  slider->fillRect = fill;
  slider->set_interactable(false);
  // Hidden by default; Loading::Update switches it on while archives are being extracted and off
  // again afterwards.
  extraction->sceneObject()->SetActive(false);
  loading->ExtractionFilesObject = extraction->sceneObject();
  Loading::AddSteps(page, *loading);
  return page;
}

// The error pages replace the loading page and go with it.
engine::SceneObject* LoadErrorPage(engine::Transform* parent) {
  engine::Text* title = nullptr;
  engine::SceneObject* page = MakePage(parent, "LoadError", "Loading Page", &title);
  Localized(title, "LaunchErrorTitle");
  // Error and Detail are left empty, as their words depend on the failure; whoever shows the page
  // fills them in. The title is the same for every failure and follows the locale.
  Label(&page->transform(), "Error", "", 32, TextAnchor::MiddleCenter, MorvelColors::Red, {0.5f, 0.5f}, {0, 60},
        {900, 90}, true);
  Label(&page->transform(), "Detail", "", 24, TextAnchor::UpperCenter, MutedText, {0.5f, 0.5f}, {0, -40}, {900, 120});
  AddBackButton(page);
  return page;
}

// Unlike the load error page, this one has fixed texts taken from locale keys and offers no back
// button.
engine::SceneObject* PermissionErrorPage(engine::Transform* parent) {
  engine::Text* title = nullptr;
  engine::SceneObject* page = MakePage(parent, "PermissionError", "Loading Page", &title);
  Localized(title, "PermissionNeededTitle");
  Localized(Fitted(Label(&page->transform(), "Detail", "", 24, TextAnchor::MiddleCenter, MutedText, {0.5f, 0.5f},
                         {0, 0}, {900, 90})),
            "PermissionNeededDetail");
  return page;
}

// The first four buttons fill rows 0 to 3 of the menu column. A new one needs the next free row
// number, or it will lie over another button.
engine::SceneObject* LandingPage(engine::Transform* parent) {
  engine::Text* title = nullptr;
  engine::SceneObject* page = MakePage(parent, "Landing", "Landing Page", &title);
  Localized(title, "Welcome");
  engine::Button* login = MenuButton(page, 0, "LoginButton", MorvelColors::Green);
  MorvelButtonScript::AddTo(login, "Login");
  OnClick(login, [](MainScript& m) { m.ShowLogin(); });
  Tooltip::AddTo(login->sceneObject(), "LoginTooltip");
  engine::Button* code = MenuButton(page, 1, "CodeButton", Surface);
  MorvelButtonScript::AddTo(code, "AccessCode");
  OnClick(code, [](MainScript& m) { m.ShowCode(); });
  Tooltip::AddTo(code->sceneObject(), "AccessCodeTooltip");
  engine::Button* samples = MenuButton(page, 2, "SamplesButton", Surface);
  MorvelButtonScript::AddTo(samples, "Samples");
  // The samples button acts through its own script rather than the main component, so the click
  // tests a handle to that script and does nothing once it is gone.
  engine::Handle<DemoButtonScript> demo(samples->sceneObject()->AddComponent<DemoButtonScript>());
  samples->onClick.Subscribe([demo] {
    if (demo) Detach(demo->OnClick());
  });
  Tooltip::AddTo(samples->sceneObject(), "SamplesTooltip");
  engine::Button* device = MenuButton(page, 3, "RegisterDeviceButton", Surface);
  MorvelButtonScript::AddTo(device, "RegisterDevice");
  // The state is set through a static call, so the argument is unused. OnClick still runs this
  // only when a main component exists.
  OnClick(device, [](MainScript&) { MainScript::set_State(ApplicationState::DeviceRegister); });
  Tooltip::AddTo(device->sceneObject(), "RegisterDeviceTooltip");
  // Anchored to the bottom right corner, outside the menu column, so it takes no row number.
  engine::Button* settings = TextButton(&page->transform(), "SettingsButton", "", Surface, {1, 0}, {-32, 32},
                                        {180, 52});
  MorvelButtonScript::AddTo(settings, "Settings");
  engine::Handle<SettingsOptionScript> option(settings->sceneObject()->AddComponent<SettingsOptionScript>());
  settings->onClick.Subscribe([option] {
    if (option) option->OnClick();
  });
  Tooltip::AddTo(settings->sceneObject(), "SettingsTooltip");
  // The reconnection warning: the error message the main state was shown with.
  engine::Text* warning = Label(&page->transform(), "ReconnectionWarning", "", 22, TextAnchor::MiddleCenter,
                                MorvelColors::Red, {0.5f, 0}, {0, 110}, {900, 40});
  auto* script = warning->sceneObject()->AddComponent<ReconnectionWarningMessageScript>();
  // The script is given its own label to write to; the label stays blank until then.
  script->_errorText = warning;
  return page;
}


}  // namespace

// The general page for callers that add their own content: title and back button only. A titleKey
// wins over titleText, so titleText shows only when the key is empty, as for a title that is not
// in the locale table.
engine::SceneObject* SimplePage(engine::Transform* parent, const std::string& name, const std::string& tag,
                                const std::string& titleKey, const std::string& titleText) {
  engine::Text* title = nullptr;
  engine::SceneObject* page = MakePage(parent, name, tag, &title);
  if (!titleKey.empty()) Localized(title, titleKey);
  else title->set_text(titleText);
  AddBackButton(page);
  return page;
}

// Ties each resource path to the function that builds it, given the parent transform. The path is
// the only link between the two, so renaming one here means changing every place that instantiates
// it.
void RegisterAll() {
  using engine::Resources::RegisterTemplate;
  RegisterTemplate("Gui/Prefabs/Loading", LoadingPage);
  RegisterTemplate("Gui/Prefabs/LoadError", LoadErrorPage);
  RegisterTemplate("Gui/Prefabs/PermissionError", PermissionErrorPage);
  // The settings page is put together from two modules: the device section is added to the
  // finished page, so Build has to come first.
  RegisterTemplate("Gui/Prefabs/Settings", [](engine::Transform* p) {
    engine::SceneObject* page = SettingsPage::Build(p);
    DevicePages::AddDeviceSection(page);
    return page;
  });
  RegisterTemplate("Gui/Prefabs/Login", SignInPages::LoginPage);
  RegisterTemplate("Gui/Prefabs/Code", SignInPages::CodePage);
  RegisterTemplate("Gui/Prefabs/MyWorkspaces", HomeTemplates::WorkspacesPage);
  RegisterTemplate("Gui/Prefabs/Landing", LandingPage);
  RegisterTemplate("Gui/Prefabs/DeviceRegister", DevicePages::DeviceRegisterPage);
  RegisterTemplate("Gui/Prefabs/Home", HomeTemplates::HomePage);
  // Parts that pages instantiate by path are registered too, since a page such as the workspace
  // page creates its tiles only when it has data to show.
  HomeTemplates::RegisterParts();
  MorvelDropdownScript::RegisterBlockerTemplate();
  AccessibilityUIMessageHandler::RegisterTemplate();
}

}  // namespace app::PageTemplates
