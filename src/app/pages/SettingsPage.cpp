/*
 * Builds the settings page, fills it from the stored settings and writes it back when the user
 * validates. Build creates the widgets, hands them to the Settings component, subscribes their
 * handlers and then calls Initialize, which needs those widgets in place; Start later hides the
 * rows that do not apply and closes the gaps. Validate goes through the plain HTTP confirmation,
 * ApplySettings and the save, then logs out if the server changed, or else leaves for the login or
 * the main state. The server drop-down knows its options by their shown text alone, so
 * LocalizedTextMapping must change in step with the options. SettingsColumnsScript switches the
 * two columns between side by side and one at a time.
 */
#include "app/pages/SettingsPage.h"

#include <algorithm>
#include <regex>

#include "app/Keyboard.h"
#include "app/LocalizedLabel.h"
#include "app/MorvelWidgets.h"
#include "app/MainScript.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/pages/PageTemplates.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/PlayerSettings.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "content/db/Databases.h"
#include "content/db/SQLiteConnection.h"
#include "content/db/Statics.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/localization/Localization.h"
#include "engine/platform/FreeSpace.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/AuthorizationHelper.h"
#include "identity/Identity.h"
#include "identity/Rights.h"
#include "identity/net/PlainHttpGuard.h"
#include "telemetry/InsightsManager.h"

