/*
 * Gives sign-in tests a client without the real shell: web calls go to the fake service, and
 * identity events drive a small model of the shell. A changed user is kept and a logout clears it,
 * while navigation and code-launch requests are only recorded for the test to check. Identity code
 * reads the user, online flag and state back through the shell view, so a test steers it by
 * setting fixture fields. Much of the setup is process-wide static state, which SetUp resets
 * before use and TearDown clears again. Asynchronous calls go through Await, which steps the
 * engine until the task completes.
 */
#pragma once
// Sign-in against the fake web service: databases and the secure store in a temporary data
// folder, localized texts that name their keys ("en:InvalidPassword"), and a stand-in for the
// shell that keeps the signed-in user and records what the identity events asked of it.
#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "common/Strings.h"
#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/SPrefs.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/localization/Localization.h"
#include "engine/platform/SecretStore.h"
#include "identity/AuthenticationHelper.h"
#include "identity/AuthorizationHelper.h"
#include "identity/DeviceMetadata.h"
#include "identity/IdentityEvents.h"
#include "identity/SecretStorePreferences.h"
#include "support/FakeWebService.h"
#include "telemetry/ErrorManager.h"

namespace identity_test {

namespace fs = std::filesystem;
using identity::AuthenticationErrors;

// A file that cannot be opened gives an empty string, not an error; in ListedExperience the JSON
// parser then throws on the empty input.
inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An experience of the fixture document with another id, workspace and draft flag.
inline nlohmann::json ListedExperience(const std::string& id, const std::string& workspace, bool draft) {
  // Parsed afresh on each call, so the fields changed for one experience cannot show up in
  // another.
  auto doc = nlohmann::json::parse(ReadText(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json"));
  auto e = doc["experience"];
  e["id"] = id;
  e["GroupName"] = workspace;
  e["IsDraft"] = draft;
  return e;
}

class SignInFixture : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    engine::Localization::Reset();
    app::Strings::Reset();
    texts = tmp / "texts";
    fs::create_directories(texts);
    nlohmann::ordered_json table;
    // Keys that take an argument get "({0})" appended, so the filled-in value is visible in the
    // text a test compares.
    for (const auto& key : app::Strings::Keys())
      table[key] = "en:" + key + (app::Strings::TakesArgument(key) ? "({0})" : "");
    // The stream is a temporary, destroyed at the end of this statement; the file is therefore
    // flushed and closed before Initialize is given the folder.
    std::ofstream(texts / "en.json") << nlohmann::ordered_json{{"Main UI", table}};
    engine::Localization::Initialize(texts);

    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
    app::Config::set_settings(app::PlayerSettings::Defaults());
    telemetry::ErrorManager::SetOnlineCheck([this] { return online.load(); });
    identity::DeviceMetadata::SetDeviceUniqueIdForTests("device&id=1");
    OpenStore();
    identity::AuthenticationHelper::ResetForTests();
    identity::IdentityEvents::Reset();
    // The last getter, the one for the device manager, is left empty here; a test that needs a
    // device in the shell view sets the view again with all four.
    identity::IdentityEvents::SetShellView({[this] { return user; }, [this] { return online.load(); },
                                            [this] { return state; }, {}});
    subs.emplace_back(identity::IdentityEvents::UserChanged().Subscribe([this](auto u) { user = std::move(u); }));
    // A logout without a message is still recorded, as an empty optional, so tests can tell it
    // from no logout at all.
    subs.emplace_back(identity::IdentityEvents::LoggedOut().Subscribe([this](std::optional<std::string> m) {
      user.reset();
      loggedOut.push_back(m);
    }));
    subs.emplace_back(identity::IdentityEvents::NavigationRequested().Subscribe(
        [this](std::optional<app::ApplicationState> s) { navigations.push_back(s); }));
    subs.emplace_back(identity::IdentityEvents::CodeLaunchRequested().Subscribe(
        [this](const identity::CodeLaunchRequest& r) { launches.push_back(r); }));
    web.identity().SetWorkspaceList(R"([{"Id":"w1","Name":"First"},{"Id":"w2","Name":"Second"}])");
  }
  void TearDown() override {
    // The handlers capture this fixture, so they are dropped before anything else is torn down.
    subs.clear();
    identity::IdentityEvents::Reset();
    // Reports still running may call the online check, which reads a field of this fixture; they
    // get up to five seconds to finish before the reporter is reset.
    telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(5));
    telemetry::ErrorManager::Reset();
    identity::DeviceMetadata::SetDeviceUniqueIdForTests(std::nullopt);
    engine::Clock::Reset();
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    app::Strings::Reset();
    engine::Localization::Reset();
    DatabaseFixture::TearDown();
  }

  // The persistent store of the data folder, opened again as after a restart.
  void OpenStore() {
    content::SecurePreferenceStore::Install(std::make_shared<identity::SecretStorePreferences>(
        std::make_shared<engine::SecretStore>(fs::path(root) / "secure-preferences.json"), nullptr));
  }

  // Result rethrows what the task failed with, so a test can expect an exception from Await. The
  // completion check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  template <class T>
  T Await(engine::Task<T> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    return task.Result();
  }
  void Await(engine::Task<void> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    task.Result();
  }

  // A password sign-in; the errors it reported.
  std::vector<AuthenticationErrors> PasswordSignIn(const std::string& name, const std::string& password, bool stay = true) {
    std::vector<AuthenticationErrors> errors;
    Await(identity::AuthenticationHelper::LoginCredentialsAsync(
        name, password, stay, [&](AuthenticationErrors e) { errors.push_back(e); }, {}));
    return errors;
  }

  void AddAnn(int expiresIn = 3600) {
    // The password holds &, = and %, which have a meaning in form-encoded bodies, so it only
    // arrives intact if it is escaped. The two workspaces differ on purpose: w1 grants reading, w2
    // only reading drafts.
    web.identity().AddUser({.userName = "ann@example.org",
                            .password = "p&ss=w%rd",
                            .id = "u-ann",
                            .displayName = "Ann",
                            .groupRights = R"({"w1":["experiences/read"],"w2":["experiences/read-draft"]})",
                            .systemRights = R"(["player/view-advanced-settings"])",
                            .expiresIn = expiresIn});
  }

  std::vector<std::string> CatalogueIds() {
    std::vector<std::string> ids;
    for (const auto& r : content::Queries::Shared().GetAllExpMetadataLang(std::nullopt, false))
      ids.push_back(r.Metadata.ExperienceId);
    // Sorted so that comparisons do not depend on the order of the query; duplicates are kept and
    // would show.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  testing_support::FakeWebService web;
  fs::path texts;
  std::shared_ptr<identity::UserIdentity> user;
  std::atomic<bool> online{true};  // read by the error reporter on pool threads
  // Navigation requests do not change this; a test that needs another state sets it itself.
  app::ApplicationState state = app::ApplicationState::Login;
  std::vector<std::optional<std::string>> loggedOut;
  std::vector<std::optional<app::ApplicationState>> navigations;
  std::vector<identity::CodeLaunchRequest> launches;
  std::vector<engine::ScopedSubscription> subs;
};

}  // namespace identity_test
