/*
 * Converts points to and from text through the JSON helpers, keeping absent text (nothing)
 * distinct from malformed text, which throws.
 */
#include "model/Point3D.h"

#include "engine/json/Converters.h"

namespace model {

std::string Point3D::ToString() const { return engine::json::FormatXyz(X, Y, Z); }

std::optional<Point3D> Point3D::Parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto xyz = engine::json::TryParseXyz(*text);
  if (!xyz) throw std::invalid_argument("'" + std::string(*text) + "' is not a point \"x,y,z\"");
  return Point3D((*xyz)[0], (*xyz)[1], (*xyz)[2]);
}

}  // namespace model
