/*
 * Unpacks zip archives of packaged experiences into the experiences folder and skips those already
 * handled. DecompressAssetsIfNeededAsync goes through the archives and gives each to
 * ExtractZipFileAsync, which copies the entries into a staging folder on the I/O pool, merges them
 * into the target, registers samples in the catalogue and records the archive last. That record, a
 * JSON file beside the experiences folder, links one run to the next: it decides what is skipped,
 * and PackagedExperienceIds reads from it which experiences came in an archive. An archive that
 * fails is recorded as broken and the loop goes on.
 */
#include "content/migration/DecompressAssetsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <set>
#include <system_error>
#include <vector>

#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/download/ExperienceSamples.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/ErrorReport.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/platform/PackagedAssets.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"

namespace content {

namespace fs = std::filesystem;

bool DecompressAssetsFiles::IsDecompressing = false;
int DecompressAssetsFiles::NumberOfZips = 0;
int DecompressAssetsFiles::CurrentZip = 0;
std::int64_t DecompressAssetsFiles::CurrentZipFileCount = 0;
int DecompressAssetsFiles::CurrentZipFileDone = 0;

namespace {

std::shared_ptr<const engine::PackagedAssets>& Assets() {
  static std::shared_ptr<const engine::PackagedAssets> assets;
  return assets;
}

// zip_discard closes the archive without writing anything back. The shared pointer lets a copy job
// on the pool keep the archive open for as long as it runs.
struct ArchiveCloser {
  void operator()(zip_t* archive) const {
    if (archive) zip_discard(archive);
  }
};
using Archive = std::shared_ptr<zip_t>;

Archive OpenArchive(const std::string& path) {
  int code = 0;
  // ZIP_CHECKCONS asks for stricter consistency checks, so an archive that fails them is refused
  // here, before any entry is copied. On failure there is no archive object to ask for a message,
  // so the text is built from the code.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("Cannot open the archive " + path + ": " + message);
  }
  return Archive(archive, ArchiveCloser{});
}

// What identifies one archive file: its size and modification time.
std::string StampOf(const fs::path& archive) {
  // A file of 500 bytes with time count 17 gives "500:17". Both calls throw when the file cannot
  // be examined.
  const auto size = fs::file_size(archive);
  const auto time = fs::last_write_time(archive).time_since_epoch().count();
  return std::to_string(size) + ":" + std::to_string(time);
}

// The result is an object in every case, so callers can look up and assign keys without testing
// its type. Losing the record costs time, not files: extraction leaves existing files as they are.
nlohmann::json ReadStamps(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return nlohmann::json::object();
  try {
    auto stamps = nlohmann::json::parse(AtomicFile::ReadAllText(file));
    if (stamps.is_object()) return stamps;
  } catch (const std::exception& e) {
    engine::Log::Warning("The record of extracted packages is unreadable ({}): every package is checked again", e.what());
  }
  return nlohmann::json::object();
}

// An archive counts as extracted when its size and time are the recorded ones and every
// experience folder it brought is still there. A broken archive stays skipped until it changes.
bool StampMatches(const nlohmann::json& recorded, const std::string& stamp, const fs::path& target) {
  // A record is either a text or an object with a stamp and folders. "broken:500:17" matches as
  // long as the archive keeps that size and time; replaced by one of 510 bytes, it no longer
  // matches and is tried again.
  if (recorded.is_string()) return recorded == stamp || recorded == "broken:" + stamp;
  if (!recorded.is_object() || recorded.value("stamp", "") != stamp) return false;
  std::error_code ec;
  // The error code keeps is_directory from throwing; a folder that cannot be examined counts as
  // missing, and the archive is extracted again.
  if (recorded.contains("folders") && recorded["folders"].is_array())
    for (const auto& folder : recorded["folders"])
      if (!folder.is_string() || !fs::is_directory(target / folder.get<std::string>(), ec)) return false;
  return true;
}

// Reported once; later starts skip the archive until the file changes.
void SetAside(const fs::path& archive, std::exception_ptr failure) {
  ReportError(failure, "A packaged experience archive could not be extracted and is set aside");
  // The caller runs this outside its own try block, so an exception while writing the record would
  // end the loop over the remaining archives.
  try {
    const fs::path stampFile = fs::path(StorageHelper::ExperiencesDirectory()).parent_path() /
                               DecompressAssetsFiles::StampFileName;
    nlohmann::json stamps = ReadStamps(stampFile);
    stamps[archive.filename().string()] = "broken:" + StampOf(archive);
    AtomicFile::WriteAllText(stampFile, stamps.dump());
  } catch (const std::exception& e) {
    engine::Log::Warning("The broken archive {} is not recorded: {}", archive.filename().string(), e.what());
  }
}

bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  // For entries made on Unix the upper 16 bits of the attributes hold the file mode. With
  // 0xA1FF0000 the shift gives 0xA1FF, and the type bits 0xA000 are those of a symbolic link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Copies one entry into a new file, chunk by chunk (pool thread). False when the file already
// exists (an archive naming one entry twice keeps the first).
bool CopyEntry(const Archive& archive, zip_uint64_t index, const fs::path& out, std::uint64_t expectedSize) {
  fs::create_directories(out.parent_path());
  // O_EXCL makes creating the file and testing that it is new a single step; it also fails when
  // the name is a symbolic link.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::system_error(errno, std::generic_category(), "Cannot create " + out.string());
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // An empty entry is complete once its file exists. Returning here also keeps the buffer below
  // from having size zero.
  if (expectedSize == 0) return true;
  zip_file_t* entry = zip_fopen_index(archive.get(), index, 0);
  if (!entry) throw std::runtime_error("Cannot read the entry " + out.filename().string() + ": " + zip_strerror(archive.get()));
  struct EntryCloser {
    zip_file_t* f;
    ~EntryCloser() { zip_fclose(f); }
  } entryCloser{entry};
  std::vector<char> buffer(std::min<std::uint64_t>(expectedSize, DecompressAssetsFiles::_bufferSize));
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error("Cannot read the entry " + out.filename().string() + ": " + zip_file_strerror(entry));
    if (n == 0) break;
    // write may take fewer bytes than it was given. With n = 100 and a first write of 60, the next
    // one sends bytes 60 to 99; an interrupted call is simply repeated.
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "Cannot write " + out.string());
      }
      done += w;
    }
    total += static_cast<std::uint64_t>(n);
  }
  // The throw leaves the incomplete file in the staging folder, and the archive is not merged into
  // the target.
  if (total != expectedSize) throw std::runtime_error("The entry " + out.string() + " is shorter than the archive says");
  return true;
}