namespace app {

using engine::TextAnchor;
using namespace Widgets;

// ---- tables ----

std::map<std::string, std::string> Settings::HostMapping() {
  // The classroom server has no entry, since its address is typed: code that looks up a key here
  // must handle HostDropdown::Classroom on its own.
  const auto e = PlayerSettings::GetEndpoints();
  return {{HostDropdown::Internet, e.Internet},
          {HostDropdown::Development, e.Development},
          {HostDropdown::Shadow, e.Shadow},
          {HostDropdown::Local, e.Local}};
}

std::set<std::string> Settings::NonClassroomHosts() {
  std::set<std::string> hosts;
  for (const auto& [key, host] : HostMapping()) hosts.insert(host);
  return hosts;
}

std::optional<std::string> Settings::NormalizeClassroomAddress(const std::string& typed) {
  std::string text = typed;
  // For blank text the first search finds nothing and the whole text is erased; the second then
  // gives npos, and npos + 1 wraps to 0, which is a valid position in the empty text.
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // A typed scheme stays; "https" goes in front of a bare address only ("http://x" would
  // otherwise become "https://http://x").
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) text = "https://" + text;
  static const std::regex address(R"(^([A-Za-z][A-Za-z0-9+.-]*)://([A-Za-z0-9._~-]+|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?(/.*)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, address)) return std::nullopt;
  std::string scheme = m[1].str();
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string host = m[2].str();
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  int port = 8080;  // a classroom server's port unless one is given
  if (m[4].matched) {
    // The pattern allows five digits at most, so stoi cannot overflow; 0 and values such as 70000
    // still pass the pattern and are refused by the range check.
    port = std::stoi(m[4].str());
    if (port <= 0 || port > 65535) return std::nullopt;
  }
  // Any typed path is dropped and the port is always written out, so two ways of typing one server
  // compare equal as plain strings.
  return scheme + "://" + host + ":" + std::to_string(port) + "/";
}

std::string Settings::GetLocaleDisplayName(const std::string& localeName) {
  if (localeName == "French (fr)") return "Français";
  if (localeName == "English (en)") return "English";
  return "Unknown Language";
}

std::int64_t Settings::CountUnsentTelemetry() {
  auto db = Statics::Databases();
  if (!db) return 0;
  std::int64_t total = 0;
  const std::pair<content::MorvelSqlManager*, const char*> tables[] = {
      {db->telemetry1.get(), "TelemetryElement"},
      {db->telemetry2.get(), "RealTimeTelemetryElement"},
      {db->telemetry3.get(), "LMSReportingElement"}};
  // The try stands inside the loop, so a table that cannot be counted adds nothing while the
  // others still count.
  for (const auto& [manager, table] : tables) {
    if (!manager) continue;
    try {
      total += manager->Connection()->ScalarInt(std::string("SELECT COUNT(*) FROM \"") + table + "\"").value_or(0);
    } catch (const std::exception&) {
      // A table not made yet holds nothing.
    }
  }
  return total;
}

// ---- page ----

namespace {
std::string Localized(const std::string& key, const std::vector<std::string>& arguments = {}) {
  return engine::Localization::GetString(Strings::TableName, key, arguments);
}
// Read from the stored preferences and not from the current user, so the answer does not depend on
// somebody being signed in.
bool HadAdvancedRight() { return identity::SPrefs::GetBool(identity::SecurePreferences::HadViewAdvancedSettingsRight); }
identity::UserIdentity* User() {
  auto* main = Config::mainScript.get();
  return main ? main->CurrentUser.get() : nullptr;
}
void SetOn(engine::Handle<engine::Toggle>& t, bool on) {
  // Without notifying, so that filling the page does not run the handlers meant for the user's own
  // changes.
  if (auto* toggle = t.get()) toggle->SetIsOnWithoutNotify(on);
}
// The fallback stands in for a toggle that is gone. ApplySettings passes the present setting, so a
// missing toggle leaves its setting as it was.
bool On(const engine::Handle<engine::Toggle>& t, bool fallback) {
  auto* toggle = t.get();
  return toggle ? toggle->isOn() : fallback;
}
}  // namespace

// Takes the text the key has at this moment, so ApplyLocalizedTexts must have run first; otherwise
// the option would carry the raw key.
void Settings::AddHostOption(const std::string& key) {
  auto* dd = HostDropDown.get();
  if (!dd) return;
  dd->AddOptions(std::vector<std::string>{LocalizedTextMapping[key]});
}

// Brings the widgets in line with the stored settings. The order matters: the texts come before
// the options, the options before the selection, and the selection before the parts that depend on
// it.
void Settings::Initialize() {
  localeChanged_ = engine::Localization::SelectedLocaleChanged().Subscribe([this] {
    ApplyLocalizedTexts();
    UpdateTelemetry();
  });
  // Each key first stands as its own text. ApplyLocalizedTexts needs an old text to look for in
  // the drop-down, and SelectedKey searches the same map.
  for (const char* key : {HostDropdown::Internet, HostDropdown::Classroom, HostDropdown::Development,
                          HostDropdown::Shadow, HostDropdown::Local})
    LocalizedTextMapping[key] = key;
  // The options are added with the texts of the language now selected.
  ApplyLocalizedTexts();
  auto* dd = HostDropDown.get();
  if (dd) {
    // The options depend on the rights, so an option's index says nothing about which server it
    // is; code that needs the server goes through SelectedKey.
    dd->ClearOptions();
    AddHostOption(HostDropdown::Internet);
    if (identity::AuthorizationHelper::GloballyCan(User(), identity::SystemRights::ViewClassroomSetting))
      AddHostOption(HostDropdown::Classroom);
    if (HadAdvancedRight())
      for (const char* key : {HostDropdown::Shadow, HostDropdown::Development, HostDropdown::Local}) AddHostOption(key);
  }
  // With a single option there is nothing to choose and the whole server block is hidden.
  // LayOutRows then moves the storage rows up into its place.
  if (auto* block = HostSelection.get()) block->SetActive(!dd || dd->options().size() != 1);

  auto settings = Config::settings();
  const PlayerSettings s = settings ? *settings : PlayerSettings::Defaults();
  SetOn(HideController, s.HideController);
  SetOn(CanSwitchScenes, s.CanSwitchScenes);
  SetOn(OfflineMode, s.OfflineMode);
  SetOn(UseProxyCheckbox, s.UseProxyCheckbox);
  SetOn(HandMode, s.HandMode);
  SetOn(CheckForUpdate, s.CheckForUpdate);
  SetOn(PreloadImages, s.PreloadImages);
  SetOn(EnableEditor, s.EnableEditor);
  SetOn(EnableLogging, s.EnableLogging());
  // This toggle shows the opposite of its setting; ApplySettings turns it round again when it
  // reads the toggle.
  SetOn(DisableGyroscope, !s.EnableGyroscope);
  if (auto* proxy = ProxyInput.get()) proxy->SetTextWithoutNotify(s.ProxyInput.value_or(""));

  const std::string host = s.Host().value_or(PlayerSettings::DefaultHost());
  std::string key = HostDropdown::Internet;
  bool known = false;
  // The map is walked in key order and the first match wins, should two servers share an address.
  for (const auto& [k, address] : HostMapping())
    if (address == host) {
      key = k;
      known = true;
      break;
    }
  if (!known && dd && dd->options().size() > 1) {
    // An address that belongs to none of the fixed servers counts as a typed classroom address, so
    // it goes into the field the user would have typed it in.
    if (auto* field = HostInput.get()) field->SetTextWithoutNotify(host);
    key = HostDropdown::Classroom;
  }
  bool offered = false;
  if (dd) {
    const auto& options = dd->options();
    for (size_t i = 0; i < options.size(); ++i)
      if (options[i].text == LocalizedTextMapping[key]) {
        dd->SetValueWithoutNotify(static_cast<int>(i));
        offered = true;
      }
  }
  // A server this user is not offered (the page shows its first option instead) stays the
  // server until the user picks another one: validating alone never moves the user.
  unofferedHost_.reset();
  if (!offered) {
    // The key now shown is kept beside the address. GetSelectedHost compares the two keys to tell
    // the option the page fell back to from one the user has picked since.
    unofferedHost_ = host;
    unofferedShownKey_ = SelectedKey();
  }
  // The setters above ran no handlers, so what depends on the values is brought up to date by
  // hand: the address field, the warning and the proxy field.
  DropDownChanged();
  UseProxyCheckboxChanged();
  UpdateStorage();
  UpdateTelemetry();
}

// Takes away the rows that the stored right, the device or the user's rights rule out. LayOutRows
// must come last, as it skips the rows that are hidden by then.
void Settings::Start() {
  StartCoroutine(SetUpLocaleSelector());
  auto& profile = devices::DeviceSettings::Current();
  if (!HadAdvancedRight()) {
    // The offline mode stays as stored: only its row is hidden, and validating writes the
    // hidden toggle back as the page found it.
    forcedOffScenes_ = true;
    // The toggle may already show the stored "on". The flag set above makes ApplySettings pass
    // over it; without the flag, validating would write that "on" back over the value forced here.
    Config::UpdateSettings([](PlayerSettings& s) { s.CanSwitchScenes = false; });
    for (auto* row : {CanSwitchScenesObject.get(), OfflineModeObject.get(), EnableLoggingObject.get()})
      if (row) row->SetActive(false);
  }
  if (!profile.SupportsHandMode()) {
    forcedOffHands_ = true;
    // Handled like the scene switch: the setting is forced off and the flag keeps the hidden
    // toggle from being written back.
    Config::UpdateSettings([](PlayerSettings& s) { s.HandMode = false; });
    if (auto* row = HandModeObject.get()) row->SetActive(false);
  }
  if (!profile.SupportGyroscope())
    if (auto* row = DisableGyroscopeObject.get()) row->SetActive(false);
  if (auto* row = EnableEditorObject.get())
    row->SetActive(Config::IsOnlineAndUserAuthenticated() &&
                   identity::AuthorizationHelper::GloballyCan(User(), identity::SystemRights::EnablePlayerEditMode) &&
                   profile.SupportsEditorInVR());
  LayOutRows();
}

// Reads which rows and blocks are active and moves them accordingly, so it has to run again after
// a change to what is shown. With the second of three rows hidden, the first stands at 0 and the
// third at -RowHeight.
void Settings::LayOutRows() {
  // The rows shown stand one under the other, the device section (when shown) under them.
  float y = 0;
  for (auto* toggle : {HideController.get(), CanSwitchScenes.get(), OfflineMode.get(), UseProxyCheckbox.get(),
                       HandMode.get(), CheckForUpdate.get(), PreloadImages.get(), EnableEditor.get(),
                       EnableLogging.get(), DisableGyroscope.get()}) {
    // The toggle sits on the small box, whose parent is the row with the label. The row is what
    // gets hidden and moved, so its own active state is the one to test.
    auto* row = toggle ? dynamic_cast<engine::RectTransform*>(toggle->transform().parent()) : nullptr;
    if (!row || !row->sceneObject()->activeSelf()) continue;
    row->set_anchoredPosition({row->anchoredPosition().x, y});
    y -= RowHeight;
  }
  if (auto* section = DeviceSection.get())
    if (auto* rect = section->GetComponent<engine::RectTransform>(); rect && section->activeSelf())
      rect->set_anchoredPosition({rect->anchoredPosition().x, y - 10});
  // The storage rows stand under the server block, or in its place while it is hidden.
  auto* hosts = HostSelection.get();
  // The block is built at -160 with a height of 156, so with the gap of 4 the storage stands at
  // -320, where Build puts it, or at -160 while the block is hidden.
  auto* hostRect = hosts ? hosts->GetComponent<engine::RectTransform>() : nullptr;
  auto* storage = StorageBlock.get();
  if (auto* rect = storage ? storage->GetComponent<engine::RectTransform>() : nullptr; rect && hostRect)
    rect->set_anchoredPosition(
        {rect->anchoredPosition().x, hostRect->anchoredPosition().y - (hosts->activeSelf() ? hostRect->size().y + 4 : 0)});
}

// A coroutine, because the list of languages is read only once the localization reports itself
// ready.
engine::Routine Settings::SetUpLocaleSelector() {
  co_await engine::WaitUntil([] { return engine::Localization::IsInitialized(); });
  auto* dd = LocaleSelectionDropdown.get();
  if (!dd) co_return;
  const auto& locales = engine::Localization::AvailableLocales();
  std::vector<std::string> names;
  int selected = 0;
  const auto* current = engine::Localization::SelectedLocale();
  for (size_t i = 0; i < locales.size(); ++i) {
    // Names are added in the order of AvailableLocales, without leaving any out, because
    // LocaleSelected uses the drop-down's index directly as an index into that list.
    names.push_back(GetLocaleDisplayName(locales[i].name));
    if (current && current->code == locales[i].code) selected = static_cast<int>(i);
  }
  dd->ClearOptions();
  dd->AddOptions(names);
  dd->SetValueWithoutNotify(selected);
  // The handler holds a handle and not the page itself, so a change arriving once the page is gone
  // does nothing.
  engine::Handle<Settings> self(this);
  dd->onValueChanged.Subscribe([self](int index) {
    if (auto* s = self.get()) s->LocaleSelected(index);
  });
}

// The new language applies at once, before Validate. The change comes back through the
// subscription made in Initialize, which renames the server options; ApplySettings later stores
// the code of the language selected by then.
void Settings::LocaleSelected(int index) {
  const auto& locales = engine::Localization::AvailableLocales();
  if (index < 0 || static_cast<size_t>(index) >= locales.size()) return;
  engine::Localization::SetSelectedLocale(locales[static_cast<size_t>(index)].code);
}

// Goes from the shown text back to the key through LocalizedTextMapping. If two keys had the same
// text, the first in map order would be returned; a text not in the map counts as Internet.
std::string Settings::SelectedKey() const {
  auto* dd = HostDropDown.get();
  if (!dd || dd->options().empty()) return HostDropdown::Internet;
  // The clamp keeps the index inside the list, whatever value the drop-down reports; the empty
  // list has been dealt with above, so there is a last option to clamp to.
  const std::string& text = dd->options()[static_cast<size_t>(std::clamp(dd->value(), 0, static_cast<int>(dd->options().size()) - 1))].text;
  for (const auto& [key, shown] : LocalizedTextMapping)
    if (shown == text) return key;
  return HostDropdown::Internet;
}

// The one place that turns the page's state into an address. The warning, the confirmation and
// ApplySettings all ask here, so they speak of the same server.
std::string Settings::GetSelectedHost() const {
  const std::string key = SelectedKey();
  // Checked before anything else: while the option the page fell back to is still the selected
  // one, the answer is the stored server and not the one that option names.
  if (unofferedHost_ && key == unofferedShownKey_) return *unofferedHost_;
  const auto mapping = HostMapping();
  if (key == HostDropdown::Classroom) {
    auto* field = HostInput.get();
    // Goes through the normal form, so the result can be compared with the stored host. Text that
    // cannot be read as an address gives the Internet server.
    if (auto normalized = NormalizeClassroomAddress(field ? field->text() : "")) return *normalized;
    return mapping.at(HostDropdown::Internet);
  }
  auto it = mapping.find(key);
  return it == mapping.end() ? mapping.at(HostDropdown::Internet) : it->second;
}

void Settings::DropDownChanged() {
  // The field makes sense for the classroom server alone. Its text stays while it is hidden, so
  // coming back to that option shows the same address again.
  if (auto* field = HostInput.get()) field->sceneObject()->SetActive(SelectedKey() == HostDropdown::Classroom);
  UpdatePlainHttpWarning();
}

void Settings::UseProxyCheckboxChanged() {
  if (auto* field = ProxyInput.get()) field->set_interactable(On(UseProxyCheckbox, false));
}

// Copies the page into the settings held by Config and tells whether the server changed. It saves
// nothing: Validate does that, and puts the old settings back if the save fails.
bool Settings::ApplySettings() {
  const std::string host = GetSelectedHost();
  bool changed = false;
  const bool scenesOff = forcedOffScenes_, handsOff = forcedOffHands_;
  Config::UpdateSettings([&](PlayerSettings& s) {
    s.HideController = On(HideController, s.HideController);
    // Forced off here: the hidden toggles' states are not written back.
    if (!scenesOff) s.CanSwitchScenes = On(CanSwitchScenes, s.CanSwitchScenes);
    s.OfflineMode = On(OfflineMode, s.OfflineMode);
    s.UseProxyCheckbox = On(UseProxyCheckbox, s.UseProxyCheckbox);
    if (!handsOff) s.HandMode = On(HandMode, s.HandMode);
    s.CheckForUpdate = On(CheckForUpdate, s.CheckForUpdate);
    s.PreloadImages = On(PreloadImages, s.PreloadImages);
    if (const auto* locale = engine::Localization::SelectedLocale()) s.LocaleCode = locale->code;
    // An empty field is stored as no proxy at all and not as an empty address; Initialize turns
    // the missing value back into empty text.
    if (auto* proxy = ProxyInput.get()) s.ProxyInput = proxy->text().empty() ? std::nullopt : std::optional<std::string>(proxy->text());
    s.EnableEditor = On(EnableEditor, s.EnableEditor);
    s.set_EnableLogging(On(EnableLogging, s.EnableLogging()));
    // Both the toggle and its fallback are inverted, so a missing toggle changes nothing: an
    // enabled gyroscope gives the fallback false, and the outer negation makes it true again.
    s.EnableGyroscope = !On(DisableGyroscope, !s.EnableGyroscope);
    if (s.Host().value_or("") != host) {
      s.set_Host(host);
      changed = true;
    }
  });
  return changed;
}

// Judges the server selected on the page and not the stored one, so the question comes before any
// setting is written.
bool Settings::NeedsPlainHttpConfirmation() const {
  const std::string host = GetSelectedHost();
  return identity::PlainHttpGuard::TravelsInClear(host) && !identity::PlainHttpGuard::IsConfirmed(host);
}

// Nothing has been applied when the confirmation is asked for; its Yes action calls this method
// again from the start.
void Settings::Validate() {
  if (NeedsPlainHttpConfirmation()) {
    AskToConfirmPlainHttp();
    return;
  }
  telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::SettingsValidate);
  // The settings as they were: a save that fails leaves them, and the page stays open.
  const auto before = Config::settings();
  const bool hostChanged = ApplySettings();
  try {
    auto s = Config::settings();
    if (!s) throw std::runtime_error("no settings");
    content::StorageHelper::SaveSettings(*s);
  } catch (const std::exception& e) {
    engine::Log::Error("The settings cannot be saved: {}", e.what());
    // ApplySettings has already changed the settings in memory, so they are put back; otherwise
    // the program would go on with values that the stored ones do not match.
    if (before) Config::UpdateSettings([&](PlayerSettings& s) { s = *before; });
    PopUpManager::CreatePopup(Localized("SettingsSaveFailed"), Localized("SettingsSaveFailedDetail"), false);
    return;
  }
  if (hostChanged) {
    // The registered device belongs to the old server: its tokens must not go to the new one.
    if (auto* main = Config::mainScript.get(); main && main->DeviceManager && main->DeviceManager->IsRegistered())
      main->DeviceManager->Logout(std::nullopt);
    // Runs after the save, so the new server is already stored when the user is logged out. The
    // return keeps the code below from also opening a page of its own.
    identity::AuthenticationHelper::Logout(true, std::nullopt);
    return;
  }
  auto* main = Config::mainScript.get();
  if (!main) return;
  auto s = Config::settings();
  if (s && s->IsClassroomContext()) main->ShowLogin();
  else main->ShowMainState(std::nullopt);
}

