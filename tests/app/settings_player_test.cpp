// The persisted player settings: first run, stored files, the written form, the host flags, and
// files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/PlayerSettings.h"
#include "engine/json/JsonException.h"

namespace {

namespace fs = std::filesystem;
using app::PlayerSettings;

const PlayerSettings::Endpoints kEndpoints = {"https://api.example.test", "https://dev.example.test",
                                              "https://shadow.example.test", "https://localhost:44300"};

class PlayerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerSettings::SetEndpoints(kEndpoints);
    dir = fs::temp_directory_path() / ("morvel-settings-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / PlayerSettings::FileName;
  }
  void TearDown() override {
    PlayerSettings::ResetEndpoints();
    fs::remove_all(dir);
  }
  void Store(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir, file;
};

TEST_F(PlayerSettingsTest, FirstRunTakesTheDefaultsAndWritesNothing) {
  PlayerSettings s = PlayerSettings::LoadForRun(file);
  EXPECT_EQ(s.Host(), kEndpoints.Internet);
  EXPECT_TRUE(s.IsProd());
  EXPECT_FALSE(s.IsDev() || s.IsLocal() || s.IsClassroomContext());
  EXPECT_TRUE(s.CheckForUpdate && s.EnableLogging() && s.EnableGyroscope);
  EXPECT_FALSE(s.HideController || s.CanSwitchScenes || s.UseProxyCheckbox || s.HandMode || s.PreloadImages ||
               s.OfflineMode || s.EnableEditor);
  EXPECT_FALSE(s.ProxyInput || s.LocaleCode);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PlayerSettingsTest, StoredFilesAreReadMemberByMember) {
  struct Case {
    const char* json;
    std::function<void(const PlayerSettings&)> check;
  };
  const Case cases[] = {
      {R"({"Host":""})", [](const PlayerSettings& s) { EXPECT_EQ(s.Host(), kEndpoints.Internet); EXPECT_TRUE(s.IsProd()); }},
      {R"({})",
       [](const PlayerSettings& s) {
         EXPECT_EQ(s.Host(), kEndpoints.Internet);
         EXPECT_TRUE(s.IsProd());
         EXPECT_TRUE(s.CheckForUpdate);
         EXPECT_FALSE(s.PreloadImages);
         EXPECT_TRUE(s.EnableGyroscope);
         EXPECT_FALSE(s.EnableLogging());
       }},
      {R"({"CanSwitchScenes":true,"HandMode":true})",
       [](const PlayerSettings& s) {
         EXPECT_FALSE(s.CanSwitchScenes);
         EXPECT_TRUE(s.HandMode);
       }},
      // The stored flags are ignored: they follow from the stored host.
      {R"({"IsProd":true,"Host":"https://192.168.1.4:8080/","IsClassroomContext":false})",
       [](const PlayerSettings& s) {
         EXPECT_FALSE(s.IsProd());
         EXPECT_TRUE(s.IsClassroomContext());
       }},
      {R"({"Host":"https://dev.example.test","CheckForUpdate":false,"PreloadImages":true,"EnableGyroscope":false,)"
       R"("EnableLogging":true,"ProxyInput":"http://proxy:3128","UseProxyCheckbox":true,"LocaleCode":"fr",)"
       R"("OfflineMode":true,"EnableEditor":true,"HideController":true,"Unknown":[1]})",
       [](const PlayerSettings& s) {
         EXPECT_TRUE(s.IsDev());
         EXPECT_FALSE(s.IsProd() || s.IsClassroomContext());
         EXPECT_FALSE(s.CheckForUpdate);
         EXPECT_TRUE(s.PreloadImages);
         EXPECT_FALSE(s.EnableGyroscope);
         EXPECT_TRUE(s.EnableLogging());
         EXPECT_EQ(s.ProxyInput, "http://proxy:3128");
         EXPECT_TRUE(s.UseProxyCheckbox && s.OfflineMode && s.EnableEditor && s.HideController);
         EXPECT_EQ(s.LocaleCode, "fr");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Store(c.json);
    c.check(PlayerSettings::LoadForRun(file));
    EXPECT_TRUE(fs::exists(file));
  }
}

TEST_F(PlayerSettingsTest, WrittenFormIsCompactOrderedAndOmitsTwoDefaults) {
  PlayerSettings s = PlayerSettings::Defaults();
  EXPECT_EQ(s.ToJson(),
            R"({"HideController":false,"CanSwitchScenes":false,"UseProxyCheckbox":false,"ProxyInput":null,)"
            R"("HandMode":false,"Host":"https://api.example.test","IsClassroomContext":false,"IsProd":true,)"
            R"("IsLocal":false,"IsDev":false,"LocaleCode":null,"OfflineMode":false,"EnableEditor":false,)"
            R"("EnableLogging":true,"EnableGyroscope":true})");
  s.CheckForUpdate = false;
  s.PreloadImages = true;
  s.CaBundlePath = "/etc/morvel/classroom.pem";
  const std::string json = s.ToJson();
  EXPECT_NE(json.find(R"("HandMode":false,"CheckForUpdate":false,"PreloadImages":true,"Host")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("EnableGyroscope":true,"CaBundlePath":"/etc/morvel/classroom.pem"})"), std::string::npos) << json;
  // Read back, every member is the same.
  PlayerSettings back = PlayerSettings::FromJson(json);
  EXPECT_EQ(back.ToJson(), json);
}

TEST_F(PlayerSettingsTest, FilesAreWrittenWholeAndForTheOwnerOnly) {
  PlayerSettings s = PlayerSettings::Defaults();
  s.ProxyInput = "http://user:secret@proxy.local:3128";
  Store("old content");
  PlayerSettings::WriteFile(s, file);
  EXPECT_EQ(Read(file), s.ToJson());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path(), file) << "left behind";
  EXPECT_EQ(PlayerSettings::ReadFile(file)->ProxyInput, s.ProxyInput);
  EXPECT_FALSE(PlayerSettings::ReadFile(dir / "absent.json"));
  // A folder that does not exist yet is made.
  PlayerSettings::WriteFile(s, dir / "sub" / PlayerSettings::FileName);
  EXPECT_TRUE(fs::exists(dir / "sub" / PlayerSettings::FileName));
}

TEST_F(PlayerSettingsTest, AFileThatDoesNotParseIsSetAsideAndTheDefaultsAreUsed) {
  const char* broken[] = {"{\"Host\": \"https://api.exa", "[1,2]", R"({"Host":5})", R"({"OfflineMode":"yes"})"};
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_THROW(PlayerSettings::ReadFile(file), engine::json::JsonException);
    PlayerSettings s = PlayerSettings::LoadForRun(file);
    EXPECT_EQ(s.Host(), kEndpoints.Internet);
    EXPECT_TRUE(s.CheckForUpdate && s.EnableGyroscope);
    EXPECT_FALSE(fs::exists(file));
    fs::path aside = file;
    aside += PlayerSettings::SetAsideSuffix;
    EXPECT_EQ(Read(aside), text);  // nothing lost
  }
}

TEST_F(PlayerSettingsTest, TheHostDerivesItsFlags) {
  struct Case {
    const char* host;
    bool classroom, prod, dev, local;
  };
  const Case cases[] = {
      {"https://api.example.test", false, true, false, false},
      {"https://dev.example.test", false, false, true, false},
      {"https://shadow.example.test", false, false, false, false},
      {"https://localhost:44300", false, false, false, true},
      {"https://192.168.1.4:8080/", true, false, false, false},
      // Containment: a known address with something appended sets its flag, but is no known host.
      {"https://api.example.test/tenant", true, true, false, false},
      {"", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    PlayerSettings s;
    s.set_Host(c.host);
    EXPECT_EQ(s.IsClassroomContext(), c.classroom);
    EXPECT_EQ(s.IsProd(), c.prod);
    EXPECT_EQ(s.IsDev(), c.dev);
    EXPECT_EQ(s.IsLocal(), c.local);
  }
  // A null host changes nothing else.
  PlayerSettings s;
  s.set_Host("https://dev.example.test");
  s.set_Host(std::nullopt);
  EXPECT_FALSE(s.Host());
  EXPECT_TRUE(s.IsDev());
}

}  // namespace
