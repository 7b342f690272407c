#pragma once
// The one entry through which code below the telemetry layer reports a caught failure. Start-up
// installs the error manager (telemetry/ErrorManager.h) as the sink, so a report here is the same
// as a report there: log, exception telemetry, and the JSON report while online. Until a sink is
// installed a report is only logged. Any thread; never throws.
#include <exception>
#include <optional>
#include <string>

namespace app {

struct ErrorReport {
  // What the error manager provides; plain functions, so installing needs no allocation.
  struct Sink {
    void (*report)(const std::string& message, const std::optional<std::string>& stackTrace) noexcept = nullptr;
    void (*reportError)(const std::exception& error, const std::optional<std::string>& explanation,
                        bool trackException) noexcept = nullptr;
    void (*reportException)(std::exception_ptr error, const std::optional<std::string>& explanation,
                            bool trackException) noexcept = nullptr;
    void (*trackException)(const std::exception& error) noexcept = nullptr;
  };
  static void Install(const Sink& sink) noexcept;

  static void Report(const std::string& message, const std::optional<std::string>& stackTrace = std::nullopt) noexcept;
  static void Report(std::exception_ptr error, const std::optional<std::string>& explanation = std::nullopt,
                     bool trackException = true) noexcept;
  static void Report(const std::exception& error, const std::optional<std::string>& explanation = std::nullopt,
                     bool trackException = true) noexcept;
  // Exception telemetry only (no report).
  static void TrackException(const std::exception& error) noexcept;
};

}  // namespace app
