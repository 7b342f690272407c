/*
 * Turns a failure into a redacted log line and a JSON report posted from a pool task. The
 * exception overloads of Report reduce their input to a message and hand it to the text overload,
 * which logs, builds the body, picks the address and submits the post. User, document and online
 * status come from callbacks kept under one mutex, while an atomic counter follows posts in
 * flight. The callbacks must be installed before reports can leave the process; the two Install
 * methods route other layers' failures here.
 */
#include "telemetry/ErrorManager.h"

#include <unistd.h>

#include <mutex>
#include <thread>

#include "common/Config.h"
#include "common/ErrorReport.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"
#include "engine/json/Json.h"
#include "engine/net/Url.h"
#include "identity/net/HttpClientHelpers.h"
#include "telemetry/TelemetryClient.h"

namespace telemetry {

namespace {

// Guards the two callbacks below. Readers copy a callback under the lock and call it after
// release, so a callback may itself use this class without a deadlock.
std::mutex g_m;
std::function<ReportContext()> g_context;
std::function<bool()> g_online;
std::atomic<int> g_pending{0};

std::string DeviceName() {
  char name[256] = {0};
  // The last byte is left out of the size, so the name stays terminated even when gethostname
  // truncates it.
  if (gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
  return "unknown";
}

}  // namespace

// The return type is deduced from the body, so this definition must stand before any code that
// uses it.
inline auto ErrorMessage::JsonMembers() {
  using namespace engine::json;
  return members<ErrorMessage>(field("User", &ErrorMessage::User), field("Message", &ErrorMessage::Message),
                               field("ExperienceId", &ErrorMessage::ExperienceId),
                               field("ExperienceName", &ErrorMessage::ExperienceName),
                               field("Workspace", &ErrorMessage::Workspace),
                               field("StackTrace", &ErrorMessage::StackTrace),
                               field("AppVersion", &ErrorMessage::AppVersion), field("OS", &ErrorMessage::OS),
                               field("Device", &ErrorMessage::Device));
}

std::string ErrorMessage::ToJson() const { return engine::json::Write(*this); }

std::string ErrorManager::ProductionAddress() { return app::PlayerSettings::GetEndpoints().Internet + ReportPath; }
std::string ErrorManager::DevelopmentAddress() { return app::PlayerSettings::GetEndpoints().Development + ReportPath; }

void ErrorManager::SetContextSource(std::function<ReportContext()> source) {
  std::lock_guard lock(g_m);
  g_context = std::move(source);
}

void ErrorManager::SetOnlineCheck(std::function<bool()> isOnline) {
  std::lock_guard lock(g_m);
  g_online = std::move(isOnline);
}

ErrorMessage ErrorManager::BuildErrorMessage(const std::string& message, const std::optional<std::string>& stackTrace) {
  std::function<ReportContext()> source;
  {
    std::lock_guard lock(g_m);
    source = g_context;
  }
  ReportContext context;
  if (source) context = source();
  ErrorMessage m;
  // Only an absent id becomes Anonymous; an id that is present but empty is sent as it is.
  m.User = context.userId ? *context.userId : std::string("Anonymous");
  m.Message = engine::Url::RedactInText(message);
  m.ExperienceId = context.experienceId;
  m.ExperienceName = context.experienceName;
  m.Workspace = context.workspace;
  if (stackTrace) m.StackTrace = engine::Url::RedactInText(*stackTrace);
  m.AppVersion = app::Config::version;
  m.OS = app::Config::OS;
  m.Device = DeviceName();
  return m;
}

// With what() "disk full" and explanation "Saving", the line after the headline reads: disk full -
// Saving.
std::string ErrorManager::ExceptionMessage(const std::exception& e, const std::optional<std::string>& explanation) {
  std::string message = std::string(Headline) + "\n" + e.what();
  if (explanation) message += " - " + *explanation;
  return message;
}

// Logging and posting sit in separate try blocks, so a failed log write does not stop the post.
// Everything is caught here because an exception leaving a noexcept function ends the process.
void ErrorManager::Report(const std::string& message, const std::optional<std::string>& stackTrace) noexcept {
  try {
    engine::Log::Error(engine::Url::RedactInText(message + " - " + stackTrace.value_or(std::string())));
  } catch (...) {
  }
  try {
    const ErrorMessage body = BuildErrorMessage(message, stackTrace);
    auto settings = app::Config::settings();
    // Without settings the report goes to the development address.
    const std::string address = settings && settings->IsProd() ? ProductionAddress() : DevelopmentAddress();
    std::function<bool()> online;
    {
      std::lock_guard lock(g_m);
      online = g_online;
    }
    if (!online) return;  // before the application is set up nothing can say it is online
    if (settings && settings->OfflineMode) return;
    engine::HttpClient client = identity::HttpClientHelpers::GetHttpClient(ReportTimeout);
    std::string json = body.ToJson();
    // Counted before Submit, so WaitForPendingReports cannot see zero while a post is being
    // queued. The deleter of the null shared_ptr still runs once its last copy, here or in the
    // task, is gone.
    ++g_pending;
    // Counts down when the work ends or is dropped by a pool shutting down.
    std::shared_ptr<void> inFlight(nullptr, [](void*) { --g_pending; });
    engine::ThreadPool::SharedIo().Submit([client, address, json, online, inFlight] {
      try {
        if (online()) identity::HttpClientHelpers::SendJson(client, address, json, {}, true);
      } catch (const std::exception& e) {
        // Logged directly rather than through Report, so a failed post does not trigger another
        // post.
        engine::Log::Error("Could not send the error report: {}", engine::Url::RedactInText(e.what()));
      } catch (...) {
        engine::Log::Error("Could not send the error report");
      }
    });
  } catch (const std::exception& e) {
    try {
      engine::Log::Error("Could not prepare the error report: {}", e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

void ErrorManager::Report(const std::exception& e, const std::optional<std::string>& explanation,
                          bool trackException) noexcept {
  if (trackException) TelemetryClient::TrackException(e);
  try {
    // The type name takes the stack trace's place, as the exception brings no trace.
    Report(ExceptionMessage(e, explanation), TelemetryClient::TypeName(e));
  } catch (...) {
  }
}

void ErrorManager::Report(std::exception_ptr e, const std::optional<std::string>& explanation,
                          bool trackException) noexcept {
  // Rethrowing a null exception_ptr is undefined, so null is dropped here without a report.
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Report(ex, explanation, trackException);
  } catch (...) {
    try {
      Report(std::string(Headline) + "\nAn unknown failure" + (explanation ? " - " + *explanation : std::string()),
             std::nullopt);
    } catch (...) {
    }
  }
}

void ErrorManager::InstallAsReportSink() noexcept {
  app::ErrorReport::Sink sink;
  sink.report = [](const std::string& message, const std::optional<std::string>& stackTrace) noexcept {
    Report(message, stackTrace);
  };
  sink.reportError = [](const std::exception& e, const std::optional<std::string>& explanation, bool track) noexcept {
    Report(e, explanation, track);
  };
  sink.reportException = [](std::exception_ptr e, const std::optional<std::string>& explanation, bool track) noexcept {
    Report(e, explanation, track);
  };
  sink.trackException = [](const std::exception& e) noexcept { TelemetryClient::TrackException(e); };
  app::ErrorReport::Install(sink);
}

void ErrorManager::InstallAsUnhandledReporter() {
  InstallAsReportSink();
  engine::SetUnhandledExceptionReporter([](std::exception_ptr e, const std::string& where) {
    Report(e, "Unhandled failure in " + where);
  });
}

bool ErrorManager::WaitForPendingReports(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (g_pending.load() > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int ErrorManager::PendingReports() { return g_pending.load(); }

bool ErrorManager::IsOnline() {
  std::function<bool()> online;
  {
    std::lock_guard lock(g_m);
    online = g_online;
  }
  return online && online();
}

// Posts already queued keep their own copy of the online check, and the pending count is left
// alone.
void ErrorManager::Reset() {
  std::lock_guard lock(g_m);
  g_context = {};
  g_online = {};
}

}  // namespace telemetry
