#pragma once
// The one entry of every telemetry item into the three tables: a named event is offered to the
// xAPI, real-time and Application Insights tables in that order, an exception to the
// Application Insights table alone. Also starts each table's periodic send pass.
//
// A table whose filter, row builder or hand-over throws loses the event for itself only: the
// failure becomes exception telemetry and the tables after it still get the event.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "telemetry/BaseTelemetry.h"

namespace engine {
class Component;
}

namespace telemetry {

class TelemetryClient {
 public:
  // Event names the real-time sink forwards, and those the xAPI sink reports. The microphone
  // tag's upload event is forwarded under the name it is raised with ("Launch_StartPushingAudio").
  static const std::set<std::string>& FilteredEvent();
  static const std::set<std::string>& FilteredEventxAPI();

  // Caller's thread (the main thread for events). Never throws.
  static void TrackEvent(const EventTelemetry& item) noexcept;
  // Any thread. Never throws; a failure while tracking is dropped.
  static void TrackException(const std::exception& e) noexcept;
  static void TrackException(std::exception_ptr e) noexcept;

  // Starts one repeating pass per table (xAPI, real-time, Application Insights) on host: the
  // first at once, then every table interval in scaled time, until host is destroyed. A second
  // call on the same host starts nothing. The form without host makes its own object in the
  // running engine's scene.
  static void StartDataSynchronization(engine::Component& host);
  static void StartDataSynchronization();

  // One pass of each table now (the connection came back); a table whose pass runs skips it.
  static void SendStoredNow();

  // The application closes (main thread, after the last events of the run were tracked): waits
  // up to `wait` for the direct sends in flight, then stores what is still unsent (it goes at the
  // next start) and stops the sinks' requests. Returns how many rows were stored at close.
  static std::int64_t CloseAtExit(std::chrono::milliseconds wait);

  // The value of key in the event's properties; none when the key is absent or null.
  static std::optional<std::string> GetProperty(const EventTelemetry& item, const std::string& key);

  // Tests: also hands every tracked exception (type name, message) here.
  using ExceptionSink = std::function<void(const std::string& typeName, const std::string& message)>;
  static void SetExceptionSink(ExceptionSink sink);
  // Forgets the exception sink, the online and xAPI checks and the event builder's sources.
  static void Reset();

  // The demangled dynamic type of an exception ("std::runtime_error").
  static std::string TypeName(const std::exception& e);
};

}  // namespace telemetry
