#pragma once
// Three doubles, written in documents as the text "x,y,z".
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::json {
struct XyzConverter;
}

namespace model {

class Point3D {
 public:
  double X = 0;
  double Y = 0;
  double Z = 0;

  Point3D() = default;
  Point3D(double x, double y, double z) : X(x), Y(y), Z(z) {}

  // "0.5,0,-2": invariant culture, at most 15 significant digits.
  std::string ToString() const;
  // Nothing for no text; std::invalid_argument for text that is not "x,y,z"
  // (parts after the third are ignored).
  static std::optional<Point3D> Parse(std::optional<std::string_view> text);

  bool operator==(const Point3D&) const = default;

  using JsonConverter = engine::json::XyzConverter;
};

}  // namespace model
