#pragma once
// The entry to the telemetry sinks. For now only the exception entry, which hands each exception
// to the installed sink (none by default); the sinks plug in here.
#include <exception>
#include <functional>
#include <string>

namespace telemetry {

class TelemetryClient {
 public:
  // (exception type name, message). Called on the reporting thread.
  using ExceptionSink = std::function<void(const std::string& typeName, const std::string& message)>;

  // Tracks the exception as exception telemetry. Never throws.
  static void TrackException(const std::exception& e) noexcept;
  static void TrackException(std::exception_ptr e) noexcept;

  // Starts the periodic store-and-forward passes of the sinks (none are installed yet).
  static void StartDataSynchronization();

  static void SetExceptionSink(ExceptionSink sink);
  static void Reset();

  // The demangled dynamic type of an exception ("std::runtime_error").
  static std::string TypeName(const std::exception& e);
};

}  // namespace telemetry
