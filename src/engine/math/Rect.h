/*
 * Stores one corner and a size, and computes the far edges, centre and corner pairs from them on
 * request. The edge setters therefore work by rewriting the corner, the size or both. Negative
 * sizes are kept as given; just the overloads taking allowInverse flip them, through a private
 * normalised copy.
 */
#pragma once
// Axis-aligned rectangle (UI layout): position (x, y) of the minimum corner, width and height.
// Setting xMin/xMax/yMin/yMax moves that edge and keeps the opposite one.
#include <iosfwd>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr Rect(const Vector2& position, const Vector2& size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static constexpr Rect zero() { return {}; }
  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  // The far edge is read before x changes because xMax() is computed from x. With x 10 and width
  // 20, set_xMin(15) gives width 15 and xMax stays 30.
  void set_xMin(float v) {
    float oldMax = xMax();
    x = v;
    width = oldMax - x;
  }
  void set_yMin(float v) {
    float oldMax = yMax();
    y = v;
    height = oldMax - y;
  }
  // A value below x leaves a negative width; the edges are not swapped.
  void set_xMax(float v) { width = v - x; }
  void set_yMax(float v) { height = v - y; }

  Vector2 position() const { return {x, y}; }
  void set_position(const Vector2& p) {
    x = p.x;
    y = p.y;
  }
  Vector2 size() const { return {width, height}; }
  void set_size(const Vector2& s) {
    width = s.x;
    height = s.y;
  }
  Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  // Moves the rectangle without resizing it, so set the size first if both change.
  void set_center(const Vector2& c) {
    x = c.x - width / 2.0f;
    y = c.y - height / 2.0f;
  }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }

  // Minimum edges inclusive, maximum edges exclusive. With allowInverse a negative width or
  // height counts as the mirrored rectangle.
  bool Contains(const Vector2& p) const {
    // With a negative width or height no point can pass both tests on that axis, so the result is
    // false.
    return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
  }
  // The z component is dropped.
  bool Contains(const Vector3& p) const { return Contains(Vector2(p)); }
  bool Contains(const Vector2& p, bool allowInverse) const {
    if (!allowInverse) return Contains(p);
    return Normalized().Contains(p);
  }
  // Interiors intersect (touching edges do not count).
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  bool Overlaps(const Rect& o, bool allowInverse) const {
    if (!allowInverse) return Overlaps(o);
    // Both sides are normalised because the plain test assumes each minimum edge lies below its
    // maximum.
    return Normalized().Overlaps(o.Normalized());
  }

  std::string ToString() const;

 private:
  Rect Normalized() const {
    // Works on a copy, leaving the caller's rectangle as it was: x 10, width -4 becomes x 6, width
    // 4.
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }
};

// Exact comparison, unlike the approximate == of Vector2.
constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Rect& r);

}  // namespace engine
