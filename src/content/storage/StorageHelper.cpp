/*
 * Maps experience ids and languages to paths below one data root, and reads, writes, measures and
 * deletes what is stored there. The experience paths all pass through GetExperienceDirectory,
 * which refuses unfit names. Asynchronous document reads and writes do their file work on the I/O
 * pool, and parse errors travel back as data to be reported after the await. Deleting an
 * experience also updates its language row in the catalogue. A JSON list in the secure preferences
 * tells which experiences were launched with a code, and storage totals and bulk deletion are
 * split by it.
 */
#include "content/storage/StorageHelper.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <spdlog/fmt/fmt.h>

#include "content/db/Databases.h"
#include "content/db/ExperienceMetadataLanguages.h"
#include "content/db/Queries.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/ErrorReport.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/SPrefs.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/platform/DataFolder.h"
#include "model/DocumentJson.h"

namespace content::StorageHelper {

namespace fs = std::filesystem;

namespace {

std::mutex g_rootMutex;
std::optional<std::string> g_root;

// Trailing slashes are cut because the path functions append "/..." themselves; a root of "/"
// alone is kept.
std::string ReadDataFolder() {
  std::string root = engine::DataFolder::Path().lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The outcome of a read on the pool: a document, or a parse failure to report on the main thread.
struct ReadOutcome {
  // With both document and parseError empty, the files were simply not there, which is not
  // reported as an error.
  std::shared_ptr<model::ExperienceEssentials> document;
  std::exception_ptr parseError;
  std::string explanation;
};

ReadOutcome ReadLegacy(const std::string& experienceId, const std::string& lang) {
  ReadOutcome out;
  std::string experiencePath = GetExperienceFileName(experienceId, lang);
  if (!fs::exists(experiencePath)) return out;
  std::shared_ptr<model::Experience> experience;
  try {
    experience = std::make_shared<model::Experience>(
        engine::json::Read<model::Experience>(AtomicFile::ReadAllText(experiencePath)));
  } catch (const engine::json::JsonException&) {
    out.parseError = std::current_exception();
    out.explanation = "Could not deserialize experience";
    return out;
  }
  std::string mediaPath = GetResourceManifestPath(experienceId, lang);
  if (!fs::exists(mediaPath)) return out;
  std::string mediaText = AtomicFile::ReadAllText(mediaPath);
  model::ResourceList list;
  try {
    // The resources as an object keyed by name: its values, in order, form one group.
    auto media = engine::json::Parse(mediaText);
    if (!media.is_object()) throw engine::json::JsonException("media.json is not an object");
    // Drops the names and keeps the values: {"a": A, "b": B} becomes [A, B], the array form that
    // ResourceList is read from.
    engine::json::Json values = engine::json::Json::array();
    for (auto& [key, value] : media.items()) values.push_back(value);
    list = engine::json::FromJson<model::ResourceList>(values);
  } catch (const engine::json::JsonException&) {
    out.parseError = std::current_exception();
    out.explanation = "Could not deserialize experience data";
    return out;
  }
  auto manifest = std::make_shared<model::ResourceManifest>(model::ResourceGroups{{"key", std::move(list)}});
  out.document = std::make_shared<model::ExperienceEssentials>(std::move(experience), std::move(manifest), std::nullopt);
  return out;
}

// The current document file wins whenever it exists. The older files are tried only when it is
// absent, so a damaged current file gives a parse error and not older content.
ReadOutcome ReadDocument(const std::string& experienceId, const std::string& lang) {
  std::string path = GetExperienceDataFileName(experienceId, lang);
  if (!fs::exists(path)) return ReadLegacy(experienceId, lang);
  ReadOutcome out;
  // Outside the try on purpose of the result: a failed read is thrown to whoever awaits, and only
  // a failed parse becomes part of the outcome.
  std::string text = AtomicFile::ReadAllText(path);
  try {
    out.document =
        std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
  } catch (const std::exception&) {
    out.parseError = std::current_exception();
    out.explanation = "Could not deserialize experience data";
  }
  return out;
}

// Separate from the reading so that ReportError runs in the caller's context and not on a pool
// thread. After a parse error the result is null, whether or not it was reported.
std::shared_ptr<model::ExperienceEssentials> Settle(ReadOutcome outcome, bool reportOnError) {
  if (outcome.parseError && reportOnError) ReportError(outcome.parseError, outcome.explanation);
  return outcome.document;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Exact folder (or legacy file stem) names of one experience: with a language only
// "<id>_<lang>"; without one "<id>" and every "<id>_<lang>" of the same id.
bool MatchesExperience(std::string_view name, const std::string& id, const std::string& lang) {
  // The underscore test keeps ids with a common beginning apart: "ab" matches "ab" and "ab_en" but
  // not "abc_en".
  if (lang.empty()) return name == id || (name.size() > id.size() && StartsWith(name, id) && name[id.size()] == '_');
  // The length is compared first, so the index and the substring below stay within the name. "ab"
  // with "en" matches "ab_en" only, not "ab_en_2".
  return name.size() == id.size() + 1 + lang.size() && StartsWith(name, id) && name[id.size()] == '_' &&
         name.substr(id.size() + 1) == lang;
}

// Adds up regular files at any depth. symlink_status looks at the entry itself, so links are not
// counted. A file that cannot be measured is skipped, and an error in the walk ends it with the
// total reached so far.
std::int64_t FolderSize(const fs::path& dir) {
  std::int64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec || !fs::is_regular_file(st)) continue;
    // An interrupted download's partial file is not stored media.
    if (it->path().extension() == ".part") continue;
    auto n = it->file_size(sec);
    if (!sec) total += static_cast<std::int64_t>(n);
  }
  return total;
}

// A file that is already gone counts as deleted, so a deletion can be repeated; other errors
// throw.
void RemoveFile(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("Cannot delete file", p, ec);
}

void RemoveTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("Cannot delete folder", p, ec);
}

// Replaces the whole stored list. Coming from a set, the array is sorted and has no duplicates.
void WriteLaunchedWithCode(const std::set<std::string>& ids) {
  engine::json::Json arr = engine::json::Json::array();
  for (const auto& id : ids) arr.push_back(id);
  identity::SPrefs::SetString(LaunchedWithCodeKey, engine::json::Dump(arr));
}

}  // namespace

