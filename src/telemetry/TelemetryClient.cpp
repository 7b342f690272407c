#include "telemetry/TelemetryClient.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace telemetry {

namespace {
std::mutex g_m;
TelemetryClient::ExceptionSink g_sink;
}  // namespace

std::string TelemetryClient::TypeName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void TelemetryClient::TrackException(const std::exception& e) noexcept {
  try {
    ExceptionSink sink;
    {
      std::lock_guard lock(g_m);
      sink = g_sink;
    }
    if (sink) sink(TypeName(e), e.what());
  } catch (...) {
    // Telemetry never throws into its caller.
  }
}

void TelemetryClient::TrackException(std::exception_ptr e) noexcept {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    TrackException(ex);
  } catch (...) {
  }
}

void TelemetryClient::StartDataSynchronization() {}

void TelemetryClient::SetExceptionSink(ExceptionSink sink) {
  std::lock_guard lock(g_m);
  g_sink = std::move(sink);
}

void TelemetryClient::Reset() { SetExceptionSink({}); }

}  // namespace telemetry
