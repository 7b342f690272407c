// The settings page: classroom addresses, the servers it offers, what validating writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/AppFixture.h"
#include "engine/ui/EventSystem.h"
#include "app/Keyboard.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/pages/SettingsPage.h"
#include "common/PlayerSettings.h"
#include "content/db/Databases.h"
#include "content/db/ExperienceLanguageTable.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/storage/SPrefs.h"
#include "content/storage/SecurePreferenceStore.h"
#include "content/storage/StorageHelper.h"
#include "engine/localization/Localization.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/InputField.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"
#include "identity/Rights.h"

using app::Settings;

namespace {

TEST(SettingsClassroomAddress, TypedAddressesBecomeServerAddresses) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"192.168.1.20", "https://192.168.1.20:8080/"},
      {"  192.168.1.20 ", "https://192.168.1.20:8080/"},
      {"https://192.168.1.20", "https://192.168.1.20:8080/"},
      {"https://192.168.1.20:9443", "https://192.168.1.20:9443/"},
      {"https://192.168.1.20:443", "https://192.168.1.20:443/"},  // an explicit port stays
      {"192.168.1.20:80/path?x=1", "https://192.168.1.20:80/"},
      {"http://school.local", "http://school.local:8080/"},       // the typed scheme stays
      {"HTTP://School.Local:8000/", "http://school.local:8000/"},
      {"https://[fd00::1]:8443", "https://[fd00::1]:8443/"},
      {"", std::nullopt},
      {"https://", std::nullopt},
      {"https://a b", std::nullopt},
      {"192.168.1.20:99999", std::nullopt},
      {"ftp://x", std::nullopt},                                  // "https://ftp://x" is no address
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(Settings::NormalizeClassroomAddress(typed), expected) << typed;
}

TEST(SettingsLocaleNames, DisplayNames) {
  EXPECT_EQ(Settings::GetLocaleDisplayName("French (fr)"), "Français");
  EXPECT_EQ(Settings::GetLocaleDisplayName("English (en)"), "English");
  EXPECT_EQ(Settings::GetLocaleDisplayName("German (de)"), "Unknown Language");
}

class SettingsPageTest : public app_test::AppFixture {
 protected:
  void TearDown() override {
    engine::Localization::Reset();
    AppFixture::TearDown();
  }
  Settings* Open() {
    main()->ShowSettings();
    Step(3);
    auto* page = Page("Settings Page");
    return page ? page->GetComponent<Settings>() : nullptr;
  }
  std::vector<std::string> Servers(Settings* s) {
    std::vector<std::string> out;
    for (const auto& o : s->HostDropDown->options()) out.push_back(o.text);
    return out;
  }
};

TEST_F(SettingsPageTest, ServersShownFollowTheAdvancedFlag) {
  Launch();
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), std::vector<std::string>{"Internet"});
  EXPECT_FALSE(s->HostSelection->activeSelf()) << "one server: no server block";
  // The storage rows take the hidden block's place instead of leaving a gap, and stand under it
  // when it shows.
  auto top = [](engine::SceneObject* o) {
    engine::Vector3 c[4];
    o->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    return c[1].y;
  };
  auto bottom = [](engine::SceneObject* o) {
    engine::Vector3 c[4];
    o->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    return c[0].y;
  };
  Step();
  EXPECT_FLOAT_EQ(top(s->StorageBlock.get()), top(s->HostSelection.get()));
  main()->ShowMainState(std::nullopt);
  Step(3);
  identity::SPrefs::SetBool(identity::SecurePreferences::HadViewAdvancedSettingsRight, true);
  s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Shadow", "Development", "Local"}));
  EXPECT_TRUE(s->HostSelection->activeSelf());
  Step();
  EXPECT_LT(top(s->StorageBlock.get()), bottom(s->HostSelection.get()));
  s->HostDropDown->set_value(2);
  EXPECT_EQ(s->GetSelectedHost(), app::PlayerSettings::GetEndpoints().Development);
}

// In a headset the proxy and classroom address fields type through their own in-scene keyboards;
// on a flat screen selecting them opens none.
TEST_F(SettingsPageTest, TheAddressFieldsTypeThroughTheirKeyboardInAHeadset) {
  Launch();
  identity::SPrefs::SetBool(identity::SecurePreferences::HadViewAdvancedSettingsRight, true);
  for (const bool vr : {false, true}) {
    SCOPED_TRACE(vr ? "headset" : "flat");
    SetProfile(std::make_unique<app_test::TestDesktopProfile>(vr), nullptr);
    auto* s = Open();
    ASSERT_NE(s, nullptr);
    s->UseProxyCheckbox->set_isOn(true);
    for (engine::InputField* field : {s->ProxyInput.get(), s->HostInput.get()}) {
      SCOPED_TRACE(field->sceneObject()->name);
      field->sceneObject()->SetActive(true);
      auto* manager = field->GetComponent<app::KeyboardVRManager>();
      ASSERT_NE(manager, nullptr);
      engine::EventSystem::current()->SetSelectedObject(field->sceneObject());
      Step();
      EXPECT_EQ(manager->KeyboardObject->activeSelf(), vr);
      if (!vr) continue;
      auto* keys = manager->KeyboardObject->GetComponent<app::VRKeyboard>();
      field->set_text("");
      for (const char* k : {"1", "0", ".", "2"}) keys->Press(k);
      EXPECT_EQ(field->text(), "10.2");
    }
    app::KeyboardVRManager::CloseActiveKeyboard();
    main()->ShowMainState(std::nullopt);
    Step(3);
  }
}

