#pragma once
// The media head padding. A padded file is 128 pseudo-random bytes followed by the unchanged
// media file; nothing in the file tells padded from plain, the catalogue row of its experience
// does: MediaFileStorageStatus for everything under the experience's folders in "Experiences",
// ThumbnailFileStorageStatus for its home picture in "HomePictures".
//
// Invariants:
//   - A file is padded exactly when the status that applies to its path says so, from the
//     moment it is written: statuses change only while the files they cover are absent, or
//     together with a rewrite of those files.
//   - The media status of an experience becomes padded only while none of its languages has
//     media on the device, so a language stored plain is never read with its head cut.
//   - The write hook only reads statuses (it runs on download workers); re-padding an existing
//     home picture happens on the main thread, in the readers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadata.h"
#include "content/storage/ObfuscationStatus.h"

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Texture2D;
class Image;
}

namespace content::ObfuscationHelper {

inline constexpr int BlockOffsetSize = 128;

// Whether the signed-in user holds the right that allows new padding. The identity layer
// installs the check; until then nobody holds it.
bool CanObfuscateWithFeatureFlag();
void SetFeatureFlagCheck(std::function<bool()> check);
void ResetForTests();

// Marks the experience's media padded when the right is held and none of its languages has
// media on the device yet; else nothing changes.
void SetMediaFileStorageStatusToPaddingObfuscation(const std::string& experienceId);
// Marks the home picture padded when the right is held (re-padding a plain picture already
// stored, so it stays readable); false without the right.
bool SetThumbnailFileStorageStatusToPaddingObfuscation(const std::string& experienceId);
bool CanObfuscateWithMediaDatabase(const std::string& experienceId);
// The home picture's status; a plain picture is first re-padded when the right is held.
bool CanObfuscateWithThumbnailDatabase(const std::string& filePath);
// The experience id of a path under "Experiences" ("" for any other path).
std::string GetExperienceIdFromMediaPath(const std::string& mediaPath);
// The status that applies to a path, read only (no re-pad): safe on any thread.
bool IsPaddedPath(const std::string& localPath);

// Writers.
std::array<std::uint8_t, BlockOffsetSize> MakeBlockOffset();
void WriteBlockOffset(std::ostream& fileStream);
// The pad when the path's status says padded, else nothing: what a writer puts first.
std::vector<std::uint8_t> GetBlockOffsetWithDatabaseCheck(const std::string& localPath);
void WriteBlockOffsetWithDatabaseCheck(std::ostream& fileStream, const std::string& localPath);
bool RewriteNonObfuscatedThumbnail(const ExperienceMetadata& experienceMetadata, const std::string& thumbnailPath);
// Rewrites a plain file with a pad in front, atomically.
void RewriteNonObfuscatedFile(const std::string& filePath);
// "<dir>/<stem><suffix><ext>": ".../abc._jpg" with "_obfuscated" gives ".../abc_obfuscated._jpg".
std::string CreateFilePathWithSuffix(const std::string& previousFilePath, const std::string& suffix);

// Readers.
// The content bytes: without the pad when the path's status says padded (std::length_error
// for a padded file shorter than the pad).
std::vector<std::uint8_t> ReadAllBytesFromFile(const std::string& localPath);
std::vector<std::uint8_t> GetFileBytesWithoutOffset(const std::vector<std::uint8_t>& fileBytes);
// A PNG or JPEG texture, or none when the file is missing or does not decode.
std::shared_ptr<engine::Texture2D> LoadTexture(const std::string& filePath);
// A routine (start it on a component) that puts a stored home picture into a UI image; a
// missing or undecodable picture leaves the image as it was.
engine::Routine LoadThumbnailTexture(std::string localThumbnailPath, engine::Handle<engine::Image> thumbnailObject);
// 128 when the experience's media are padded, else 0: where a video player starts reading.
int GetFileOffsetSizeInBytes(const std::string& experienceId);
// Bytes of media in a stored file of that many bytes (without the head when it is padded).
std::int64_t ComputeMediaSizeInBytes(std::int64_t sizeInBytes, const std::string& localPath);
// Whole kilobytes of media in a stored file of that many bytes.
std::int64_t ComputeSupposedMediaSizeInKb(std::int64_t sizeInBytes, const std::string& localPath);

}  // namespace content::ObfuscationHelper