// Only opens the question and returns; the answer arrives later through the popup. If no popup can
// be made, nothing is validated.
void Settings::AskToConfirmPlainHttp() {
  const std::string host = GetSelectedHost();
  Popup* popup = PopUpManager::CreatePopup(Localized("PlainHttpConfirmTitle"), Localized("PlainHttpConfirmText", {host}), false);
  if (!popup) return;
  engine::Handle<Settings> self(this);
  // Yes records the agreement for this one server, then validates; no leaves the page as it is.
  popup->set_YesAction([self, host] {
    Config::UpdateSettings([&](PlayerSettings& s) { s.PlainHttpConfirmedHost = host; });
    if (Settings* page = self.get()) page->Validate();
  });
}

// Shown for the classroom choice alone, whereas NeedsPlainHttpConfirmation looks at whichever
// server is selected. It must follow both the drop-down and the typed text, so both of their
// handlers lead here, as does a change of language.
void Settings::UpdatePlainHttpWarning() {
  auto* warning = PlainHttpWarning.get();
  if (!warning) return;
  const std::string host = GetSelectedHost();
  const bool clear = SelectedKey() == HostDropdown::Classroom && identity::PlainHttpGuard::TravelsInClear(host);
  warning->sceneObject()->SetActive(clear);
  if (clear) warning->set_text(Localized("SettingsPlainHttpWarning"));
}

