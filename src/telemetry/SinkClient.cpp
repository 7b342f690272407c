/*
 * Lends out one cached HTTP client, rebuilt when the settings pointer differs from the one it was
 * built with.
 */
#include "telemetry/SinkClient.h"

#include "common/Config.h"
#include "identity/net/HttpClientHelpers.h"

namespace telemetry {

engine::HttpClient SinkClient::Get() {
  auto settings = app::Config::settings();
  std::lock_guard lock(m_);
  if (!client_ || settings != settings_) {
    client_ = identity::HttpClientHelpers::GetHttpClient();
    settings_ = std::move(settings);
  }
  return *client_;
}

}  // namespace telemetry
