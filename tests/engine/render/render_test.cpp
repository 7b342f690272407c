/*
 * Checks the rendering layer without a GPU: mesh, texture, material and gradient data first, then
 * camera mathematics, then the draw list built from a scene. The fixtures build on each other: the
 * camera fixture fixes the screen size and field of view, and the draw list fixture adds quads in
 * front of that camera. The expected positions, rays and culling results therefore depend on a 200
 * x 100 screen and a 90 degree vertical view from the origin along +Z. Draw list tests change the
 * scene and call BuildDrawList again, so they see registration, sorting, culling and cached meshes
 * as one result. Static state, such as the screen size and the text layout provider, is put back
 * by whoever set it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Gradient.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Texture2D.h"
#include "engine/render/null/NullRenderBackend.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

using testing_support::TestEngine;

// Derives the facing side from the winding order as the cross product of two edges. For corners
// (0, 0, 0), (0, 1, 0), (1, 0, 0) the edges are +Y and +X and the result is (0, 0, -1). A triangle
// without area gives the zero vertex normal, which callers have to skip. The index tri is not
// checked, so it must be below a third of the index count.
Vector3 FaceNormal(const Mesh& m, int tri) {
  auto t = m.triangles();
  const auto& v = m.vertices();
  Vector3 a = v[t[3 * tri]], b = v[t[3 * tri + 1]], c = v[t[3 * tri + 2]];
  return Vector3::Cross(b - a, c - a).normalized();
}

TEST(Mesh, BuildersFaceTheDocumentedSide) {
  auto quad = Mesh::CreateQuad(2, 1);
  EXPECT_EQ(quad->bounds().size(), Vector3(2, 1, 0));
  // Facing -Z means that an unrotated quad shows its front to a camera looking along +Z.
  for (int t = 0; t < 2; ++t) EXPECT_EQ(FaceNormal(*quad, t), Vector3(0, 0, -1));
  EXPECT_EQ(quad->uv()[0], Vector2(0, 0));
  EXPECT_EQ(quad->vertices()[0], Vector3(-1, -0.5f, 0));

  auto plane = Mesh::CreatePlane(4, 4);
  EXPECT_EQ(FaceNormal(*plane, 0), Vector3(0, 1, 0));

  // Every face of the outside sphere and the cube points away from the centre; the sky sphere's
  // faces point inwards.
  for (auto& [mesh, outward] : std::vector<std::pair<std::shared_ptr<Mesh>, bool>>{
           {Mesh::CreateSphere(1, 12, 6), true}, {Mesh::CreateCube(1), true}, {Mesh::CreateInsideOutSphere(5, 12, 6), false}}) {
    auto t = mesh->triangles();
    for (size_t i = 0; i < t.size() / 3; ++i) {
      const auto& v = mesh->vertices();
      // The meshes are centred on the origin, so the vector to a face's centre serves as its
      // outward direction and the sign of the dot product tells which way the face looks.
      Vector3 centre = (v[t[3 * i]] + v[t[3 * i + 1]] + v[t[3 * i + 2]]) / 3.0f;
      Vector3 n = FaceNormal(*mesh, static_cast<int>(i));
      // A zero normal would make the dot product 0, which counts as inward and would fail the
      // outward meshes.
      if (n == Vector3::zero()) continue;  // degenerate pole triangles
      EXPECT_EQ(Vector3::Dot(n, centre) > 0, outward) << mesh->name << " triangle " << i;
    }
  }
}

TEST(Mesh, InsideOutSphereUsesTheEquirectangularConvention) {
  auto sky = Mesh::CreateInsideOutSphere(10, 8, 4);
  struct Case {
    Vector3 direction;
    Vector2 uv;
  };
  // For +X, u is 0.5 + atan2(1, 0) / 2pi = 0.75, and for straight up v is 0.5 + asin(1) / pi = 1.
  // The coarse 8 x 4 sphere still has vertices on these axes, so the lookup needs no
  // interpolation.
  for (auto& c : {Case{{0, 0, 1}, {0.5f, 0.5f}}, Case{{1, 0, 0}, {0.75f, 0.5f}}, Case{{-1, 0, 0}, {0.25f, 0.5f}},
                  Case{{0, 1, 0}, {0.5f, 1.0f}}, Case{{0, -1, 0}, {0.5f, 0.0f}}}) {
    // Several vertices may share a position with different u, at the seam and at the poles, so one
    // match is enough. At the poles u is not compared at all, because every longitude meets there.
    bool found = false;
    for (int i = 0; i < sky->vertexCount(); ++i)
      if (sky->vertices()[i] == c.direction * 10 && std::fabs(sky->uv()[i].y - c.uv.y) < 1e-5f &&
          (c.direction.y != 0 || std::fabs(sky->uv()[i].x - c.uv.x) < 1e-5f))
        found = true;
    EXPECT_TRUE(found) << c.direction;
  }
}

TEST(Mesh, RejectsBadTrianglesAndCopiesUnderANewIdentity) {
  Mesh m;
  m.set_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Each call breaks one rule: index 3 with only three vertices, an index count that is not a
  // multiple of three, one uv for three vertices, and a submesh that does not exist until the
  // count is raised.
  EXPECT_THROW(m.set_triangles({0, 1, 3}), std::invalid_argument);
  EXPECT_THROW(m.set_triangles({0, 1}), std::invalid_argument);
  EXPECT_THROW(m.set_uv({{0, 0}}), std::invalid_argument);
  EXPECT_THROW(m.SetTriangles({0, 1, 2}, 1), std::out_of_range);
  m.set_subMeshCount(2);
  m.SetTriangles({0, 2, 1}, 1);
  // Submesh 0 is still empty, so the whole mesh's index list equals what submesh 1 was given.
  EXPECT_EQ(m.triangles(), (std::vector<int>{0, 2, 1}));
  m.RecalculateNormals();
  EXPECT_EQ(m.normals()[0], Vector3(0, 0, -1));
  // Replacing the vertices must raise the version, by which a change can be noticed, and must also
  // refresh the bounds.
  uint64_t v = m.version();
  m.set_vertices({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  EXPECT_GT(m.version(), v);
  EXPECT_EQ(m.bounds().max(), Vector3(2, 3, 0));
  Mesh copy(m);
  // The copy has equal contents but its own id, so the two cannot be mistaken for one mesh.
  EXPECT_NE(copy.id(), m.id());
  EXPECT_EQ(copy.vertices(), m.vertices());
}

TEST(Texture2D, StoresRowsBottomUpAndKeepsContentOnBadBytes) {
  ImageData img(4, 2);  // top row red, bottom row blue (file order)
  for (int x = 0; x < 4; ++x) {
    img.Set(x, 0, Color32(255, 0, 0, 255));
    img.Set(x, 1, Color32(0, 0, 255, 255));
  }
  Texture2D tex(1, 1);
  tex.LoadImage(ImageCodec::EncodePng(img), "two-rows.png");
  EXPECT_EQ(tex.width(), 4);
  EXPECT_EQ(tex.height(), 2);
  EXPECT_EQ(tex.GetPixel(0, 0), Color::blue());
  EXPECT_EQ(tex.GetPixel(0, 1), Color::red());
  EXPECT_EQ(tex.GetPixelBilinear(0.5f, 1.0f), Color::red());
  // ToImage turns the rows back to file order, so the round trip gives the original pixels.
  EXPECT_EQ(tex.ToImage().pixels, img.pixels);

  // A failed decode must leave the texture as it was; an unchanged version shows that nothing was
  // replaced.
  uint64_t v = tex.version();
  EXPECT_FALSE(tex.TryLoadImage({1, 2, 3}));
  EXPECT_EQ(tex.version(), v);
  EXPECT_EQ(tex.width(), 4);
  try {
    tex.LoadImage({0xFF, 0xD8, 0xFF, 0x00}, "broken.jpg");
    FAIL();
  } catch (const ImageDecodeException& e) {
    // The name passed to LoadImage has to appear in the message, so that a failure can be traced
    // to its picture.
    EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos);
  }

  tex.Resample(2, 1);
  EXPECT_EQ(tex.width(), 2);
  EXPECT_EQ(tex.height(), 1);
  // After resampling, the texture has 2 x 1 pixels, so three colours do not fit.
  EXPECT_THROW(tex.SetPixels32(std::vector<Color32>(3)), std::invalid_argument);
  tex.Apply();
  // UploadDone stands for the renderer finishing its upload. This texture was not marked readable,
  // so its pixels are released then and later reads throw.
  tex.UploadDone();
  EXPECT_FALSE(tex.isReadable());
  EXPECT_THROW(tex.GetPixel(0, 0), std::logic_error);
}

TEST(Material, InstanceCopiesAreIndependent) {
  auto shared = std::make_shared<Material>("Unlit/Texture");
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(shared->renderQueue(), RenderQueue::Geometry);
  EXPECT_FALSE(shared->isTransparent());
  EXPECT_EQ(shared->mainTextureScale(), Vector2(1, 1));
  EXPECT_THROW(Material("No/Such/Shader"), std::invalid_argument);

  // This is a plain TEST without the engine fixture, so it needs an engine of its own before it
  // creates scene objects.
  Engine eng;
  auto* a = SceneObject::Create("a");
  auto* b = SceneObject::Create("b");
  auto* ra = a->AddComponent<MeshRenderer>();
  auto* rb = b->AddComponent<MeshRenderer>();
  ra->set_sharedMaterial(shared);
  rb->set_sharedMaterial(shared);
  // The first call to material() gives this renderer a private copy and later calls return the
  // same one. Changes to it reach neither the shared material nor the other renderer.
  auto own = ra->material();
  own->set_color(Color::red());
  own->EnableKeyword("STEREO_TOP_BOTTOM");
  EXPECT_NE(own, shared);
  EXPECT_EQ(ra->material(), own);  // copied once
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_FALSE(shared->IsKeywordEnabled("STEREO_TOP_BOTTOM"));
  EXPECT_EQ(rb->sharedMaterial(), shared);

  Material t("Unlit/Transparent");
  EXPECT_TRUE(t.isTransparent());
  // Transparency follows the render queue and not the shader alone: an explicit queue overrides
  // the shader's, and -1 goes back to it.
  t.set_renderQueue(RenderQueue::Geometry);
  EXPECT_FALSE(t.isTransparent());
  t.set_renderQueue(-1);
  EXPECT_TRUE(t.isTransparent());
  EXPECT_TRUE(t.HasProperty("_Color"));
  EXPECT_FALSE(t.HasProperty("_Glossiness"));
  // Setting a property that the material lacks adds it.
  t.SetFloat("_Glossiness", 0.5f);
  EXPECT_TRUE(t.HasProperty("_Glossiness"));
  EXPECT_EQ(t.cullMode(), CullMode::Back);
  t.SetInt("_Cull", 0);
  EXPECT_EQ(t.cullMode(), CullMode::Off);
}

TEST(Gradient, BlendAndFixedModes) {
  Gradient g;
  // The colour keys are deliberately out of order, so evaluation must not rely on the order given.
  // The alpha keys hold the value first and then the time: alpha falls from 1 at time 0 to 0 at
  // time 1.
  g.SetKeys({{Color::white(), 1.0f}, {Color::red(), 0.0f}, {Color::blue(), 0.5f}}, {{1, 0}, {0, 1}});
  struct Case {
    GradientMode mode;
    float t;
    Color expected;
  };
  // Blend at 0.25 is halfway between red at 0 and blue at 0.5, with alpha 0.75. Fixed takes the
  // first key at or after t, for colour and alpha separately: at 0.25 that is blue at 0.5 and
  // alpha 0 at 1. A t outside the keys takes the nearest end.
  const Case cases[] = {
      {GradientMode::Blend, -1.0f, {1, 0, 0, 1}},      {GradientMode::Blend, 0.25f, {0.5f, 0, 0.5f, 0.75f}},
      {GradientMode::Blend, 0.5f, {0, 0, 1, 0.5f}},     {GradientMode::Blend, 2.0f, {1, 1, 1, 0}},
      {GradientMode::Fixed, 0.0f, {1, 0, 0, 1}},        {GradientMode::Fixed, 0.25f, {0, 0, 1, 0}},
      {GradientMode::Fixed, 0.5f, {0, 0, 1, 0}},        {GradientMode::Fixed, 0.75f, {1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    g.mode = c.mode;
    EXPECT_EQ(g.Evaluate(c.t), c.expected) << "t=" << c.t << " fixed=" << (c.mode == GradientMode::Fixed);
  }
  // The sweeping highlight: secondary up to p - 0.1, primary up to p, secondary after.
  g.mode = GradientMode::Fixed;
  const float p = 0.5f;
  // With p = 0.5 the keys lie at 0.4, 0.5 and 1, so 0.45 picks the red key while 0.3 and 0.55 pick
  // the white ones.
  g.SetKeys({{Color::white(), p - 0.1f}, {Color::red(), p}, {Color::white(), 1}}, {{1, 0}, {1, 1}});
  EXPECT_EQ(g.Evaluate(0.3f), Color::white());
  EXPECT_EQ(g.Evaluate(0.45f), Color::red());
  EXPECT_EQ(g.Evaluate(0.55f), Color::white());
  EXPECT_EQ(Gradient().Evaluate(0.3f), Color::white());
}

// Sets up a camera at the origin with an aspect of 2 and a 90 degree vertical view, so that at
// distance d the visible half-height is d and the half-width 2d. Screen keeps its size outside the
// fixture, hence the reset in TearDown.
class CameraTest : public TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    Screen::SetSize(200, 100);
    auto* o = SceneObject::Create("cam");
    cam = o->AddComponent<Camera>();
    cam->fieldOfView = 90;
  }
  void TearDown() override {
    Screen::Reset();
    TestEngine::TearDown();
  }
  Camera* cam = nullptr;
};

TEST_F(CameraTest, ViewportAndScreenConversions) {
  EXPECT_EQ(cam->pixelWidth(), 200);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
  EXPECT_EQ(cam->WorldToViewportPoint({0, 0, 5}), Vector3(0.5f, 0.5f, 5));
  // fov 90: at distance 5 the top edge is at y = 5, the right edge at x = 10 (aspect 2).
  EXPECT_EQ(cam->WorldToViewportPoint({0, 5, 5}), Vector3(0.5f, 1.0f, 5));
  EXPECT_EQ(cam->WorldToViewportPoint({10, 0, 5}), Vector3(1.0f, 0.5f, 5));
  // The lower left corner of the view is pixel (0, 0); z keeps the distance in world units, which
  // ScreenToWorldPoint needs to find the way back.
  EXPECT_EQ(cam->WorldToScreenPoint({-10, -5, 5}), Vector3(0, 0, 5));
  Vector3 world(3, -2, 7);
  EXPECT_EQ(cam->ScreenToWorldPoint(cam->WorldToScreenPoint(world)), world);

  Ray centre = cam->ScreenPointToRay({100, 50, 0});
  EXPECT_EQ(centre.direction, Vector3(0, 0, 1));
  // Rays start on the near plane and not at the camera's position.
  EXPECT_EQ(centre.origin, Vector3(0, 0, cam->nearClipPlane));
  Ray corner = cam->ViewportPointToRay({1, 1, 0});
  // At distance 1 the top right corner lies 1 up and 2 to the right, which gives (2, 1, 1) before
  // normalizing.
  EXPECT_EQ(corner.direction, Vector3(2, 1, 1).normalized());

  // Turned 90 degrees to the right and moved: the view follows the transform.
  cam->transform().set_position({1, 2, 3});
  cam->transform().set_rotation(Quaternion::Euler(0, 90, 0));
  // The yaw turns the view from +Z to +X, so this point is 6 - 1 = 5 units straight ahead.
  EXPECT_EQ(cam->WorldToViewportPoint({6, 2, 3}), Vector3(0.5f, 0.5f, 5));
  EXPECT_EQ(cam->ViewportPointToRay({0.5f, 0.5f, 0}).direction, Vector3(1, 0, 0));
  EXPECT_LT(cam->WorldToViewportPoint({6, 2, 8}).x, 0.5f);  // +Z is on the left now

  cam->sceneObject()->tag = "MainCamera";
  EXPECT_EQ(Camera::main(), cam);
  // The tag alone is not enough: a disabled camera is not offered as the main one.
  cam->set_enabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, OrthographicRays) {
  cam->orthographic = true;
  // The size is half the view's height, so with aspect 2 the corner lies at (4, 2). Rays run
  // parallel, and the distance of 9 below does not move the point in the viewport.
  cam->orthographicSize = 2;
  Ray r = cam->ViewportPointToRay({1, 1, 0});
  EXPECT_EQ(r.direction, Vector3(0, 0, 1));
  EXPECT_EQ(r.origin, Vector3(4, 2, cam->nearClipPlane));
  EXPECT_EQ(cam->WorldToViewportPoint({4, 2, 9}), Vector3(1, 1, 9));
}

class DrawListTest : public CameraTest {
 protected:
  // Each call makes a new material, even for the same shader. Tests that need two quads in one
  // material run have to assign the shared one themselves.
  MeshRenderer* Quad(const std::string& name, const Vector3& pos, const std::string& shader, int sortingOrder = 0) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position(pos);
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad());
    auto* r = o->AddComponent<MeshRenderer>();
    r->set_sharedMaterial(std::make_shared<Material>(shader));
    r->sortingOrder = sortingOrder;
    return r;
  }
  // Builds a new draw list on each call, so it reflects the scene at that moment, and returns the
  // object names in drawing order.
  std::vector<std::string> Order() {
    std::vector<std::string> names;
    for (auto& d : BuildDrawList(engine->scene(), *cam).items) names.push_back(d.source->sceneObject()->name);
    return names;
  }
};

TEST_F(DrawListTest, OpaqueByMaterialThenFrontToBackThenTransparentBackToFront) {
  Quad("glass-near", {0, 0, 2}, "Unlit/Transparent");
  auto* wallFar = Quad("wall-far", {0, 0, 9}, "Unlit/Color");
  Quad("glass-far", {0, 0, 8}, "Unlit/Transparent");
  auto* wallNear = Quad("wall-near", {0, 0, 3}, "Unlit/Color");
  wallNear->set_sharedMaterial(wallFar->sharedMaterial());
  // Nearest of all, but another material: it follows the walls' run instead of splitting it.
  Quad("door", {0, 0, 1.5f}, "Unlit/Color");
  auto* sky = Quad("sky", {0, 0, 1}, "Morvel/Sky");
  (void)sky;
  auto list = BuildDrawList(engine->scene(), *cam);
  // The first four items, the sky, both walls and the door, are opaque. The glass follows with the
  // farther pane first, because blending needs what lies behind to be drawn already.
  EXPECT_EQ(list.opaqueCount, 4u);
  EXPECT_EQ(Order(), (std::vector<std::string>{"sky", "wall-near", "wall-far", "door", "glass-far", "glass-near"}));
}

TEST_F(DrawListTest, SortingOrderBeatsDistanceAndHiddenThingsAreLeftOut) {
  // By distance the line at 9 would be drawn before the panel at 2; its higher sorting order puts
  // it last.
  Quad("line", {0, 0, 9}, "Unlit/Transparent", 30000);
  Quad("panel", {0, 0, 2}, "Unlit/Transparent");
  Quad("disabled", {0, 0, 4}, "Unlit/Transparent")->set_enabled(false);
  Quad("inactive", {0, 0, 4}, "Unlit/Transparent")->sceneObject()->SetActive(false);
  auto* masked = Quad("ui-layer", {0, 0, 4}, "Unlit/Transparent");
  masked->sceneObject()->layer = 5;
  // Clears bit 5 of the mask, which hides layer 5 from this camera.
  cam->cullingMask = ~(1 << 5);
  auto* noMaterial = Quad("no-material", {0, 0, 4}, "Unlit/Color");
  // A renderer without materials contributes no items.
  noMaterial->set_sharedMaterials({});
  EXPECT_EQ(Order(), (std::vector<std::string>{"panel", "line"}));
}

// A canvas-like source that emits its quads with one shared distance keeps its own order.
class FakeCanvas : public Component, public IDrawSource {
 public:
  // The registry must not keep a reference to a destroyed source. OnDisable may have removed it
  // already, so Remove has to accept a source that is no longer listed.
  ~FakeCanvas() override { DrawSources::Remove(*this); }
  void OnEnable() override { DrawSources::Add(*this, *this); }
  void OnDisable() override { DrawSources::Remove(*this); }
  void CollectDraws(const DrawContext& ctx, std::vector<DrawItem>& out) override {
    for (int i = 0; i < 3; ++i) {
      DrawItem d;
      d.mesh = quad;
      d.material = material;
      d.localToWorld = Matrix4x4::Translate({0, 0, 5.0f - i});  // later quads are nearer
      // Measured to the component and not to each quad, so all three items tie and only the order
      // of emission can separate them.
      d.sortDistance = Vector3::Distance(ctx.cameraPosition, transform().position());
      out.push_back(d);
    }
  }
  std::shared_ptr<Mesh> quad = Mesh::CreateQuad();
  std::shared_ptr<Material> material = std::make_shared<Material>("UI/Default");
};

TEST_F(DrawListTest, SharedSortDistanceKeepsEmissionOrder) {
  auto* canvas = SceneObject::Create("canvas")->AddComponent<FakeCanvas>();
  canvas->transform().set_position({0, 0, 5});
  auto list = BuildDrawList(engine->scene(), *cam);
  ASSERT_EQ(list.items.size(), 3u);
  // m23 holds the z translation, which identifies each quad: 5, 4, 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.items[i].localToWorld.m23, 5.0f - i);
  // CollectDraws sets no world bounds; building the list derives them from the mesh and its
  // matrix.
  EXPECT_EQ(list.items[0].worldBounds.center, Vector3(0, 0, 5));
}

TEST_F(DrawListTest, NullBackendKeepsTheLastFrame) {
  NullRenderBackend backend;
  backend.Attach(*engine);
  Quad("wall", {0, 0, 3}, "Unlit/Color");
  Step(2);
  EXPECT_EQ(backend.framesRendered(), 2u);
  // The last frame holds an entry for the scene's single camera, with the list that was built for
  // it.
  ASSERT_EQ(backend.lastFrame().size(), 1u);
  EXPECT_EQ(backend.lastFrame()[0].camera.get(), cam);
  EXPECT_EQ(backend.lastFrame()[0].drawList.items.size(), 1u);
  EXPECT_FALSE(backend.Screenshot("x.png"));
  // The backend is a local while the engine belongs to the fixture, so it is detached before it
  // goes out of scope. Later steps no longer reach it.
  backend.Detach();
  Step();
  EXPECT_EQ(backend.framesRendered(), 2u);
}

TEST_F(DrawListTest, LineStripFacesTheCameraWithWidthAndColour) {
  auto* line = SceneObject::Create("line")->AddComponent<LineRenderer>();
  line->SetPositions({{-1, 0, 5}, {1, 0, 5}});
  line->startWidth = 0.2f;
  line->endWidth = 0.4f;
  line->set_startColor(Color::red());
  line->set_endColor(Color::green());
  Mesh m;
  // The first argument is the eye position that the strip turns towards. Two points give two
  // vertices each, hence four vertices and two triangles.
  line->BuildMesh({0, 0, 0}, m);
  ASSERT_EQ(m.vertexCount(), 4);
  // The strip spreads vertically (perpendicular to the line and to the view).
  EXPECT_FLOAT_EQ(std::fabs(m.vertices()[0].y - m.vertices()[1].y), 0.2f);
  EXPECT_FLOAT_EQ(std::fabs(m.vertices()[2].y - m.vertices()[3].y), 0.4f);
  EXPECT_EQ(m.colors()[0], Color::red());
  EXPECT_EQ(m.colors()[3], Color::green());
  EXPECT_EQ(m.triangles().size(), 6u);
  // A single point has no direction to build a strip from, so the line leaves the draw list.
  line->set_positionCount(1);
  EXPECT_TRUE(BuildDrawList(engine->scene(), *cam).items.empty());

  // In local space the transform moves the points: y from 0 to 1 becomes 3 to 4, with its centre
  // at 3.5. SetPositions also brings the count back to two.
  line->useWorldSpace = false;
  line->transform().set_position({0, 3, 0});
  line->SetPositions({{0, 0, 5}, {0, 1, 5}});
  EXPECT_EQ(line->bounds().center.y, 3.5f);
}

TEST_F(DrawListTest, SpriteAndTextMesh) {
  auto tex = std::make_shared<Texture2D>(200, 100);
  auto sprite = Sprite::Create(tex, Rect(0, 0, 200, 100), {0, 0});
  EXPECT_EQ(sprite->bounds().min(), Vector3(0, 0, 0));
  // 200 x 100 pixels become 2 x 1 units, that is 100 pixels to a unit, and the pivot (0, 0) puts
  // the lower left corner at the origin.
  EXPECT_EQ(sprite->bounds().max(), Vector3(2, 1, 0));
  EXPECT_THROW(Sprite::Create(tex, Rect(0, 0, 201, 100), {0, 0}), std::invalid_argument);
  auto* sr = SceneObject::Create("sprite")->AddComponent<SpriteRenderer>();
  sr->set_sprite(sprite);
  sr->transform().set_position({0, 0, 4});
  EXPECT_EQ(sr->bounds().center, Vector3(1, 0.5f, 4));

  int layouts = 0;
  // The provider replaces real text layout with a quad whose width is the character count times
  // the character size, and counts its calls. It captures a local by reference, so it has to be
  // reset before the test ends.
  TextMesh::SetLayoutProvider([&](const TextMesh& t) {
    ++layouts;
    TextMeshLayout l;
    l.mesh = Mesh::CreateQuad(static_cast<float>(t.text().size()) * t.characterSize(), 1);
    return l;
  });
  auto* text = SceneObject::Create("text")->AddComponent<TextMesh>();
  text->set_text("Loading...");
  text->set_characterSize(0.02f);
  text->set_anchor(TextAnchor::MiddleCenter);
  text->transform().set_position({0, 0, 6});
  // The text, size and anchor were all set before this build, and together they cost one layout.
  auto list = BuildDrawList(engine->scene(), *cam);
  EXPECT_EQ(list.items.size(), 2u);
  BuildDrawList(engine->scene(), *cam);
  EXPECT_EQ(layouts, 1);  // unchanged text is not laid out again
  text->set_text("Done");
  BuildDrawList(engine->scene(), *cam);
  EXPECT_EQ(layouts, 2);
  // The new layout follows the four letters of the new text: 4 * 0.02 = 0.08 units.
  EXPECT_FLOAT_EQ(text->bounds().size().x, 4 * 0.02f);
  TextMesh::ResetLayoutProvider();
}

}  // namespace
// Sources and cameras register while enabled and active; nothing is found by walking the scene.
TEST_F(DrawListTest, DisabledThingsLeaveAndRejoinTheDrawListAndMainCamera) {
  cam->sceneObject()->tag = "MainCamera";
  auto* wall = Quad("wall", {0, 0, 3}, "Unlit/Color");
  struct Case {
    const char* what;
    std::function<void(bool)> set;
  };
  // Both switches must have the same effect, so they run through one loop. The lambdas use wall,
  // which is why its destruction comes after the loop.
  std::vector<Case> cases = {
      {"renderer enabled flag", [&](bool on) { wall->set_enabled(on); }},
      {"object active flag", [&](bool on) { wall->sceneObject()->SetActive(on); }},
  };
  for (auto& c : cases) {
    c.set(false);
    EXPECT_TRUE(Order().empty()) << c.what;
    c.set(true);
    EXPECT_EQ(Order(), (std::vector<std::string>{"wall"})) << c.what;
  }
  EXPECT_EQ(Camera::main(), cam);
  cam->set_enabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_TRUE(Camera::allCameras().empty());
  cam->set_enabled(true);
  // The component's own flag is on here, so only the inactive object keeps the camera from being
  // found.
  cam->sceneObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  cam->sceneObject()->SetActive(true);
  EXPECT_EQ(Camera::main(), cam);
  Destroy(wall->sceneObject());
  EXPECT_TRUE(Order().empty()) << "gone as soon as its destruction is asked";
  // Destroy only asks for the removal and Step carries it out, so wall must not be used after
  // this.
  Step();
  EXPECT_TRUE(Order().empty());
}

TEST_F(DrawListTest, FrustumCullingDropsWhatTheCameraCannotSee) {
  // The camera at the origin looks along +Z with a 90 degree vertical view (aspect 2).
  struct Case {
    const char* name;
    Vector3 position;
    bool seen;
  };
  // At z = 5 the view reaches 10 to each side and 5 up. The quad centred at -10.4 lies outside
  // with its centre but reaches in with its right edge, so culling has to test bounds and not
  // centres.
  std::vector<Case> cases = {
      {"ahead", {0, 0, 5}, true},
      {"behind", {0, 0, -5}, false},
      {"far left", {-30, 0, 5}, false},
      {"straddling the left edge", {-10.4f, 0, 5}, true},
      {"above", {0, 20, 5}, false},
      {"beyond the far plane", {0, 0, 2000}, false},
  };
  for (auto& c : cases) Quad(c.name, c.position, "Unlit/Color");
  auto order = Order();
  for (auto& c : cases)
    EXPECT_EQ(std::find(order.begin(), order.end(), c.name) != order.end(), c.seen) << c.name;
  // Turning round brings the one behind into view.
  cam->transform().set_rotation(Quaternion::Euler(0, 180, 0));
  order = Order();
  // The quad now shows its back to the camera but is still listed: this culling goes by position,
  // not by facing.
  EXPECT_NE(std::find(order.begin(), order.end(), "behind"), order.end());
  EXPECT_EQ(std::find(order.begin(), order.end(), "ahead"), order.end());
}

TEST_F(DrawListTest, LineStripIsRebuiltOnlyWhenItChanges) {
  auto* line = SceneObject::Create("line")->AddComponent<LineRenderer>();
  line->SetPositions({{-1, 0, 5}, {1, 0, 5}});
  line->startWidth = line->endWidth = 0.1f;
  // Builds the list and returns the line's mesh with the version read at that moment. The number
  // is kept apart because the mesh may be rebuilt in place, which would change the version seen
  // through an older pointer.
  auto meshOf = [&] {
    for (auto& d : BuildDrawList(engine->scene(), *cam).items)
      if (d.source == line) return std::make_pair(d.mesh, d.mesh->version());
    return std::make_pair(std::shared_ptr<Mesh>(), uint64_t{0});
  };
  auto [mesh, version] = meshOf();
  ASSERT_TRUE(mesh);
  // Nothing has changed between the two builds, neither line nor camera, so the strip must be
  // reused.
  EXPECT_EQ(meshOf().second, version);
  line->SetPosition(1, {2, 0, 5});
  auto changed = meshOf();
  EXPECT_NE(changed.second, version);
  EXPECT_NEAR(changed.first->bounds().max().x, 2, 0.1f);
  // This is a plain field write and not a setter call, so the change has to be noticed when the
  // list is built.
  line->widthMultiplier = 3;
  EXPECT_NE(meshOf().second, changed.second);
}

}  // namespace engine