void Settings::ApplyLocalizedTexts() {
  _loadingText = Localized("Loading");
  for (const auto& [key, entry] : LocalizedServerTexts()) {
    // An entry without a translation shows its key, so the option is not left blank.
    std::string text = engine::Localization::Find(Strings::TableName, entry).value_or(key);
    // The option is found by its old text, so it is renamed before the map takes the new one. In
    // the other order the old text would be lost and the option would no longer match its key.
    SetDropdownOptionText(LocalizedTextMapping[key], text);
    LocalizedTextMapping[key] = std::move(text);
  }
  UpdatePlainHttpWarning();
}

// Rebuilds the list of options with one text replaced. The position of each option stays the same,
// so the selected index can be put back afterwards.
void Settings::SetDropdownOptionText(const std::string& from, const std::string& to) {
  auto* dd = HostDropDown.get();
  if (!dd || from == to) return;
  std::vector<std::string> texts;
  bool renamed = false;
  for (const auto& option : dd->options()) {
    // Stops at the first match, so that a second option with the same text is not renamed along
    // with it.
    if (!renamed && option.text == from) {
      texts.push_back(to);
      renamed = true;
    } else {
      texts.push_back(option.text);
    }
  }
  // No match means that this server is not offered to the user; the list is then left untouched.
  if (!renamed) return;
  const int value = dd->value();
  dd->ClearOptions();
  dd->AddOptions(texts);
  // Clearing may disturb the selection, so the saved index is set again, without notifying because
  // the user has picked nothing new.
  dd->SetValueWithoutNotify(value);
}

