#pragma once
// A polyline drawn as a flat strip facing the camera. Width goes from startWidth to endWidth
// (times widthMultiplier) and colour follows colorGradient, both along the line's length.
// Positions are world points when useWorldSpace is set, else in the object's local space.
// Without a material the line uses "Morvel/Line"; the gradient is multiplied by the material.
// The strip is made again only when points, widths, colours, the transform (local space) or the
// camera's position change.
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Gradient.h"
#include "engine/render/Renderer.h"

namespace engine {

class LineRenderer : public Renderer {
 public:
  LineRenderer();

  bool useWorldSpace = true;
  bool loop = false;
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float widthMultiplier = 1.0f;
  Gradient colorGradient;

  int positionCount() const { return static_cast<int>(positions_.size()); }
  // New points are placed at the origin; extra ones are dropped.
  void set_positionCount(int n);
  // Out-of-range indices are ignored / read as zero.
  void SetPosition(int index, const Vector3& p);
  Vector3 GetPosition(int index) const;
  void SetPositions(const std::vector<Vector3>& points);
  const std::vector<Vector3>& GetPositions() const { return positions_; }

  // Two-key gradient helpers.
  Color startColor() const { return colorGradient.Evaluate(0); }
  Color endColor() const { return colorGradient.Evaluate(1); }
  void set_startColor(const Color& c);
  void set_endColor(const Color& c);

  Bounds bounds() const override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;
  // The strip as seen from viewPoint, in world space (empty below two points).
  void BuildMesh(const Vector3& viewPoint, Mesh& mesh) const;

 private:
  std::vector<Vector3> WorldPoints() const;
  // Everything the strip depends on, as bytes: the strip is made again only when it changes.
  std::string BuildKey(const Vector3& viewPoint) const;
  std::vector<Vector3> positions_;
  std::shared_ptr<Mesh> strip_;
  std::string stripKey_;
};

}  // namespace engine
