// The player itself on an empty data folder: it writes its settings, shows the loading page and
// then the landing page, and leaves cleanly when its window is closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/PlayerSettings.h"
#include "engine/image/ImageCodec.h"

namespace {

namespace fs = std::filesystem;

fs::path PlayerBinary() {
  // Beside the test executables: <build>/tests/ and <build>/src/morvel-player.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "morvel-player";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PlayerRun, FirstRunShowsLoadingThenLandingAndClosesCleanly) {
  const fs::path player = PlayerBinary();
  ASSERT_TRUE(fs::exists(player)) << "build the morvel-player target first: " << player;
  const fs::path home = fs::temp_directory_path() / ("morvel-player-run-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path log = home / "player.log";
  const fs::path shot = fs::path(MORVEL_TEST_OUTPUT_DIR) / "app-player-run.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);

  const std::string command = "XDG_DATA_HOME='" + home.string() +
                              "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=120 MORVEL_SCREENSHOT='" +
                              shot.string() + "' '" + player.string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadAll(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;

  // The first run keeps its default settings in memory: only the settings page writes the file.
  EXPECT_FALSE(fs::exists(home / "morvel-player" / "settings.json")) << output;
  EXPECT_TRUE(fs::exists(home / "morvel-player" / "Experiences"));

  // Loading first, then the landing page; then the window closed.
  const auto loading = output.find("Page shown: Loading Page");
  const auto landing = output.find("Page shown: Landing Page");
  const auto closed = output.find("Window closed");
  ASSERT_NE(loading, std::string::npos) << output;
  ASSERT_NE(landing, std::string::npos) << output;
  ASSERT_NE(closed, std::string::npos) << output;
  EXPECT_LT(loading, landing);
  EXPECT_LT(landing, closed);
  EXPECT_EQ(output.find(" error "), std::string::npos) << output;

  // The last frame shows the landing page: not a blank screen.
  const engine::ImageData frame = engine::ImageCodec::DecodeFile(shot);
  EXPECT_GT(frame.width, 0);
  bool varied = false;
  const auto first = frame.At(0, 0);
  for (int y = 0; y < frame.height && !varied; y += 7)
    for (int x = 0; x < frame.width && !varied; x += 7) {
      const auto p = frame.At(x, y);
      varied = p.r != first.r || p.g != first.g || p.b != first.b;
    }
  EXPECT_TRUE(varied);
  fs::remove_all(home);
}

// Every entry of the data folder, with its permission bits, where they are not owner-only.
std::string LooseEntries(const fs::path& folder) {
  std::string out;
  auto check = [&](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const unsigned mode = st.st_mode & 07777;
    const unsigned wanted = S_ISDIR(st.st_mode) ? 0700u : 0600u;
    if (mode != wanted) out += p.string() + " " + std::to_string(mode) + "\n";
  };
  check(folder);
  for (const auto& e : fs::recursive_directory_iterator(folder)) check(e.path());
  return out;
}

TEST(PlayerRun, TheDataFolderAndEverythingInItAreOwnerOnlyAndLooserOnesAreTightened) {
  const fs::path player = PlayerBinary();
  ASSERT_TRUE(fs::exists(player)) << "build the morvel-player target first: " << player;
  const fs::path home = fs::temp_directory_path() / ("morvel-player-modes-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path data = home / "morvel-player";
  const fs::path log = home / "player.log";
  auto run = [&] {
    const std::string command = "XDG_DATA_HOME='" + home.string() +
                                "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=30 '" + player.string() +
                                "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(log);
  };

  run();
  ASSERT_TRUE(fs::exists(data / "ExperienceDb.sqlite3")) << ReadAll(log);
  ASSERT_TRUE(fs::exists(data / "Experiences"));
  EXPECT_EQ(LooseEntries(data), "");

  // A folder an earlier version left readable by everyone, with files to match.
  ::chmod(data.c_str(), 0755);
  for (const auto& e : fs::recursive_directory_iterator(data))
    ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
  {
    std::ofstream(data / "user.json") << "{}";
    ::chmod((data / "user.json").c_str(), 0666);
  }
  ASSERT_NE(LooseEntries(data), "");
  run();
  EXPECT_EQ(LooseEntries(data), "");
  fs::remove_all(home);
}

}  // namespace
