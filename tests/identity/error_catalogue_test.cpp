// The error catalogue: which texts each failure shows, and the sign-in failure descriptions.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "common/Strings.h"
#include "engine/core/Log.h"
#include "engine/localization/Localization.h"
#include "identity/Error.h"

namespace {

namespace fs = std::filesystem;
using identity::AuthenticationErrors;
using identity::Error;

// Checks the texts of errors by loading string tables whose values spell out their own locale and
// key, such as en:PushErrorDetail. SetUp writes one table per locale and initializes the
// localization from that folder; the tests then build errors and compare their texts with the
// expected keys. Localization and Strings are static state shared by the whole process, so both
// are reset before and after each test.
class ErrorCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Localization::Reset();
    app::Strings::Reset();
    // The process id keeps test processes that run at the same time from sharing a folder.
    folder = fs::temp_directory_path() / ("morvel-catalogue-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Every text is its locale and key, so the test sees which key was used.
    for (const char* code : {"en", "fr"}) {
      nlohmann::ordered_json table;
      for (const auto& key : app::Strings::Keys())
        table[key] = std::string(code) + ":" + key + (app::Strings::TakesArgument(key) ? "({0})" : "");
      // The temporary stream closes at the end of this statement, so each table is complete on
      // disk before Initialize reads the folder.
      std::ofstream(folder / (std::string(code) + ".json")) << nlohmann::ordered_json{{"Main UI", table}};
    }
    engine::Localization::Initialize(folder);
  }
  void TearDown() override {
    app::Strings::Reset();
    engine::Localization::Reset();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(ErrorCatalogueTest, EachFailureShowsItsTwoTexts) {
  struct Case {
    const char* name;
    Error error;
    const char* message;
    const char* detail;
  };
  // The errors are built while this array is initialized, before the switch to French, so each one
  // is expected to carry English texts.
  const Case cases[] = {
      {"download", Error::DownloadError(), "en:DownloadErrorMessage", "en:DownloadErrorDetail"},
      {"push", Error::PushError(), "en:PushErrorMessage", "en:PushErrorDetail"},
      {"conflict", Error::ConflictError(), "en:ConflictErrorMessage", "en:ConflictErrorDetails"},
      {"offline", Error::OfflineError(), "en:OfflineErrorMessage", "en:OfflineErrorDetail"},
      {"duplicate tag", Error::DuplicateTopicError(), "en:DuplicateTopicErrorMessage", "en:CheckExperienceChecker"},
      {"duplicate media", Error::DuplicateResourceError(), "en:DuplicateResourceErrorMessage", "en:CheckExperienceChecker"},
      {"3D target", Error::Object3DTargetMissing(), "en:Object3DTargetMissingMessage", "en:CheckExperienceChecker"},
      {"slides", Error::SlidesMediaMissing(), "en:SlidesMediaMissing", "en:CheckExperienceChecker"},
      {"world media", Error::WorldMediaMissing(), "en:WorldMediaMissingMessage", "en:CheckExperienceChecker"},
      {"no space", Error::NoSpaceError(), "en:NoSpaceErrorMessage", "en:NoSpaceErrorDetails"},
      {"3D object", Error::Get3dObjectError("media-7"), "en:ThreeDObjectErrorMessage", "en:ThreeDObjectErrorDetail(media-7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.Message, c.message);
    EXPECT_EQ(c.error.MoreInformation, c.detail);
  }
  // The texts are read at each call: a new language shows at the next one.
  ASSERT_TRUE(engine::Localization::SetSelectedLocale("fr"));
  // The errors are built anew here, because the check is about calls made after the switch and not
  // about the ones in the array.
  EXPECT_EQ(Error::DownloadError().Message, "fr:DownloadErrorMessage");
  EXPECT_EQ(Error::Get3dObjectError("m").MoreInformation, "fr:ThreeDObjectErrorDetail(m)");
}

TEST_F(ErrorCatalogueTest, MissingResourcesNameEachMediaOnceAndLogTheOtherFiles) {
  engine::Log::Capture log;
  const std::vector<Error::MissingDownload> missing = {
      {.isMedia = true, .resourceName = "sky.jpg", .localPath = "/d/Experiences/e/sky.jpg"},
      {.isMedia = false, .resourceName = std::nullopt, .localPath = "/d/Experiences/e/experienceEssentials.json"},
      {.isMedia = true, .resourceName = "sky.jpg", .localPath = "/d/Experiences/e/sky.jpg"},
      {.isMedia = true, .resourceName = std::nullopt, .localPath = "/d/Experiences/e/x"},
      {.isMedia = true, .resourceName = "", .localPath = "/d/Experiences/e/y"},
  };
  // Of the five entries, sky.jpg appears twice but is named once. The media with no name and the
  // one with an empty name both become Unknown, also listed once. The entry that is not media
  // stays out of the text and goes to the log with its path.
  Error e = Error::GetMissingResourcesError(missing);
  EXPECT_EQ(e.Message, "en:MissingResourceErrorMessage");
  EXPECT_EQ(e.MoreInformation, "en:MissingResourceErrorDetail(sky.jpg, Unknown)");
  EXPECT_TRUE(log.Contains("Missing resource: /d/Experiences/e/experienceEssentials.json"));

  // With no media in the list the error is still made, and its detail gets an empty argument.
  Error onlyData = Error::GetMissingResourcesError({{.isMedia = false, .resourceName = std::nullopt, .localPath = "/d/a.json"}});
  EXPECT_EQ(onlyData.MoreInformation, "en:MissingResourceErrorDetail()");
}

TEST_F(ErrorCatalogueTest, SignInFailuresDescribeThemselves) {
  struct Case {
    AuthenticationErrors error;
    const char* text;
  };
  // The first four failures share the general text, and the cast value 42, which none of the named
  // rows covers, gets it too, so a number from outside still has a description.
  const Case cases[] = {
      {AuthenticationErrors::DefaultError, "en:UnknownError"},
      {AuthenticationErrors::InvalidRequest, "en:UnknownError"},
      {AuthenticationErrors::InvalidClientId, "en:UnknownError"},
      {AuthenticationErrors::UnknownTokenType, "en:UnknownError"},
      {AuthenticationErrors::UnknownUser, "en:UnknownUser"},
      {AuthenticationErrors::InvalidPassword, "en:InvalidPassword"},
      {AuthenticationErrors::TokenNotFound, "en:TokenNotFound"},
      {AuthenticationErrors::EmailNotValidated, "en:EmailNotValidated"},
      {AuthenticationErrors::PasswordExpired, "en:PasswordExpired"},
      {AuthenticationErrors::MustChangePassword, "en:MustChangePassword"},
      {AuthenticationErrors::OfflineCode, "en:OfflineCode"},
      {AuthenticationErrors::OfflineLogin, "en:OfflineLogin"},
      {static_cast<AuthenticationErrors>(42), "en:UnknownError"},
  };
  // The number is printed on failure because several rows expect the same text and could not be
  // told apart by it.
  for (const auto& c : cases)
    EXPECT_EQ(identity::AuthenticationErrorExtension::GetDescription(c.error), c.text) << static_cast<int>(c.error);
  // The server's token answers name them.
  EXPECT_EQ(engine::json::EnumName(AuthenticationErrors::MustChangePassword), "MustChangePassword");
}

}  // namespace
