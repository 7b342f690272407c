#pragma once
// The rights the server grants: system-wide rights and feature flags, and rights on one
// workspace, with the strings the server uses for them. Reading compares the text exactly; any
// other text is UnknownRight.
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/Json.h"

namespace identity {

enum class SystemRights {
  UnknownRight = 0,
  ManageSystem = 1,
  ViewAdvancedSettings = 2,
  ViewClassroomSetting = 3,
  EnablePlayerEditMode = 4,
  EnablePlayerEncryption = 5,
  EnablePlayerHandsFree = 6,
};

enum class WorkspaceRights {
  UnknownRight = 0,
  ManageExperiences = 1,
  Read = 2,
  ReadDraft = 3,
};

std::string_view ServerString(SystemRights right);
std::string_view ServerString(WorkspaceRights right);
SystemRights ParseSystemRight(std::string_view text);
WorkspaceRights ParseWorkspaceRight(std::string_view text);

// A JSON array of server strings; a member that is not a text reads as UnknownRight.
// JsonException when the value is not an array.
std::vector<SystemRights> ReadSystemRights(const engine::json::Json& array);
std::vector<WorkspaceRights> ReadWorkspaceRights(const engine::json::Json& array);

namespace RightsHelper {
// Every workspace right but UnknownRight, in value order.
std::vector<WorkspaceRights> GetWorskpaceRightsList();
}  // namespace RightsHelper

}  // namespace identity