const std::vector<std::pair<std::string, std::string>>& Settings::LocalizedServerTexts() {
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {HostDropdown::Internet, "SettingsServerInternet"},
      {HostDropdown::Classroom, "SettingsServerClassroom"},
      {HostDropdown::Development, "SettingsServerDevelopment"},
      {HostDropdown::Shadow, "SettingsServerShadow"},
      {HostDropdown::Local, "SettingsServerLocal"}};
  return texts;
}

// Measures again and decides from the sizes whether the delete buttons can be pressed. It is
// called on opening and after each deletion.
void Settings::UpdateStorage() {
  for (auto* t : {CodeStorage.get(), OtherStorage.get()})
    if (t) t->set_text(_loadingText);
  for (auto* b : {CodeButton.get(), OtherButton.get()})
    if (b) b->set_interactable(false);
  std::int64_t code = 0, other = 0;
  try {
    // If this throws, both sizes stay 0: the page still opens, shows zero sizes and leaves both
    // delete buttons disabled.
    std::tie(code, other) = content::StorageHelper::GetExperienceStorageDetails();
  } catch (const std::exception& e) {
    engine::Log::Warning("Settings: the storage cannot be measured: {}", e.what());
  }
  if (auto* t = AvailableStorage.get()) {
    std::int64_t free = 0;
    try {
      engine::StatvfsFreeSpace space;
      // The data folder's device (its nearest folder that exists yet).
      auto root = std::filesystem::path(content::StorageHelper::SettingsPath()).parent_path();
      // With the error code, a folder that cannot be checked does not throw. The walk upwards ends
      // at the root at the latest, or when no path is left.
      std::error_code ec;
      while (!root.empty() && root != root.root_path() && !std::filesystem::exists(root, ec)) root = root.parent_path();
      free = static_cast<std::int64_t>(space.AvailableBytes(root).value_or(0));
    } catch (const std::exception& e) {
      engine::Log::Warning("Settings: the free space cannot be measured: {}", e.what());
    }
    t->set_text(content::StorageHelper::GetReadableSize(free));
  }
  if (auto* t = CodeStorage.get()) t->set_text(content::StorageHelper::GetReadableSize(code));
  if (auto* t = OtherStorage.get()) t->set_text(content::StorageHelper::GetReadableSize(other));
  if (auto* b = CodeButton.get()) b->set_interactable(code != 0);
  if (auto* b = OtherButton.get()) b->set_interactable(other != 0);
}

