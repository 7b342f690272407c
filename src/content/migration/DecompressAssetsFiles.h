#pragma once
// The extraction of packaged experience archives ("*.zip" in the packaged-assets folder, entries
// relative to the experiences folder) into the experiences folder, with the progress the loading
// page reads each frame.
//
// Invariants:
//   1. Nothing is written outside the target folder: entries that are absolute, hold a ".."
//      part, a backslash or a drive letter, or are links, are refused (logged and skipped).
//   2. An archive is extracted into a staging folder beside the target folder and only then moved
//      into place, an experience folder in one rename; a process killed part-way leaves no
//      half experience in the target folder, and the next start begins the archive again.
//   3. Existing files in the target folder are never overwritten.
//   4. An archive whose size and modification time were recorded after a complete extraction
//      (the "ExtractedPackages.json" record beside the target folder) is not read again while
//      the experience folders it brought are there. It is recorded only once its samples are
//      in the catalogue (a start without a catalogue records nothing).
//   5. An archive that cannot be read is reported once and recorded as broken: the other
//      archives are extracted, and later starts skip it until the file changes.
// The main thread runs the steps and owns the counters; each entry's copy runs on the I/O pool,
// which touches nothing but the archive handle and the output file while the main thread waits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/core/Task.h"

namespace engine {
class PackagedAssets;
}

namespace content {

struct DecompressAssetsFiles {
  static bool IsDecompressing;
  static int NumberOfZips;
  static int CurrentZip;
  static std::int64_t CurrentZipFileCount;
  static int CurrentZipFileDone;

  // Entries are copied in chunks of this size, so a large video never sits whole in memory.
  static constexpr std::size_t _bufferSize = 8388608;
  static constexpr const char* StampFileName = "ExtractedPackages.json";
  static constexpr const char* StagingFolderName = "ExtractingPackages";

  // Extracts every packaged archive, in name order, into the experiences folder.
  static engine::Task<void> DecompressAssetsIfNeededAsync();
  // The packaged-assets folder, or none when it does not exist.
  static std::optional<std::string> GetExtraPackageDir();
  // Extracts one archive into targetDirectory (see the invariants); a broken archive, a failed
  // read or write ends the task with that error and leaves the target folder as it was.
  static engine::Task<void> ExtractZipFileAsync(std::string zipFileName, std::string targetDirectory);

  // The experience ids that the packaged archives brought (read from the record of extracted
  // packages): they are never deleted because a server does not list them.
  static std::set<std::string> PackagedExperienceIds();

  // Whether an archive entry's name may be written below the target folder.
  static bool IsSafeEntryName(const std::string& name);

  // Where the archives come from; the resources' packages folder unless a test sets another.
  static void SetPackagedAssets(std::shared_ptr<const engine::PackagedAssets> assets);
  static void Reset();
};

}  // namespace content
