/*
 * Finds, downloads and decodes the thumbnails of an experience's media. A request looks at the
 * known status, then at the files already stored, and only then queues a download, whose
 * completion is posted to the main thread and runs the actions waiting for that media. Files are
 * decoded and shrunk on the I/O pool through StartRead, and ThumbnailSprite turns the resulting
 * pixels into a sprite. The status, path and action maps have no lock, so requests belong on the
 * main thread too. Reset forgets it all and raises generation_, which makes completions of earlier
 * downloads count for nothing.
 */
#include "editor/panel/ThumbnailManager.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "common/ServerUrls.h"
#include "content/download/DownloadManager.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ThreadPool.h"
#include "engine/core/Time.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "identity/IdentityEvents.h"
#include "model/Resource.h"
#include "player/ExperienceScript.h"

namespace editor {

namespace fs = std::filesystem;

namespace {
std::shared_ptr<engine::Sprite> WholeSprite(const std::shared_ptr<engine::Texture2D>& texture) {
  return engine::Sprite::Create(
      texture, engine::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
      engine::Vector2(0.5f, 0.5f));
}
}  // namespace

// What a posted completion holds: the manager while it lives (cleared by its destructor).
struct ThumbnailManager::Life {
  ThumbnailManager* manager = nullptr;
};

ThumbnailManager::ThumbnailManager() : life_(std::make_shared<Life>()) {
  life_->manager = this;
  // Either callable may be empty: without currentExperienceId no thumbnail is requested, and
  // without isOnline the download goes ahead.
  currentExperienceId = []() -> std::optional<std::string> {
    if (player::ExperienceScript* experience = app::Config::experienceScript.get()) return experience->CurrentExperienceId;
    return std::nullopt;
  };
  isOnline = [] { return identity::IdentityEvents::IsOnline(); };
}

// The reads under way on the pool.
struct ThumbnailManager::Reads {
  // Guards running; idle is notified after each decrement, for the destructor that waits for zero.
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

ThumbnailManager::~ThumbnailManager() {
  // Cleared first, so a completion that is already posted finds no manager and does nothing.
  life_->manager = nullptr;
  if (cancel_) cancel_->Cancel();
  if (downloadManager_) downloadManager_->Dispose();
  if (reads_) {
    std::unique_lock lock(reads_->mutex);
    // Blocks until the reads begun by StartRead have finished, so destruction can take as long as
    // the slowest of them.
    reads_->idle.wait(lock, [&] { return reads_->running == 0; });
  }
}

// Returns at once; the caller keeps the Read and looks at its done flag later. Done with empty
// pixels means that the file could not be shown.
std::shared_ptr<ThumbnailManager::Read> ThumbnailManager::StartRead(const std::string& path, int shownWidth,
                                                                   int shownHeight) {
  if (!reads_) reads_ = std::make_shared<Reads>();
  auto read = std::make_shared<Read>();
  {
    std::lock_guard lock(reads_->mutex);
    // Counted before Submit, so that the destructor also waits for a read that is queued but has
    // not begun.
    ++reads_->running;
  }
  // The task has its own shared pointers: read survives a caller that drops it, and the mutex and
  // condition variable survive the manager while the task is leaving them.
  engine::ThreadPool::SharedIo().Submit([read, reads = reads_, path, shownWidth, shownHeight] {
    read->pixels = PrepareThumbnail(path, shownWidth, shownHeight);
    // The release store publishes pixels: a thread that loads done with acquire and sees true may
    // read them without a lock. Nothing may write to pixels after this.
    read->done.store(true, std::memory_order_release);
    std::lock_guard lock(reads->mutex);
    --reads->running;
    reads->idle.notify_all();
  });
  return read;
}

content::DownloadManager& ThumbnailManager::downloadManager() {
  if (!downloadManager_) {
    // Created on first use, and again after a Reset, together with a new token source because a
    // cancelled one cannot be used again.
    cancel_ = std::make_unique<engine::CancellationTokenSource>();
    downloadManager_ =
        std::make_unique<content::DownloadManager>(ConcurrentDownloads, TimeoutSeconds, cancel_->Token(), true);
  }
  return *downloadManager_;
}

// Empty for media that was not requested, whose request could not start, or whose download failed.
std::optional<ThumbnailManager::DownloadStatus> ThumbnailManager::Status(const std::string& mediaId) const {
  auto it = checkedMediaStatus_.find(mediaId);
  if (it == checkedMediaStatus_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ThumbnailManager::ThumbnailUrl(const std::string& experienceId, const model::Resource& media) {
  auto type = media.ParsedType();
  if (!type || *type == model::ResourceType::Object3D) return std::nullopt;
  auto settings = app::Config::settings();
  const bool classroom = settings && settings->IsClassroomContext();
  const std::string format = identity::ServerUrls::GetUrlFormat(identity::ApiUrl::GetMedia, classroom);
  // The arguments are positional and must keep this order. The id and the name are encoded since
  // they are free text, and a missing name becomes an empty one.
  std::string url = content::MediaHelper::FormatIndexed(
      format, {content::MediaHelper::UrlEncode(experienceId, false), model::ResourceTypeName(*type), "Thumbnail",
               content::MediaHelper::UrlEncode(media.Name.value_or(""), false)});
  // A slide show's thumbnail is its first slide's.
  if (*type == model::ResourceType::Slideshow) url += classroom ? "_slideIndex_0" : "&slideIndex=0";
  return url;
}

// The callback runs only after a successful download. For a file already on disk the status is
// Downloaded on return and the callback is dropped, so callers must check the status as well. A
// request that cannot start, for instance offline or without an experience, leaves no status, and
// a later call tries again.
void ThumbnailManager::StartDownloadMediaThumbnailIfNecessary(const model::Resource& media,
                                                              Action onThumbnailDownloaded) {
  auto type = media.ParsedType();
  if (!type || *type == model::ResourceType::Object3D) return;
  const std::optional<std::string> id = media.Id();
  if (!id || id->empty()) return;
  const std::string mediaId = *id;

  // Requests for the same media share one download: three cards asking while it runs add three
  // callbacks and no further transfer.
  if (auto status = Status(mediaId)) {
    if (*status == DownloadStatus::Downloading && onThumbnailDownloaded)
      actionsToExecuteOnceDownloaded_[mediaId].push_back(std::move(onThumbnailDownloaded));
    return;
  }

  const std::optional<std::string> experienceId = currentExperienceId ? currentExperienceId() : std::nullopt;
  if (!experienceId || experienceId->empty()) return;
  std::string localPath;
  const StoredThumbnails* stored = nullptr;
  try {
    stored = StoredFor(*experienceId);
    localPath = content::MediaHelper::LocalMediaThumbnailPathIn(stored->folder, mediaId);
  } catch (const std::exception& e) {
    // An id that cannot name a file inside the folder gets no thumbnail.
    engine::Log::Warning("No thumbnail for media {}: {}", mediaId, e.what());
    return;
  }

  // The cached listing is asked first, so a thumbnail that was never stored costs no file access
  // here.
  if (stored->files.count(fs::path(localPath).filename().string())) {
    std::error_code ec;
    // On failure file_size returns the largest possible value, which passes the > 0 test; ec is
    // therefore checked after it.
    if (fs::is_regular_file(localPath, ec) && fs::file_size(localPath, ec) > 0 && !ec) {
      thumbnailsLocalPaths_[mediaId] = localPath;
      checkedMediaStatus_[mediaId] = DownloadStatus::Downloaded;
      return;
    }
    fs::remove(localPath, ec);  // an empty file is fetched again
  }

  if (isOnline && !isOnline()) return;
  auto url = ThumbnailUrl(*experienceId, media);
  if (!url) return;

  checkedMediaStatus_[mediaId] = DownloadStatus::Downloading;
  auto& waiting = actionsToExecuteOnceDownloaded_[mediaId];
  waiting.clear();
  // Must stay first in the list: the callers' actions run after it and can rely on the path and
  // the Downloaded status. Capturing this is sound because the action is stored in the manager and
  // run by it.
  waiting.push_back([this, mediaId, localPath, experience = *experienceId] {
    thumbnailsLocalPaths_[mediaId] = localPath;
    checkedMediaStatus_[mediaId] = DownloadStatus::Downloaded;
    // The listing may belong to another experience by now; the name is added only if it still
    // matches.
    if (stored_ && stored_->experienceId == experience) stored_->files.insert(fs::path(localPath).filename().string());
  });
  if (onThumbnailDownloaded) waiting.push_back(std::move(onThumbnailDownloaded));

  std::weak_ptr<Life> weak = life_;
  const std::uint64_t generation = generation_;
  // The download's callbacks touch no member themselves. They post the outcome with a weak Life
  // and the generation at the time of the request, and the main thread decides whether it still
  // counts.
  auto post = [weak, mediaId, generation](bool succeeded) {
    engine::MainThread::Post([weak, mediaId, generation, succeeded] {
      auto life = weak.lock();
      if (life && life->manager) life->manager->Finished(mediaId, generation, succeeded);
    });
  };
  downloadManager().AddToDownloadQueue(
      *url, localPath, [post](int) { post(true); }, nullptr, [post](std::exception_ptr) { post(false); });
}

// Lists the folder once and keeps the result for one experience at a time. The returned pointer is
// good until a call with another id or a Reset. A folder that cannot be opened gives an empty
// list, not an exception.
const ThumbnailManager::StoredThumbnails* ThumbnailManager::StoredFor(const std::string& experienceId) {
  if (stored_ && stored_->experienceId == experienceId) return &*stored_;
  StoredThumbnails list{experienceId, content::MediaHelper::GetLocalMediaThumbnailFolder(experienceId), {}};
  std::error_code ec;
  for (fs::directory_iterator it(list.folder, ec), end; !ec && it != end; it.increment(ec))
    list.files.insert(it->path().filename().string());
  stored_ = std::move(list);
  return &*stored_;
}

void ThumbnailManager::Finished(const std::string& mediaId, std::uint64_t generation, bool succeeded) {
  if (generation != generation_) return;  // asked before a reset: its cards are gone
  if (succeeded) {
    ExecuteAllActionsForMedia(mediaId);
    return;
  }
  // Forgotten, so the next request for it tries again.
  checkedMediaStatus_.erase(mediaId);
  actionsToExecuteOnceDownloaded_.erase(mediaId);
}

void ThumbnailManager::ExecuteAllActionsForMedia(const std::string& mediaId) {
  auto it = actionsToExecuteOnceDownloaded_.find(mediaId);
  if (it == actionsToExecuteOnceDownloaded_.end()) return;
  // Taken first: an action may ask for thumbnails again.
  std::vector<Action> actions = std::move(it->second);
  actionsToExecuteOnceDownloaded_.erase(it);
  for (auto& action : actions)
    if (action) action();
}

void ThumbnailManager::Reset() {
  stored_.reset();
  checkedMediaStatus_.clear();
  thumbnailsLocalPaths_.clear();
  actionsToExecuteOnceDownloaded_.clear();
  // Cancelling cannot call back a completion that is already posted; the changed number lets
  // Finished ignore it.
  ++generation_;
  if (downloadManager_) {
    // Cancel comes before Dispose, and the token source is released only after the download
    // manager that was given its token.
    cancel_->Cancel();
    downloadManager_->Dispose();
    downloadManager_.reset();
    cancel_.reset();
  }
}

// Limits loads per frame over all callers. If LoadsPerFrame were 2, the third call in a frame
// would get false and have to ask again in a later one; the count restarts when the frame number
// changes.
bool ThumbnailManager::TakeLoadTurn() {
  const std::uint64_t frame = engine::Time::frameCount();
  if (frame != loadFrame_) {
    loadFrame_ = frame;
    loadsThisFrame_ = 0;
  }
  if (loadsThisFrame_ >= LoadsPerFrame) return false;
  ++loadsThisFrame_;
  return true;
}

std::optional<engine::ImageData> ThumbnailManager::ReadThumbnail(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0 || static_cast<std::int64_t>(size) > MaxThumbnailBytes + content::ObfuscationHelper::BlockOffsetSize)
    return std::nullopt;
  try {
    std::vector<std::uint8_t> bytes = content::ObfuscationHelper::ReadAllBytesFromFile(path);
    int width = 0, height = 0;
    // The size is read from the header before decoding, so a small file that declares a huge image
    // is refused before memory is taken for its pixels.
    engine::ImageCodec::ReadSize(bytes.data(), bytes.size(), path, width, height);
    if (width <= 0 || height <= 0 || width > MaxThumbnailSide || height > MaxThumbnailSide) return std::nullopt;
    return engine::ImageCodec::Decode(bytes, path);
  } catch (const std::exception& e) {
    engine::Log::Warning("The thumbnail {} cannot be shown: {}", path, e.what());
    return std::nullopt;
  }
}

// Uses no member of the manager, as it runs on a pool thread. A size of zero or less means that
// side sets no limit.
std::optional<ThumbnailManager::Pixels> ThumbnailManager::PrepareThumbnail(const std::string& path, int shownWidth,
                                                                           int shownHeight) {
  std::optional<engine::ImageData> image = ReadThumbnail(path);
  if (!image || image->empty()) return std::nullopt;
  // The smallest size that still covers what the card shows: more pixels are only more to
  // upload and to make mipmaps of on the main thread.
  const double scale = std::max(shownWidth > 0 ? static_cast<double>(shownWidth) / image->width : 0.0,
                                shownHeight > 0 ? static_cast<double>(shownHeight) / image->height : 0.0);
  // An 800x600 image shown at 200x200 has ratios 0.25 and 0.333; the larger one gives 267x200,
  // which covers the card. Images are never enlarged, and a scale of 0, with neither side given,
  // keeps the file's size.
  if (scale > 0 && scale < 1) {
    const int w = std::max(1, static_cast<int>(std::lround(image->width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(image->height * scale)));
    if (w < image->width || h < image->height) {
      try {
        *image = engine::ImageCodec::Resize(*image, w, h);
      } catch (const std::exception& e) {
        engine::Log::Warning("The thumbnail {} is shown at its own size: {}", path, e.what());
      }
    }
  }
  Pixels out;
  out.width = image->width;
  out.height = image->height;
  out.rows.resize(static_cast<size_t>(out.width) * out.height);
  // Copies the rows in reverse order: with a height of 3, output row 0 is source row 2. The output
  // is indexed in pixels and the source in bytes, hence the factor 4 on one side only.
  const size_t row = static_cast<size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.rows[static_cast<size_t>(y) * out.width], &image->pixels[(out.height - 1 - y) * row], row);
  return out;
}

// Takes pixels by value and moves the rows into the texture, so a caller that is finished with
// them should move them in.
std::shared_ptr<engine::Sprite> ThumbnailManager::ThumbnailSprite(Pixels pixels, const std::string& name) {
  if (pixels.width <= 0 || pixels.height <= 0) return nullptr;
  auto texture = engine::Texture2D::FromPixels(pixels.width, pixels.height, std::move(pixels.rows));
  texture->name = name;
  return WholeSprite(texture);
}

// Does the whole job on the calling thread at the file's own size, without the shrinking of
// PrepareThumbnail, and returns null when the file cannot be read as a thumbnail.
std::shared_ptr<engine::Sprite> ThumbnailManager::LoadThumbnailSprite(const std::string& path) {
  std::optional<engine::ImageData> image = ReadThumbnail(path);
  if (!image || image->empty()) return nullptr;
  auto texture = engine::Texture2D::FromImage(std::move(*image));
  texture->name = fs::path(path).filename().string();
  return WholeSprite(texture);
}

}  // namespace editor
