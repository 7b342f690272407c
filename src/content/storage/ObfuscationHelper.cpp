/*
 * Stores files behind a head of BlockOffsetSize random bytes and takes the head off again on
 * reading. Nothing in a file tells whether it has a head; the experience's metadata row does, with
 * one status for the media of all its languages and one for its home picture, so status and file
 * must change together. Media are marked only while none are stored, whereas a plain picture is
 * rewritten, even during a read. The feature flag controls new marking only, so files already
 * marked stay readable when it is off.
 */
#include "content/storage/ObfuscationHelper.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "content/db/Databases.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"

namespace content::ObfuscationHelper {

namespace fs = std::filesystem;

namespace {

// Guards g_flagCheck.
std::mutex g_flagMutex;
std::function<bool()> g_flagCheck;

// An empty id or no current database gives no row, which callers take as "not padded".
std::optional<ExperienceMetadata> Row(const std::string& experienceId) {
  if (experienceId.empty()) return std::nullopt;
  auto db = Databases::Current();
  if (!db) return std::nullopt;
  return db->ExperienceMetadataTable().GetElement(experienceId);
}

bool IsPadded(ObfuscationStatus s) { return s == ObfuscationStatus::PaddingObfuscation; }

// Undoes MediaHelper::GetThumbnailPath: ".../abc._jpg" gives the experience id "abc".
std::string ThumbnailId(const std::string& filePath) { return fs::path(filePath).stem().string(); }

bool IsThumbnailPath(const std::string& path) {
  // The second comparison rules out the thumbnails folder itself, so only paths below it count.
  return !path.empty() && PathGuard::IsInside(StorageHelper::ThumbnailsDirectory(), path) &&
         fs::absolute(path).lexically_normal() != fs::absolute(StorageHelper::ThumbnailsDirectory()).lexically_normal();
}

// Any media file in any folder of the experience (the documents beside them do not count).
bool HasStoredMedia(const std::string& experienceId) {
  std::error_code ec;
  for (fs::directory_iterator it(StorageHelper::ExperiencesDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // The link's own status is asked for, so linked folders are not followed or counted.
    if (!fs::is_directory(it->symlink_status(sec)) || sec) continue;
    std::string name = it->path().filename().string();
    // Folders "abc" and "abc_fr" both belong to experience "abc", so every language is searched.
    if (StorageHelper::ParseExpIdLang(name).first != experienceId) continue;
    for (fs::directory_iterator sub(it->path(), ec), subEnd; !ec && sub != subEnd; sub.increment(ec)) {
      if (!fs::is_directory(sub->symlink_status(sec)) || sec) continue;
      for (fs::recursive_directory_iterator f(sub->path(), ec), fEnd; !ec && f != fEnd; f.increment(ec))
        if (fs::is_regular_file(f->symlink_status(sec)) && !sec) return true;
    }
  }
  return false;
}

// False means the flag is off and the status was left alone.
bool MarkThumbnailPadded(const std::string& experienceId) {
  if (!CanObfuscateWithFeatureFlag()) return false;
  Databases::Get().ExperienceMetadataTable().SetThumbnailFileStorageStatus(experienceId, ObfuscationStatus::PaddingObfuscation);
  return true;
}

// Writes pad + the plain file to a temporary file beside it; returns its path.
fs::path PaddedCopy(const std::string& filePath) {
  auto content = AtomicFile::ReadAllBytes(filePath);
  auto pad = MakeBlockOffset();
  std::vector<std::uint8_t> bytes(pad.begin(), pad.end());
  bytes.insert(bytes.end(), content.begin(), content.end());
  // The copy lies in the same folder, so the later rename stays on one volume and can replace the
  // original in one step.
  fs::path tmp = CreateFilePathWithSuffix(filePath, "_obfuscated");
  AtomicFile::WriteAllBytes(tmp, bytes);
  return tmp;
}

}  // namespace

bool CanObfuscateWithFeatureFlag() {
  std::function<bool()> check;
  {
    std::lock_guard lock(g_flagMutex);
    // Copied under the lock but called after it is released, so a check that is slow or itself
    // sets a new check cannot block on this mutex.
    check = g_flagCheck;
  }
  return check && check();
}

void SetFeatureFlagCheck(std::function<bool()> check) {
  std::lock_guard lock(g_flagMutex);
  g_flagCheck = std::move(check);
}

void ResetForTests() { SetFeatureFlagCheck(nullptr); }

void SetMediaFileStorageStatusToPaddingObfuscation(const std::string& experienceId) {
  if (!CanObfuscateWithFeatureFlag()) return;
  auto row = Row(experienceId);
  if (!row || IsPadded(row->MediaFileStorageStatus)) return;
  // The status covers every language: switching it while one lies on the device plain would
  // cut the head off that language's files.
  if (HasStoredMedia(experienceId)) return;
  Databases::Get().ExperienceMetadataTable().SetMediaFileStorageStatus(experienceId, ObfuscationStatus::PaddingObfuscation);
}

// A stored picture whose row says plain is rewritten with a head. In other cases, such as no file
// yet, only the status is set, and a picture written later gets its head through the status check.
bool SetThumbnailFileStorageStatusToPaddingObfuscation(const std::string& experienceId) {
  auto row = Row(experienceId);
  bool wasPlain = row && row->ThumbnailFileStorageStatus == ObfuscationStatus::None;
  std::string path = MediaHelper::GetThumbnailPath(experienceId);
  bool storedPlain = wasPlain && fs::exists(path);
  if (!storedPlain) return MarkThumbnailPadded(experienceId);
  if (!CanObfuscateWithFeatureFlag()) return false;
  // A plain picture already stored is padded along with its status, so it stays readable.
  fs::path tmp = PaddedCopy(path);
  // Follows the copy, so a failed read or write leaves the status and the picture as they were.
  MarkThumbnailPadded(experienceId);
  fs::rename(tmp, path);
  return true;
}

// Looks at the row and not at the flag, because files stored with a head need it removed whatever
// the flag says now.
bool CanObfuscateWithMediaDatabase(const std::string& experienceId) {
  auto row = Row(experienceId);
  return row && IsPadded(row->MediaFileStorageStatus);
}

// More than a query: a plain picture may be rewritten here when the flag allows it. True then
// means the file now has a head, so content read before the call must not be used with the answer.
bool CanObfuscateWithThumbnailDatabase(const std::string& filePath) {
  if (filePath.empty()) return false;
  auto row = Row(ThumbnailId(filePath));
  if (!row) return false;
  if (IsPadded(row->ThumbnailFileStorageStatus)) return true;
  if (row->ThumbnailFileStorageStatus != ObfuscationStatus::None) return false;
  return RewriteNonObfuscatedThumbnail(*row, filePath);
}

std::string GetExperienceIdFromMediaPath(const std::string& mediaPath) {
  const std::string root = StorageHelper::ExperiencesDirectory();
  if (mediaPath.empty() || !PathGuard::IsInside(root, mediaPath)) return "";
  // Compares the paths as text, so the file need not exist. "<experiences>/abc_fr/Gradient/x.png"
  // becomes "abc_fr/Gradient/x.png", whose first part gives "abc".
  fs::path rel = fs::absolute(mediaPath).lexically_normal().lexically_relative(fs::absolute(root).lexically_normal());
  if (rel.empty() || rel == ".") return "";
  std::string first = rel.begin()->string();
  if (first.empty() || first == "..") return "";
  return StorageHelper::ParseExpIdLang(first).first;
}

bool IsPaddedPath(const std::string& localPath) {
  if (IsThumbnailPath(localPath)) {
    auto row = Row(ThumbnailId(localPath));
    return row && IsPadded(row->ThumbnailFileStorageStatus);
  }
  return CanObfuscateWithMediaDatabase(GetExperienceIdFromMediaPath(localPath));
}

std::array<std::uint8_t, BlockOffsetSize> MakeBlockOffset() {
  static std::atomic<std::uint64_t> counter{0};
  // The counter and the thread id keep two calls within the same clock tick from sharing a seed.
  // The bytes need not be repeatable, since readers skip the head by its length alone.
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                       (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                       std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::mt19937_64 gen(seed);
  std::array<std::uint8_t, BlockOffsetSize> pad{};
  // Eight bytes are filled per step, so BlockOffsetSize must be a multiple of 8 or the last step
  // would write past the array.
  for (size_t i = 0; i < pad.size(); i += 8) {
    std::uint64_t v = gen();
    for (size_t k = 0; k < 8; ++k) pad[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return pad;
}

// Must run before any content is written, because readers expect the head at the very start.
void WriteBlockOffset(std::ostream& fileStream) {
  auto pad = MakeBlockOffset();
  fileStream.write(reinterpret_cast<const char*>(pad.data()), static_cast<std::streamsize>(pad.size()));
  if (!fileStream) throw std::runtime_error("Cannot write the file head");
}

std::vector<std::uint8_t> GetBlockOffsetWithDatabaseCheck(const std::string& localPath) {
  if (!IsPaddedPath(localPath)) return {};
  auto pad = MakeBlockOffset();
  return {pad.begin(), pad.end()};
}

void WriteBlockOffsetWithDatabaseCheck(std::ostream& fileStream, const std::string& localPath) {
  if (IsPaddedPath(localPath)) WriteBlockOffset(fileStream);
}

bool RewriteNonObfuscatedThumbnail(const ExperienceMetadata& experienceMetadata, const std::string& thumbnailPath) {
  if (thumbnailPath.empty() || experienceMetadata.ThumbnailFileStorageStatus != ObfuscationStatus::None) return false;
  // Tested before the copy, so no work is done on the disk while the flag is off.
  if (!CanObfuscateWithFeatureFlag()) return false;
  // The padded copy is made first so the status and the file change as close together as possible.
  fs::path tmp = PaddedCopy(thumbnailPath);
  if (!MarkThumbnailPadded(experienceMetadata.ExperienceId)) {
    std::error_code ec;
    // Reached when the flag went off after the first test. The picture is still plain, so the copy
    // is dropped, and a failure to delete it does not hide the result.
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, thumbnailPath);
  return true;
}

// Neither checks nor changes the status: the caller must do both, and a second call would put a
// second head before the first.
void RewriteNonObfuscatedFile(const std::string& filePath) {
  fs::path tmp = PaddedCopy(filePath);
  fs::rename(tmp, filePath);
}

std::string CreateFilePathWithSuffix(const std::string& previousFilePath, const std::string& suffix) {
  fs::path p(previousFilePath);
  fs::path out = p.parent_path() / (p.stem().string() + suffix + p.extension().string());
  return out.string();
}

std::vector<std::uint8_t> ReadAllBytesFromFile(const std::string& localPath) {
  // Must come before the read, because the thumbnail check may rewrite the file. Plain bytes read
  // earlier would then lose their real beginning below.
  bool padded = IsThumbnailPath(localPath) ? CanObfuscateWithThumbnailDatabase(localPath) : IsPaddedPath(localPath);
  auto bytes = AtomicFile::ReadAllBytes(localPath);
  return padded ? GetFileBytesWithoutOffset(bytes) : bytes;
}

// A file exactly as long as the head gives an empty result; a shorter one throws.
std::vector<std::uint8_t> GetFileBytesWithoutOffset(const std::vector<std::uint8_t>& fileBytes) {
  if (fileBytes.size() < static_cast<size_t>(BlockOffsetSize))
    throw std::length_error("A padded file is shorter than its head");
  return {fileBytes.begin() + BlockOffsetSize, fileBytes.end()};
}

// Gives null for a missing file, one shorter than its head, or bytes that are no picture. Other
// read failures still reach the caller as exceptions.
std::shared_ptr<engine::Texture2D> LoadTexture(const std::string& filePath) {
  if (!fs::exists(filePath)) return nullptr;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadAllBytesFromFile(filePath);
  } catch (const std::length_error&) {
    return nullptr;  // a padded file too short to hold a picture
  }
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  if (!texture->TryLoadImage(bytes)) return nullptr;
  texture->name = fs::path(filePath).filename().string();
  return texture;
}

// The path and the handle are taken by value because the routine outlives the call that starts it.
engine::Routine LoadThumbnailTexture(std::string localThumbnailPath, engine::Handle<engine::Image> thumbnailObject) {
  if (!fs::exists(localThumbnailPath)) co_return;
  // The status is settled first (a plain picture may be re-padded), then the content is read.
  auto texture = LoadTexture(localThumbnailPath);
  co_await engine::NextFrame();
  // The handle is tested after the wait, since the image may have gone during that frame.
  if (!texture || !thumbnailObject) co_return;
  auto sprite = engine::Sprite::Create(texture, engine::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
                                       engine::Vector2(0, 0));
  thumbnailObject->set_sprite(sprite);
}

// The number of bytes to skip in each of the experience's media files.
int GetFileOffsetSizeInBytes(const std::string& experienceId) {
  return CanObfuscateWithMediaDatabase(experienceId) ? BlockOffsetSize : 0;
}

// Gives the size without the head, so a padded file of BlockOffsetSize + 5000 bytes counts as
// 5000. The status decides, not the file itself.
std::int64_t ComputeMediaSizeInBytes(std::int64_t sizeInBytes, const std::string& localPath) {
  return IsPaddedPath(localPath) ? sizeInBytes - BlockOffsetSize : sizeInBytes;
}

std::int64_t ComputeSupposedMediaSizeInKb(std::int64_t sizeInBytes, const std::string& localPath) {
  std::int64_t media = IsPaddedPath(localPath) ? sizeInBytes - BlockOffsetSize : sizeInBytes;
  // Whole kilobytes, rounded down: 2047 bytes of media give 1.
  return media / 1024;
}

}  // namespace content::ObfuscationHelper
