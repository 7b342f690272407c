/*
 * Works out which files one experience needs, compares them with what is on the device, and
 * fetches the rest. UseExpDataAsync has to set the document first;
 * ComputeFilesToDownloadAndPathMapping then fills FilesToDownload and MediaLocalPaths,
 * GetAndFillDownloadUrlsAsync gives the records their addresses and splits slide shows into
 * images, and AddAllFilesToDownloadQueue hands them to two download managers. The managers'
 * callbacks write their results into the file records and the shared lists under one lock, where
 * the owner polls them. A file that cannot be fetched is still marked finished, because the end of
 * the download depends on that flag.
 */
#include "content/download/ExperienceDownloaderHelper.h"

#include <filesystem>
#include <random>
#include <set>

#include "common/Config.h"
#include "common/ServerUrls.h"
#include "common/Shell.h"
#include "content/download/DownloadEvents.h"
#include "content/download/MediaChecksum.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/Uuid.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/Url.h"
#include "identity/net/HttpClientWithProgress.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "model/ResourceManifest.h"
#include "telemetry/ErrorManager.h"

namespace content {

namespace fs = std::filesystem;
using model::ResourceType;

// --- FileMap ---------------------------------------------------------------------------------

void FileMap::Add(const std::string& id, std::shared_ptr<DownloadingFile> file) {
  // The first record under an id wins and a repeat is ignored, so callers may offer the same media
  // several times. The index holds positions in items_, which stay valid because entries are
  // appended and removed only all together by clear.
  if (index_.count(id)) return;
  index_.emplace(id, items_.size());
  items_.emplace_back(id, std::move(file));
}

std::shared_ptr<DownloadingFile> FileMap::Find(const std::string& id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : items_[it->second].second;
}

void FileMap::clear() {
  items_.clear();
  index_.clear();
}

namespace {

// A function-local static is built on first use and in a thread-safe way, so a source can be set
// even while other statics are still being initialised. This mutex guards the function returned by
// SpaceSource.
std::mutex& SpaceMutex() {
  static std::mutex m;
  return m;
}
std::function<std::int64_t()>& SpaceSource() {
  static std::function<std::int64_t()> source;
  return source;
}

// The error_code overload turns an unreadable path into false instead of an exception; a directory
// also gives false.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A file that is absent or cannot be read has length 0, the same as an empty one, so callers can
// use a length above 0 as proof that something is there.
std::int64_t Length(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string TypeText(const model::Resource& r) { return r.Type().value_or(""); }

bool IsVideo(const DownloadingFile& f) {
  auto* media = dynamic_cast<const DownloadingMedia*>(&f);
  if (!media || !media->Resource) return false;
  // An unrecognised type gives an empty optional, which equals neither value, so such a file goes
  // to the ordinary manager.
  auto t = media->Resource->ParsedType();
  return t == ResourceType::Video2D || t == ResourceType::Video360;
}

// The size test of a stored or finished file, on any thread: the content size (without the
// head when the file is stored padded) against the document's size in bytes. A document size
// of 0 is unknown and only an empty file fails.
bool SizeMatches(std::int64_t length, const std::string& path, const model::Resource& resource, std::int64_t& foundKb) {
  // An empty file fails before its type is looked at, so even the types accepted below without a
  // size comparison need some content.
  if (length == 0) return false;
  auto type = resource.ParsedType();
  // Relies on the numeric order of ResourceType: a type declared after Object3D passes with
  // whatever size it has. Inserting or reordering enum values changes which files are compared.
  if (type && static_cast<int>(*type) > static_cast<int>(ResourceType::Object3D)) return true;
  if (type == ResourceType::Slideshow) return true;
  // Filled before the comparison so that a caller has the found size for its log line and event
  // when the last test fails.
  foundKb = ObfuscationHelper::ComputeSupposedMediaSizeInKb(length, path);
  if (resource.SizeInBytes <= 0) return true;
  // Compared in bytes, not kilobytes: 10,300 bytes found against 10,240 expected fails, although
  // both round down to 10 KB.
  return ObfuscationHelper::ComputeMediaSizeInBytes(length, path) == resource.SizeInBytes;
}

}  // namespace

ExperienceDownloaderHelper::ExperienceDownloaderHelper(std::string experienceId, std::string language)
    : _experienceId(std::move(experienceId)), _language(std::move(language)), InstanceId(engine::NewUuid()) {}

// The flag is cleared before anything else is torn down: GetAndFillDownloadUrlsAsync holds its own
// reference to it and returns after its await without touching the members of a dead helper.
ExperienceDownloaderHelper::~ExperienceDownloaderHelper() {
  *alive_ = false;
  Dispose();
}

// The id given at construction takes precedence; the document's id serves only when that one is
// empty, so in that case the result is empty until ExpData is set.
std::string ExperienceDownloaderHelper::ExperienceId() const {
  if (!_experienceId.empty()) return _experienceId;
  if (ExpData && ExpData->Experience && ExpData->Experience->Id) return *ExpData->Experience->Id;
  return {};
}

// Gives false while no document is set, so the answer can change once UseExpDataAsync has run.
bool ExperienceDownloaderHelper::IsDistributed() const {
  return ExpData && ExpData->Experience &&
         ExpData->Experience->DeliveryMode() == model::Experience::DeliveryModeEnum::CDN;
}

// A distributed experience gets an empty token source, which AddAllFilesToDownloadQueue turns into
// auth = false for its managers. The request for the distributed links does not go through here
// and uses the identity directly.
identity::TokenSource ExperienceDownloaderHelper::CurrentUserForDownload() const {
  if (IsDistributed()) return {};
  return DownloadManager::InUseIdentity();
}

std::string ExperienceDownloaderHelper::WorkspaceId() const {
  if (ExpData && ExpData->Experience && ExpData->Experience->GroupName) return *ExpData->Experience->GroupName;
  return {};
}

bool ExperienceDownloaderHelper::Hidden() const { return app::Config::DeviceSettings().UseHiddenFileExtenstion(); }

// --- Document --------------------------------------------------------------------------------

engine::Task<std::shared_ptr<model::ExperienceEssentials>> ExperienceDownloaderHelper::DownloadExperienceEssentials(
    std::optional<std::string> code) {
  // Refused before a request is built. A missing session does not count as offline; only a session
  // that reports itself offline does.
  if (identity::HttpClientHelpers::IsOfflineMode() ||
      (app::Shell::Session() && !app::Shell::Session()->IsOnline()))
    throw std::runtime_error("Application offline, could not download experience metadata");
  std::string url = identity::ServerUrls::GetUrl(identity::ApiUrl::GetExperienceData,
                                                 {ExperienceId(), code.value_or(""), ""});
  auto settings = app::Config::settings();
  const bool classroom = settings && settings->IsClassroomContext();
  // The language is added only when one was given and the app is not in a classroom context. It is
  // appended with an ampersand, so the address must already carry a query.
  if (!_language.empty() && !classroom) url += "&lang=" + MediaHelper::UrlEncode(_language, false);
  auto get = identity::HttpClientHelpers::GetAsync<model::ExperienceEssentials>(url, CurrentUserForDownload());
  model::ExperienceEssentials doc = co_await get;
  // An answer that parses but has no Experience is a failure, since the media steps read
  // everything through that member.
  if (!doc.Experience) throw std::runtime_error("An error occured, could not complete experience metadata download");
  co_return std::make_shared<model::ExperienceEssentials>(std::move(doc));
}

// Makes a document the current one and stores it. The one it replaces is kept, because its hashes
// tell IsFileUpToDate which local files are outdated and its manifest tells CleanUnusedMedia what
// may be deleted.
engine::Task<void> ExperienceDownloaderHelper::UseExpDataAsync(
    std::shared_ptr<model::ExperienceEssentials> experienceData,
    std::shared_ptr<model::ExperienceEssentials> previousExperienceData) {
  _previousLocalExperienceData = std::move(previousExperienceData);
  // Set before the write, as ExperienceId may have to read the id from this document. The new
  // document is therefore already in use if the write throws.
  ExpData = experienceData;
  auto write = StorageHelper::WriteExperienceDataAsync(ExperienceId(), _language, experienceData);
  co_await write;
}

// --- Used media ------------------------------------------------------------------------------

void ExperienceDownloaderHelper::ResetCollections() {
  // The transfers' callbacks also write to the missing list, so clearing needs the lock.
  std::lock_guard lock(filesMutex());
  FilesToDownload.clear();
  MissingResources.clear();
  MediaLocalPaths.clear();
  LoadingScreenId.reset();
  AlreadyDownloadedBytes = 0;
}

// Records a media the document uses but its manifest does not describe. There is no path for it,
// so LocalPath carries the media id instead. The entry goes straight to the missing list and not
// to FilesToDownload, so nothing waits for it.
void ExperienceDownloaderHelper::AddMissing(const std::string& mediaId) {
  auto f = std::make_shared<DownloadingFile>();
  f->LocalPath = mediaId;
  std::lock_guard lock(filesMutex());
  MissingResources.push_back(std::move(f));
}

// Starts from empty collections and walks only the worlds given, so media used solely by other
// worlds are not fetched. The map is returned as a copy: slide image paths added later by
// GetSlideImagesDownloadFiles reach the member but not this copy.
std::map<std::string, std::string> ExperienceDownloaderHelper::ComputeFilesToDownloadAndPathMapping(
    const model::WorldSet& accessibleWorlds) {
  ResetCollections();
  if (!ExpData || !ExpData->Experience) return MediaLocalPaths;
  const auto& exp = *ExpData->Experience;
  if (exp.LoadingScreen && exp.LoadingScreen->MediaId && !exp.LoadingScreen->MediaId->empty()) {
    CheckLocalMedia(*exp.LoadingScreen->MediaId);
    // Remembered so that AddAllFilesToDownloadQueue can start this file ahead of the others.
    LoadingScreenId = *exp.LoadingScreen->MediaId;
  }
  // An absent value becomes an empty id, which CheckLocalMedia ignores; the calls below depend on
  // this and need no test of their own.
  CheckLocalMedia(exp.Sound.value_or(""));
  for (const auto& world : accessibleWorlds) {
    CheckLocalMedia(world->Sound.value_or(""));
    // A Void world is drawn from two colours, so its background is a gradient file and not a media
    // of the manifest.
    if (world->Type == model::TopicWorld::WorldTypeEnum::Void)
      CheckLocalGradient(world->Color.value_or(""), world->SecondColor.value_or(""));
    else
      CheckLocalMedia(world->Media.value_or(""));
    if (!world->Topics) continue;
    for (const auto& tag : *world->Topics) {
      if (!tag) continue;
      engine::Log::Info("Checking topic " + tag->Id);
      using T = model::Topic::TopicTypeEnum;
      switch (tag->Type) {
        case T::Info:
        case T::Marker:
          CheckLocalMedia(tag->Media.value_or(""));
          CheckLocalMedia(tag->Sound.value_or(""));
          break;
        case T::Image2D:
        case T::Video2D:
        case T::Object3D: CheckLocalMedia(tag->Media.value_or("")); break;
        // The media of this topic is a whole slide show, a folder with a count and images, which
        // CheckLocalMedia's single-file test cannot judge.
        case T::Slides2D:
          CheckLocalSlide(tag->Media.value_or(""));
          CheckLocalMedia(tag->Sound.value_or(""));
          break;
        case T::QCM: {
          CheckLocalMedia(tag->Media.value_or(""));
          CheckLocalMedia(tag->Sound.value_or(""));
          // The answers exist only on ExerciseTag; a tag of this type but another class adds just
          // its media and sound.
          if (auto* quiz = dynamic_cast<const model::ExerciseTag*>(tag.get()))
            for (const auto& a : quiz->Answers) CheckLocalMedia(a.Sound.value_or(""));
          break;
        }
        case T::Audio: CheckLocalMedia(tag->Sound.value_or("")); break;
        default: break;
      }
    }
  }
  // Has to come after the walk: the counter is still zero only if no present file added to it, and
  // the storage status is set for the experience as a whole.
  if (AlreadyDownloadedBytes == 0) ObfuscationHelper::SetMediaFileStorageStatusToPaddingObfuscation(ExperienceId());
  return MediaLocalPaths;
}

// Covers the whole manifest and the Void worlds, whether accessible or not. It does not reset the
// collections, so it adds to whatever an earlier walk found, including entries in FilesToDownload.
std::map<std::string, std::string> ExperienceDownloaderHelper::ListAllMedias() {
  if (!ExpData || !ExpData->Experience) return MediaLocalPaths;
  if (ExpData->Experience->Worlds)
    for (const auto& w : *ExpData->Experience->Worlds)
      if (w && w->Type == model::TopicWorld::WorldTypeEnum::Void)
        CheckLocalGradient(w->Color.value_or(""), w->SecondColor.value_or(""));
  if (ExpData->ResourceManifest)
    for (const auto& [name, resource] : ExpData->ResourceManifest->ResourcesById()) {
      if (resource->ParsedType() == ResourceType::Slideshow) CheckLocalSlide(name);
      else CheckLocalMedia(name);
    }
  return MediaLocalPaths;
}

namespace {
// A missing document, a missing manifest and an unknown id all give null, so callers have one case
// to handle.
std::shared_ptr<model::Resource> FindResource(const model::ExperienceEssentials* doc, const std::string& id) {
  if (!doc || !doc->ResourceManifest) return nullptr;
  const auto& index = doc->ResourceManifest->ResourcesById();
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}
}  // namespace

// Decides for one media whether the local copy can stay or must be fetched. An id absent from the
// manifest goes to the missing list, an unusable name becomes a failed record, and the rest get a
// local path plus, when not present, an entry in FilesToDownload.
void ExperienceDownloaderHelper::CheckLocalMedia(const std::string& mediaId) {
  if (mediaId.empty()) return;
  auto resource = FindResource(ExpData.get(), mediaId);
  if (!resource) {
    AddMissing(mediaId);
    return;
  }
  Presence p;
  try {
    p = IsMediaPresentAndCorrectLocally(resource);
  } catch (const UnsafePathException& e) {
    // A name no file may take fails this file only: it is listed, never fetched, and the
    // download settles as failed once the others are done.
    engine::Log::Warning("Media {} cannot be stored: {}", mediaId, e.what());
    auto bad = std::make_shared<DownloadingMedia>();
    bad->Resource = resource;
    bad->Failed = true;
    FilesToDownload.Add(mediaId, bad);
    return;
  }
  // Several worlds can use the same media, so its path and bytes are taken only the first time.
  // The path is entered even when the file is absent, because that is where the transfer will put
  // it.
  if (!MediaLocalPaths.count(mediaId)) {
    MediaLocalPaths[mediaId] = p.record->LocalPath;
    // Widened before multiplying: 2,097,152 KB times 1024 is 2,147,483,648, one more than 32 bits
    // can hold. The count works in whole kilobytes, so a 10,300-byte file adds 10,240.
    if (p.present) AlreadyDownloadedBytes += static_cast<std::int64_t>(p.record->ExpectedSizeInKBytes) * 1024;
  }
  if (!p.present && !FilesToDownload.Contains(mediaId)) FilesToDownload.Add(mediaId, p.record);
}

ExperienceDownloaderHelper::Presence ExperienceDownloaderHelper::IsMediaPresentAndCorrectLocally(
    const std::shared_ptr<model::Resource>& resource) {
  const bool hidden = Hidden();
  Presence p;
  p.record = std::make_shared<DownloadingMedia>();
  p.record->Resource = resource;
  p.record->ExpectedSizeInKBytes = static_cast<std::int32_t>(resource->SizeInBytes / 1024);
  p.record->LocalPath = MediaHelper::GetLocalPath(ExperienceId(), _language, *resource, hidden);
  // The path for the current setting decides when a file is there, even an outdated one. The plain
  // name is tried only when hidden names are on and no hidden file exists, which lets files stored
  // under the other setting be reused.
  if (Exists(p.record->LocalPath)) {
    p.present = IsFileUpToDate(p.record->LocalPath, *resource);
  } else if (hidden) {
    std::string plain = MediaHelper::GetLocalPath(ExperienceId(), _language, *resource, false);
    if (Exists(plain) && IsFileUpToDate(plain, *resource)) {
      p.present = true;
      // Changed only when the plain file is good; otherwise the record keeps the hidden path,
      // where the new file is to be written.
      p.record->LocalPath = plain;
    }
  }
  return p;
}

// With a previous document, a file is current only if that document listed the same resource with
// the same hash, so a replaced media of equal size is still fetched again. Without one, the size
// alone decides.
bool ExperienceDownloaderHelper::IsFileUpToDate(const std::string& localPath, const model::Resource& resource) {
  if (_previousLocalExperienceData) {
    auto previous = FindResource(_previousLocalExperienceData.get(), resource.Name.value_or(""));
    if (!previous || previous->Hash != resource.Hash) return false;
  }
  return IsFileSizeCorrect(localPath, resource);
}

bool ExperienceDownloaderHelper::IsFileSizeCorrect(const std::string& localPath, const model::Resource& resource) {
  const std::int64_t length = Length(localPath);
  std::int64_t foundKb = 0;
  if (SizeMatches(length, localPath, resource, foundKb)) return true;
  // An empty file is reported as wrong without a log line or event. Past this point the byte
  // comparison was what failed, so foundKb holds a value.
  if (length == 0) return false;
  const std::int64_t expected = resource.SizeInBytes / 1024;
  engine::Log::Info("Incorrect file size for {}, expected {}, got {}", resource.Name.value_or(""), expected, foundKb);
  DownloadEvent ev;
  ev.type = DownloadEventType::IncorrectFileSize;
  ev.workspaceId = WorkspaceId();
  ev.downloadSessionId = InstanceId;
  ev.fileId = resource.Id();
  ev.expectedFileSizeInkb = expected;
  ev.fileSizeInKb = foundKb;
  ev.resourceType = TypeText(resource);
  DownloadEvents::Send(ev);
  return false;
}

// A gradient has no manifest entry, hence no expected size or hash: any file with content counts
// as present. An existing file is accepted under either name, while a new one gets the name the
// current setting asks for.
void ExperienceDownloaderHelper::CheckLocalGradient(const std::string& color1, const std::string& color2) {
  // Both colours are needed to form the id and the address; with one missing there is nothing to
  // fetch and nothing is recorded as missing.
  if (color1.empty() || color2.empty()) return;
  const std::string id = MediaHelper::GetGradientMediaId(color1, color2);
  const bool hidden = Hidden();
  std::string path;
  bool present = false;
  try {
    path = MediaHelper::GetLocalPathGradient(ExperienceId(), _language, color1, color2, true);
    present = Length(path) > 0;
    if (!present) {
      std::string plain = MediaHelper::GetLocalPathGradient(ExperienceId(), _language, color1, color2, false);
      if (Length(plain) > 0) {
        present = true;
        path = plain;
      } else if (!hidden) {
        path = plain;
      }
    }
  } catch (const UnsafePathException& e) {
    engine::Log::Warning("Gradient {} cannot be stored: {}", id, e.what());
    auto bad = std::make_shared<DownloadingGradient>();
    bad->Color1 = color1;
    bad->Color2 = color2;
    bad->Failed = true;
    FilesToDownload.Add(id, bad);
    return;
  }
  if (!present && !FilesToDownload.Contains(id)) {
    auto g = std::make_shared<DownloadingGradient>();
    g->LocalPath = path;
    g->Color1 = color1;
    g->Color2 = color2;
    FilesToDownload.Add(id, g);
  }
  if (!MediaLocalPaths.count(id)) {
    MediaLocalPaths[id] = path;
    // The real length is used here since the document gives no size for a gradient.
    if (present) AlreadyDownloadedBytes += Length(path);
  }
}

// Only the show's own record is added here when it must be fetched. Its images get their records
// in GetAndFillDownloadUrlsAsync, once addresses can be formed.
void ExperienceDownloaderHelper::CheckLocalSlide(const std::string& mediaId) {
  if (mediaId.empty()) return;
  auto resource = FindResource(ExpData.get(), mediaId);
  if (!resource) {
    AddMissing(mediaId);
    return;
  }
  std::shared_ptr<DownloadingSlide> record;
  bool present = false;
  try {
    present = IsSlideshowPresentAndCorrectLocally(resource, record);
  } catch (const UnsafePathException& e) {
    engine::Log::Warning("Slide show {} cannot be stored: {}", mediaId, e.what());
    // Replaces the record the check may have left half filled, so the failed entry has its
    // resource but no local path.
    record = std::make_shared<DownloadingSlide>();
    record->Resource = resource;
    record->Failed = true;
  }
  if (!present && !FilesToDownload.Contains(mediaId)) FilesToDownload.Add(mediaId, record);
}

// A show is present only if its folder, its count file and each counted image exist, and its hash
// is unchanged when a previous document is known. Otherwise the record comes back ready to be
// queued.
bool ExperienceDownloaderHelper::IsSlideshowPresentAndCorrectLocally(const std::shared_ptr<model::Resource>& resource,
                                                                      std::shared_ptr<DownloadingSlide>& record) {
  const bool hidden = Hidden();
  const std::string name = resource->Name.value_or("");
  record = std::make_shared<DownloadingSlide>();
  record->Resource = resource;
  record->LocalPath = MediaHelper::GetLocalPath(ExperienceId(), _language, *resource, false);
  record->ExpectedSizeInKBytes = static_cast<std::int32_t>(resource->SizeInBytes / 1024);
  if (_previousLocalExperienceData) {
    auto previous = FindResource(_previousLocalExperienceData.get(), name);
    if (!previous || previous->Hash != resource->Hash) return false;
  }
  std::error_code ec;
  const std::string countFile = MediaHelper::GetLocalPathSlideCount(ExperienceId(), _language, name);
  if (!fs::is_directory(record->LocalPath, ec) || !Exists(countFile)) return false;
  try {
    // The count stays in the record even if an image is found missing below, and
    // GetSlideImagesDownloadFiles then works with it instead of the document's list.
    record->SlideCount = MediaHelper::GetLocalSlideCount(ExperienceId(), _language, name);
  } catch (const std::invalid_argument&) {
    return false;
  }
  std::int64_t sum = 0;
  // Paths are held back until the last image has been found, so an incomplete show leaves
  // MediaLocalPaths untouched.
  std::vector<std::pair<std::string, std::string>> found;
  for (int i = 0; i < record->SlideCount; ++i) {
    std::string path = MediaHelper::GetLocalPathSlideImage(record->LocalPath, i, true);
    if (!Exists(path)) {
      if (!hidden) return false;
      path = MediaHelper::GetLocalPathSlideImage(record->LocalPath, i, false);
      if (!Exists(path)) return false;
    }
    found.emplace_back(MediaHelper::GetSlideMediaId(name, i), path);
    sum += Length(path);
  }
  for (auto& [id, path] : found)
    if (!MediaLocalPaths.count(id)) MediaLocalPaths[id] = path;
  if (record->ExpectedSizeInKBytes != 0) AlreadyDownloadedBytes += sum;
  return true;
}

// --- Clean-up --------------------------------------------------------------------------------

void ExperienceDownloaderHelper::CleanUnusedMedia(const std::vector<std::string>& usedIds) {
  // Only files named by the previous document are candidates, so without one nothing is deleted
  // and unknown files in the folder are left alone.
  if (!_previousLocalExperienceData || !_previousLocalExperienceData->ResourceManifest) return;
  std::set<std::string> used(usedIds.begin(), usedIds.end());
  for (const auto& [name, resource] : _previousLocalExperienceData->ResourceManifest->ResourcesById()) {
    if (used.count(name)) continue;
    auto type = resource->ParsedType();
    // Slide shows are folders and an unrecognised type has no known form on disk here, so both are
    // kept.
    if (!type || *type == ResourceType::Slideshow) continue;
    try {
      // Both names are tried because the file may have been stored while the setting was
      // different.
      for (bool hidden : {true, false}) {
        std::string path = MediaHelper::GetLocalPath(ExperienceId(), _language, *resource, hidden);
        if (Exists(path)) RemoveQuietly(path);
      }
    } catch (const std::invalid_argument& e) {
      engine::Log::Warning("Unused media {} left alone: {}", name, e.what());
    }
  }
}

// Deletes the outdated copies of files about to be fetched, so that the existence test in
// OnSuccess cannot be met by an old file. It must run before the transfers start, or it would
// delete their results. Slide records are skipped.
void ExperienceDownloaderHelper::RemoveStaleCopies() {
  for (const auto& [id, file] : FilesToDownload.Items()) {
    if (file->Failed || file->LocalPath.empty() || dynamic_cast<DownloadingSlide*>(file.get())) continue;
    if (Exists(file->LocalPath)) RemoveQuietly(file->LocalPath);
  }
}

void ExperienceDownloaderHelper::SweepPartialFiles() {
  std::string folder;
  try {
    folder = StorageHelper::GetExperienceDirectory(ExperienceId(), _language);
  } catch (const std::invalid_argument&) {
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  const std::string suffix = identity::HttpClientWithProgress::PartialSuffix;
  // Collected first and deleted after the walk, because it is unspecified whether a directory
  // iterator notices entries removed while it runs.
  std::vector<fs::path> stale;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code sec;
    // The length test also protects the subtraction, which is unsigned and would wrap for a name
    // shorter than the suffix. With a 12-character name and a 5-character suffix, the comparison
    // starts at position 7.
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        it->is_regular_file(sec))
      stale.push_back(it->path());
  }
  for (const auto& p : stale) RemoveQuietly(p.string());
}

// --- Addresses -------------------------------------------------------------------------------

engine::Task<void> ExperienceDownloaderHelper::GetAndFillDownloadUrlsAsync() {
  if (identity::HttpClientHelpers::IsOfflineMode()) co_return;
  // This copy lives in the coroutine's own frame, so it can still be read after the helper has
  // been destroyed during the await.
  auto alive = alive_;
  const bool distributed = IsDistributed();
  if (distributed) {
    std::string url = identity::ServerUrls::GetUrl(identity::ApiUrl::GetAllMediaDistributed, {ExperienceId()});
    auto get = identity::HttpClientHelpers::GetAsync<ManifestDownloadLinks>(url, DownloadManager::InUseIdentity());
    auto links = co_await get;
    if (!*alive) co_return;
    ManifestLinks = std::move(links);
  }
  const ManifestDownloadLinks* links = ManifestLinks ? &*ManifestLinks : nullptr;
  // Images are gathered here and added after the loop, since adding to FilesToDownload may
  // reallocate the list being iterated.
  std::vector<std::pair<std::string, std::shared_ptr<DownloadingSlide>>> slides;
  for (const auto& [id, file] : FilesToDownload.Items()) {
    if (file->Failed) continue;
    if (auto* g = dynamic_cast<DownloadingGradient*>(file.get())) {
      file->DownloadUrl = MediaHelper::GetGradientUrl(ExperienceId(), g->Color1, g->Color2);
    } else if (auto* s = dynamic_cast<DownloadingSlide*>(file.get())) {
      auto images = GetSlideImagesDownloadFiles(*s);
      std::lock_guard lock(filesMutex());
      // The show itself has nothing to transfer, so it is finished at once with no bytes; its
      // images carry the progress from here on. Left unfinished, it would keep the download from
      // ending.
      s->IsFinished = true;
      s->TotalBytes = 0;
      s->DownloadUrl.clear();
      for (auto& i : images) slides.push_back(std::move(i));
    } else if (auto* m = dynamic_cast<DownloadingMedia*>(file.get()); m && m->Resource) {
      file->DownloadUrl =
          MediaHelper::GetContextualizedUrl(ExperienceId(), distributed, *m->Resource, links, -1).value_or("");
    }
  }
  for (auto& [id, slide] : slides) FilesToDownload.Add(id, slide);
}

std::vector<std::pair<std::string, std::shared_ptr<DownloadingSlide>>>
ExperienceDownloaderHelper::GetSlideImagesDownloadFiles(DownloadingSlide& slide) {
  std::vector<std::pair<std::string, std::shared_ptr<DownloadingSlide>>> out;
  const auto& resource = *slide.Resource;
  const std::string name = resource.Name.value_or("");
  // Zero means no stored count was read, so the document's list gives it. The count file is
  // written before any image arrives, which is harmless to the presence check because that also
  // looks for each image.
  if (slide.SlideCount == 0) {
    slide.SlideCount = resource.Slides ? static_cast<std::int32_t>(resource.Slides->size()) : 0;
    fs::create_directories(slide.LocalPath);
    AtomicFile::WriteAllText(MediaHelper::GetLocalPathSlideCount(ExperienceId(), _language, name),
                             std::to_string(slide.SlideCount));
  }
  const bool hidden = Hidden();
  const bool distributed = IsDistributed();
  const ManifestDownloadLinks* links = ManifestLinks ? &*ManifestLinks : nullptr;
  for (int i = 0; i < slide.SlideCount; ++i) {
    std::string id = MediaHelper::GetSlideMediaId(name, i);
    auto r = std::make_shared<DownloadingSlide>();
    r->Resource = slide.Resource;
    r->LocalPath = MediaHelper::GetLocalPathSlideImage(slide.LocalPath, i, hidden);
    // A count read from disk can exceed the document's list; for the images beyond it the expected
    // size is left at its default.
    if (resource.Slides && i < static_cast<int>(resource.Slides->size()))
      r->ExpectedSizeInKBytes = static_cast<std::int32_t>((*resource.Slides)[static_cast<size_t>(i)].SizeInBytes / 1024);
    r->DownloadUrl = MediaHelper::GetContextualizedUrl(ExperienceId(), distributed, resource, links, i).value_or("");
    if (!MediaLocalPaths.count(id)) MediaLocalPaths[id] = r->LocalPath;
    out.emplace_back(std::move(id), std::move(r));
  }
  return out;
}

// --- Transfers -------------------------------------------------------------------------------

void ExperienceDownloaderHelper::AddAllFilesToDownloadQueue() {
  {
    std::lock_guard lock(filesMutex());
    FilesDownloadRetry.clear();
  }
  // Both managers get the token of this one source, so a single Cancel reaches ordinary files and
  // videos alike.
  cancellationSource = std::make_unique<engine::CancellationTokenSource>();
  const bool auth = static_cast<bool>(CurrentUserForDownload());
  auto& device = app::Config::DeviceSettings();
  downloadManager = std::make_unique<DownloadManager>(device.ParallelDownloadFiles(), 300, cancellationSource->Token(), auth);
  // Videos have their own manager and limit, so long transfers do not take the places of the small
  // files.
  videoDownloadManager =
      std::make_unique<DownloadManager>(device.ParallelDownloadVideos(), 900, cancellationSource->Token(), auth);
  std::shared_ptr<DownloadingFile> first;
  // Find gives null when the loading screen is already on the device, and then no file has
  // priority.
  if (LoadingScreenId) first = FilesToDownload.Find(*LoadingScreenId);
  if (first) StartFile(first);
  for (const auto& [id, file] : FilesToDownload.Items())
    if (file != first) StartFile(file);
}

namespace {

// What a callback may use, copied by value. The shared pointers keep the lists and the file record
// alive, so a callback that arrives after the helper is gone still writes to valid memory.
struct FileContext {
  std::shared_ptr<ExperienceDownloaderHelper::Shared> shared;
  std::shared_ptr<DownloadingFile> file;
  std::string workspaceId;
  std::string sessionId;
};

// The specific types are tested before runtime_error, because a type derived from it would match
// that test too.
std::string TypeName(const std::exception& e) {
  if (dynamic_cast<const engine::OperationCanceledException*>(&e)) return "OperationCanceledException";
  if (dynamic_cast<const ObjectDisposedException*>(&e)) return "ObjectDisposedException";
  if (dynamic_cast<const identity::OfflineModeException*>(&e)) return "OfflineModeException";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
  return "Exception";
}

void OnProgress(const FileContext& c, std::optional<std::int64_t> total, std::int64_t received) {
  std::lock_guard lock(c.shared->m);
  c.file->BytesDownloaded = received;
  // Zero stands for a size the server did not give; OnSuccess replaces it with the number of bytes
  // received.
  c.file->TotalBytes = total.value_or(0);
}

// Checks the file on disk first and publishes the result last. The disk work is done without the
// lock, so the polling thread is not held up while a large file is checked.
void OnSuccess(const FileContext& c, int retryCount) {
  const std::string path = c.file->LocalPath;
  std::int64_t received;
  {
    std::lock_guard lock(c.shared->m);
    received = c.file->BytesDownloaded;
  }
  // Checked before it counts as finished: an answer without a size is judged by what arrived.
  const std::int64_t length = Length(path);
  // More than one byte must have arrived. For a record that is not a DownloadingMedia with a
  // resource, this and the file's existence are the whole test.
  bool good = Exists(path) && received > 1;
  if (good)
    if (auto* m = dynamic_cast<DownloadingMedia*>(c.file.get()); m && m->Resource) {
      std::int64_t foundKb = 0;
      if (!SizeMatches(length, path, *m->Resource, foundKb)) {
        const std::int64_t expected = m->Resource->SizeInBytes / 1024;
        engine::Log::Info("Incorrect file size for {}, expected {}, got {}", m->Resource->Name.value_or(""), expected,
                          foundKb);
        DownloadEvent ev;
        ev.type = DownloadEventType::IncorrectFileSize;
        ev.workspaceId = c.workspaceId;
        ev.downloadSessionId = c.sessionId;
        ev.fileId = m->Resource->Id();
        ev.expectedFileSizeInkb = expected;
        ev.fileSizeInKb = foundKb;
        ev.resourceType = TypeText(*m->Resource);
        DownloadEvents::Send(ev);
        RemoveQuietly(path);
        good = false;
      } else {
        // The head is what precedes the content: a file of 1,100 bytes with 1,000 bytes of content
        // has a head of 100. The checksum is compared only after the size has passed.
        const std::int64_t head = length - ObfuscationHelper::ComputeMediaSizeInBytes(length, path);
        if (MediaChecksum::Check(path, head, m->Resource->Hash) == MediaChecksum::Outcome::Differs) {
          engine::Log::Warning("The file of {} does not match its checksum: set aside", m->Resource->Name.value_or(""));
          RemoveQuietly(path);
          good = false;
        }
      }
    }
  if (!good)
    engine::Log::Warning("The file from {} was set aside: it is not the file the document describes",
                         engine::Url::Redact(c.file->DownloadUrl));
  // One lock covers all the changes, so a reader that sees the file finished also sees its failure
  // and its entry in the missing list.
  std::lock_guard lock(c.shared->m);
  if (retryCount > 0) c.shared->retry.emplace(engine::Url::Redact(c.file->DownloadUrl), retryCount);
  // With no size announced and 4,000 bytes received, the total becomes 4,000, and the next line
  // makes the file count as fully loaded.
  if (c.file->TotalBytes == 0) c.file->TotalBytes = received;
  c.file->BytesDownloaded = c.file->TotalBytes;
  if (!good) {
    c.file->Failure = identity::Error::FileFailure::Damaged;
    c.shared->missing.push_back(c.file);
  }
  c.file->IsFinished = true;
}

// What a failed transfer tells the user: a file the server does not have, one it refuses, or a
// connection that did not hold.
identity::Error::FileFailure FailureOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::HttpRequestException& e) {
    // An error without a status becomes 0. That and other codes, such as 500, match neither test
    // and end as ConnectionLost.
    const int status = e.StatusCode.value_or(0);
    if (status == 404 || status == 410) return identity::Error::FileFailure::NotFound;
    if (status == 401 || status == 403) return identity::Error::FileFailure::Refused;
  } catch (...) {
  }
  return identity::Error::FileFailure::ConnectionLost;
}