// The folder is looked up once and then cached, so a later change of the data folder is not seen
// until ResetForTests. The result is a copy made under the lock, because the cached string may be
// reset by another thread.
std::string Root() {
  std::lock_guard lock(g_rootMutex);
  if (!g_root) g_root = ReadDataFolder();
  return *g_root;
}

void ResetForTests() {
  std::lock_guard lock(g_rootMutex);
  g_root.reset();
}

std::string SettingsPath() { return Root() + "/settings.json"; }
std::string OldUserPath() { return Root() + "/user.json"; }
std::string StoredDataPath() { return Root() + "/data.json"; }
std::string ExperiencesDirectory() { return Root() + "/Experiences"; }
// Ends in a slash, unlike the other directories here, so a file name can be appended directly.
std::string ThumbnailsDirectory() { return Root() + "/HomePictures/"; }

// The gate for experience paths: id and language are checked before they are joined, and an unfit
// one throws UnsafePathException. "ab" with "en" gives ".../Experiences/ab_en"; an empty language
// gives ".../Experiences/ab".
std::string GetExperienceDirectory(const std::string& experienceId, const std::string& lang) {
  PathGuard::CheckName(experienceId, "experience id");
  PathGuard::CheckName(lang, "language", true);
  std::string dir = ExperiencesDirectory() + "/" + experienceId;
  if (!lang.empty()) dir += "_" + lang;
  return dir;
}

std::string GetExperienceDataFileName(const std::string& experienceId, const std::string& lang) {
  return GetExperienceDirectory(experienceId, lang) + "/" + ExperienceDataFileName;
}

// The older single-file form lies beside the experience's folder, not in it:
// ".../Experiences/ab_en.json". Removing the folder therefore does not remove this file.
std::string GetExperienceFileName(const std::string& experienceId, const std::string& lang) {
  return GetExperienceDirectory(experienceId, lang) + ".json";
}

std::string GetResourceManifestPath(const std::string& experienceId, const std::string& lang) {
  return GetExperienceDirectory(experienceId, lang) + "/media.json";
}

