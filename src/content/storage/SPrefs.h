#pragma once
// The typed secure preferences. A value is stored as text under its type's salt followed by the
// key, in the installed back end (content::SecurePreferenceStore). Callers use plain key names
// (SecurePreferences below) and never see salts.
//
// Safe form: the salts and the legacy key are settings (SecureStoreSettings) whose defaults are
// the values earlier installations used, so their entries are still found.
#include <optional>
#include <string>

#include "common/IdentityType.h"

namespace identity {

// The selected workspace and the kind of identity that owns it (the type name is spelled so).
struct SelectedWorskpace {
  std::string WorkspaceId;
  identity::IdentityType IdentityType = identity::IdentityType::User;
};

namespace SecurePreferences {
inline constexpr const char* LastUser = "LastUser";
inline constexpr const char* CurrentUser = "CurrentUser";
inline constexpr const char* CurrentDevice = "CurrentDevice";
inline constexpr const char* StayLogged = "StayLogged";
inline constexpr const char* HadViewAdvancedSettingsRight = "HadViewAdvancedSettingsRight";
inline constexpr const char* ExperiencesLaunchedWithCode = "ExperiencesLaunchedWithCode";
inline constexpr const char* SelectedProgram = "SelectedProgram";
inline constexpr const char* SelectedWorkspace = "SelectedWorkspace";
inline constexpr const char* MigratedToV3 = "ExperiencesMigrated";
}  // namespace SecurePreferences

struct SecureStoreSettings {
  std::string StringSalt = "Xq7Lm2Pa";
  std::string IntSalt = "Vr4Nc8Tk";
  std::string FloatSalt = "Hw9Bs3Ye";
  std::string BoolSalt = "Jd5Gu1Zo";
  // 32 ASCII characters: the AES-256 key of legacy values.
  std::string LegacyEncryptionKey = "m4r7v2e9l1k8p3q6w5x0z2n7b4c9d1f6";
};

namespace SPrefs {

SecureStoreSettings Settings();
// Replaces the salts and legacy key (tests, or a deployment that used other values).
void Configure(SecureStoreSettings settings);
void ResetSettings();

// A null value clears the entry (a later read gives the default).
void SetString(const std::string& key, const std::optional<std::string>& value);
// The stored text, or defaultValue when absent or when anything fails.
std::string GetString(const std::string& key, const std::string& defaultValue = "");
void SetBool(const std::string& key, bool value);
// The stored integer text is true when not 0; the default when absent, empty, not an integer
// or when anything fails.
bool GetBool(const std::string& key, bool defaultValue = false);
// All four salted names, every time.
void DeleteKey(const std::string& key);
// Under any of the four salts (string, int, float, bool; the first found answers).
bool HasKey(const std::string& key);

// Clears the selection.
void InitSelectedWorkspace();
void SetSelectedWorkspace(const std::string& workspaceId, identity::IdentityType identityType);
// none when nothing is selected or the stored record does not parse.
std::optional<SelectedWorskpace> GetSelectedWorkspace();

}  // namespace SPrefs

}  // namespace identity
