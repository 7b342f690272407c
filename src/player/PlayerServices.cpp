#include "player/PlayerServices.h"


#include "content/storage/PathGuard.h"
#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"

namespace player {

void SystemUrlOpener::Open(const std::string& url) {
  if (!content::PathGuard::IsWebUrl(url)) return;
  // The platform opener: no shell, stricter text checks, and the child is reaped.
  engine::XdgUrlOpener opener;
  opener.OpenURL(url);
}

}  // namespace player
