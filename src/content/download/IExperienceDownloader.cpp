#include "content/download/IExperienceDownloader.h"

namespace content {

// A download with no transfers of its own has nothing to wait for.
engine::Routine IExperienceDownloader::CancelDownload(std::function<void()> reset) {
  if (reset) reset();
  co_return;
}

}  // namespace content
