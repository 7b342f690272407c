#pragma once
// Videos without files or decoding, for tests: sources are registered by path with their size,
// rate and length. A session is ready after `prepareFrames` polls of its status (one per player
// Update, so on the engine clock), or fails with `error`. Frame i has every Y byte i % 256 (and
// neutral chroma), so a test can read which frame a texture holds. Seeks and loops are exact and
// immediate. An unregistered path fails as a missing file would.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/video/VideoSession.h"

namespace engine {

struct FakeVideo {
  int width = 64, height = 32;
  double frameRate = 30;
  int frames = 90;
  int prepareFrames = 1;
  std::string error;  // non-empty: opening fails with it
};

class FakeVideoBackend : public VideoBackend {
 public:
  std::string name() const override { return "fake"; }
  void Register(const std::string& path, FakeVideo video);
  std::unique_ptr<VideoSession> Open(const VideoSource& source) override;

 private:
  std::mutex m_;
  std::map<std::string, FakeVideo> videos_;
};

}  // namespace engine