void Settings::DeleteByCodes() {
  // Both buttons are disabled while the files go, whichever was pressed; UpdateStorage enables
  // them again if there is something left to delete.
  for (auto* b : {CodeButton.get(), OtherButton.get()})
    if (b) b->set_interactable(false);
  content::StorageHelper::DeleteAllLocalFiles(content::ExperienceType::LaunchedByCode);
  UpdateStorage();
}

void Settings::DeleteOtherExps() {
  for (auto* b : {CodeButton.get(), OtherButton.get()})
    if (b) b->set_interactable(false);
  content::StorageHelper::DeleteAllLocalFiles(content::ExperienceType::Other);
  UpdateStorage();
}

void Settings::AskThenDelete(bool others) {
  // Deleting cannot be undone (the others include the bundled samples): the user confirms first.
  Popup* popup = PopUpManager::CreatePopup(Strings::AreYouSure.ToString(),
                                           engine::Localization::GetString(Strings::TableName,
                                                                           others ? "DeleteOtherExperiencesConsequences"
                                                                                  : "DeleteCodeExperiencesConsequences"),
                                           false);
  // The answer comes after this method has returned, so the action holds a handle and deletes
  // nothing if the page has gone by then.
  engine::Handle<Settings> self(this);
  popup->set_YesAction([self, others] {
    if (Settings* s = self.get()) others ? s->DeleteOtherExps() : s->DeleteByCodes();
  });
}

void Settings::UpdateTelemetry() {
  if (auto* t = Telemetry.get())
    t->set_text(engine::Localization::GetString(Strings::TableName, "SettingsUnsentTelemetryCount",
                                                {std::to_string(CountUnsentTelemetry())}));
}

// ---- template ----

void SettingsColumnsScript::OnPhoneScreenMode() {
  SwitchUI* cycler = columns.get();
  if (!cycler) return;
  // The columns are stacked on the centre line, each scaled down, and the cycler's current index
  // decides which one is visible.
  for (size_t i = 0; i < cycler->canvas.size(); ++i) {
    engine::SceneObject* column = cycler->canvas[i].get();
    if (!column) continue;
    if (auto* rect = column->GetComponent<engine::RectTransform>()) rect->set_anchoredPosition({0, rect->anchoredPosition().y});
    column->transform().set_localScale({PhoneScale, PhoneScale, 1});
    column->SetActive(static_cast<int>(i) == cycler->currentIndex);
  }
  if (engine::SceneObject* button = nextButton.get()) button->SetActive(true);
}

void SettingsColumnsScript::OnDefaultScreenMode() {
  SwitchUI* cycler = columns.get();
  if (!cycler) return;
  // A float, so that the offsets below can be negative without unsigned wrap-around. A third
  // column would give -580, 0 and 580.
  const float count = static_cast<float>(cycler->canvas.size());
  for (size_t i = 0; i < cycler->canvas.size(); ++i) {
    engine::SceneObject* column = cycler->canvas[i].get();
    if (!column) continue;
    // Side by side, centred on the page: -290 and 290 for two.
    const float x = ColumnX * (2 * static_cast<float>(i) - (count - 1));
    if (auto* rect = column->GetComponent<engine::RectTransform>()) rect->set_anchoredPosition({x, rect->anchoredPosition().y});
    // Undoes the phone scale and the hiding. The cycler's current index is left alone, so going
    // back to the phone layout shows the same column as before.
    column->transform().set_localScale({1, 1, 1});
    column->SetActive(true);
  }
  if (engine::SceneObject* button = nextButton.get()) button->SetActive(false);
}

