// The settings page drawn offscreen in English, then in French once the language is chosen; a
// toggle changed, validated, written to settings.json and read back at the next start. Frames:
// build/test-output/app-settings-en.png and app-settings-fr.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "app/pages/SettingsPage.h"
#include "common/PlayerSettings.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/localization/Localization.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 1280, kH = 720;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The launch reads the data folder's settings.json as the application does.
class FileSettingsServices : public app_test::FakeLaunchServices {
 public:
  app::PlayerSettings LoadSettings() override { return app::LaunchServices::LoadSettings(); }
};

class SettingsGl : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    services = std::make_shared<FileSettingsServices>();
    auto gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    window->Attach(*engine);
    engine::Localization::Initialize(fs::path(MORVEL_SOURCE_DIR) / "resources" / "localization");
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    engine::Localization::Reset();
    AppFixture::TearDown();
    engine::Screen::Reset();
  }
  app::Settings* Open() {
    main()->ShowSettings();
    Step(4);
    auto* page = Page("Settings Page");
    return page ? page->GetComponent<app::Settings>() : nullptr;
  }
  std::string TextOf(engine::SceneObject* root, const std::string& objectName) {
    for (auto* t : root->GetComponentsInChildren<engine::Text>(true))
      if (t->transform().parent() && t->transform().parent()->sceneObject()->name == objectName) return t->text();
    return "<none>";
  }
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
};

TEST_F(SettingsGl, LanguageAndToggleValidatedWrittenAndReadBackAtTheNextStart) {
  Launch();
  auto* s = Open();
  ASSERT_NE(s, nullptr);
  engine::SceneObject* page = s->sceneObject();
  EXPECT_EQ(TextOf(page, "ValidateButton"), "Validate");
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "app-settings-en.png"));

  int french = -1;
  const auto& options = s->LocaleSelectionDropdown->options();
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i].text == "Français") french = static_cast<int>(i);
  ASSERT_GE(french, 0);
  s->LocaleSelectionDropdown->set_value(french);
  s->PreloadImages->set_isOn(true);
  Step(3);
  EXPECT_EQ(TextOf(page, "ValidateButton"), "Valider");
  EXPECT_EQ(TextOf(page, "PreloadImagesRow"), "Précharger les images");
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "app-settings-fr.png"));

  s->ValidateButton->onClick.Invoke();
  Step(3);
  const std::string written = ReadText(content::StorageHelper::SettingsPath());
  EXPECT_NE(written.find("\"LocaleCode\":\"fr\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"PreloadImages\":true"), std::string::npos) << written;

  // The next start: a new scene, the settings from the file, the interface in French.
  engine::Destroy(scene.mainScript->sceneObject());
  Step(2);
  app::Config::Reset();
  app::MainScript::ResetStatics();
  engine::Localization::Reset();
  engine::Localization::Initialize(fs::path(MORVEL_SOURCE_DIR) / "resources" / "localization");
  Launch();
  ASSERT_NE(app::Config::settings(), nullptr);
  EXPECT_EQ(app::Config::settings()->LocaleCode, "fr");
  EXPECT_TRUE(app::Config::settings()->PreloadImages);
  ASSERT_NE(engine::Localization::SelectedLocale(), nullptr);
  EXPECT_EQ(engine::Localization::SelectedLocale()->code, "fr");
  auto* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->PreloadImages->isOn());
  EXPECT_EQ(again->LocaleSelectionDropdown->options()[static_cast<size_t>(again->LocaleSelectionDropdown->value())].text,
            "Français");
}

}  // namespace
