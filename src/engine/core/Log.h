/*
 * Declares the leveled logging calls, which all end in Write, and a recorder for what passes
 * through it. The template overloads format with fmt first; the plain ones pass their text on
 * unchanged.
 */
#pragma once
// Thread-safe log on spdlog. Tests capture lines with Log::Capture.
#include <spdlog/fmt/fmt.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace Log {

// Declared from least to most severe: the minimum level is compared by numeric value.
enum class Level { Debug, Info, Warning, Error };

void Write(Level level, std::string_view message);
// Preferred over the template for a lone string argument, so braces in such text are not parsed.
inline void Debug(std::string_view m) { Write(Level::Debug, m); }
inline void Info(std::string_view m) { Write(Level::Info, m); }
inline void Warning(std::string_view m) { Write(Level::Warning, m); }
inline void Error(std::string_view m) { Write(Level::Error, m); }
template <typename... A>
void Debug(fmt::format_string<A...> f, A&&... a) { Write(Level::Debug, fmt::format(f, std::forward<A>(a)...)); }
template <typename... A>
void Info(fmt::format_string<A...> f, A&&... a) { Write(Level::Info, fmt::format(f, std::forward<A>(a)...)); }
template <typename... A>
void Warning(fmt::format_string<A...> f, A&&... a) { Write(Level::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <typename... A>
void Error(fmt::format_string<A...> f, A&&... a) { Write(Level::Error, fmt::format(f, std::forward<A>(a)...)); }

void SetMinimumLevel(Level level);

struct Line {
  Level level;
  std::string text;
};

// Collects every line written while it lives (nesting allowed).
class Capture {
 public:
  Capture();
  ~Capture();
  // The shared list holds this object's address, so it must not be copied or moved.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Returns a copy, which stays steady while other threads keep logging.
  std::vector<Line> lines() const;
  bool Contains(std::string_view text) const;
  size_t Count(Level level) const;
  void Add(Level level, std::string_view text);

 private:
  mutable std::mutex m_;
  std::vector<Line> lines_;
};

}  // namespace Log

}  // namespace engine
