#pragma once
// The extraction of packaged experience archives into the experiences folder, with the progress
// the loading page reads each frame. Main thread only.
#include "engine/core/Task.h"

namespace content {

struct DecompressAssetsFiles {
  static bool IsDecompressing;
  static int NumberOfZips;
  static int CurrentZip;
  static int CurrentZipFileCount;
  static int CurrentZipFileDone;

  // Extracts the packaged experiences when needed (none are packaged yet).
  static engine::Task<void> DecompressAssetsIfNeededAsync();
  static void Reset();
};

}  // namespace content
