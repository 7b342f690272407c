#pragma once
// The media thumbnails of the edited experience. A media's thumbnail is found in the
// experience's "Thumbnails" folder or downloaded once (the media address with the element
// "Thumbnail"); the cards waiting for it are told when it has arrived.
//
// Per media: no status -> (file on the device) Downloaded; no status -> (online, no file)
// Downloading -> (download succeeded) Downloaded, or (download failed) no status again, so the
// next request tries once more. While offline nothing is recorded.
//
// Invariants:
//   - Main thread only. The download manager's callbacks run on pool threads; they only post
//     to the main thread, where the maps live. A posted completion finds the manager through a
//     weak link and its generation: after Reset or destruction it does nothing.
//   - A media is downloaded at most once per generation however many cards ask; the waiting
//     actions run once, in request order, after the manager's own record.
//   - Reset and destruction cancel the downloads under way; a download lands under a temporary
//     name and takes the thumbnail's name only when complete, so a card never reads half a file.
//   - The bearer token is read for each request (the in-use identity of that moment).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/image/Image.h"
#include "engine/math/Color.h"

namespace content {
class DownloadManager;
}
namespace engine {
class Sprite;
}
namespace model {
class Resource;
}

namespace editor {

class ThumbnailManager {
 public:
  enum class DownloadStatus { Downloading = 0, Downloaded = 1 };
  using Action = std::function<void()>;

  static constexpr int ConcurrentDownloads = 10;
  static constexpr int TimeoutSeconds = 60;
  // A stored thumbnail larger than this, in bytes or pixels a side, is not shown.
  static constexpr std::int64_t MaxThumbnailBytes = 4 * 1024 * 1024;
  static constexpr int MaxThumbnailSide = 2048;

  ThumbnailManager();
  ~ThumbnailManager();
  ThumbnailManager(const ThumbnailManager&) = delete;
  ThumbnailManager& operator=(const ThumbnailManager&) = delete;

  // The edited experience's id (default: the current experience component's) and whether the
  // application is online (default: the shell's view).
  std::function<std::optional<std::string>()> currentExperienceId;
  std::function<bool()> isOnline;

  // Makes sure the media's thumbnail is or will be on the device; onThumbnailDownloaded runs on
  // the main thread once a download of it succeeds (never for a thumbnail already stored).
  void StartDownloadMediaThumbnailIfNecessary(const model::Resource& media, Action onThumbnailDownloaded);
  // Runs the media's waiting actions in order and forgets them.
  void ExecuteAllActionsForMedia(const std::string& mediaId);
  // Forgets every path and status and cancels the downloads under way.
  void Reset();

  const std::map<std::string, std::string>& ThumbnailsLocalPaths() const { return thumbnailsLocalPaths_; }
  std::optional<DownloadStatus> Status(const std::string& mediaId) const;
  // The address of a media's thumbnail (none for media without one).
  static std::optional<std::string> ThumbnailUrl(const std::string& experienceId, const model::Resource& media);
  // The picture of a stored thumbnail; none when the file is missing, empty, undecodable or
  // oversized (the card then keeps its default picture).
  static std::shared_ptr<engine::Sprite> LoadThumbnailSprite(const std::string& path);
  // The file read and decoded (any thread); none like LoadThumbnailSprite.
  static std::optional<engine::ImageData> ReadThumbnail(const std::string& path);

  // A thumbnail made ready for its texture off the main thread: rows bottom first, as a texture
  // keeps them, and no larger than the card shows it.
  struct Pixels {
    int width = 0, height = 0;
    std::vector<engine::Color32> rows;
  };
  // Read, decoded and shrunk to cover shownWidth x shownHeight pixels with the picture's own
  // aspect (a side of 0: no limit; a smaller picture is never enlarged). Any thread.
  static std::optional<Pixels> PrepareThumbnail(const std::string& path, int shownWidth, int shownHeight);
  // The picture made of them (main thread): the texture takes the rows as they are.
  static std::shared_ptr<engine::Sprite> ThumbnailSprite(Pixels pixels, const std::string& name);

  content::DownloadManager& downloadManager();

  // A thumbnail file prepared on the I/O pool (PrepareThumbnail), polled from the main thread:
  // pixels are written before done is set and taken only after it.
  struct Read {
    std::atomic<bool> done{false};
    std::optional<Pixels> pixels;
  };
  // Starts preparing path for a picture shown at shownWidth x shownHeight pixels; the manager
  // waits for the reads under way when it goes, so none outlives the storage it reads.
  std::shared_ptr<Read> StartRead(const std::string& path, int shownWidth = 0, int shownHeight = 0);

  // Thumbnails read from disk become pictures (a texture upload each) this many a frame, shared
  // by every card of the window, so thumbnails that land together never make one long frame.
  static constexpr int LoadsPerFrame = 1;
  // Whether a card may load its picture this frame (and counts it).
  bool TakeLoadTurn();

 private:
  struct Life;
  void Finished(const std::string& mediaId, std::uint64_t generation, bool succeeded);

  // The current experience's thumbnail folder and the files it held when first asked, read
  // once: a card then costs no file-system call on the main thread while the pool writes there.
  struct StoredThumbnails {
    std::string experienceId;
    std::string folder;
    std::unordered_set<std::string> files;
  };
  const StoredThumbnails* StoredFor(const std::string& experienceId);
  std::optional<StoredThumbnails> stored_;

  std::map<std::string, std::string> thumbnailsLocalPaths_;
  std::map<std::string, DownloadStatus> checkedMediaStatus_;
  std::map<std::string, std::vector<Action>> actionsToExecuteOnceDownloaded_;
  std::unique_ptr<engine::CancellationTokenSource> cancel_;
  std::unique_ptr<content::DownloadManager> downloadManager_;
  std::shared_ptr<Life> life_;
  std::uint64_t generation_ = 0;
  struct Reads;
  std::shared_ptr<Reads> reads_;
  std::uint64_t loadFrame_ = ~0ull;
  int loadsThisFrame_ = 0;
};

}  // namespace editor