// Splits at the first underscore and ignores what follows a second one: "ab_en_2" gives "ab" and
// "en". "ab" has no language at all, while "ab_" has an empty one.
std::pair<std::string, std::optional<std::string>> ParseExpIdLang(std::string_view name) {
  auto first = name.find('_');
  if (first == std::string_view::npos) return {std::string(name), std::nullopt};
  auto second = name.find('_', first + 1);
  // For "ab_en_2" the underscores are at 2 and 5, so the language starts at 3 and is 5 - 2 - 1 = 2
  // characters long.
  std::string_view lang = name.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  return {std::string(name.substr(0, first)), std::string(lang)};
}

std::pair<std::string, std::optional<std::string>> ParseDirectoryExpIdLang(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return ParseExpIdLang(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The strings are taken by value because the coroutine may still need them after the caller's own
// have gone. The lambda copies them once more for the pool thread.
engine::Task<std::shared_ptr<model::ExperienceEssentials>> ReadExperienceDataAsync(std::string experienceId,
                                                                                   std::string lang, bool reportOnError) {
  GetExperienceDataFileName(experienceId, lang);  // refuses unfit names before any work
  // The awaiter is a named local: g++ 12 destroys non-trivial temporaries of a co_await
  // expression twice.
  auto work = engine::RunOnIoPool([experienceId, lang] { return ReadDocument(experienceId, lang); });
  ReadOutcome outcome = co_await work;
  co_return Settle(std::move(outcome), reportOnError);
}

engine::Task<void> WriteExperienceDataAsync(std::string experienceId, std::string language,
                                            std::shared_ptr<const model::ExperienceEssentials> expEssentials) {
  if (!expEssentials) throw std::invalid_argument("No experience document to write");
  std::string folder = GetExperienceDirectory(experienceId, language);
  std::string path = GetExperienceDataFileName(experienceId, language);
  // Serialized here, on the main thread, so the file holds the document as it is now.
  std::string text = engine::json::Write(*expEssentials);
  // Only copied strings cross to the pool, so the caller may change the document while the write
  // is running. The folder is created first, as a new experience has none yet.
  auto work = engine::RunOnIoPool([folder, path, text] {
    fs::create_directories(folder);
    AtomicFile::WriteAllText(path, text);
  });
  co_await work;
}

// Reads on the calling thread and looks at the older files even when a current document exists.
std::shared_ptr<model::ExperienceEssentials> ReadExperienceDataFromOldFiles(const std::string& experienceId,
                                                                             const std::string& lang, bool reportOnError) {
  return Settle(ReadLegacy(experienceId, lang), reportOnError);
}

// Needs only the older experience file, not media.json. A missing file gives null without a
// report; a file that does not parse gives null with one when reportOnError is set.
std::shared_ptr<model::Experience> ReadExperience(const std::string& experienceId, const std::string& lang,
                                                  bool reportOnError) {
  std::string path = GetExperienceFileName(experienceId, lang);
  if (!fs::exists(path)) return nullptr;
  try {
    return std::make_shared<model::Experience>(engine::json::Read<model::Experience>(AtomicFile::ReadAllText(path)));
  } catch (const engine::json::JsonException&) {
    if (reportOnError) ReportError(std::current_exception(), "Could not deserialize experience");
    return nullptr;
  }
}

void SaveSettings(const app::PlayerSettings& settings) {
  // Atomic replacement: there is never a moment without a settings file.
  app::PlayerSettings::WriteFile(settings, SettingsPath());
}

std::optional<app::PlayerSettings> ReadSettings() { return app::PlayerSettings::ReadFile(SettingsPath()); }

namespace {
// The mark lies inside the experience's folder, so deleting the folder clears it too.
constexpr const char* IncompleteMark = ".download-incomplete";

// The writer's process id of a temporary's name, or 0 when the name is no temporary.
long TemporaryWriter(const std::string& name) {
  auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  // Two name forms carry a process id: ".data.json.tmp-123-4" and "data.json.tmp.123" both give
  // 123. The first needs the leading dot and digits on both sides of the dash. Either marker is 5
  // characters long, hence at + 5.
  if (auto at = name.rfind(".tmp-"); at != std::string::npos && name.size() > 1 && name[0] == '.') {
    const std::string rest = name.substr(at + 5);
    const auto dash = rest.find('-');
    if (dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1)))
      return std::stol(rest.substr(0, dash));
  }
  if (auto at = name.rfind(".tmp."); at != std::string::npos && digits(name.substr(at + 5)))
    return std::stol(name.substr(at + 5));
  return 0;
}
}  // namespace

