#pragma once
// The one entry through which a caught failure is reported: the engine's error log, exception
// telemetry (for exceptions), and, while the application is online, a JSON report POSTed to the
// web service on a pool task (fire and forget: never stored, never retried). Report returns at
// once and never throws; it may be called from any thread.
//
// Log lines and reports never carry an address's query string or user info (access codes,
// signed links, passwords): every http(s) address in the message and the stack trace is redacted.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace telemetry {

// The report body; every member is written, a missing value as null.
struct ErrorMessage {
  std::optional<std::string> User;
  std::optional<std::string> Message;
  std::optional<std::string> ExperienceId;
  std::optional<std::string> ExperienceName;
  std::optional<std::string> Workspace;
  std::optional<std::string> StackTrace;
  std::optional<std::string> AppVersion;
  std::optional<std::string> OS;
  std::optional<std::string> Device;
  static auto JsonMembers();
  std::string ToJson() const;
};

// Who and where, read when a report is made.
struct ReportContext {
  std::optional<std::string> userId;          // the signed-in user's id
  std::optional<std::string> experienceId;    // the player's current document
  std::optional<std::string> experienceName;
  std::optional<std::string> workspace;
};

class ErrorManager {
 public:
  static constexpr const char* ReportPath = "/api/telemetry/reportError";
  static constexpr const char* Headline = "[UnityPlayer] **User just got an error**";
  static constexpr std::chrono::milliseconds ReportTimeout{30000};

  // Logs message + " - " + stack trace, then posts the report when online.
  static void Report(const std::string& message, const std::optional<std::string>& stackTrace = std::nullopt) noexcept;
  // Tracks the exception as telemetry (unless trackException is false: the telemetry store's
  // own failures pass false so a failing store cannot feed itself), then reports the headline,
  // a line break, the exception's message and, when given, " - " and the explanation.
  static void Report(const std::exception& e, const std::optional<std::string>& explanation = std::nullopt,
                     bool trackException = true) noexcept;
  static void Report(std::exception_ptr e, const std::optional<std::string>& explanation = std::nullopt,
                     bool trackException = true) noexcept;

  // The report addresses: the production and development web-service hosts of the build with
  // ReportPath; the production one when the configured host is the production service.
  static std::string ProductionAddress();
  static std::string DevelopmentAddress();

  // The application installs where the user, the document and the online status come from.
  // Until then reports are anonymous, outside any experience, and not posted (log and telemetry
  // only). The online check runs on the pool task.
  static void SetContextSource(std::function<ReportContext()> source);
  static void SetOnlineCheck(std::function<bool()> isOnline);
  // The installed online check's answer; false when none is installed. Any thread.
  static bool IsOnline();

  // Makes this the sink of the common entry point (app::ErrorReport), which the layers below
  // telemetry report through. Start-up (main.cpp) and the test main call it.
  static void InstallAsReportSink() noexcept;
  // Also installs the report sink.
  // Routes the engine's sink for uncaught exceptions (routines, Update, unobserved tasks) here.
  static void InstallAsUnhandledReporter();

  static ErrorMessage BuildErrorMessage(const std::string& message, const std::optional<std::string>& stackTrace);
  static std::string ExceptionMessage(const std::exception& e, const std::optional<std::string>& explanation);

  // Tests: waits until no post is in flight (false on time-out), and forgets the sources.
  static bool WaitForPendingReports(std::chrono::milliseconds timeout);
  static int PendingReports();
  static void Reset();
};

}  // namespace telemetry
