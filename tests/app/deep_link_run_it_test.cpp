// The player itself started with a link as its first argument, as the desktop entry starts it:
// against the web service (a classroom host here), it checks the experience's rights, launches
// it and shows its first world (build/test-output/app-deep-link-run.png).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/image/ImageCodec.h"
#include "model/DocumentJson.h"
#include "support/RedBubble.h"
#include "support/FakeWebService.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string Fixture(const std::string& name) {
  return ReadAll(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/experiences" / name);
}

class DeepLinkRun : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    home = fs::temp_directory_path() / ("morvel-deep-link-run-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    content::StorageHelper::ResetForTests();
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    content::StorageHelper::ResetForTests();
    TestEngine::TearDown();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  fs::path home;
};

TEST_F(DeepLinkRun, ThePlayerStartedWithALinkLaunchesThatExperience) {
  const fs::path player = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "morvel-player";
  ASSERT_TRUE(fs::exists(player)) << "build the morvel-player target first";
  testing_support::FakeWebService web;

  // Stored on the device, as a finished download leaves it; the service has its public document.
  const std::string document = testing_support::WithRedBubble(Fixture("stored-pic360.json"));
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(document));
  auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
  ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
  std::ofstream(content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360", false),
                std::ios::binary)
      << Fixture("sky360.png");
  doc->Experience->isPublic = true;
  web.AddExperienceDocument("exp-stored", "", engine::json::Write(*doc));  // classroom: one per experience
  web.AddGradient("#000000", "#ffffff", Fixture("sky360.png"));  // the void world's sky, not stored
  std::ofstream(home / "morvel-player" / "settings.json") << R"({"Host":")" + web.base() + R"("})";

  const fs::path log = home / "player.log";
  const fs::path shot = fs::path(MORVEL_TEST_OUTPUT_DIR) / "app-deep-link-run.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  const std::string link = "zeruradorero://app.morvel.example/player/LaunchExperience?id=exp-stored&lang=en";
  const std::string command = "XDG_DATA_HOME='" + home.string() +
                              "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=400 MORVEL_SCREENSHOT='" +
                              shot.string() + "' '" + player.string() + "' '" + link + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadAll(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;

  // The document was asked of the service (the rights check), then the experience played.
  bool asked = false;
  for (const auto& r : web.Requests())
    if (r.path.find("experiences/exp-stored/") != std::string::npos) asked = true;
  EXPECT_TRUE(asked) << output;
  EXPECT_NE(output.find("Opening the link zeruradorero://app.morvel.example/player/LaunchExperience"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("id=exp-stored"), std::string::npos) << "the log keeps no query";
  EXPECT_EQ(output.find("Unauthorized"), std::string::npos) << output;

  // The first world: its red bubble straight ahead.
  const engine::ImageData frame = engine::ImageCodec::DecodeFile(shot);
  ASSERT_GT(frame.width, 0);
  const auto c = frame.At(frame.width / 2, frame.height / 2);
  EXPECT_GT(c.r, 200) << output;
  EXPECT_LT(c.g, 120);
  EXPECT_LT(c.b, 120);
}

TEST_F(DeepLinkRun, ALinkToAnExperienceNotStoredDownloadsItThenPlaysIt) {
  const fs::path player = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "morvel-player";
  ASSERT_TRUE(fs::exists(player)) << "build the morvel-player target first";
  testing_support::FakeWebService web;

  // Nothing on the device: the service has the public document and its sky.
  const std::string document = testing_support::WithRedBubble(Fixture("stored-pic360.json"));
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(document));
  doc->Experience->Id = "exp-new";
  doc->Experience->isPublic = true;
  web.AddExperienceDocument("exp-new", "", engine::json::Write(*doc));
  web.AddMedia("exp-new", "Pic360", "sky360", Fixture("sky360.png"));
  web.AddGradient("#000000", "#ffffff", Fixture("sky360.png"));  // the void world's sky
  fs::create_directories(home / "morvel-player");
  std::ofstream(home / "morvel-player" / "settings.json") << R"({"Host":")" + web.base() + R"("})";

  const fs::path log = home / "player.log";
  const fs::path shot = fs::path(MORVEL_TEST_OUTPUT_DIR) / "app-deep-link-download-run.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  const std::string link = "zeruradorero://app.morvel.example/player/LaunchExperience?id=exp-new&lang=en";
  const std::string command = "XDG_DATA_HOME='" + home.string() +
                              "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=400 MORVEL_SCREENSHOT='" +
                              shot.string() + "' '" + player.string() + "' '" + link + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadAll(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;

  // The sky was fetched once and kept with the document, as a finished download leaves them.
  std::string asked;
  for (const auto& r : web.Requests()) asked += r.method + " " + r.target + "\n";
  EXPECT_EQ(web.MediaRequests("sky360"), 1) << asked;
  const std::string sky =
      content::MediaHelper::GetLocalPath("exp-new", "en", model::ResourceType::Pic360, "sky360", false);
  EXPECT_TRUE(fs::exists(sky) || fs::exists(content::MediaHelper::GetLocalPath("exp-new", "en",
                                                                             model::ResourceType::Pic360, "sky360", true)))
      << output;
  EXPECT_NE(output.find("Download event Success"), std::string::npos) << output;
  EXPECT_EQ(output.find("Launch error"), std::string::npos) << output;

  // Then it played: the red bubble of its first world straight ahead.
  const engine::ImageData frame = engine::ImageCodec::DecodeFile(shot);
  ASSERT_GT(frame.width, 0);
  const auto c = frame.At(frame.width / 2, frame.height / 2);
  EXPECT_GT(c.r, 200) << output;
  EXPECT_LT(c.g, 120);
  EXPECT_LT(c.b, 120);
}

}  // namespace
