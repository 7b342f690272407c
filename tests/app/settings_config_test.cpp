// Process-wide configuration: settings snapshots, the session id, and the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/Config.h"
#include "engine/platform/DataFolder.h"

namespace {

namespace fs = std::filesystem;
using app::Config;
using app::PlayerSettings;

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Config, SettingsArePublishedAsSnapshots) {
  Config::Reset();
  EXPECT_FALSE(Config::settings());
  Config::set_settings(PlayerSettings::Defaults());
  auto before = Config::settings();
  Config::UpdateSettings([](PlayerSettings& s) { s.OfflineMode = true; });
  EXPECT_TRUE(Config::settings()->OfflineMode);
  EXPECT_FALSE(before->OfflineMode);  // a reader's snapshot never changes under it

  // Readers on other threads see each change whole: two members changed together stay paired.
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop) {
      auto s = Config::settings();
      if (s->ProxyInput && s->LocaleCode && s->ProxyInput->back() != s->LocaleCode->back()) ++mixed;
    }
  });
  for (int i = 0; i < 2000; ++i)
    Config::UpdateSettings([i](PlayerSettings& s) {
      const std::string n = std::to_string(i);
      s.ProxyInput = "http://proxy.lan:" + n;
      s.LocaleCode = "fr-" + n;
    });
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  Config::Reset();
  EXPECT_FALSE(Config::settings());
}

TEST(Config, SessionIdIsOneGuidForTheRun) {
  const std::string& id = Config::ApplicationSessionId();
  ASSERT_EQ(id.size(), 36u);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(Config::ApplicationSessionId(), id);
  EXPECT_EQ(Config::recordFrequency, 44100);
  EXPECT_FALSE(Config::OS.empty());
  EXPECT_FALSE(Config::version.empty());
}

TEST(DataFolder, FollowsXdgDataHome) {
  const fs::path tmp = fs::temp_directory_path() / ("morvel-datafolder-test-" + std::to_string(::getpid()));
  {
    ScopedEnv xdg("XDG_DATA_HOME", tmp.c_str());
    EXPECT_EQ(engine::DataFolder::Path(), tmp / "morvel-player");
    EXPECT_EQ(PlayerSettings::DefaultFile(), tmp / "morvel-player" / "settings.json");
    EXPECT_FALSE(fs::exists(tmp / "morvel-player"));
    EXPECT_EQ(engine::DataFolder::EnsureExists(), tmp / "morvel-player");
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "morvel-player").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    ScopedEnv home("HOME", "/home/someone");
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
      ScopedEnv xdg("XDG_DATA_HOME", value);
      EXPECT_EQ(engine::DataFolder::Path(), fs::path("/home/someone/.local/share/morvel-player"));
    }
  }
  fs::remove_all(tmp);
}

}  // namespace