// Moves what the staging folder holds into the target folder: a folder missing there moves in
// one rename; an existing folder is merged; an existing file or link is left as it is.
void MoveIntoPlace(const fs::path& staged, const fs::path& target) {
  for (const auto& item : fs::directory_iterator(staged)) {
    const fs::path dest = target / item.path().filename();
    // symlink_status looks at the link itself. A link whose goal is gone therefore counts as
    // existing and is not replaced, and a link to a folder is not entered for merging.
    const auto status = fs::symlink_status(dest);
    if (!fs::exists(status)) {
      fs::rename(item.path(), dest);
    } else if (item.is_directory() && fs::is_directory(status)) {
      MoveIntoPlace(item.path(), dest);
    }
  }
}

// A packaged experience of the samples workspace enters the catalogue from its own document, as
// a sample stored on the device, so the Samples page lists it offline. An experience the
// catalogue already holds keeps its rows; only its language's local size is measured again.
engine::Task<void> RegisterPackagedSamplesAsync(std::set<std::string> folders) {
  if (!Databases::Current()) co_return;
  for (const auto& folder : folders) {
    auto [id, lang] = StorageHelper::ParseExpIdLang(folder);
    const std::string language = lang.value_or("");
    // Both parts come from a folder name found in an archive, and they are used below to find the
    // document and as catalogue keys.
    if (!PathGuard::IsSafeName(id) || !PathGuard::IsSafeName(language)) continue;
    auto read = StorageHelper::ReadExperienceDataAsync(id, language, true);
    std::shared_ptr<model::ExperienceEssentials> doc = co_await read;
    if (!doc || !doc->Experience) continue;
    if (doc->Experience->GroupName.value_or("") != ExperienceSamples::SamplesWorkspaceName) continue;
    if (!Queries::Shared().GetExpMetadataLang(id)) {
      auto record = ExperienceMetadataLanguages::FromExperience(*doc->Experience);
      // The folder's id and language take precedence, so the rows name what lies on disk. If the
      // folder says "fr" and the document lists only "en", a language record for "fr" is added.
      record.Metadata.ExperienceId = id;
      record.Metadata.IsSample = true;
      bool listed = false;
      for (const auto& l : record.Languages) listed = listed || l.Lang == language;
      if (!listed) record.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, language, record.Languages.empty()));
      Queries::Shared().UpdateLocalTables(record);
    }
    Databases::Get().ExperienceLanguageTable().UpdateLocalValues(id, language);
    engine::Log::Info("The packaged sample {} is listed", folder);
  }
}

}  // namespace