namespace SettingsPage {

namespace {
// The same height that LayOutRows steps by, so a page with no hidden rows keeps the positions it
// was built with.
constexpr float kRowH = Settings::RowHeight;

// The row holds the box with the toggle and the label beside it. LayOutRows relies on the toggle's
// parent being the row, and the optional last argument returns the row so that it can be hidden as
// a whole.
engine::Toggle* ToggleRow(engine::Transform* column, const std::string& name, const std::string& key, float y,
                          engine::SceneObject** row) {
  engine::RectTransform* r = Rect(column, name + "Row", {0, 1}, {0, y}, {520, kRowH});
  engine::Image* box = Panel(&r->transform(), name, Surface, {0, 0.5f}, {0, 0}, {36, 36});
  auto* toggle = box->sceneObject()->AddComponent<engine::Toggle>();
  toggle->targetGraphic = box;
  engine::Image* mark = Panel(&box->transform(), "Checkmark", MorvelColors::Green, {0.5f, 0.5f}, {0, 0}, {22, 22});
  // The mark lies over the box and must not take the press meant for the toggle.
  mark->raycastTarget = false;
  toggle->graphic = mark;
  // Set on and then off, so at least one call is a real change whatever the starting value. The
  // toggle ends off until Initialize fills it.
  toggle->set_isOn(true);
  toggle->set_isOn(false);
  Label(&r->transform(), "Label", "", 22, TextAnchor::MiddleLeft, TextColor, {0, 0.5f}, {56, 0}, {460, 36})
      ->sceneObject()
      ->AddComponent<LocalizedLabel>()
      ->SetKey(key);
  if (row) *row = r->sceneObject();
  return toggle;
}

engine::Dropdown* DropdownRow(engine::Transform* column, const std::string& name, float y) {
  engine::Image* box = Panel(column, name, Surface, {0, 1}, {0, y}, {520, 44});
  auto* dd = box->sceneObject()->AddComponent<engine::Dropdown>();
  dd->targetGraphic = box;
  engine::Text* caption = Label(&box->transform(), "Label", "", 22, TextAnchor::MiddleLeft, TextColor, {0.5f, 0.5f},
                                {0, 0}, {490, 40});
  // The caption covers most of the box, so it lets the press through to the drop-down beneath.
  caption->raycastTarget = false;
  dd->captionText = caption;
  return dd;
}

engine::InputField* FieldRow(engine::Transform* column, const std::string& name, const std::string& placeholderText, float y) {
  engine::Image* box = Panel(column, name, Surface, {0, 1}, {0, y}, {520, 44});
  auto* field = box->sceneObject()->AddComponent<engine::InputField>();
  field->targetGraphic = box;
  // The placeholder and the typed text have the same place and size, so the hint stands exactly
  // where typing begins.
  engine::Text* placeholder = Label(&box->transform(), "Placeholder", placeholderText, 20, TextAnchor::MiddleLeft,
                                    MutedText, {0.5f, 0.5f}, {0, 0}, {490, 40});
  engine::Text* text = Label(&box->transform(), "Text", "", 20, TextAnchor::MiddleLeft, TextColor, {0.5f, 0.5f},
                             {0, 0}, {490, 40});
  placeholder->raycastTarget = false;
  text->raycastTarget = false;
  field->textComponent = text;
  field->placeholder = placeholder;
  return field;
}

engine::Text* Caption(engine::Transform* column, const std::string& key, float y) {
  engine::Text* t = Fitted(Label(column, "Caption", "", 20, TextAnchor::MiddleLeft, MutedText, {0, 1}, {0, y}, {520, 30}));
  // The label is created empty and gets its words through the key, so no fixed language is built
  // into the page.
  t->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
  return t;
}
// What a value on its right is: the storage and telemetry rows.
void RowCaption(engine::Transform* column, const std::string& key, float y) {
  // Two short lines fit: a long translation wraps, then shrinks.
  engine::Text* t = Fitted(Label(column, "RowCaption", "", 18, TextAnchor::MiddleLeft, MutedText, {0, 1}, {0, y}, {180, 36}));
  t->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
}
void LocalizeButton(engine::Button* b, const std::string& key) {
  ButtonLabel(b)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(key);
}
}  // namespace

// Creates the widgets from top to bottom, with y as the running offset in the current block. Most
// calls lower y inside the argument itself, so a row added in between moves those after it.
engine::SceneObject* Build(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "Settings", "Settings Page", "SettingsTitle", "");
  auto* s = page->AddComponent<Settings>();
  constexpr float kColumnX = SettingsColumnsScript::ColumnX;
  // The columns' anchors lie 580 apart and each is 520 wide, which leaves a gap of 60 between
  // them.
  engine::Transform* left = &Rect(&page->transform(), "Left", {0.5f, 1}, {-kColumnX, -120}, {520, 560})->transform();
  engine::Transform* right = &Rect(&page->transform(), "Right", {0.5f, 1}, {kColumnX, -120}, {520, 560})->transform();
  engine::SceneObject* row = nullptr;
  float y = 0;
  // A row's object is kept for those that Start may hide; the others pass nullptr. The order is
  // that of the list in LayOutRows, which decides the final positions.
  s->HideController = ToggleRow(left, "HideController", "SettingsHideController", y, nullptr);
  s->CanSwitchScenes = ToggleRow(left, "CanSwitchScenes", "SettingsCanSwitchScenes", y -= kRowH, &row);
  s->CanSwitchScenesObject = row;
  s->OfflineMode = ToggleRow(left, "OfflineMode", "SettingsOfflineMode", y -= kRowH, &row);
  s->OfflineModeObject = row;
  s->UseProxyCheckbox = ToggleRow(left, "UseProxyCheckbox", "SettingsUseProxy", y -= kRowH, nullptr);
  s->HandMode = ToggleRow(left, "HandMode", "SettingsHandMode", y -= kRowH, &row);
  s->HandModeObject = row;
  s->CheckForUpdate = ToggleRow(left, "CheckForUpdate", "SettingsCheckForUpdate", y -= kRowH, nullptr);
  s->PreloadImages = ToggleRow(left, "PreloadImages", "SettingsPreloadImages", y -= kRowH, nullptr);
  s->EnableEditor = ToggleRow(left, "EnableEditor", "SettingsEditor", y -= kRowH, &row);
  s->EnableEditorObject = row;
  s->EnableLogging = ToggleRow(left, "EnableLogging", "SettingsLogging", y -= kRowH, &row);
  s->EnableLoggingObject = row;
  s->DisableGyroscope = ToggleRow(left, "DisableGyroscope", "SettingsDisableGyroscope", y -= kRowH, &row);
  s->DisableGyroscopeObject = row;