// Settles a failed transfer. Cancellation and disposal are quiet: they get no log line, report,
// failure reason or retry entry, but the file is still listed as missing and marked finished,
// which CancelDownloads waits for.
void OnError(const FileContext& c, std::exception_ptr error) {
  std::string explanation;
  bool quiet = false;
  std::exception_ptr reported = error;
  try {
    std::rethrow_exception(error);
  } catch (const engine::OperationCanceledException&) {
    quiet = true;
  } catch (const ObjectDisposedException&) {
    quiet = true;
  } catch (const std::exception& e) {
    explanation = "Download error happened!\nException: " + TypeName(e) + ", Message: " +
                  engine::Url::RedactInText(e.what());
    try {
      // Throws only if the exception carries a nested one, which then supplies the cause;
      // otherwise the explanation stays as it is.
      std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
      explanation += "\nInner: " + TypeName(inner) + ", Message: " + engine::Url::RedactInText(inner.what());
    } catch (...) {
    }
  } catch (...) {
    explanation = "Download error happened!\nException: unknown";
  }
  const auto failure = FailureOf(error);
  if (!quiet)
    engine::Log::Warning("The download of {} failed: {}", engine::Url::Redact(c.file->DownloadUrl), explanation);
  {
    std::lock_guard lock(c.shared->m);
    c.shared->missing.push_back(c.file);
    c.file->Failed = true;
    if (!quiet) c.file->Failure = failure;
    if (!quiet) c.shared->retry.emplace(engine::Url::Redact(c.file->DownloadUrl), 3);
    c.file->IsFinished = true;
  }
  // Plain English, no localized text: this runs on a pool thread.
  if (!quiet) telemetry::ErrorManager::Report(reported, explanation);
}

}  // namespace

