// The settings page: classroom addresses, the servers it offers, what validating writes.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/pages/SettingsPage.h"
#include "common/PlayerSettings.h"
#include "content/storage/SPrefs.h"
#include "content/storage/SecurePreferenceStore.h"
#include "content/storage/StorageHelper.h"
#include "engine/localization/Localization.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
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
  main()->ShowMainState(std::nullopt);
  Step(3);
  identity::SPrefs::SetBool(identity::SecurePreferences::HadViewAdvancedSettingsRight, true);
  s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Servers(s), (std::vector<std::string>{"Internet", "Shadow", "Development", "Local"}));
  EXPECT_TRUE(s->HostSelection->activeSelf());
  s->HostDropDown->set_value(2);
  EXPECT_EQ(s->GetSelectedHost(), app::PlayerSettings::GetEndpoints().Development);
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

}  // namespace
