/*
 * Formats a Rect as text with two decimals per number; the stream operator goes through ToString,
 * so both outputs match.
 */
#include "engine/math/Rect.h"

#include <cstdio>
#include <ostream>

namespace engine {

std::string Rect::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << r.ToString(); }

}  // namespace engine
