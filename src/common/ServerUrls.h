#pragma once
// The one table of server addresses: each server operation (ApiUrl) has a path format relative to
// the configured host, with a classroom variant for some; the device-flow paths are relative to
// the authorization server. Formats keep their numbered placeholders ("{0}"); GetUrl fills them
// with percent-encoded values, so no caller puts a raw value into an address.
#include <string>
#include <vector>

namespace app {
class PlayerSettings;
}

namespace identity {

enum class ApiUrl {
  GetMedia = 0,
  GetHeatMap = 1,
  GetMediaDistributed = 2,
  GetAllMediaDistributed = 3,
  GetExperienceData = 4,
  GetResourceList = 5,
  GetGradient = 6,
  GetToken = 7,
  ListExperiences = 8,
  ListWorkspacesInUi = 9,
  GetSlideCount = 10,
  GetPermissions = 11,
  GetHealth = 12,
  TrackTelemetry = 13,
  BatchTrackTelemery = 14,
  GetTeacher = 15,
  UploadAudio = 16,
  ListSampleExperiences = 17,
  GetExperienceUserList = 18,
  SaveExperience = 19,
  PatchExperience = 20,
  PushDeviceInformation = 21,
  BatchedCanMultiple = 22,
  GetDeviceMe = 23,
  FetchExperiencesByWorkspaceId = 24,
  GetGroupMetadataById = 25,
};

enum class DeviceAuthenticationApiUrl {
  RequestDeviceAuthorization = 0,
  RequestToken = 1,
};

struct ServerUrls {
  // The address format of the operation for the current settings (classroom formats when the
  // configured host is a classroom server).
  static std::string GetUrlFormat(ApiUrl url);
  // The configured host followed by the operation's format: the classroom format when the flag
  // is set and the operation has one, else the web-service format. Host and format are joined
  // by exactly one "/" (a classroom host ends with "/", web-service formats begin with one).
  static std::string GetUrlFormat(ApiUrl url, bool isClassroom);
  // The device-flow path, without any host.
  static std::string GetDeviceAuthenticationUrl(DeviceAuthenticationApiUrl url);

  // GetUrlFormat(url) with its placeholders filled by the percent-encoded arguments.
  static std::string GetUrl(ApiUrl url, const std::vector<std::string>& arguments = {});
  static std::string GetUrl(ApiUrl url, bool isClassroom, const std::vector<std::string>& arguments);

  // host + format with one "/" between them when both are non-empty.
  static std::string Join(const std::string& host, const std::string& format);

 private:
  static std::string Build(ApiUrl url, bool isClassroom, const app::PlayerSettings* settings);
};

}  // namespace identity
