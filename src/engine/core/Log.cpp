/*
 * Write hands each line to the registered captures, then to one stderr logger made on first use. A
 * Capture joins the shared list when built and leaves it when destroyed, both under g_m. Write
 * holds that same lock while feeding them, so no capture can go away in the middle of a delivery.
 */
#include "engine/core/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace engine::Log {

namespace {
std::mutex g_m;
std::vector<Capture*> g_captures;
std::atomic<int> g_min{static_cast<int>(Level::Debug)};

spdlog::logger& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_mt("morvel");
    l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
    // Lets Debug lines through spdlog, whose default level is info; g_min does the filtering.
    l->set_level(spdlog::level::debug);
    return l;
  }();
  return *logger;
}

spdlog::level::level_enum ToSpd(Level l) {
  switch (l) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

void Write(Level level, std::string_view message) {
  {
    // Locks nest as g_m, then a capture's m_. The query methods take m_ alone, which keeps that
    // order.
    std::lock_guard lock(g_m);
    for (auto* c : g_captures) c->Add(level, message);
  }
  // The minimum applies to this output only: with Warning (2) set, an Info (1) line is still
  // captured.
  if (static_cast<int>(level) >= g_min.load()) Logger().log(ToSpd(level), message);
}

void SetMinimumLevel(Level level) { g_min = static_cast<int>(level); }

Capture::Capture() {
  std::lock_guard lock(g_m);
  g_captures.push_back(this);
}

Capture::~Capture() {
  std::lock_guard lock(g_m);
  g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

void Capture::Add(Level level, std::string_view text) {
  std::lock_guard lock(m_);
  lines_.push_back({level, std::string(text)});
}

std::vector<Line> Capture::lines() const {
  std::lock_guard lock(m_);
  return lines_;
}

bool Capture::Contains(std::string_view text) const {
  std::lock_guard lock(m_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}

size_t Capture::Count(Level level) const {
  std::lock_guard lock(m_);
  return std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.level == level; });
}

}  // namespace engine::Log
