/*
 * Checks that a GLB built in memory comes back as the scene it describes, that its clip moves the
 * right nodes, and that damaged files are refused by name. Most tests load the shared sample
 * model, instantiate it and look nodes up by path; expected X values have the opposite sign to the
 * builder's because import mirrors X. Tests on the ModelImport fixture run inside a test engine,
 * where Step advances the frames that drive the clip player. The curve and error tests need no
 * engine and call the loader or a channel directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "TestGlb.h"
#include "engine/core/SceneObject.h"
#include "engine/model3d/ClipPlayer.h"
#include "engine/model3d/ModelAsset.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

using testing_support::TestEngine;

// Imports afresh on each call, so tests share no asset. The asset is named after the file without
// its extension, hence "sample".
std::shared_ptr<ModelAsset> Sample() { return ModelAsset::LoadGlb(testglb::SampleModel().Build(), "sample.glb"); }

// Follows names separated by slashes, starting at the children of root; root's own name is not
// part of the path. Gives null as soon as one part has no match, and if siblings share a name the
// last one wins.
Transform* Find(SceneObject* root, const std::string& path) {
  Transform* t = &root->transform();
  size_t start = 0;
  while (t) {
    size_t slash = path.find('/', start);
    // For the last part slash is npos, and npos - start is still larger than what remains, so
    // substr takes the rest of the string.
    std::string part = path.substr(start, slash - start);
    Transform* next = nullptr;
    for (Transform* c : t->children())
      if (c->sceneObject()->name == part) next = c;
    // Has to be assigned before the break, or the last part's match would be lost; a null here
    // ends the loop.
    t = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return t;
}

class ModelImport : public TestEngine {};

TEST_F(ModelImport, NodeTreeMeshesMaterialsAndBounds) {
  auto asset = Sample();
  EXPECT_EQ(asset->name, "sample");
  ASSERT_EQ(asset->roots.size(), 1u);
  SceneObject* root = asset->Instantiate();
  EXPECT_EQ(root->name, "sample");
  Transform* r = Find(root, "Root");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->localPosition(), Vector3(-1, 0, 0));  // X mirrored
  ASSERT_EQ(r->childCount(), 2);
  EXPECT_EQ(r->GetChild(0)->sceneObject()->name, "Box");
  EXPECT_EQ(r->GetChild(1)->sceneObject()->name, "Arm");
  Transform* hand = Find(root, "Root/Arm/Hand");
  ASSERT_NE(hand, nullptr);
  // The offsets add up down the chain: Root (-1, 0, 0), Arm (0, 1, 0) and Hand (0, 0, 0.5).
  EXPECT_EQ(hand->position(), Vector3(-1, 1, 0.5f));

  // The cube comes back as the engine's own cube: same corners, faces still facing out.
  auto* boxFilter = Find(root, "Root/Box")->sceneObject()->GetComponent<MeshFilter>();
  ASSERT_NE(boxFilter, nullptr);
  auto cube = Mesh::CreateCube(1);
  const auto& mesh = *boxFilter->sharedMesh();
  ASSERT_EQ(mesh.vertexCount(), cube->vertexCount());
  // Comparing index by index also requires that import neither merges nor reorders vertices.
  for (int i = 0; i < mesh.vertexCount(); ++i) {
    EXPECT_EQ(mesh.vertices()[i], cube->vertices()[i]);
    EXPECT_EQ(mesh.uv()[i], cube->uv()[i]);
    EXPECT_EQ(mesh.normals()[i], cube->normals()[i]);
  }
  // Equal lists mean that the winding swap was undone and that each triangle still starts at the
  // same corner.
  EXPECT_EQ(mesh.triangles(), cube->triangles());

  // Whole model: the box (1 x 2 x 1 around (-1, 0, 0)) and the quad at (-1, 1, 0).
  Bounds b = asset->bounds();
  // The box spans y -1 to 1 because of its scale of 2. The quad is centred at y 1 with half a unit
  // above it, which lifts the top to 1.5.
  EXPECT_EQ(b.min(), Vector3(-1.5f, -1, -0.5f));
  EXPECT_EQ(b.max(), Vector3(-0.5f, 1.5f, 0.5f));

  auto* boxRenderer = Find(root, "Root/Box")->sceneObject()->GetComponent<MeshRenderer>();
  auto painted = boxRenderer->sharedMaterial();
  EXPECT_EQ(painted->name, "Painted");
  EXPECT_EQ(painted->color(), Color(1, 0.5f, 0.25f, 1));
  EXPECT_FALSE(painted->isTransparent());
  ASSERT_NE(painted->mainTexture(), nullptr);
  // glTF's top-left texel (UV 0,0) is the texture's top-left here too (UV 0,1).
  EXPECT_EQ(painted->mainTexture()->GetPixelBilinear(0, 1), Color::red());
  // UV (1, 0) is the bottom-right corner, the texel set at (1, 1) in the sample picture.
  EXPECT_EQ(painted->mainTexture()->GetPixelBilinear(1, 0), Color::white());
  EXPECT_EQ(boxRenderer->bounds().size(), Vector3(1, 2, 1));
  auto glass = Find(root, "Root/Arm")->sceneObject()->GetComponent<MeshRenderer>()->sharedMaterial();
  // Alpha mode BLEND must arrive as a transparent material, and the double-sided flag as culling
  // switched off.
  EXPECT_TRUE(glass->isTransparent());
  EXPECT_EQ(glass->cullMode(), CullMode::Off);
  EXPECT_FLOAT_EQ(glass->color().a, 0.5f);
  // Without import options no colliders are added.
  EXPECT_EQ(root->GetComponentInChildren<MeshCollider>(), nullptr);
}

TEST_F(ModelImport, CopiesShareDataAndCanAddColliders) {
  auto asset = Sample();
  ModelImportOptions o;
  o.addMeshColliders = true;
  o.convexColliders = true;
  SceneObject* a = asset->Instantiate(nullptr, o);
  SceneObject* holder = SceneObject::Create("holder");
  holder->transform().set_position({0, 5, 0});
  // Clone receives only a parent; the collider settings must carry over from the first instance,
  // as the checks below show.
  SceneObject* b = a->GetComponent<ModelInstance>()->Clone(&holder->transform());
  EXPECT_NE(a, b);
  EXPECT_EQ(b->transform().parent(), &holder->transform());
  // Holder's height of 5 plus Arm's 1 gives y 6.
  EXPECT_EQ(Find(b, "Root/Arm/Hand")->position(), Vector3(-1, 6, 0.5f));
  auto ma = Find(a, "Root/Box")->sceneObject()->GetComponent<MeshFilter>()->sharedMesh();
  auto mb = Find(b, "Root/Box")->sceneObject()->GetComponent<MeshFilter>()->sharedMesh();
  // Compares pointers: the copies must use the same mesh object, not equal ones.
  EXPECT_EQ(ma, mb);
  auto colliders = b->GetComponentsInChildren<MeshCollider>();
  // One for each node with a mesh, Box and Arm.
  ASSERT_EQ(colliders.size(), 2u);
  EXPECT_TRUE(colliders[0]->convex);
  EXPECT_EQ(colliders[0]->sharedMesh(), mb);
  // Moving one copy leaves the other.
  Find(b, "Root")->set_localPosition({9, 9, 9});
  EXPECT_EQ(Find(a, "Root")->localPosition(), Vector3(-1, 0, 0));
}

// The "Wave" clip moves Arm along x through 0, -2, -3 (mirrored) at times 0, 1, 2.
TEST_F(ModelImport, ClipSampledInEachWrapMode) {
  auto asset = Sample();
  ASSERT_EQ(asset->clips.size(), 1u);
  EXPECT_EQ(asset->clips[0]->name, "Wave");
  EXPECT_FLOAT_EQ(asset->clips[0]->length(), 2.0f);

  // One run of the clip: how it is set up, how many frames pass, and where Arm must then be.
  struct Case {
    WrapMode wrap;
    float speed;
    float startNormalized;
    int frames;  // at 60 per second
    float armX;
    bool playing;
  };
  // The clip lasts 2 s. After 150 frames, 2.5 s, Loop is back at 0.5 s (x -1) and PingPong is
  // returning through 1.5 s (x -2.5), while Once and ClampForever both rest at -3 and differ only
  // in whether they still count as playing. A speed of -1 from normalized time 1 runs from the
  // end: 30 frames reach 1.5 s, and 150 run past the start and stop at x 0.
  const Case cases[] = {
      {WrapMode::Once, 1, 0, 30, -1.0f, true},          {WrapMode::Once, 1, 0, 90, -2.5f, true},
      {WrapMode::Once, 1, 0, 150, -3.0f, false},        {WrapMode::Loop, 1, 0, 150, -1.0f, true},
      {WrapMode::Loop, 1, 0, 210, -2.5f, true},         {WrapMode::PingPong, 1, 0, 150, -2.5f, true},
      {WrapMode::PingPong, 1, 0, 210, -1.0f, true},     {WrapMode::ClampForever, 1, 0, 150, -3.0f, true},
      {WrapMode::Once, -1, 1, 30, -2.5f, true},         {WrapMode::Once, -1, 1, 150, 0.0f, false},
      {WrapMode::Loop, 0.5f, 0, 60, -1.0f, true},
  };
  for (const auto& c : cases) {
    SceneObject* root = asset->Instantiate();
    auto* player = root->GetComponent<ClipPlayer>();
    ASSERT_NE(player, nullptr);
    // Automatic play is switched off and stopped first, so that only the Play call below starts
    // the clip.
    player->playAutomatically = false;
    player->Stop();
    AnimationState* st = (*player)["Wave"];
    ASSERT_NE(st, nullptr);
    st->wrapMode = c.wrap;
    st->speed = c.speed;
    // Set before Play, which must continue from this time instead of rewinding; the backward rows
    // depend on it.
    st->set_normalizedTime(c.startNormalized);
    ASSERT_TRUE(player->Play("Wave"));
    Step(c.frames);
    SCOPED_TRACE(::testing::Message() << "wrap " << static_cast<int>(c.wrap) << " speed " << c.speed << " frames " << c.frames);
    EXPECT_NEAR(Find(root, "Root/Arm")->localPosition().x, c.armX, 1e-3f);
    EXPECT_EQ(player->isPlaying(), c.playing);
    Destroy(root);
    Step();
  }
}

TEST_F(ModelImport, StepChannelAndPlayerState) {
  auto asset = Sample();
  SceneObject* root = asset->Instantiate();
  auto* player = root->GetComponent<ClipPlayer>();
  EXPECT_EQ(player->GetClipCount(), 1);
  EXPECT_EQ(player->clip(), asset->clips[0]);
  Step();  // plays by itself
  EXPECT_TRUE(player->isPlaying());
  Transform* hand = Find(root, "Root/Arm/Hand");
  // Sampling the clip directly poses the nodes without the player or a frame. The times 0.99 and
  // 1.0 sit on either side of the step, so any blending between the keys would show up.
  asset->clips[0]->Sample(*root, 0.99f);
  EXPECT_EQ(hand->localRotation(), Quaternion::identity());
  asset->clips[0]->Sample(*root, 1.0f);
  // +90 degrees about glTF's +Y turns glTF +Z towards glTF +X, which is the scene's -X.
  EXPECT_EQ(hand->forward(), Vector3(-1, 0, 0));
  // Mirroring X reverses the sense of turns about Y, so +90 in the file becomes -90 here.
  EXPECT_EQ(hand->localRotation(), Quaternion::Euler(0, -90, 0));

  // What the 3D tag does: stop, clear the clip, no automatic play, then choose by name.
  player->Stop();
  player->set_clip(nullptr);
  player->playAutomatically = false;
  // With no clip set there is nothing to play, and an unknown name is refused the same way: both
  // return false instead of throwing.
  EXPECT_FALSE(player->Play());
  EXPECT_FALSE(player->Play("Missing"));
  player->set_clip(player->GetClip("Wave"));
  (*player)["Wave"]->set_normalizedTime(0.5f);
  // Half of the 2 s length.
  EXPECT_FLOAT_EQ((*player)["Wave"]->time, 1.0f);
  EXPECT_TRUE(player->Play());
  EXPECT_TRUE(player->IsPlaying("Wave"));
  // Applies the pose at the current time without stepping a frame; at 1 s Arm is on its middle
  // key, x -2.
  player->Sample();
  EXPECT_NEAR(Find(root, "Root/Arm")->localPosition().x, -2.0f, 1e-4f);
}

TEST(ModelClip, CubicSplineAndLinearRotation) {
  TrsChannel c;
  c.property = TrsChannel::Property::Translation;
  c.interpolation = TrsChannel::Interpolation::CubicSpline;
  c.times = {0, 2};
  // in-tangent, value, out-tangent per key; zero tangents give a smooth step.
  c.values = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_FLOAT_EQ(c.Evaluate(1).x, 2.0f);
  // Time 0.5 of 2 is u = 0.25, and the smooth step 3u^2 - 2u^3 = 0.1875 - 0.03125 = 0.15625, times
  // 4, gives 0.625.
  EXPECT_FLOAT_EQ(c.Evaluate(0.5f).x, 4 * (3 * 0.0625f - 2 * 0.015625f));
  // Past the last key the last value is held.
  EXPECT_FLOAT_EQ(c.Evaluate(5).x, 4.0f);
  TrsChannel r;
  r.property = TrsChannel::Property::Rotation;
  r.times = {0, 1};
  Quaternion q = Quaternion::Euler(0, 90, 0);
  r.values = {{0, 0, 0, 1}, {q.x, q.y, q.z, q.w}};
  // Halfway between two rotations, normalized linear and spherical blending agree, so this check
  // does not settle which of them is used.
  Vector4 mid = r.Evaluate(0.5f);
  EXPECT_EQ(Quaternion(mid.x, mid.y, mid.z, mid.w), Quaternion::Euler(0, 45, 0));
}

TEST(ModelImportErrors, CorruptFilesThrowNamingTheFile) {
  auto good = testglb::SampleModel().Build();
  // Edits only the JSON, then lets Build recompute the chunk lengths, so the container stays
  // well-formed and the import has to fail on the edited value itself.
  auto tamper = [](const std::function<void(nlohmann::json&)>& edit) {
    auto b = testglb::SampleModel();
    edit(b.doc);
    return b.Build();
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The numbers follow the order in SampleModel: accessor 0 is the cube's positions, accessor 1
  // its indices, view 1 the position bytes. Hence index-outside reads floats as indices,
  // bad-picture decodes positions as a picture, and node-cycle makes Root (3) a child of Hand (0).
  // The header-only case ends after 12 + 8 bytes, before any JSON. In accessor-huge, 4000000000
  // elements of 12 bytes would overflow a 32-bit size.
  std::vector<Case> cases = {
      {"empty.glb", {}},
      {"garbage.glb", std::vector<uint8_t>(256, 0x42)},
      {"truncated.glb", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"header-only.glb", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"accessor-past-end.glb", tamper([](nlohmann::json& d) { d["accessors"][0]["count"] = 100000; })},
      {"accessor-huge.glb", tamper([](nlohmann::json& d) { d["accessors"][0]["count"] = 4000000000u; })},
      {"view-past-buffer.glb", tamper([](nlohmann::json& d) { d["bufferViews"][1]["byteLength"] = 1 << 30; })},
      {"index-outside.glb", tamper([](nlohmann::json& d) { d["accessors"][1]["byteOffset"] = 0; d["accessors"][1]["bufferView"] = 1; })},
      {"node-cycle.glb", tamper([](nlohmann::json& d) { d["nodes"][0]["children"] = {3}; })},
      {"bad-picture.glb", tamper([](nlohmann::json& d) { d["images"][0]["bufferView"] = 1; })},
      {"external-file.glb", tamper([](nlohmann::json& d) { d["buffers"] = {{{"uri", "../../etc/passwd"}, {"byteLength", 10}}}; })},
  };
  for (auto& c : cases) {
    // Caught by hand rather than with EXPECT_THROW because the exception's content is checked too.
    // An exception of another type passes this handler and fails the test.
    try {
      ModelAsset::LoadGlb(c.bytes, c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const ModelImportException& e) {
      EXPECT_EQ(e.source(), c.name);
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ModelAsset::LoadGlbFile("/nonexistent/model.glb"), ModelImportException);
}

TEST(ModelImportErrors, FileOnDiskLoadsWithItsName) {
  auto path = std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "model3d" / "robot.glb";
  std::filesystem::create_directories(path.parent_path());
  auto bytes = testglb::SampleModel().Build();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read back. Binary mode keeps the bytes from being translated as text.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  auto asset = ModelAsset::LoadGlbFile(path);
  EXPECT_EQ(asset->name, "robot");
  EXPECT_EQ(asset->meshes.size(), 2u);
}

}  // namespace
}  // namespace engine