// Removes temporaries whose writing process no longer exists. The paths are collected first and
// deleted after the walk, so the directory iterator never runs over entries that are being
// removed.
int RemoveStaleTemporaries() {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::recursive_directory_iterator it(Root(), fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const long pid = TemporaryWriter(it->path().filename().string());
    // This process may be writing its own temporaries right now, so they are left alone.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. Just ESRCH proves that
    // it is gone; a refusal such as EPERM means it exists under another user, so the file stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its writer still runs
    stale.push_back(it->path());
  }
  for (const auto& p : stale) {
    std::error_code rec;
    if (fs::remove(p, rec)) ++removed;
  }
  if (removed) engine::Log::Info("{} temporary file(s) left by a stopped run removed", removed);
  return removed;
}

// The presence of the empty file is the whole state. Clearing a mark that is not there does
// nothing, and a mark that cannot be written is only logged, so the caller gets no failure back.
void SetDownloadIncomplete(const std::string& experienceId, const std::string& lang, bool incomplete) {
  const fs::path mark = fs::path(GetExperienceDirectory(experienceId, lang)) / IncompleteMark;
  std::error_code ec;
  if (!incomplete) {
    fs::remove(mark, ec);
    return;
  }
  // The mark may be set before anything has been stored, when the folder does not exist yet.
  fs::create_directories(mark.parent_path(), ec);
  std::ofstream out(mark, std::ios::binary | std::ios::trunc);
  if (!out) engine::Log::Warning("The download mark of {} could not be written", experienceId);
}

bool IsDownloadIncomplete(const std::string& experienceId, const std::string& lang) {
  std::error_code ec;
  return fs::exists(fs::path(GetExperienceDirectory(experienceId, lang)) / IncompleteMark, ec);
}

// Measures the disk itself, not the catalogue. An empty language adds up all languages of the id.
// Links are skipped, and a missing Experiences folder gives 0.
std::int64_t GetExperienceFileSizeOnDisk(const std::string& experienceId, const std::string& lang) {
  PathGuard::CheckName(experienceId, "experience id");
  PathGuard::CheckName(lang, "language", true);
  std::int64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(ExperiencesDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec) continue;
    std::string name = it->path().filename().string();
    if (fs::is_regular_file(st)) {
      // Legacy files beside the folders: compare the name without its extension.
      auto dot = name.rfind('.');
      // "ab_en.json" is compared as "ab_en". The view points into name, which has to outlive it.
      std::string_view stem = dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, dot);
      if (MatchesExperience(stem, experienceId, lang)) {
        auto n = it->file_size(sec);
        if (!sec) total += static_cast<std::int64_t>(n);
      }
    } else if (fs::is_directory(st) && MatchesExperience(name, experienceId, lang)) {
      total += FolderSize(it->path());
    }
  }
  return total;
}

// Picks the largest unit that fits at least once, then rounds to one decimal: 1536 bytes give
// index 1 and 1.5. The unit is chosen before rounding, so 1048575 bytes show as 1024 of unit 1,
// not as 1 of unit 2.
std::string GetReadableSize(std::int64_t sizeInBytes) {
  if (sizeInBytes < 1) return "0 B";
  auto u = static_cast<std::uint64_t>(sizeInBytes);
  // The limit of 6 keeps the largest shift at 60 bits; one more step would shift a 64-bit value by
  // 70, which is undefined.
  int index = 0;
  while (index < 6 && (u >> (10 * (index + 1))) > 0) ++index;
  double value = static_cast<double>(sizeInBytes) / std::ldexp(1.0, 10 * index);
  double rounded = std::nearbyint(value * 10.0) / 10.0;  // ties to even in the default rounding mode
  return fmt::format("{} {}", rounded, sizeSuffixes[index]);
}