TEST_F(SettingsPageTest, ValidateWritesTheToggleAndTheLanguageButNotWhatWasForcedOff) {
  Launch();
  app::Config::UpdateSettings([](app::PlayerSettings& p) {
    p.CanSwitchScenes = true;  // from a file, for a user without the advanced right
    p.HandMode = true;         // on a device without hand tracking
  });
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(app::Config::settings()->CanSwitchScenes) << "forced off once the page started";
  EXPECT_FALSE(app::Config::settings()->HandMode);
  EXPECT_FALSE(s->CanSwitchScenesObject->activeSelf());
  EXPECT_FALSE(s->HandModeObject->activeSelf());
  s->PreloadImages->set_isOn(true);
  s->LocaleSelectionDropdown->set_value(1);  // the second locale: French
  ASSERT_NE(engine::Localization::SelectedLocale(), nullptr);
  EXPECT_EQ(engine::Localization::SelectedLocale()->code, "fr") << "the language switches at once";
  s->ValidateButton->onClick.Invoke();
  Step(3);
  auto stored = app::PlayerSettings::ReadFile(content::StorageHelper::SettingsPath());
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->PreloadImages);
  EXPECT_EQ(stored->LocaleCode, "fr");
  EXPECT_FALSE(stored->CanSwitchScenes) << "a hidden toggle is not written back";
  EXPECT_FALSE(stored->HandMode);
  EXPECT_EQ(Page("Settings Page"), nullptr) << "back to the main page";
}

TEST_F(SettingsPageTest, AClassroomServerIsKeptAsTypedAndChangingItSignsOut) {
  Launch();
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "u1";
  user->SystemRights = std::vector<identity::SystemRights>{identity::SystemRights::ViewClassroomSetting};
  main()->CurrentUser = user;
  app::Config::UpdateSettings([](app::PlayerSettings& p) { p.set_Host("https://192.168.1.20:9443/"); });
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Classroom"}));
  EXPECT_EQ(s->HostDropDown->value(), 1);
  EXPECT_TRUE(s->HostInput->sceneObject()->activeSelf());
  EXPECT_EQ(s->HostInput->text(), "https://192.168.1.20:9443/");
  EXPECT_FALSE(s->ApplySettings()) << "the page's own address comes back unchanged: no sign-out";
  s->HostInput->set_text("http://school.local");
  EXPECT_TRUE(s->ApplySettings());
  EXPECT_EQ(app::Config::settings()->Host(), "http://school.local:8080/");
  EXPECT_TRUE(app::Config::settings()->IsClassroomContext());
  s->HostDropDown->set_value(0);
  EXPECT_FALSE(s->HostInput->sceneObject()->activeSelf());
  s->ValidateButton->onClick.Invoke();
  Step(3);
  EXPECT_EQ(main()->CurrentUser, nullptr) << "a changed server signs the user out";
  EXPECT_EQ(app::Config::settings()->Host(), app::PlayerSettings::GetEndpoints().Internet);
}

// A registered device belongs to the server it registered with: changing the server signs it out
// there, so its tokens never go to the new one.
TEST_F(SettingsPageTest, ChangingTheServerSignsTheRegisteredDeviceOut) {
  Launch();
  content::StorageHelper::WriteDevice(
      R"({"AccessTokenIdentity":{"IdentityType":"AccessToken","Id":"d1","AccessToken":"device-access",)"
      R"("RefreshToken":"device-refresh","ExpiresInV2":"01:00:00","AuthTokenRetrievedTime":"2026-12-28T05:00:00+00:00"},)"
      R"("DeviceAccesses":{}})");
  auto load = main()->DeviceManager->TryLoadStoredDevice();
  ASSERT_TRUE(StepUntilReal([&] { return load.IsCompleted(); }, 30));
  ASSERT_TRUE(main()->DeviceManager->IsRegistered());
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  // The same server again keeps the device.
  s->ValidateButton->onClick.Invoke();
  Step(3);
  EXPECT_TRUE(main()->DeviceManager->IsRegistered());
  app::Config::UpdateSettings([](app::PlayerSettings& p) { p.set_Host("https://192.168.1.20:9443/"); });
  s = Open();
  ASSERT_NE(s, nullptr);
  s->HostDropDown->set_value(0);
  s->ValidateButton->onClick.Invoke();
  Step(3);
  EXPECT_FALSE(main()->DeviceManager->IsRegistered());
  EXPECT_FALSE(content::StorageHelper::ReadStoredDevice().value_or("").find("device-refresh") != std::string::npos);
}

}  // namespace