  y = 0;
  Caption(right, "SettingsLanguage", y);
  s->LocaleSelectionDropdown = DropdownRow(right, "LocaleSelection", y -= 30);
  Caption(right, "SettingsProxy", y -= 50);
  s->ProxyInput = FieldRow(right, "ProxyInput", "http://host:port", y -= 30);
  // By now y has gone through -30, -80 and -110, which puts the block at -160. Its contents are
  // placed relative to the block, so hiding it takes the caption, the list, the field and the
  // warning together.
  engine::RectTransform* hostBlock = Rect(right, "HostSelection", {0, 1}, {0, y -= 50}, {520, 156});
  Caption(&hostBlock->transform(), "SettingsServer", 0);
  s->HostDropDown = DropdownRow(&hostBlock->transform(), "HostDropDown", -30);
  s->HostInput = FieldRow(&hostBlock->transform(), "HostInput", "192.168.1.20", -80);
  s->HostSelection = hostBlock->sceneObject();
  s->PlainHttpWarning = Fitted(Label(&hostBlock->transform(), "PlainHttpWarning", "", 15, TextAnchor::UpperLeft,
                                     MorvelColors::Red, {0, 1}, {0, -125}, {520, 30}));
  // Hidden until UpdatePlainHttpWarning finds a reason to show it.
  s->PlainHttpWarning->sceneObject()->SetActive(false);
  engine::RectTransform* storageBlock = Rect(right, "StorageBlock", {0, 1}, {0, y - 160}, {520, 190});
  s->StorageBlock = storageBlock->sceneObject();
  engine::Transform* storage = &storageBlock->transform();
  // Starts again from 0 because the storage rows are children of their block, which LayOutRows
  // moves as one piece.
  y = 0;
  Caption(storage, "SettingsStorage", y);
  RowCaption(storage, "SettingsFreeSpace", y -= 30);
  s->AvailableStorage = Label(storage, "AvailableStorage", "", 20, TextAnchor::MiddleLeft, TextColor, {0, 1}, {190, y}, {330, 30});
  RowCaption(storage, "SettingsCodeExperiences", y -= 36);
  s->CodeStorage = Label(storage, "CodeStorage", "", 20, TextAnchor::MiddleLeft, TextColor, {0, 1}, {190, y}, {130, 30});
  s->CodeButton = TextButton(storage, "CodeButton", "Delete", Surface, {0, 1}, {320, y}, {200, 34});
  RowCaption(storage, "SettingsOtherExperiences", y -= 40);
  s->OtherStorage = Label(storage, "OtherStorage", "", 20, TextAnchor::MiddleLeft, TextColor, {0, 1}, {190, y}, {130, 30});
  s->OtherButton = TextButton(storage, "OtherButton", "Delete", Surface, {0, 1}, {320, y}, {200, 34});
  // The steps of 30, 36, 40 and 44 bring the last row to -150; with its value 30 high it ends at
  // -180, inside the block's 190.
  RowCaption(storage, "SettingsUnsentTelemetry", y -= 44);
  s->Telemetry = Label(storage, "Telemetry", "", 20, TextAnchor::MiddleLeft, TextColor, {0, 1}, {190, y}, {330, 30});
  s->ValidateButton = TextButton(&page->transform(), "ValidateButton", "Validate", MorvelColors::Green, {0.5f, 0},
                                 {0, 40}, {260, 56});
  // On an upright phone one column at a time, the other one a press away, above Validate.
  auto* cycler = page->AddComponent<SwitchUI>();
  // The order counts: the index is the cycler's current index on a phone, and it sets the place
  // from left to right in the other layout.
  cycler->canvas = {left->sceneObject(), right->sceneObject()};
  engine::Button* next = TextButton(&page->transform(), "NextColumnButton", "", Surface, {0.5f, 0}, {0, 106}, {260, 48});
  MorvelButtonScript::AddTo(next, "SettingsNextColumn");
  engine::Handle<SwitchUI> cyclerHandle(cycler);
  next->onClick.Subscribe([cyclerHandle] {
    if (auto* c = cyclerHandle.get()) c->NextUI();
  });
  auto* phone = page->AddComponent<SettingsColumnsScript>();
  phone->columns = cycler;
  phone->nextButton = next->sceneObject();

  // Typed through the in-scene keyboard on headsets.
  KeyboardTemplate::AttachTo(page, s->ProxyInput.get());
  KeyboardTemplate::AttachTo(page, s->HostInput.get());
  LocalizeButton(s->CodeButton.get(), "Delete");
  LocalizeButton(s->OtherButton.get(), "Delete");
  MorvelButtonScript::AddTo(s->ValidateButton.get(), "SettingsValidate");
  // The handlers capture this handle instead of the bare pointer, so an event that arrives once
  // the component is gone is ignored.
  engine::Handle<Settings> self(s);
  s->ValidateButton->onClick.Subscribe([self] {
    if (auto* p = self.get()) p->Validate();
  });
  s->CodeButton->onClick.Subscribe([self] {
    if (auto* p = self.get()) p->AskThenDelete(false);
  });
  s->OtherButton->onClick.Subscribe([self] {
    if (auto* p = self.get()) p->AskThenDelete(true);
  });
  // Filling or renaming the options sets the value without notifying, so those steps do not come
  // through here; Initialize calls the same method itself.
  s->HostDropDown->onValueChanged.Subscribe([self](int) {
    if (auto* p = self.get()) p->DropDownChanged();
  });
  // Runs on each change of the text, so the warning follows the typing and does not wait for
  // Validate.
  s->HostInput->onValueChanged.Subscribe([self](const std::string&) {
    if (auto* p = self.get()) p->UpdatePlainHttpWarning();
  });
  s->UseProxyCheckbox->onValueChanged.Subscribe([self](bool) {
    if (auto* p = self.get()) p->UseProxyCheckboxChanged();
  });
  // Comes last, since it reads and fills the widgets through the handles assigned above; a handle
  // still empty would simply be skipped and its setting not shown.
  s->Initialize();
  return page;
}

}  // namespace SettingsPage

}  // namespace app
