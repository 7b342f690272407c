// A stereo frame (both eyes into their own framebuffers, as for a headset) of a world of 200 tags
// around a top-bottom stereo sky, against a mono frame of the same world at the same size.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/image/Image.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/gl/GlStereoRenderer.h"
#include "support/OffscreenGl.h"

using namespace engine;

namespace {

constexpr int kW = 960, kH = 540;

// The scene that all three benchmarks draw. The engine is declared before gl because gl is opened
// from it, and so it is also destroyed after gl.
struct World {
  Engine engine;
  testing_support::OffscreenGl gl = testing_support::OpenOffscreenGl(engine, kW, kH);
  Camera* camera = nullptr;
  unsigned eyeTextures[2] = {0, 0};

  World() {
    auto* rig = SceneObject::Create("Rig");
    camera = testing_support::CreateMainCamera(90);
    camera->transform().set_parent(&rig->transform());
    camera->transform().set_position(Vector3(0, 1.6f, 0));
    auto sky = std::make_shared<Texture2D>(1024, 1024);
    auto* s = SceneObject::Create("Sky");
    s->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateInsideOutSphere(50));
    auto m = std::make_shared<Material>("Morvel/Sky");
    m->set_mainTexture(sky);
    m->EnableKeyword("STEREO_TOP_BOTTOM");
    s->AddComponent<MeshRenderer>()->set_sharedMaterial(m);
    // One mesh serves all the tags, while each tag gets a material of its own.
    auto quad = Mesh::CreateQuad(0.4f, 0.4f);
    for (int i = 0; i < 200; ++i) {
      // Steps of 0.1 radian on a circle of radius 4: the 200 tags go round a little more than
      // three times. The height repeats every ten tags, from 0.5 to 2.75, so tag 13 stands at
      // 1.25.
      float a = static_cast<float>(i) * 0.1f;
      auto* t = SceneObject::Create("Tag");
      t->transform().set_position(Vector3(std::sin(a) * 4.0f, 0.5f + (i % 10) * 0.25f, std::cos(a) * 4.0f));
      t->AddComponent<MeshFilter>()->set_sharedMesh(quad);
      // Odd tags are transparent and even ones plain colour, 100 of each, so a frame holds both
      // kinds.
      auto tm = std::make_shared<Material>(i % 2 ? "Unlit/Transparent" : "Unlit/Color");
      tm->set_color(Color(0.2f, 0.6f, 1.0f, 0.8f));
      t->AddComponent<MeshRenderer>()->set_sharedMaterial(tm);
    }
    glGenTextures(2, eyeTextures);
    for (unsigned t : eyeTextures) {
      glBindTexture(GL_TEXTURE_2D, t);
      // The null pointer allocates storage without uploading pixels; the eyes are drawn into it
      // later.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The textures are deleted while GL is still open, then the renderer goes before the window. The
  // engine, a member, outlives this body.
  ~World() {
    glDeleteTextures(2, eyeTextures);
    gl.renderer.reset();
    gl.window.reset();
  }
};

void BM_MonoFrame(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    w.gl.renderer->RenderFrame(w.engine.scene());
    // Waits until GL has finished the frame, so an iteration times the drawing and not only the
    // issuing of commands.
    glFinish();
  }
}
BENCHMARK(BM_MonoFrame)->Unit(benchmark::kMillisecond);

void BM_StereoFrame(benchmark::State& state) {
  World w;
  // Works on the world's renderer, so it is declared after w and destroyed before it.
  GlStereoRenderer stereo(*w.gl.renderer);
  GlEyeTarget targets[2];
  std::array<XREyeView, 2> views;
  for (int eye = 0; eye < 2; ++eye) {
    XREyeView& v = views[eye];
    // The eyes sit 0.032 to each side of the middle, 0.064 apart, at the camera's height.
    v.pose.position = Vector3(eye == 0 ? -0.032f : 0.032f, 1.6f, 0);
    // 0.785398 radians is 45 degrees; left and down are negative, so each eye sees 90 degrees both
    // ways.
    v.angleLeft = v.angleDown = -0.785398f;
    v.angleRight = v.angleUp = 0.785398f;
    v.width = kW;
    v.height = kH;
    v.colorTexture = w.eyeTextures[eye];
  }
  // As a headset frame: one draw list for both eyes, then each eye.
  for (auto _ : state) {
    // Has to run before the two RenderEye calls of the frame, which pass true to go with it.
    // BM_StereoFrameListPerEye leaves out both this call and that argument.
    stereo.PrepareEyes(w.engine.scene(), *w.camera, views);
    for (int eye = 0; eye < 2; ++eye) stereo.RenderEye(w.engine.scene(), *w.camera, eye, views[eye], targets[eye], true);
    glFinish();
  }
}
BENCHMARK(BM_StereoFrame)->Unit(benchmark::kMillisecond);

// The same eyes, each building its own draw list (what sharing the list saves).
void BM_StereoFrameListPerEye(benchmark::State& state) {
  World w;
  GlStereoRenderer stereo(*w.gl.renderer);
  // Kept outside the loop, so each frame hands RenderEye the same two targets, as in
  // BM_StereoFrame.
  GlEyeTarget targets[2];
  for (auto _ : state) {
    for (int eye = 0; eye < 2; ++eye) {
      XREyeView v;
      v.pose.position = Vector3(eye == 0 ? -0.032f : 0.032f, 1.6f, 0);
      v.angleLeft = v.angleDown = -0.785398f;
      v.angleRight = v.angleUp = 0.785398f;
      v.width = kW;
      v.height = kH;
      v.colorTexture = w.eyeTextures[eye];
      stereo.RenderEye(w.engine.scene(), *w.camera, eye, v, targets[eye]);
    }
    glFinish();
  }
}
BENCHMARK(BM_StereoFrameListPerEye)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