bool DecompressAssetsFiles::IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  for (const unsigned char c : name)
    if (c == '\\' || c < 0x20 || c == 0x7f) return false;
  // Compares whole parts between slashes, so "a/../b" is refused while "a..b/c" passes. With a
  // name ending in a slash the last part is empty, which is why the loop also runs at start ==
  // size.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

void DecompressAssetsFiles::SetPackagedAssets(std::shared_ptr<const engine::PackagedAssets> assets) {
  Assets() = std::move(assets);
}

std::optional<std::string> DecompressAssetsFiles::GetExtraPackageDir() {
  std::shared_ptr<const engine::PackagedAssets> assets = Assets();
  // Without assets set through SetPackagedAssets, the application's own packaged resources are
  // used.
  if (!assets) assets = std::make_shared<engine::ResourcePackagedAssets>();
  try {
    fs::path folder = assets->Folder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder.string();
  } catch (const std::exception& e) {
    engine::Log::Warning("Error fetching the packaged experiences folder: {}", e.what());
    return std::nullopt;
  }
}

engine::Task<void> DecompressAssetsFiles::DecompressAssetsIfNeededAsync() {
  IsDecompressing = true;
  const auto folder = GetExtraPackageDir();
  if (!folder) {
    IsDecompressing = false;
    co_return;
  }
  engine::Log::Info("Extra packages directory : {}", *folder);
  std::vector<fs::path> archives;
  for (const auto& file : engine::FolderPackagedAssets(*folder).List())
    if (file.extension() == ".zip") archives.push_back(file);
  // Set before the first extraction, so the total is known while CurrentZip advances.
  NumberOfZips = static_cast<int>(archives.size());
  for (const auto& archive : archives) {
    CurrentZip += 1;
    engine::Log::Info("Unzipping {}", archive.string());
    std::exception_ptr failure;
    try {
      auto extraction = ExtractZipFileAsync(archive.string(), StorageHelper::ExperiencesDirectory());
      co_await extraction;
    } catch (...) {
      // The failure is held until after the catch, then reported and recorded, and the next
      // archive still gets its turn.
      failure = std::current_exception();
    }
    if (failure) SetAside(archive, failure);
  }
  IsDecompressing = false;
}

