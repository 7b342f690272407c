#pragma once
// The settings page: toggles, the interface language, the proxy, the server (fixed servers, or
// a classroom server's address), the storage of stored experiences with their deletes and the
// count of unsent telemetry. Nothing is kept until Validate, except the language, which the
// selector switches at once (and Validate stores).
//
// Settings forced off on this device or for this user (scene switching without the advanced
// right, hand mode without device support) stay off when validating: their hidden toggles are
// not written back. The offline mode is only hidden without the right: it stays as stored.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MorvelWidgets.h"
#include "common/MorvelRatioResponsiveScript.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
class Dropdown;
class InputField;
class SceneObject;
class Text;
class Toggle;
class Transform;
}  // namespace engine

namespace app {

class Settings : public engine::Component {
 public:
  struct HostDropdown {
    static constexpr const char* Internet = "Internet";
    static constexpr const char* Classroom = "Classroom";
    static constexpr const char* Development = "Development";
    static constexpr const char* Shadow = "Shadow";
    static constexpr const char* Local = "Local";
  };
  // Option key -> server address (the build's endpoints).
  static std::map<std::string, std::string> HostMapping();
  static std::set<std::string> NonClassroomHosts();
  // The classroom address as typed, made a server address: "https://" in front when it has no
  // http or https scheme; an explicit port kept, 8080 when none; "scheme://host:port/". None
  // when it is no address.
  static std::optional<std::string> NormalizeClassroomAddress(const std::string& typed);
  static std::string GetLocaleDisplayName(const std::string& localeName);

  // --- Elements (set by the template) ---
  engine::Handle<engine::Toggle> HideController, CanSwitchScenes, OfflineMode, UseProxyCheckbox, HandMode,
      CheckForUpdate, PreloadImages, EnableEditor, EnableLogging, DisableGyroscope;
  engine::Handle<engine::SceneObject> CanSwitchScenesObject, OfflineModeObject, HandModeObject, EnableLoggingObject,
      DisableGyroscopeObject, EnableEditorObject;
  engine::Handle<engine::Dropdown> LocaleSelectionDropdown, HostDropDown;
  engine::Handle<engine::SceneObject> HostSelection;
  engine::Handle<engine::InputField> HostInput, ProxyInput;
  engine::Handle<engine::Text> AvailableStorage, CodeStorage, OtherStorage, Telemetry;
  engine::Handle<engine::Button> CodeButton, OtherButton, ValidateButton;
  // Under the classroom address: shown while it is a plain-http one.
  engine::Handle<engine::Text> PlainHttpWarning;
  // The registered device's section, under the toggles (placed by the device pages).
  engine::Handle<engine::SceneObject> DeviceSection;
  // The storage and telemetry rows, which move up into the server block's place while it is hidden.
  engine::Handle<engine::SceneObject> StorageBlock;
  static constexpr float RowHeight = 46;
  std::string _loadingText = "Loading...";
  std::map<std::string, std::string> LocalizedTextMapping;

  // Fills the page from the settings (the template calls it when it builds the page).
  void Initialize();
  void Start() override;

  // Saves the page; a plain-http classroom server not yet agreed to asks first, and a save that
  // fails says so and keeps the page (and the settings as they were).
  void Validate();
  bool NeedsPlainHttpConfirmation() const;
  void UpdatePlainHttpWarning();
  // The loading text and the server options' texts in the selected language.
  void ApplyLocalizedTexts();
  // Option key -> its "Main UI" text key.
  static const std::vector<std::pair<std::string, std::string>>& LocalizedServerTexts();
  bool ApplySettings();
  std::string GetSelectedHost() const;
  void DropDownChanged();
  void UseProxyCheckboxChanged();
  void DeleteByCodes();
  void DeleteOtherExps();
  // The delete buttons' click: a pop-up asks, and only its yes deletes (others: DeleteOtherExps).
  void AskThenDelete(bool others);
  void LocaleSelected(int index);
  void UpdateStorage();
  void UpdateTelemetry();
  // Sum of the rows of the three telemetry tables; replaceable in tests.
  static std::int64_t CountUnsentTelemetry();

 private:
  engine::Routine SetUpLocaleSelector();
  std::string SelectedKey() const;
  void AddHostOption(const std::string& key);
  void AskToConfirmPlainHttp();
  void LayOutRows();
  // The first option showing from takes the text to.
  void SetDropdownOptionText(const std::string& from, const std::string& to);
  bool forcedOffScenes_ = false, forcedOffHands_ = false;
  // The current server when the page does not offer it, and the option shown in its place.
  std::optional<std::string> unofferedHost_;
  std::string unofferedShownKey_;
  // The telemetry count is composed from a table text: it follows a language change.
  engine::ScopedSubscription localeChanged_;
};

// The settings page on an upright phone: its two columns take turns, each centred and narrowed
// to the screen, the next one shown by the page's button; every other screen shows both side by
// side.
class SettingsColumnsScript : public MorvelRatioResponsiveScript {
 public:
  engine::Handle<SwitchUI> columns;
  engine::Handle<engine::SceneObject> nextButton;
  void OnPhoneScreenMode() override;
  void OnDefaultScreenMode() override;
  static constexpr float ColumnX = 290, PhoneScale = 0.75f;
};

namespace SettingsPage {
// The "Gui/Prefabs/Settings" page under parent.
engine::SceneObject* Build(engine::Transform* parent);
}  // namespace SettingsPage

}  // namespace app
