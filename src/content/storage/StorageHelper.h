#pragma once
// The application's file tree in the data folder and every plain-file read and write of the
// stored documents:
//
//   <root>/settings.json                  the player settings
//   <root>/user.json, <root>/data.json    legacy files of earlier versions (read only)
//   <root>/Experiences/<id>[_<lang>]/     one folder per experience and language
//       experienceEssentials.json         the experience document
//       media.json                        legacy resource list (read only)
//   <root>/Experiences/<id>[_<lang>].json legacy experience file (read only)
//   <root>/HomePictures/                  home-page pictures
//   <root>/ExperienceDb.sqlite3, <root>/TelemetryDb.sqlite3
//
// Ids and languages that come from documents, lists and links are checked before they become
// part of a path (PathGuard): a bad value throws UnsafePathException and nothing is touched.
// Every file is written atomically (AtomicFile). The root is read once, at first use; the pure
// path operations may be called from any thread, the rest from the main thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Task.h"

#include "common/PlayerSettings.h"

namespace model {
class Experience;
class ExperienceEssentials;
}  // namespace model

namespace content {

struct ExperienceMetadataLanguages;

enum class ExperienceType { LaunchedByCode = 0, Other = 1 };

namespace StorageHelper {

// The data folder, without a trailing "/".
std::string Root();
std::string SettingsPath();          // root + "/settings.json"
std::string OldUserPath();           // root + "/user.json"
std::string StoredDataPath();        // root + "/data.json"
std::string ExperiencesDirectory();  // root + "/Experiences"
std::string ThumbnailsDirectory();   // root + "/HomePictures/"
// Reads the data folder again (tests point XDG_DATA_HOME elsewhere).
void ResetForTests();

inline constexpr const char* ExperienceDataFileName = "experienceEssentials.json";
inline constexpr const char* LaunchedWithCodeKey = "ExperiencesLaunchedWithCode";
inline const char* const sizeSuffixes[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};

// Paths (string work only; UnsafePathException for an unfit id or language).
std::string GetExperienceDirectory(const std::string& experienceId, const std::string& lang);
std::string GetExperienceDataFileName(const std::string& experienceId, const std::string& lang);
std::string GetExperienceFileName(const std::string& experienceId, const std::string& lang);
std::string GetResourceManifestPath(const std::string& experienceId, const std::string& lang);
// "abc_fr_CA" -> ("abc", "fr"); "abc" -> ("abc", none).
std::pair<std::string, std::optional<std::string>> ParseExpIdLang(std::string_view name);
std::pair<std::string, std::optional<std::string>> ParseDirectoryExpIdLang(std::string_view path);

// Experience documents. The read gives none when there is nothing to read or it does not parse
// (reported when asked); a failure to read an existing file ends the task with that error.
// Files are read, parsed and written on the pool; the write snapshots the document first and
// replaces the file atomically.
engine::Task<std::shared_ptr<model::ExperienceEssentials>> ReadExperienceDataAsync(std::string experienceId,
                                                                                   std::string lang, bool reportOnError);
engine::Task<void> WriteExperienceDataAsync(std::string experienceId, std::string language,
                                            std::shared_ptr<const model::ExperienceEssentials> expEssentials);
std::shared_ptr<model::ExperienceEssentials> ReadExperienceDataFromOldFiles(const std::string& experienceId,
                                                                             const std::string& lang, bool reportOnError);
std::shared_ptr<model::Experience> ReadExperience(const std::string& experienceId, const std::string& lang,
                                                  bool reportOnError);

// Settings: written atomically; the read gives none when the file does not exist and throws
// when it does not parse.
void SaveSettings(const app::PlayerSettings& settings);
std::optional<app::PlayerSettings> ReadSettings();

// A download of the experience and language that started its transfers and has not ended
// with every file in place leaves a mark in its folder; the catalogue does not list such an
// experience as on the device.
void SetDownloadIncomplete(const std::string& experienceId, const std::string& lang, bool incomplete);
bool IsDownloadIncomplete(const std::string& experienceId, const std::string& lang);

// Removes, anywhere in the data folder, the temporaries of atomic writes (".NAME.tmp-PID-N",
// "NAME.tmp.PID") whose writing process is gone: a kill between the write and its rename
// leaves them, and one may hold credentials. Returns how many went.
int RemoveStaleTemporaries();

// Sizes and space.
std::int64_t GetExperienceFileSizeOnDisk(const std::string& experienceId, const std::string& lang);
std::string GetReadableSize(std::int64_t sizeInBytes);
// (bytes of experiences launched with an access code, bytes of all the others)
std::pair<std::int64_t, std::int64_t> GetExperienceStorageDetails();
int GetAvailableSpaceInMB();
std::int64_t GetAvailableSpaceInKb();
std::int64_t GetAvailableSpaceInBytes();

// Deletion: a missing file or folder is skipped; other file-system errors raise.
void DeleteLocalExperienceFiles(const std::string& experienceId, const std::string& lang);
void DeleteAllExperienceFiles(const ExperienceMetadataLanguages& experience);
void DeleteAllLocalFiles(ExperienceType expType);
void RemoveThumbnail(const std::string& expId);

// The experiences opened with an access code (secure preference "ExperiencesLaunchedWithCode").
std::set<std::string> GetLaunchedWithCodeIds();
void AddLaunchedWithCodeExperience(const std::string& experienceId);
void RemoveLaunchedWithCodeExperience(const std::string& experienceId);

// Secure preferences removed at sign-out.
void DeleteNecessaryLogoutSecurePreferences();
void DeleteDeviceSecurePreferences();

// The legacy stored user's JSON text ("user.json"), or none when the file does not exist.
std::optional<std::string> ReadOldStoredUserText();
void DeleteOldUserData();

// The device kept in the secure preferences ("CurrentDevice"), as its JSON text (its class
// belongs to the device service, which parses it): none for an absent or empty key or the JSON
// literal null. The stored user is read and written by identity/StoredIdentity.h.
std::optional<std::string> ReadStoredDevice();
// The JSON text stored under a secure-preference key, or none when absent, empty or JSON null.
std::optional<std::string> ReadSecurePreferenceJson(const char* key);
void WriteDevice(const std::string& deviceJson);

}  // namespace StorageHelper

}  // namespace content
