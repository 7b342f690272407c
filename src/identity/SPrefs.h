#pragma once
// The typed secure preferences. Entries go to the installed secure preference store.
#include <optional>
#include <string>

#include "identity/IdentityType.h"

namespace identity {

// The selected workspace and the kind of identity that owns it (the type name is spelled so).
struct SelectedWorskpace {
  std::string WorkspaceId;
  identity::IdentityType IdentityType = identity::IdentityType::User;
};

namespace SPrefs {

void SetString(const std::string& key, const std::optional<std::string>& value);
std::string GetString(const std::string& key, const std::string& defaultValue = "");
void SetBool(const std::string& key, bool value);
bool GetBool(const std::string& key, bool defaultValue = false);
void DeleteKey(const std::string& key);
bool HasKey(const std::string& key);

// Clears the selection.
void InitSelectedWorkspace();
void SetSelectedWorkspace(const std::string& workspaceId, identity::IdentityType identityType);
// none when nothing is selected or the stored record does not parse.
std::optional<SelectedWorskpace> GetSelectedWorkspace();

}  // namespace SPrefs

}  // namespace identity
