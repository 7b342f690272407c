/*
 * SetUp prepares the device, settings, pop-up templates and account but starts no editor: a test
 * calls SignInEditor and then LaunchEditor, and the helpers that read exp work only after that.
 * LaunchEditor gives the same text to the fake service and to the fake downloader, so both begin
 * from one document. Time moves only when a test steps the engine, by frames or, where a socket is
 * involved, alongside real time. TearDown clears the global editor state before the base fixture
 * takes down its own.
 */
#pragma once
// A headless editor around one fixture document, against the fake web service: a signed-in user
// with the edit right on the document's workspace, the editor's component launched through the
// player's loading steps with a fake downloader, pop-ups from the shell's templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "devices/BaseControls.h"
#include "devices/DeviceSettings.h"
#include "devices/PCSettings.h"
#include "editor/EditConfig.h"
#include "editor/EditExperienceScript.h"
#include "engine/ui/Text.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "identity/SignInFixture.h"
#include "player/PlayerFixture.h"

namespace editor_test {

// A controller whose main input the test presses; hands-free mode silences it.
class ScriptedControls : public devices::BaseControls {
 public:
  bool pressed = false, handsFree = false;
  // Reports the held state, not an edge: each call answers true until the test clears pressed.
  // With pressed and handsFree both true, a caller passing checkHandsFree gets false and one that
  // doesn't gets true.
  bool GetInputDown(devices::VRControllerTypeEnum, bool checkHandsFree) override {
    return pressed && !(checkHandsFree && handsFree);
  }
};

// The desktop, able to edit, with a scripted controller.
class EditingDesktop : public devices::WindowsDeviceSettings {
 public:
  EditingDesktop() : devices::WindowsDeviceSettings(devices::DeviceEnvironment::Running()) {}
  bool SupportsEditorInVR() const override { return true; }
  devices::IControls& Controls() override { return controls; }
  ScriptedControls controls;
};

inline std::string FixtureText(const std::string& name) {
  return identity_test::ReadText(std::filesystem::path(MORVEL_SOURCE_DIR) / "tests/fixtures/experiences" / name);
}

class EditorFixture : public identity_test::SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    auto desktop = std::make_unique<EditingDesktop>();
    // Taken before the move below gives the device away; the pointer is good until TearDown resets
    // the current device.
    controls = &desktop->controls;
    devices::DeviceSettings::SetCurrentForTests(std::move(desktop));
    app::PlayerSettings settings = *app::Config::settings();
    settings.EnableEditor = true;
    app::Config::set_settings(settings);
    app::PopUpManager::RegisterTemplates();
    editor::EditorState::Reset();
    web.identity().AddUser({.userName = "ed@example.org",
                            .password = "Ed-pass-1",
                            .id = "u-ed",
                            .displayName = "Ed",
                            .groupRights = R"({"ws-edit":["experiences/read","experiences/manage"]})",
                            .systemRights = R"(["feature-flag/enable-player-edit-mode"])"});
  }
  void TearDown() override {
    editor::EditorState::Reset();
    if (app::PopUpManager::IsAPopUpActive()) app::PopUpManager::DestroyPopUp();
    app::Config::experienceScript = nullptr;
    devices::DeviceSettings::ResetCurrent();
    SignInFixture::TearDown();
  }

  // An empty result means the sign-in succeeded. A failed ASSERT leaves only this helper, so the
  // calling test goes on.
  void SignInEditor() { ASSERT_TRUE(PasswordSignIn("ed@example.org", "Ed-pass-1").empty()); }

  // Serves the document and launches the editor on it; the first scene entered.
  void LaunchEditor(const std::string& fixture = "editor-three-scenes.json") {
    // Kept in a member because the downloader factory reads it again at each launch, long after
    // this function has returned.
    documentText = FixtureText(fixture);
    web.AddExperienceDocument("exp-edit", "", documentText);
    auto* o = engine::SceneObject::Create("EditExperience");
    bus = std::make_shared<player::ExperienceControlMessageBus>();
    exp = o->AddComponent<editor::EditExperienceScript>();
    exp->ExperienceControlMessageBus = bus;
    exp->Host = &host;
    exp->Telemetry = &rec;
    exp->IsPlayingState = [this] { return host.playing; };
    // Parses the text anew on each call, so a reload never gets model objects that an earlier
    // launch has edited.
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      auto doc = std::make_shared<model::ExperienceEssentials>(
          engine::json::Read<model::ExperienceEssentials>(documentText));
      return std::make_unique<player_test::FakeDownloader>(doc);
    };
    host.player = exp;
    app::Config::experienceScript = exp;
    exp->CurrentExperienceId = "exp-edit";
    exp->language = "";
    // Stops on an error as well as on success, so a failed launch is reported at once with its
    // message instead of using up the limit of 600.
    ASSERT_TRUE(StepUntil([&] { return exp->IsRunning() || exp->LastError.has_value(); }, 600));
    ASSERT_FALSE(exp->LastError) << *exp->LastError;
    Step(3);
  }

  editor::EditWorldScript* Scene(const std::string& id) const {
    return dynamic_cast<editor::EditWorldScript*>(exp->FindWorld(id));
  }
  editor::IEditableTag* View(const std::string& id) const {
    // Null both for an unknown id and for a view that isn't editable.
    auto it = exp->TopicScripts.find(id);
    return it == exp->TopicScripts.end() ? nullptr : dynamic_cast<editor::IEditableTag*>(it->second.get());
  }
  // Hands out the shared object itself, so tests can compare identity. A successful save replaces
  // the originals; fetch it again afterwards.
  std::shared_ptr<model::TopicWorld> OriginalWorld(const std::string& id) const {
    for (const auto& w : *exp->OriginalExperienceData->Experience->Worlds)
      if (w->Id == id) return w;
    return nullptr;
  }
  // The open pop-up's main text, "" without one.
  static std::string PopupText() {
    engine::SceneObject* o = app::PopUpManager::currentPopUp();
    auto* p = o ? o->GetComponent<app::Popup>() : nullptr;
    return p && p->popupMainText ? p->popupMainText->text() : "";
  }
  static app::Popup* CurrentPopup() {
    engine::SceneObject* o = app::PopUpManager::currentPopUp();
    return o ? o->GetComponent<app::Popup>() : nullptr;
  }
  // Runs the save to its end (real time passes for the socket).
  void Save() {
    // The task completes while the outcome's pop-up is still open, so the editor may still be in
    // its saving mode on return.
    auto task = exp->SaveExperienceAsync();
    ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    task.Result();
  }
  std::vector<std::string> PatchBodies() const {
    // Refused requests count too: a save answered with 409 still leaves one body here.
    std::vector<std::string> out;
    for (const auto& r : web.RequestsTo("/api/experienceEdition/patch")) out.push_back(r.body);
    return out;
  }

  // A press of the main input lasting one frame.
  void Click() {
    controls->pressed = true;
    // Exactly one frame sees the press; a second would read as another, since the controls report
    // a held state.
    Step();
    controls->pressed = false;
    Step();
  }

  ScriptedControls* controls = nullptr;
  std::string documentText;
  std::shared_ptr<player::ExperienceControlMessageBus> bus;
  editor::EditExperienceScript* exp = nullptr;
  player_test::FakeHost host;
  player_test::Recorder rec;
};

}  // namespace editor_test
