/*
 * Builds the server addresses for the application's operations from fixed format tables and the
 * host in the current settings. GetUrlFormat takes a settings snapshot, Build picks the classroom
 * or default format and Join puts the host in front; GetUrl then passes the result and the
 * arguments to Url::Format. Device sign-in paths come from a table of their own and are returned
 * without a host.
 */
#include "common/ServerUrls.h"

#include <map>
#include <stdexcept>

#include "common/Config.h"
#include "engine/net/Url.h"

namespace identity {

namespace {

struct Tables {
  std::map<ApiUrl, std::string> DefaultUrlFormats;
  std::map<ApiUrl, std::string> ClassroomUrlFormats;
  std::map<DeviceAuthenticationApiUrl, std::string> DeviceUrlFormats;
};

const Tables& GetTables() {
  // Built once at the first call, which the language makes thread-safe, and unchanged afterwards,
  // so pointers and references into the maps stay valid for the run.
  static const Tables tables = [] {
    Tables t;
    // Build looks here first and throws for an operation without an entry, so one listed in the
    // classroom table needs an entry here as well.
    t.DefaultUrlFormats = {
        {ApiUrl::GetMedia, "/api/DownloadResource/GetResourceFromAzure?experienceId={0}&type={1}&element={2}&name={3}"},
        {ApiUrl::GetHeatMap, "/Resource/GetHeatMapRealTimeComputed?experienceId={0}&sceneId={1}&launchId={2}"},
        {ApiUrl::GetMediaDistributed, "/Resource/GetResourceDistributedLink?experienceId={0}&type={1}&element={2}&name={3}"},
        {ApiUrl::GetAllMediaDistributed, "/api/resourceApi/GetAllDownloadDistributedLinks?experienceId={0}"},
        {ApiUrl::GetExperienceData, "/api/Experience/GetExperienceData?id={0}&code={1}&userId={2}"},
        {ApiUrl::GetResourceList, ""},
        {ApiUrl::GetGradient, "/Resource/GetGradientImage?color1={0}&color2={1}"},
        {ApiUrl::GetToken, "/MorvelToken"},
        {ApiUrl::ListExperiences, "/Home/ListAllExperiences?showAll=false"},
        {ApiUrl::ListWorkspacesInUi, "/api/user/listExpandedRelationWorkspaces?rightIdFilter=workspace%2Flist-in-ui"},
        {ApiUrl::GetSlideCount, "/Resource/GetSlideCount?experienceId={0}&name={1}"},
        {ApiUrl::GetPermissions, "/Account/ListPermissions"},
        {ApiUrl::GetHealth, "/api/Health"},
        {ApiUrl::TrackTelemetry, "/api/telemetry/track"},
        {ApiUrl::BatchTrackTelemery, "/api/telemetry/BatchTrack"},
        {ApiUrl::GetTeacher, ""},
        {ApiUrl::UploadAudio, "/Resource/PushAudio"},
        {ApiUrl::ListSampleExperiences, "/api/experience/fetchSamples"},
        {ApiUrl::GetExperienceUserList, "/api/experienceEdition/getExperienceUserRegistrationList?experienceId={0}"},
        {ApiUrl::SaveExperience, "/api/experienceEdition/update"},
        {ApiUrl::PatchExperience, "/api/experienceEdition/patch"},
        {ApiUrl::PushDeviceInformation, "/api/DeviceApi/UpdateDeviceMetadata"},
        {ApiUrl::BatchedCanMultiple, "/api/user/BatchedCanMultiple"},
        {ApiUrl::GetDeviceMe, "/api/DeviceApi/Me"},
        {ApiUrl::FetchExperiencesByWorkspaceId, "/api/experienceApi/FetchExperiencesByWorkspace?workspaceId={0}"},
        {ApiUrl::GetGroupMetadataById, "/api/group/GetGroupMetadataById?groupId={0}"},
    };
    // Holds only the operations whose address differs in a classroom; the rest use the default
    // format. Placeholder numbers need not agree between the tables: GetGradient has its colours
    // at {0} and {1} by default, but at {1} and {2} here, after the experience path. The caller's
    // arguments must therefore suit the format that will be chosen.
    t.ClassroomUrlFormats = {
        {ApiUrl::GetMedia, "experiences/{0}/Resource/{1}_name_{3}_element_{2}"},
        {ApiUrl::GetExperienceData, "experiences/{0}/Experience/ExperienceEssentials.json"},
        {ApiUrl::GetResourceList, "ExperienceResource{0}.json"},
        {ApiUrl::GetGradient, "experiences/{0}/Resource/GetGradientImage_color1_{1}_color2_{2}.jpg"},
        {ApiUrl::ListExperiences, "ListAllExperiences.json"},
        {ApiUrl::GetSlideCount, "experiences/{0}/Resource/GetSlideCount_experienceId_{0}_name_{1}.json"},
        {ApiUrl::GetHealth, "Health.txt"},
        {ApiUrl::TrackTelemetry, "TrackEvent"},
        {ApiUrl::GetTeacher, "Teacher.txt"},
    };
    t.DeviceUrlFormats = {
        {DeviceAuthenticationApiUrl::RequestDeviceAuthorization, "/connect/deviceauthorization"},
        {DeviceAuthenticationApiUrl::RequestToken, "/connect/token"},
    };
    return t;
  }();
  return tables;
}

}  // namespace

std::string ServerUrls::Join(const std::string& host, const std::string& format) {
  if (host.empty() || format.empty()) return host + format;
  const bool hostSlash = host.back() == '/';
  const bool formatSlash = format.front() == '/';
  if (hostSlash && formatSlash) return host + format.substr(1);
  if (!hostSlash && !formatSlash) return host + "/" + format;
  return host + format;
}

std::string ServerUrls::GetUrlFormat(ApiUrl url) {
  // The classroom flag and the host come from this one snapshot, so they match even if new
  // settings are published meanwhile. Holding the shared pointer also keeps the raw pointer passed
  // to Build valid. Without settings the default format is used.
  auto settings = app::Config::settings();
  return Build(url, settings && settings->IsClassroomContext(), settings.get());
}

// The caller decides on the classroom format here, but the host still comes from the settings.
std::string ServerUrls::GetUrlFormat(ApiUrl url, bool isClassroom) {
  auto settings = app::Config::settings();
  return Build(url, isClassroom, settings.get());
}

std::string ServerUrls::Build(ApiUrl url, bool isClassroom, const app::PlayerSettings* settings) {
  const Tables& t = GetTables();
  auto it = t.DefaultUrlFormats.find(url);
  if (it == t.DefaultUrlFormats.end()) throw std::out_of_range("Unknown server operation");
  const std::string* format = &it->second;
  // In a classroom GetHealth becomes "Health.txt", while GetPermissions has no classroom entry and
  // keeps "/Account/ListPermissions".
  if (isClassroom)
    if (auto c = t.ClassroomUrlFormats.find(url); c != t.ClassroomUrlFormats.end()) format = &c->second;
  // With no settings or no host, the result is the bare format, a relative address.
  const std::string host = settings && settings->Host() ? *settings->Host() : std::string();
  return Join(host, *format);
}

// Returns only the path, such as "/connect/token"; the caller has to supply the server.
std::string ServerUrls::GetDeviceAuthenticationUrl(DeviceAuthenticationApiUrl url) {
  const Tables& t = GetTables();
  auto it = t.DeviceUrlFormats.find(url);
  if (it == t.DeviceUrlFormats.end()) throw std::out_of_range("Unknown device-flow operation");
  return it->second;
}

std::string ServerUrls::GetUrl(ApiUrl url, const std::vector<std::string>& arguments) {
  // The host is already joined at this point, so Url::Format receives the complete address and not
  // just the path.
  return engine::Url::Format(GetUrlFormat(url), arguments);
}

std::string ServerUrls::GetUrl(ApiUrl url, bool isClassroom, const std::vector<std::string>& arguments) {
  return engine::Url::Format(GetUrlFormat(url, isClassroom), arguments);
}

}  // namespace identity