// The first sum covers experiences launched with a code, the second all others. The sizes are
// those recorded in the catalogue; no folder is measured here.
std::pair<std::int64_t, std::int64_t> GetExperienceStorageDetails() {
  auto codeIds = GetLaunchedWithCodeIds();
  std::int64_t byCode = 0, other = 0;
  for (const auto& record : Queries::Shared().GetAllExpMetadataLang(std::nullopt, true)) {
    if (codeIds.count(record.Metadata.ExperienceId)) byCode += record.GetTotalLocalSize();
    else other += record.GetTotalLocalSize();
  }
  return {byCode, other};
}

int GetAvailableSpaceInMB() {
  try {
    // The data folder may not have been created yet, and asking for the space of a missing path
    // fails. The climb to the nearest existing parent still gives an answer for the same place.
    fs::path p = Root();
    std::error_code ec;
    while (!fs::exists(p, ec) && p.has_parent_path() && p != p.parent_path()) p = p.parent_path();
    auto info = fs::space(p, ec);
    if (ec) return -1;
    // The division drops the fraction: 1.9 MB free is given as 1.
    return static_cast<int>(info.available / (1024 * 1024));
  } catch (...) {
    return -1;
  }
}

// Derived from whole megabytes, so the value moves in steps of 1024. The -1 for an unknown size is
// passed on unscaled.
std::int64_t GetAvailableSpaceInKb() {
  if (GetAvailableSpaceInMB() == -1) return -1;
  return static_cast<std::int64_t>(GetAvailableSpaceInMB()) * 1024;
}

std::int64_t GetAvailableSpaceInBytes() { return GetAvailableSpaceInKb() * 1024; }

// Removes the older file, the folder and the home picture, and updates the language row between
// them. A deletion that fails throws at once, so the row is not touched while media could not be
// removed. The picture's path is made from the id alone, so deleting one language removes it for
// the whole experience.
void DeleteLocalExperienceFiles(const std::string& experienceId, const std::string& lang) {
  // Every path is checked before the first deletion.
  const fs::path root = ExperiencesDirectory();
  const fs::path legacy = PathGuard::Confine(root, GetExperienceFileName(experienceId, lang));
  const fs::path folder = PathGuard::Confine(root, GetExperienceDirectory(experienceId, lang));
  const fs::path thumbnail = PathGuard::Confine(ThumbnailsDirectory(), MediaHelper::GetThumbnailPath(experienceId));
  auto& languages = Databases::Get().ExperienceLanguageTable();  // no catalogue: nothing is deleted
  RemoveFile(legacy);
  RemoveTree(folder);
  languages.UpdateLocalValues(experienceId, lang);
  RemoveFile(thumbnail);
}

void DeleteAllExperienceFiles(const ExperienceMetadataLanguages& experience) {
  const std::string& id = experience.Metadata.ExperienceId;
  // An empty language addresses only the folder named by the bare id, not its language folders, so
  // each language needs its own call below.
  DeleteLocalExperienceFiles(id, "");
  for (const auto& l : experience.Languages) DeleteLocalExperienceFiles(id, l.NormalizedLang());
}

// Works in two modes over the folders on disk: LaunchedByCode deletes the experiences in the
// stored list, and Other deletes those that are not in it. The list is read before the first
// deletion, so an unreadable one throws while everything is still in place.
void DeleteAllLocalFiles(ExperienceType expType) {
  auto codeIds = GetLaunchedWithCodeIds();
  std::set<std::pair<std::string, std::string>> kept;
  // Gathered before anything is deleted, because the deletions change the directory being listed.
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(ExperiencesDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (fs::is_directory(it->symlink_status(sec)) && !sec) folders.push_back(it->path());
  }
  for (const auto& folder : folders) {
    auto [id, lang] = ParseExpIdLang(folder.filename().string());
    std::string language = lang.value_or("");
    // A folder such as "_en" yields an empty id. Passing it on would throw in the name check and
    // end the clearing halfway, so it is skipped with a warning.
    if (!PathGuard::IsSafeName(id) || (!language.empty() && !PathGuard::IsSafeName(language))) {
      engine::Log::Warning("Skipping the folder {}: its name is not an experience folder name", folder.string());
      continue;
    }
    if (codeIds.count(id)) {
      if (expType == ExperienceType::LaunchedByCode) DeleteLocalExperienceFiles(id, language);
      // Remembers which rows must stay as they are. Only the Other mode gets as far as using this.
      kept.emplace(id, language);
    } else if (expType == ExperienceType::Other) {
      DeleteLocalExperienceFiles(id, language);
    }
  }
  if (expType == ExperienceType::LaunchedByCode) {
    // The experiences in the list are gone, so the list is emptied. Returning here leaves the
    // remaining rows and the home pictures folder alone.
    identity::SPrefs::SetString(LaunchedWithCodeKey, std::string("[]"));
    return;
  }
  auto& langs = Databases::Get().ExperienceLanguageTable();
  // The loop above reached only rows with a folder. This one also updates rows whose folder had
  // already disappeared, leaving out those in kept.
  for (const auto& row : langs.GetAllLanguages(false)) {
    const std::string lang = row.NormalizedLang();
    // A row no folder can belong to has nothing on the device to refresh.
    if (!PathGuard::IsSafeName(row.ExperienceId) || (!lang.empty() && !PathGuard::IsSafeName(lang))) continue;
    if (!kept.count({row.ExperienceId, lang})) langs.UpdateLocalValues(row.ExperienceId, lang);
  }
  RemoveTree(ThumbnailsDirectory());
}

