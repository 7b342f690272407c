/*
 * Routes each report to the function installed for its kind, or to the engine log while that
 * function is null. The pointers are separate atomics, so reporting takes no lock.
 */
#include "common/ErrorReport.h"

#include <atomic>

#include "engine/core/Log.h"

namespace app {

namespace {

std::atomic<decltype(ErrorReport::Sink::report)> g_report{nullptr};
std::atomic<decltype(ErrorReport::Sink::reportError)> g_reportError{nullptr};
std::atomic<decltype(ErrorReport::Sink::reportException)> g_reportException{nullptr};
std::atomic<decltype(ErrorReport::Sink::trackException)> g_trackException{nullptr};

// Rethrowing is the way to reach the object behind an exception_ptr. A null pointer, or a thrown
// value not derived from std::exception, ends as "unknown error".
std::string Describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

// The pointers are stored one by one, and a member left null in the sink keeps the log fallback
// for its kind of report.
void ErrorReport::Install(const Sink& sink) noexcept {
  g_report.store(sink.report);
  g_reportError.store(sink.reportError);
  g_reportException.store(sink.reportException);
  g_trackException.store(sink.trackException);
}

void ErrorReport::Report(const std::string& message, const std::optional<std::string>& stackTrace) noexcept {
  if (auto* report = g_report.load()) return report(message, stackTrace);
  // Building the text can allocate and throw; an exception leaving this noexcept function would
  // end the process, so it is swallowed.
  try {
    engine::Log::Error("{}{}", message, stackTrace ? " - " + *stackTrace : std::string());
  } catch (...) {
  }
}

void ErrorReport::Report(std::exception_ptr error, const std::optional<std::string>& explanation,
                         bool trackException) noexcept {
  if (auto* report = g_reportException.load()) return report(error, explanation, trackException);
  try {
    engine::Log::Error("{}{}", Describe(error), explanation ? " - " + *explanation : std::string());
  } catch (...) {
  }
}

void ErrorReport::Report(const std::exception& error, const std::optional<std::string>& explanation,
                         bool trackException) noexcept {
  if (auto* report = g_reportError.load()) return report(error, explanation, trackException);
  try {
    engine::Log::Error("{}{}", error.what(), explanation ? " - " + *explanation : std::string());
  } catch (...) {
  }
}

void ErrorReport::TrackException(const std::exception& error) noexcept {
  // There is no log fallback here: without a sink the call does nothing.
  if (auto* track = g_trackException.load()) track(error);
}

}  // namespace app
