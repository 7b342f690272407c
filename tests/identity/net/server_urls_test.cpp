// The server URL table for web-service and classroom hosts.
#include <gtest/gtest.h>

#include "common/Config.h"
#include "common/ServerUrls.h"

namespace {

using identity::ApiUrl;
using identity::ServerUrls;

class ServerUrlsTest : public ::testing::Test {
 protected:
  void TearDown() override { app::Config::Reset(); }
  void UseHost(const std::string& host) {
    app::PlayerSettings s = app::PlayerSettings::Defaults();
    s.set_Host(host);
    app::Config::set_settings(s);
  }
};

TEST_F(ServerUrlsTest, WebServiceHostTakesTheWebServiceFormats) {
  const std::string host = app::PlayerSettings::DefaultHost();
  UseHost(host);
  ASSERT_FALSE(app::Config::settings()->IsClassroomContext());
  struct Case {
    ApiUrl url;
    const char* format;
  };
  const Case cases[] = {
      {ApiUrl::GetHealth, "/api/Health"},
      {ApiUrl::GetToken, "/MorvelToken"},
      {ApiUrl::GetMedia, "/api/DownloadResource/GetResourceFromAzure?experienceId={0}&type={1}&element={2}&name={3}"},
      {ApiUrl::ListWorkspacesInUi, "/api/user/listExpandedRelationWorkspaces?rightIdFilter=workspace%2Flist-in-ui"},
      {ApiUrl::GetGroupMetadataById, "/api/group/GetGroupMetadataById?groupId={0}"},
      {ApiUrl::GetResourceList, ""},
      {ApiUrl::GetTeacher, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerUrls::GetUrlFormat(c.url), host + c.format) << c.format;
}

TEST_F(ServerUrlsTest, ClassroomHostTakesClassroomFormatsWhereThereAreSome) {
  const std::string host = "https://192.168.1.20:8080/";
  UseHost(host);
  ASSERT_TRUE(app::Config::settings()->IsClassroomContext());
  struct Case {
    ApiUrl url;
    const char* path;
  };
  const Case cases[] = {
      {ApiUrl::GetHealth, "Health.txt"},
      {ApiUrl::TrackTelemetry, "TrackEvent"},
      {ApiUrl::GetExperienceData, "experiences/{0}/Experience/ExperienceEssentials.json"},
      {ApiUrl::GetMedia, "experiences/{0}/Resource/{1}_name_{3}_element_{2}"},
      // No classroom format: the web-service path on the classroom host, joined by one slash
      // (the bare concatenation would give "8080//MorvelToken", another path to a server).
      {ApiUrl::GetToken, "MorvelToken"},
      {ApiUrl::UploadAudio, "Resource/PushAudio"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerUrls::GetUrlFormat(c.url), host + c.path) << c.path;
  // The flag can be forced either way.
  EXPECT_EQ(ServerUrls::GetUrlFormat(ApiUrl::GetHealth, false), host + "api/Health");
}

TEST_F(ServerUrlsTest, FilledAddressesEncodeEveryValueAndPlaceTheClassroomArguments) {
  UseHost("https://10.0.0.5:8080/");
  // Arguments are passed in placeholder order; the classroom format places them.
  EXPECT_EQ(ServerUrls::GetUrl(ApiUrl::GetMedia, {"exp1", "Pic360", "el", "my pic.jpg"}),
            "https://10.0.0.5:8080/experiences/exp1/Resource/Pic360_name_my%20pic.jpg_element_el");
  // The access code and user id have no place in the classroom document address.
  EXPECT_EQ(ServerUrls::GetUrl(ApiUrl::GetExperienceData, {"exp1", "CODE", "user"}),
            "https://10.0.0.5:8080/experiences/exp1/Experience/ExperienceEssentials.json");
  // Gradients: three arguments in a classroom (experience first), two outside.
  EXPECT_EQ(ServerUrls::GetUrl(ApiUrl::GetGradient, {"exp1", "#26D8C6", "#000000"}),
            "https://10.0.0.5:8080/experiences/exp1/Resource/GetGradientImage_color1_%2326D8C6_color2_%23000000.jpg");
  EXPECT_THROW(ServerUrls::GetUrl(ApiUrl::GetGradient, {"#26D8C6", "#000000"}), std::invalid_argument);

  const std::string web = app::PlayerSettings::DefaultHost();
  UseHost(web);
  EXPECT_EQ(ServerUrls::GetUrl(ApiUrl::GetGradient, {"#26D8C6", "#000000"}),
            web + "/Resource/GetGradientImage?color1=%2326D8C6&color2=%23000000");
  // A value cannot add query members of its own.
  EXPECT_EQ(ServerUrls::GetUrl(ApiUrl::GetExperienceData, {"e&code=x", "AB 12", "u/1"}),
            web + "/api/Experience/GetExperienceData?id=e%26code%3Dx&code=AB%2012&userId=u%2F1");
}

TEST_F(ServerUrlsTest, JoinsHostAndPathWithOneSlash) {
  struct Case {
    const char* host;
    const char* format;
    const char* joined;
  };
  const Case cases[] = {
      {"", "/api/Health", "/api/Health"},  // an empty host gives the bare format
      {"", "Health.txt", "Health.txt"},
      {"https://h.example", "/api/Health", "https://h.example/api/Health"},
      {"https://h.example/", "Health.txt", "https://h.example/Health.txt"},
      {"https://h.example/", "/MorvelToken", "https://h.example/MorvelToken"},
      {"https://h.example", "Health.txt", "https://h.example/Health.txt"},
      {"https://h.example", "", "https://h.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerUrls::Join(c.host, c.format), c.joined) << c.host << " + " << c.format;
  // Without settings the host is empty.
  app::Config::Reset();
  EXPECT_EQ(ServerUrls::GetUrlFormat(ApiUrl::GetHealth), "/api/Health");
}

TEST_F(ServerUrlsTest, DeviceFlowPathsHaveNoHost) {
  UseHost("https://10.0.0.5:8080/");
  EXPECT_EQ(ServerUrls::GetDeviceAuthenticationUrl(identity::DeviceAuthenticationApiUrl::RequestDeviceAuthorization),
            "/connect/deviceauthorization");
  EXPECT_EQ(ServerUrls::GetDeviceAuthenticationUrl(identity::DeviceAuthenticationApiUrl::RequestToken), "/connect/token");
}

}  // namespace
