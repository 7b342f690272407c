#pragma once
// The HTTP client of one sink, kept while the settings stay the same so that its connections are
// reused from request to request (a pass sends hundreds); a settings change (proxy, certificates)
// gives a new one. Any thread.
#include <memory>
#include <mutex>
#include <optional>

#include "engine/net/HttpClient.h"

namespace app {
class PlayerSettings;
}

namespace telemetry {

class SinkClient {
 public:
  engine::HttpClient Get();

 private:
  std::mutex m_;
  std::shared_ptr<const app::PlayerSettings> settings_;
  std::optional<engine::HttpClient> client_;
};

}  // namespace telemetry