namespace {

// Without the advanced right the offline-mode row is hidden, but a stored offline mode is not
// the page's to change: visiting and validating leave it as it was.
TEST_F(SettingsPageTest, TheOfflineModeStaysAsStoredWhenItsRowIsHidden) {
  Launch();
  app::Config::UpdateSettings([](app::PlayerSettings& p) { p.OfflineMode = true; });
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->OfflineModeObject->activeSelf());
  EXPECT_TRUE(app::Config::settings()->OfflineMode) << "visiting the page changed it";
  s->ValidateButton->onClick.Invoke();
  Step(3);
  auto stored = app::PlayerSettings::ReadFile(content::StorageHelper::SettingsPath());
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->OfflineMode);
  EXPECT_TRUE(app::Config::settings()->OfflineMode);
}

// A settings file that cannot be written: the user is told, the page stays, and the settings in
// use are those of before the click.
TEST_F(SettingsPageTest, AFailedSaveSaysSoAndKeepsThePage) {
  Launch();
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  namespace fs = std::filesystem;
  const fs::path file = content::StorageHelper::SettingsPath();
  fs::remove(file);
  fs::create_directories(file / "blocked");  // a folder where the file goes: no rename over it
  s->PreloadImages->set_isOn(!app::Config::settings()->PreloadImages);
  const bool before = app::Config::settings()->PreloadImages;
  s->ValidateButton->onClick.Invoke();
  Step(3);
  ASSERT_TRUE(app::PopUpManager::IsAPopUpActive());
  auto* popup = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->popupMainText->text(), engine::Localization::GetString("Main UI", "SettingsSaveFailed"));
  EXPECT_NE(Page("Settings Page"), nullptr) << "the page closed on a failed save";
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Settings);
  EXPECT_EQ(app::Config::settings()->PreloadImages, before);
  fs::remove_all(file);
}

// A plain-http classroom server: the page warns under the address, and validating asks first;
// no keeps the page and the server, yes records the agreement for that server and saves.
TEST_F(SettingsPageTest, APlainHttpClassroomServerIsWarnedAndNeedsTheUsersAgreement) {
  Launch();
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "u1";
  user->SystemRights = std::vector<identity::SystemRights>{identity::SystemRights::ViewClassroomSetting};
  main()->CurrentUser = user;
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  s->HostDropDown->set_value(1);
  s->HostInput->set_text("https://school.local:8443");
  EXPECT_FALSE(s->PlainHttpWarning->sceneObject()->activeSelf());
  s->HostInput->set_text("http://school.local:8000");
  EXPECT_TRUE(s->PlainHttpWarning->sceneObject()->activeSelf());
  EXPECT_EQ(s->PlainHttpWarning->text(), engine::Localization::GetString("Main UI", "SettingsPlainHttpWarning"));
  const auto host = app::Config::settings()->Host();

  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    s->ValidateButton->onClick.Invoke();
    ASSERT_TRUE(app::PopUpManager::IsAPopUpActive());
    auto* popup = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(popup->popupSecondaryText->text().find("http://school.local:8000/"), std::string::npos);
    engine::Task<void> press = yes ? popup->Yes() : popup->No();
    Step(3);
    if (!yes) {
      EXPECT_EQ(app::Config::settings()->Host(), host) << "no: nothing applied";
      EXPECT_FALSE(app::Config::settings()->PlainHttpConfirmedHost.has_value());
      EXPECT_NE(Page("Settings Page"), nullptr);
    }
  }
  EXPECT_EQ(app::Config::settings()->Host(), "http://school.local:8000/");
  auto stored = app::PlayerSettings::ReadFile(content::StorageHelper::SettingsPath());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Host(), "http://school.local:8000/");
  EXPECT_EQ(stored->PlainHttpConfirmedHost, "http://school.local:8000/");
}