// The arguments are taken by value because the caller passes temporaries, which are gone when it
// awaits the task.
engine::Task<void> DecompressAssetsFiles::ExtractZipFileAsync(std::string zipFileName, std::string targetDirectory) {
  const fs::path target = fs::absolute(targetDirectory).lexically_normal();
  fs::create_directories(target);
  CurrentZipFileDone = 0;
  CurrentZipFileCount = 0;

  const fs::path archivePath(zipFileName);
  const fs::path stampFile = target.parent_path() / StampFileName;
  // Taken before the archive is opened: if the file is replaced during extraction, the recorded
  // stamp is the old one and the next start extracts the new file.
  const std::string stamp = StampOf(archivePath);
  nlohmann::json stamps = ReadStamps(stampFile);
  const std::string key = archivePath.filename().string();
  if (stamps.contains(key) && StampMatches(stamps[key], stamp, target)) {
    engine::Log::Info("{} was extracted before", key);
    co_return;
  }

  // A staging folder left by a process that died part-way is dropped: the archive starts again.
  const fs::path staging = target.parent_path() / StagingFolderName / archivePath.stem();
  // For "demo.zip" this is a "demo" folder under the staging folder, beside the target. Being next
  // to it, the finished files can normally be renamed into place without another copy.
  fs::remove_all(staging);
  fs::create_directories(staging);

  Archive archive = OpenArchive(zipFileName);
  std::set<std::string> folders;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  CurrentZipFileCount = count;
  engine::Log::Info("{} entries to check", count);
  for (zip_int64_t i = 0; i < count; ++i) {
    CurrentZipFileDone += 1;
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw std::runtime_error("Cannot read entry " + std::to_string(i) + " of " + zipFileName);
    const std::string name = st.name;
    // Folder entries are skipped, since CopyEntry creates the parents each file needs; an empty
    // folder in the archive is thus not created.
    if (!name.empty() && name.back() == '/') continue;
    // The first test looks at the name's text alone, the second at the path it gives under the
    // target.
    if (!IsSafeEntryName(name) || !PathGuard::IsInside(target, target / name)) {
      engine::Log::Warning("Refused the archive entry {} of {}: it leaves the experiences folder", name, key);
      continue;
    }
    if (IsLink(archive.get(), index)) {
      engine::Log::Warning("Refused the archive entry {} of {}: links are not extracted", name, key);
      continue;
    }
    // Done before the test for existing files, so a repeated extraction still records and
    // registers folders that are already complete. "a/media/1.png" adds "a"; a file at the top
    // level adds nothing.
    if (const auto slash = name.find('/'); slash != std::string::npos) folders.insert(name.substr(0, slash));
    const fs::path output = target / name;
    std::error_code ec;
    // What the target already holds is neither copied nor overwritten, so a repeated run stages
    // only the files that are missing.
    if (fs::exists(fs::symlink_status(output, ec))) continue;
    engine::Log::Info("Unzipping {}", output.string());
    const fs::path staged = staging / name;
    const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // The job captures its values and a share of the archive, so it does not depend on this frame.
    // It is awaited before the next entry, which keeps the archive, not made for use by several
    // threads at once, to one job at a time.
    auto copy = engine::RunOnIoPool([archive, index, staged, size] { return CopyEntry(archive, index, staged, size); });
    co_await copy;
  }
  archive.reset();

  // The target's contents change only from here on, once the accepted entries were copied in full.
  // If the process stops during the move, no new stamp exists, and the next run adds what is
  // missing.
  MoveIntoPlace(staging, target);
  fs::remove_all(staging);
  std::error_code ec;
  fs::remove(staging.parent_path(), ec);  // only when empty

  // Only the app's own experiences folder feeds the catalogue; extraction to another target skips
  // registration. Both paths are brought to the same absolute, normal form so that they compare
  // equal.
  if (target == fs::absolute(StorageHelper::ExperiencesDirectory()).lexically_normal()) {
    // Without a catalogue nothing would list the samples: the next start extracts again.
    if (!Databases::Current()) co_return;
    auto registration = RegisterPackagedSamplesAsync(folders);
    co_await registration;
  }

  // Written last, so that a stop or early return before this point leaves the archive to be
  // handled again. StampMatches later checks that the folders still exist, and
  // PackagedExperienceIds derives the ids from them.
  stamps[key] = {{"stamp", stamp}, {"folders", folders}};
  AtomicFile::WriteAllText(stampFile, stamps.dump());
}

std::set<std::string> DecompressAssetsFiles::PackagedExperienceIds() {
  std::set<std::string> ids;
  const fs::path stampFile = fs::path(StorageHelper::ExperiencesDirectory()).parent_path() / StampFileName;
  const auto stamps = ReadStamps(stampFile);
  for (const auto& [key, value] : stamps.items()) {
    // Records of broken archives are plain texts and name no folders, so they add no ids.
    if (!value.is_object() || !value.contains("folders") || !value["folders"].is_array()) continue;
    for (const auto& folder : value["folders"])
      if (folder.is_string()) ids.insert(StorageHelper::ParseExpIdLang(folder.get<std::string>()).first);
  }
  // An id found in several folders, one for each language, appears once.
  return ids;
}


void DecompressAssetsFiles::Reset() {
  IsDecompressing = false;
  NumberOfZips = CurrentZip = CurrentZipFileDone = 0;
  CurrentZipFileCount = 0;
  // Drops the assets that were set, so GetExtraPackageDir falls back on the packaged resources.
  Assets().reset();
}

}  // namespace content
