#include "content/migration/DecompressAssetsFiles.h"

namespace content {

bool DecompressAssetsFiles::IsDecompressing = false;
int DecompressAssetsFiles::NumberOfZips = 0;
int DecompressAssetsFiles::CurrentZip = 0;
int DecompressAssetsFiles::CurrentZipFileCount = 0;
int DecompressAssetsFiles::CurrentZipFileDone = 0;

engine::Task<void> DecompressAssetsFiles::DecompressAssetsIfNeededAsync() { co_return; }

void DecompressAssetsFiles::Reset() {
  IsDecompressing = false;
  NumberOfZips = CurrentZip = CurrentZipFileCount = CurrentZipFileDone = 0;
}

}  // namespace content
