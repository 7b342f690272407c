#include "content/download/DownloadQueue.h"

#include "app/Config.h"

namespace content {

void DownloadQueue::Start() { app::Config::downloadQueue = this; }

void DownloadQueue::OnDestroy() {
  if (app::Config::downloadQueue.get() == this) app::Config::downloadQueue.reset();
}

}  // namespace content
