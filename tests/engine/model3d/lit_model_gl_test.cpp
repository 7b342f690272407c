// Imported models are lit: one directional light plus ambient light, so a cube's faces read as a
// shape. A cube turned and tilted before the camera shows its front, top and left side, each in
// the shade the light it faces gives; the same cube with a material marked unlit shows one.
// Frames go to build/test-output/model3d-lit-*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <filesystem>

#include "TestGlb.h"
#include "engine/core/SceneObject.h"
#include "engine/model3d/ModelAsset.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "support/OffscreenGl.h"

namespace engine {
namespace {

constexpr int kW = 320, kH = 240;
const std::vector<float> kPaint = {0.9f, 0.6f, 0.3f, 1};

std::shared_ptr<ModelAsset> Cube(bool unlit) {
  testglb::Builder b;
  int paint = b.Material("Paint", kPaint);
  if (unlit) b.doc["materials"][paint]["extensions"] = {{"KHR_materials_unlit", nlohmann::json::object()}};
  int mesh = b.Mesh(*Mesh::CreateCube(1), paint, "Cube");
  b.doc["scenes"] = {{{"nodes", {b.Node({{"name", "Cube"}, {"mesh", mesh}})}}}};
  b.doc["scene"] = 0;
  return ModelAsset::LoadGlb(b.Build(), unlit ? "unlit-cube.glb" : "cube.glb");
}

class LitModelGl : public testing_support::GlTestEngine {
 protected:
  LitModelGl() : GlTestEngine(kW, kH, 60) {}

  // The cube 3 m ahead, turned 35 degrees to the left and tilted back: its front, top and left
  // faces show. For each: the pixel at its middle as drawn, and its normal in the world.
  struct Face {
    Color32 pixel;
    Vector3 normal;
  };
  std::vector<Face> Draw(bool unlit, const char* shot) {
    SceneObject* root = Cube(unlit)->Instantiate();
    root->transform().set_position({0, 0, 3});
    root->transform().set_rotation(Quaternion::Euler(-25, -35, 0));
    Step();
    EXPECT_TRUE(renderer->Screenshot(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / shot));
    std::vector<Face> faces;
    for (Vector3 n : {Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0)})
      faces.push_back({PixelAtWorld(root->transform().TransformPoint(n * 0.5f)), root->transform().rotation() * n});
    Destroy(root);
    Step();
    return faces;
  }
};

Color32 Paint(float shade) {
  auto c = [&](float v) { return static_cast<uint8_t>(std::lround(255 * v * shade)); };
  return {c(kPaint[0]), c(kPaint[1]), c(kPaint[2]), 255};
}

TEST_F(LitModelGl, FacesOfALitModelTakeDifferentShadesAndAnUnlitOneStaysFlat) {
  const auto lit = Draw(false, "model3d-lit-cube.png");
  // Each face: its paint times the ambient light plus the light it faces.
  std::vector<float> shades;
  for (const Face& f : lit) {
    const float facing = std::max(0.0f, Vector3::Dot(f.normal, -Light::direction.normalized()));
    const float shade = std::min(1.0f, Light::ambient.r + Light::color.r * facing);
    shades.push_back(shade);
    EXPECT_TRUE(testing_support::NearColour(f.pixel, Paint(shade), 4)) << "facing " << f.normal;
  }
  // Three faces, three shades.
  for (size_t i = 0; i < shades.size(); ++i)
    for (size_t j = i + 1; j < shades.size(); ++j) {
      EXPECT_GT(std::abs(shades[i] - shades[j]), 0.1f) << i << " and " << j;
      EXPECT_GT(std::abs(lit[i].pixel.r - lit[j].pixel.r), 20) << lit[i].pixel << " and " << lit[j].pixel;
    }

  for (const Face& f : Draw(true, "model3d-lit-unlit-cube.png"))
    EXPECT_TRUE(testing_support::NearColour(f.pixel, Paint(1), 3)) << "facing " << f.normal;
}

}  // namespace
}  // namespace engine
