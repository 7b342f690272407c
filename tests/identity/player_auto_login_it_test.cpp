// The player itself, started on a data folder that holds a stored sign-in: the user is restored
// at start (offline: no server is reachable here) and the workspace page shown; the stored
// tokens never reach the player's log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/storage/SPrefs.h"
#include "content/storage/SecurePreferenceStore.h"
#include "engine/core/Clock.h"
#include "engine/platform/SecretStore.h"
#include "identity/Identity.h"
#include "identity/SecretStorePreferences.h"

namespace {

namespace fs = std::filesystem;

// The path comes from the running test's own executable, so the working directory does not matter:
// a test at build/tests/some_test looks for build/src/morvel-player.
fs::path PlayerBinary() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "morvel-player";
}

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PlayerRun {
  // The raw value from std::system, to be taken apart with WIFEXITED and WEXITSTATUS before it is
  // compared with an exit code.
  int status = 0;
  std::string output;
};

// Blocks until the player has ended. The shell opens player.log inside home before it starts the
// player, so home must exist by then; standard output and standard error both land in that log.
PlayerRun StartPlayer(const fs::path& home, const fs::path& shot) {
  const fs::path log = home / "player.log";
  // The offscreen and null drivers let the player run on a machine with no display or sound
  // device.
  const std::string command = "XDG_DATA_HOME='" + home.string() +
                              "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=150 MORVEL_SCREENSHOT='" +
                              shot.string() + "' '" + PlayerBinary().string() + "' > '" + log.string() + "' 2>&1";
  PlayerRun r;
  r.status = std::system(command.c_str());
  r.output = ReadAll(log);
  return r;
}

TEST(PlayerAutoLogin, StoredSignInIsRestoredAtStart) {
  ASSERT_TRUE(fs::exists(PlayerBinary())) << "build the morvel-player target first";
  // The process id keeps test processes running at the same time apart. Ids are reused, so a
  // folder left by an earlier process is removed first.
  const fs::path home = fs::temp_directory_path() / ("morvel-player-signin-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path data = home / "morvel-player";
  fs::create_directories(data);
  // The screenshot goes outside home, so the clean-up at the end leaves it for inspection.
  const fs::path shot = fs::path(MORVEL_TEST_OUTPUT_DIR) / "identity-player-restored.png";
  fs::create_directories(shot.parent_path());

  // What an earlier run stored: the user, the stay-signed-in choice and a workspace selection.
  {
    // Installed for this process only, over the file the player will open. The null second
    // argument means there is no legacy source to move entries from.
    content::SecurePreferenceStore::Install(std::make_shared<identity::SecretStorePreferences>(
        std::make_shared<engine::SecretStore>(data / identity::SecretStorePreferences::DefaultFileName()), nullptr));
    identity::UserIdentity user;
    user.Id = "u-ann";
    user.DisplayName = "Ann";
    user.AccessToken = "stored-access-7f3a";
    user.RefreshToken = "stored-refresh-9c1d";
    // Retrieved now and valid for 86400 seconds, which is one day, so the access token has not
    // expired when the player starts moments later.
    user.AuthTokenRetrievedTime = engine::Clock::UtcNow();
    user.ExpiresIn = engine::json::TimeSpan::FromSeconds(86400);
    user.WorkspaceNames = {{"w1", "Safety training"}};
    user.GroupRights = std::map<std::string, std::vector<identity::WorkspaceRights>>{{"w1", {identity::WorkspaceRights::Read}}};
    identity::SPrefs::SetString("CurrentUser", user.ToJson());
    identity::SPrefs::SetBool("StayLogged", true);
    // The test lets go of its store before the player opens the same file.
    content::SecurePreferenceStore::Reset();
  }

  const PlayerRun run = StartPlayer(home, shot);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  // Both searches cover the whole output: the group page must have been shown at some point and
  // the landing page at none, so a detour through the landing page fails too.
  const auto landing = run.output.find("Page shown: Landing Page");
  const auto group = run.output.find("Page shown: Group Selection Page");
  EXPECT_NE(group, std::string::npos) << run.output;
  EXPECT_EQ(landing, std::string::npos) << run.output;
  for (const char* secret : {"stored-access-7f3a", "stored-refresh-9c1d"})
    EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;

  // The store is still the owner's alone and still holds the user.
  struct stat st {};
  ASSERT_EQ(::stat((data / identity::SecretStorePreferences::DefaultFileName()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A new store object reads what the player left on disk. The name is built from the default
  // salt, since this test configures no settings of its own.
  engine::SecretStore after(data / identity::SecretStorePreferences::DefaultFileName());
  EXPECT_TRUE(after.Get(identity::SPrefs::Settings().StringSalt + "CurrentUser").has_value());
  fs::remove_all(home);
}

}  // namespace