void RemoveThumbnail(const std::string& expId) {
  RemoveFile(PathGuard::Confine(ThumbnailsDirectory(), MediaHelper::GetThumbnailPath(expId)));
}

// Repeated ids collapse in the set, and an empty stored text counts as an empty list. Text that is
// not a JSON array of strings throws, so damage is not mistaken for "no such experiences".
std::set<std::string> GetLaunchedWithCodeIds() {
  std::string text = identity::SPrefs::GetString(LaunchedWithCodeKey, "[]");
  auto j = engine::json::Parse(text.empty() ? "[]" : text);
  if (!j.is_array()) throw engine::json::JsonException("The launched-with-code list is not a JSON array");
  std::set<std::string> out;
  for (const auto& v : j) {
    if (!v.is_string()) throw engine::json::JsonException("The launched-with-code list holds a value that is not a text");
    out.insert(v.get<std::string>());
  }
  return out;
}

// Reads the list, changes it and writes it back whole. No lock spans these steps, so two changes
// must not overlap or one is lost. Adding an id already present changes nothing.
void AddLaunchedWithCodeExperience(const std::string& experienceId) {
  auto ids = GetLaunchedWithCodeIds();
  ids.insert(experienceId);
  WriteLaunchedWithCode(ids);
}

void RemoveLaunchedWithCodeExperience(const std::string& experienceId) {
  auto ids = GetLaunchedWithCodeIds();
  ids.erase(experienceId);
  WriteLaunchedWithCode(ids);
}

// DeleteKey clears a name under each salt, so flags and texts can share one list here.
void DeleteNecessaryLogoutSecurePreferences() {
  // The advanced-settings flag belongs to the user who signed out: it goes with the others.
  for (const char* key : {"CurrentUser", "StayLogged", "SelectedProgram", "SelectedWorkspace", "HadViewAdvancedSettingsRight"})
    identity::SPrefs::DeleteKey(key);
}

// The selected program and workspace go together with the device record, while the user's entries
// stay.
void DeleteDeviceSecurePreferences() {
  for (const char* key : {"CurrentDevice", "SelectedProgram", "SelectedWorkspace"}) identity::SPrefs::DeleteKey(key);
}

// Parses only to tell a stored JSON null from a real value, and returns the text as it was stored.
// Malformed text throws.
std::optional<std::string> ReadSecurePreferenceJson(const char* key) {
  std::string text = identity::SPrefs::GetString(key);
  if (text.empty()) return std::nullopt;
  if (engine::json::Parse(text).is_null()) return std::nullopt;
  return text;
}

std::optional<std::string> ReadStoredDevice() { return ReadSecurePreferenceJson(identity::SecurePreferences::CurrentDevice); }

void WriteDevice(const std::string& deviceJson) {
  identity::SPrefs::SetString(identity::SecurePreferences::CurrentDevice, deviceJson);
}

// Returns the raw text without parsing it; none means that there is no such file.
std::optional<std::string> ReadOldStoredUserText() {
  if (!fs::exists(OldUserPath())) return std::nullopt;
  return AtomicFile::ReadAllText(OldUserPath());
}

void DeleteOldUserData() { RemoveFile(OldUserPath()); }

}  // namespace content::StorageHelper