// Hands one file to its manager, or settles it at once when it cannot be fetched. The lock ends
// before the queue call, since the callbacks take the lock themselves.
void ExperienceDownloaderHelper::StartFile(const std::shared_ptr<DownloadingFile>& file) {
  {
    std::lock_guard lock(filesMutex());
    // Slide shows already replaced by their images stop here.
    if (file->IsFinished) return;
    // A file without an address (or a name no file may take) is settled as failed at once,
    // so the download ends instead of waiting for it for ever.
    if (file->DownloadUrl.empty() || file->Failed) {
      file->Failed = true;
      MissingResources.push_back(file);
      file->IsFinished = true;
      return;
    }
    started_.insert(file.get());
  }
  FileContext c{shared_, file, WorkspaceId(), InstanceId};
  DownloadManager& manager = IsVideo(*file) ? *videoDownloadManager : *downloadManager;
  // Each callback owns a copy of the context and none captures the helper itself.
  manager.AddToDownloadQueue(
      file->DownloadUrl, file->LocalPath, [c](int retry) { OnSuccess(c, retry); },
      [c](std::optional<std::int64_t> total, std::int64_t received, std::optional<double>) {
        OnProgress(c, total, received);
      },
      [c](std::exception_ptr e) { OnError(c, e); });
}

