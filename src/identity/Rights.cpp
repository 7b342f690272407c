/*
 * Translates rights to server strings and back through two constant tables, one for each enum. The
 * public functions choose a table and hand it to shared templates: Find goes from value to string,
 * Parse from string to value, and ReadList applies a parser to the members of a JSON array.
 * Unmatched input ends at the UnknownRight row.
 */
#include "identity/Rights.h"

#include <array>
#include <utility>

namespace identity {

namespace {

// The UnknownRight row must stay first: Find falls back to row 0 and Parse starts its search after
// it.
constexpr std::array<std::pair<SystemRights, std::string_view>, 7> kSystem{{
    {SystemRights::UnknownRight, "unknown-right"},
    {SystemRights::ManageSystem, "global/manage-system"},
    {SystemRights::ViewAdvancedSettings, "player/view-advanced-settings"},
    {SystemRights::ViewClassroomSetting, "player/view-classroom-setting"},
    {SystemRights::EnablePlayerEditMode, "feature-flag/enable-player-edit-mode"},
    {SystemRights::EnablePlayerEncryption, "feature-flag/player-obfuscation-3.7.2"},
    {SystemRights::EnablePlayerHandsFree, "feature-flag/enable-player-hands-free"},
}};

constexpr std::array<std::pair<WorkspaceRights, std::string_view>, 4> kWorkspace{{
    {WorkspaceRights::UnknownRight, "unknown-right"},
    {WorkspaceRights::ManageExperiences, "experiences/manage"},
    {WorkspaceRights::Read, "experiences/read"},
    {WorkspaceRights::ReadDraft, "experiences/read-draft"},
}};

template <class E, size_t N>
std::string_view Find(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [v, s] : table)
    if (v == value) return s;
  // A value without a row, such as a new enum member not yet added to the table, gives
  // "unknown-right".
  return table[0].second;
}

template <class E, size_t N>
E Parse(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
  // Row 0 can be skipped because the text "unknown-right" reaches the same result through the
  // fallback below.
  for (size_t i = 1; i < N; ++i)
    if (table[i].second == text) return table[i].first;
  return E::UnknownRight;
}

template <class E, class F>
std::vector<E> ReadList(const engine::json::Json& array, F parse) {
  if (!array.is_array()) throw engine::json::JsonException("A list of rights is not a JSON array");
  std::vector<E> out;
  // Unreadable members are kept as UnknownRight, so the result has the array's length and order:
  // ["experiences/read", 5] gives Read, UnknownRight.
  for (const auto& v : array) out.push_back(v.is_string() ? parse(v.template get<std::string>()) : E::UnknownRight);
  return out;
}

}  // namespace

std::string_view ServerString(SystemRights right) { return Find(kSystem, right); }
std::string_view ServerString(WorkspaceRights right) { return Find(kWorkspace, right); }
SystemRights ParseSystemRight(std::string_view text) { return Parse(kSystem, text); }
WorkspaceRights ParseWorkspaceRight(std::string_view text) { return Parse(kWorkspace, text); }

std::vector<SystemRights> ReadSystemRights(const engine::json::Json& array) {
  return ReadList<SystemRights>(array, [](const std::string& s) { return ParseSystemRight(s); });
}
std::vector<WorkspaceRights> ReadWorkspaceRights(const engine::json::Json& array) {
  return ReadList<WorkspaceRights>(array, [](const std::string& s) { return ParseWorkspaceRight(s); });
}

// Written out by hand, so a new workspace right must be added here as well as to the table.
std::vector<WorkspaceRights> RightsHelper::GetWorskpaceRightsList() {
  return {WorkspaceRights::ManageExperiences, WorkspaceRights::Read, WorkspaceRights::ReadDraft};
}

}  // namespace identity