// A server the page does not offer this user (a local development server, without the advanced
// right) is shown as the first option, but validating keeps it and keeps the user signed in;
// picking an offered server still moves.
TEST_F(SettingsPageTest, AServerThePageDoesNotOfferIsKeptWhenValidating) {
  Launch();
  const std::string local = app::PlayerSettings::GetEndpoints().Local;
  app::Config::UpdateSettings([&](app::PlayerSettings& p) { p.set_Host(local); });
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "u1";
  user->SystemRights = std::vector<identity::SystemRights>{identity::SystemRights::ViewClassroomSetting};
  main()->CurrentUser = user;
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Classroom"}));
  EXPECT_EQ(s->GetSelectedHost(), local);
  s->ValidateButton->onClick.Invoke();
  Step(3);
  EXPECT_EQ(app::Config::settings()->Host(), local);
  EXPECT_EQ(main()->CurrentUser, user) << "validating an untouched page signed the user out";
  auto stored = app::PlayerSettings::ReadFile(content::StorageHelper::SettingsPath());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Host(), local);

  s = Open();
  ASSERT_NE(s, nullptr);
  s->HostDropDown->set_value(1);
  s->HostInput->set_text("https://192.168.1.20:9443");
  EXPECT_EQ(s->GetSelectedHost(), "https://192.168.1.20:9443/");
}

// The server options and the loading text follow the language; each option still maps to its
// server once renamed.
TEST_F(SettingsPageTest, TheServerOptionsFollowTheLanguage) {
  Launch();
  identity::SPrefs::SetBool(identity::SecurePreferences::HadViewAdvancedSettingsRight, true);
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Shadow", "Development", "Local"}));
  s->HostDropDown->set_value(2);
  ASSERT_TRUE(engine::Localization::SetSelectedLocale("fr"));
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Préproduction", "Développement", "Local"}));
  EXPECT_EQ(s->HostDropDown->value(), 2);
  EXPECT_EQ(s->GetSelectedHost(), app::PlayerSettings::GetEndpoints().Development);
  EXPECT_EQ(s->_loadingText, "Chargement...");
  ASSERT_TRUE(engine::Localization::SetSelectedLocale("en"));
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Shadow", "Development", "Local"}));
  EXPECT_EQ(s->_loadingText, "Loading...");
}

}  // namespace

namespace {

// The delete buttons ask first: no, and nothing is deleted; yes, and that kind is gone. The
// others include the bundled samples, so one stray click must not wipe them.
TEST_F(SettingsPageTest, DeleteButtonsAskBeforeDeleting) {
  Launch();
  content::Databases::InitializeAtStart();
  namespace fs = std::filesystem;
  const fs::path media = fs::path(content::StorageHelper::ExperiencesDirectory()) / "other1_en" / "Pic2D" / "m._png";
  fs::create_directories(media.parent_path());
  std::ofstream(media) << std::string(100, 'x');
  content::ExperienceMetadataLanguages record;
  record.Metadata.ExperienceId = "other1";
  record.Languages = {content::ExperienceLanguage::GetNewLanguage("other1", "en", true)};
  content::Queries::Shared().UpdateLocalTables(record);
  app::Statics::Databases()->ExperienceLanguageTable().UpdateLocalValues("other1", "en");
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->OtherButton->IsInteractable()) << "an other experience is stored";

  struct Case {
    bool yes;
    bool stored;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.yes ? "yes" : "no");
    s->OtherButton->onClick.Invoke();
    ASSERT_TRUE(app::PopUpManager::IsAPopUpActive());
    EXPECT_TRUE(fs::exists(media)) << "the click alone deletes nothing";
    auto* popup = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->popupSecondaryText->text(),
              engine::Localization::GetString("Main UI", "DeleteOtherExperiencesConsequences"));
    engine::Task<void> press = c.yes ? popup->Yes() : popup->No();
    Step(3);
    EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
    EXPECT_EQ(fs::exists(media), c.stored);
  }
  EXPECT_FALSE(s->OtherButton->IsInteractable()) << "nothing left to delete";
}

// The drop-down's list wears the control's background, so its texts (the caption's colour) read.
TEST_F(SettingsPageTest, TheLanguageListIsReadable) {
  Launch();
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  engine::Dropdown* dd = s->LocaleSelectionDropdown.get();
  ASSERT_NE(dd, nullptr);
  dd->Show();
  ASSERT_TRUE(dd->IsExpanded());
  const engine::Color caption = dd->captionText->color();
  auto* list = dd->list()->GetComponent<engine::Image>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->color(), dd->targetGraphic->color());
  for (engine::Text* item : dd->list()->GetComponentsInChildren<engine::Text>()) {
    auto* background = item->transform().parent()->GetComponent<engine::Image>();
    ASSERT_NE(background, nullptr);
    const engine::Color b = background->color();
    // Luminance apart: light on dark or dark on light.
    const auto lum = [](const engine::Color& x) { return 0.2126f * x.r + 0.7152f * x.g + 0.0722f * x.b; };
    EXPECT_GT(std::abs(lum(caption) - lum(b)), 0.5f) << item->text();
  }
  dd->Hide();
}

}  // namespace
