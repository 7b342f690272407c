// Who, on what device and in which play, as telemetry describes it: read live on the main thread.
#include <stdexcept>

#include "common/Config.h"
#include "app/MainScript.h"
#include "app/SubsystemWiring.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/Log.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "content/storage/SPrefs.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"

namespace app {

namespace {
// Turns an empty string into none, so that telemetry sees a missing value instead of a blank one.
std::optional<std::string> NonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}
}  // namespace

telemetry::InsightsIdentity SubsystemWiring::CurrentIdentity() { return IdentityWith(identity::IdentityEvents::CurrentUser()); }

// Takes the user as a parameter so that the user events can pass the one they announce, or null
// after a logout. Without a user the two user fields stay none, while the device, gaze and
// workspace fields are still filled from the current state.
telemetry::InsightsIdentity SubsystemWiring::IdentityWith(const std::shared_ptr<identity::UserIdentity>& user) {
  telemetry::InsightsIdentity id;
  // A version set on MainScript wins over the configured one.
  id.appVersion = MainScript::AppVersion.value_or(Config::version);
  id.deviceModel = Config::DeviceSettings().DeviceModel();
  id.deviceId = identity::DeviceMetadata::DeviceUniqueId();
  if (user) {
    id.userId = NonEmpty(user->Id);
    if (user->ParentOrganizationId) id.parentOrganizationId = NonEmpty(*user->ParentOrganizationId);
  }
  // This id comes from the device manager and is kept apart from the deviceId above. It stays none
  // when there is no manager, when the manager has no id, or when the id is empty.
  if (const auto* devices = identity::IdentityEvents::Devices())
    if (auto deviceId = devices->DeviceId()) id.authenticatedDeviceId = NonEmpty(*deviceId);
  id.gazeModeAvailable = devices::GazeHelper::IsGazeModeAvailable();
  const auto* gaze = devices::GazeHelper::Status();
  // No status object counts as gaze being off, even where gaze mode is available.
  id.gazeEnabled = gaze && gaze->IsGazeEnabled();
  if (auto selected = identity::SPrefs::GetSelectedWorkspace()) id.selectedWorkspaceId = selected->WorkspaceId;
  return id;
}

std::optional<telemetry::xApiContext> SubsystemWiring::CurrentxAPIContext() {
  auto user = identity::IdentityEvents::CurrentUser();
  // A context can be missing in two ways, as an unset field or as a JSON null, and both end here
  // without a warning.
  if (!user || !user->xApiContext || user->xApiContext->is_null()) return std::nullopt;
  // Covers both the parsing of JSON text and the conversion in FromJson, so a malformed context
  // costs one warning and yields none instead of throwing into the telemetry code that asked.
  try {
    const auto& j = *user->xApiContext;
    // The token may carry the context as JSON text.
    if (j.is_string()) return telemetry::xApiContext::FromJson(engine::json::Json::parse(j.get<std::string>()));
    return telemetry::xApiContext::FromJson(j);
  } catch (const std::exception& e) {
    engine::Log::Warning("The learner's xAPI context cannot be read: {}", e.what());
    return std::nullopt;
  }
}

// Copies the player's state into a value that holds no pointer to the player's document, so
// SubsystemWiring can keep it for other threads. The parts are filled independently: a player
// without a loaded experience still reports its ids, worlds and launch type.
std::optional<telemetry::InsightsPlayerContext> SubsystemWiring::CurrentPlayer() {
  player::ExperienceScript* p = Config::experienceScript.get();
  if (!p) return std::nullopt;
  telemetry::InsightsPlayerContext c;
  c.CurrentExperienceId = p->CurrentExperienceId;
  c.CurrentLaunchId = p->CurrentLaunchId;
  c.CurrentWorld = p->CurrentWorld;
  c.LastWorld = p->LastWorld;
  c.WorldStep = p->WorldStep;
  c.language = NonEmpty(p->language);
  // The names are spelled out here, so a new launch type needs its own case; without one the field
  // keeps its default.
  switch (p->LaunchType) {
    case player::ExperienceScript::LaunchTypeEnum::Menu: c.launchType = "Menu"; break;
    case player::ExperienceScript::LaunchTypeEnum::Code: c.launchType = "Code"; break;
    case player::ExperienceScript::LaunchTypeEnum::xAPICode: c.launchType = "xAPICode"; break;
  }
  const auto& data = p->CurrentExperienceData();
  if (data && data->Experience) {
    const model::Experience& e = *data->Experience;
    c.hasDocument = true;
    c.groupName = e.GroupName;
    c.programName = e.ProgramName;
    c.title = e.Title;
    c.starSuccessThreshold = e.StarSuccessThreshold;
    c.finalSceneRequired = e.IsFinalSceneRequiredForSuccess;
    // Counts over all worlds and skips null worlds, topic lists and topics: two worlds with 3 and
    // 1 starable topics give 4.
    if (e.Worlds)
      for (const auto& w : *e.Worlds)
        if (w && w->Topics)
          for (const auto& t : *w->Topics)
            if (t && t->IsStarable) ++c.starableCount;
    using R = model::Experience::RegistrationModeEnum;
    switch (e.RegistrationMode) {
      case R::None: c.registrationMode = "None"; break;
      case R::Email: c.registrationMode = "Email"; break;
      case R::Name: c.registrationMode = "Name"; break;
      case R::EmailName: c.registrationMode = "EmailName"; break;
      case R::UserList: c.registrationMode = "UserList"; break;
      case R::CompanyName: c.registrationMode = "CompanyName"; break;
    }
  }
  // The state is separate from the document, so the start date is set even when no experience data
  // is loaded.
  if (const auto* state = p->State()) c.startDate = state->StartDate;
  return c;
}

}  // namespace app