void ExperienceDownloaderHelper::StartDownloadWatch() {
  // The steady clock is not affected when the device's time is changed during a download.
  watchStart_ = std::chrono::steady_clock::now();
  watchElapsed_ = 0;
}

double ExperienceDownloaderHelper::StopWatchAndGetTime() {
  // Time is added only while the watch runs, so a second call returns the same value: stopped
  // after 12.5 seconds, it gives 12.5 each time until the next start.
  if (watchStart_) {
    watchElapsed_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - *watchStart_).count();
    watchStart_.reset();
  }
  return watchElapsed_;
}

void ExperienceDownloaderHelper::CancelTransfers() {
  // Can be called repeatedly, and before any transfer has begun, when there is no source yet.
  if (cancellationSource && !cancellationSource->IsCancellationRequested()) cancellationSource->Cancel();
}

// Cancels, then waits file by file for the transfers to let go before deleting what they left. The
// helper must outlive the routine, which reads its members after each frame.
engine::Routine ExperienceDownloaderHelper::CancelDownloads(std::function<void()> reset) {
  CancelTransfers();
  // Indices: files may be added to the map while the routine waits (the slide images).
  for (size_t i = 0; i < FilesToDownload.size(); ++i) {
    auto file = FilesToDownload.Items()[i].second;
    auto finished = [this, file] {
      std::lock_guard lock(filesMutex());
      return file->IsFinished;
    };
    // A file that had finished before its turn keeps its copy on disk; only those still running
    // here are deleted.
    if (finished()) continue;
    while (!finished()) {
      // Repeated each frame because AddAllFilesToDownloadQueue may have created a new source since
      // the previous call.
      CancelTransfers();
      co_await engine::NextFrame{};
    }
    if (!file->LocalPath.empty() && Exists(file->LocalPath)) RemoveQuietly(file->LocalPath);
  }
  // Last on purpose: the callback may drop the download, and no member is used after it.
  if (reset) reset();
}

void ExperienceDownloaderHelper::Dispose() {
  // A download dropped by its owner stops its transfers: nobody would read their results.
  CancelTransfers();
  // The managers exist only once the queue has been filled, so a helper dropped earlier has none
  // to dispose of. Cancelling comes first, so the transfers are already told to stop.
  if (downloadManager) downloadManager->Dispose();
  if (videoDownloadManager) videoDownloadManager->Dispose();
}

// Passing an empty function brings back the device's own figure.
void ExperienceDownloaderHelper::SetAvailableSpaceSource(std::function<std::int64_t()> source) {
  std::lock_guard lock(SpaceMutex());
  SpaceSource() = std::move(source);
}

std::int64_t ExperienceDownloaderHelper::AvailableSpaceInKb() {
  std::function<std::int64_t()> source;
  {
    std::lock_guard lock(SpaceMutex());
    // Copied under the lock and called outside it, so a source that is slow, or that itself sets a
    // new source, cannot block on this mutex.
    source = SpaceSource();
  }
  return source ? source() : StorageHelper::GetAvailableSpaceInKb();
}

}  // namespace content
