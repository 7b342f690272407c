// A world of tags, as a player scene has them: each tag a bubble (sphere mesh and collider), a 3D
// caption and a world-space panel with an image and two long texts; ten lines of 200 points and a
// sky around the camera. Measures one frame (Step with the headless renderer building the draw
// list), a frame where ten panels change text, the first frame, one ray cast and the event system
// with three ray pointers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 60;

// The text depends only on the seed and is 170 characters long. Taken modulo 8, the step i * 7 + 3
// swings between two values, so a text repeats two words: seed 0 gives i = 0, 3, 24, 171, which
// picks "learning", "sound", "learning", "sound". The number in the prefix keeps texts of
// different seeds apart.
std::string LongText(int seed) {
  std::string s = "Tag " + std::to_string(seed) + ": ";
  const char* words[] = {"learning", "immersive", "picture", "sound", "question", "answer", "door", "world"};
  unsigned i = static_cast<unsigned>(seed);  // the sequence overflows: it must wrap, not be undefined
  while (s.size() < 170) {
    s += words[i % 8];
    s += ' ';
    i = i * 7 + 3;
  }
  // The loop ends at or past 170 characters, so the cut may fall inside the last word.
  s.resize(170);
  return s;
}

// Returns the new transform so the caller can reach its scene object and add the graphic to it.
RectTransform* Rect(const std::string& name, Transform* parent, Vector2 size, Vector2 pos) {
  auto* rt = SceneObject::Create(name, parent)->AddComponent<RectTransform>();
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(pos);
  return rt;
}

// The vectors run in tag order and are used as parallel arrays: tags[i] owns canvases[i] and the
// texts at 2 * i (upper) and 2 * i + 1 (lower). A change to the build loop must keep that, as the
// benchmarks index by it.
struct World {
  std::unique_ptr<Engine> engine;
  NullRenderBackend backend;
  EventSystem* events = nullptr;
  std::vector<Text*> texts;
  std::vector<SceneObject*> tags;
  std::vector<Canvas*> canvases;
  std::vector<size_t> inView;  // tags the camera sees (within 25 degrees of its axis)

  explicit World(int tagCount) {
    engine = std::make_unique<Engine>();
    InstallTextMeshLayout();
    auto* camObj = SceneObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    camObj->AddComponent<Camera>();
    camObj->AddComponent<PhysicsRaycaster>();

    // Sky.
    auto* sky = SceneObject::Create("Sky");
    sky->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateInsideOutSphere(50));
    sky->AddComponent<MeshRenderer>()->set_sharedMaterial(std::make_shared<Material>("Morvel/Sky"));

    // One mesh and one material are shared by all bubbles.
    auto bubbleMesh = Mesh::CreateSphere(0.2f);
    auto bubbleMat = std::make_shared<Material>("Unlit/Transparent");
    // Tags on rings around the camera, all round (half of them behind it).
    for (int i = 0; i < tagCount; ++i) {
      // A ring holds 40 tags, 9 degrees apart, with angle 0 on the +Z axis; tag 10 sits at 90
      // degrees, on +X.
      float angle = static_cast<float>(i) * 6.2831853f / 40.0f;
      // Integer division gives the ring number. 200 tags make 5 rings with radii 4 to 10; 1000
      // make 25, the last at 4 + 24 * 1.5 = 40, still inside the sky sphere of 50.
      float radius = 4.0f + static_cast<float>(i / 40) * 1.5f;
      // Heights cycle through -1.2, -0.6, 0, 0.6 and 1.2. As 40 is a multiple of 5, tags at the
      // same angle on different rings also share their height.
      Vector3 pos(std::sin(angle) * radius, static_cast<float>(i % 5) * 0.6f - 1.2f, std::cos(angle) * radius);
      auto* tag = SceneObject::Create("Tag " + std::to_string(i));
      tag->transform().set_position(pos);
      // The target lies on the line from the origin through the tag, so the tag faces outward,
      // away from the camera.
      tag->transform().LookAt(pos * 2.0f);
      // The angle is measured in the horizontal plane and ignores height. Tags at 0, 9 and 18
      // degrees on either side pass and 27 does not, so each full ring adds five: 25 for 200 tags,
      // 125 for 1000.
      if (std::atan2(std::fabs(pos.x), pos.z) < 25.0f * 3.14159265f / 180.0f) inView.push_back(tags.size());
      tags.push_back(tag);

      auto* bubble = SceneObject::Create("Bubble", &tag->transform());
      bubble->AddComponent<MeshFilter>()->set_sharedMesh(bubbleMesh);
      bubble->AddComponent<MeshRenderer>()->set_sharedMaterial(bubbleMat);
      bubble->AddComponent<SphereCollider>()->radius = 0.2f;

      auto* caption = SceneObject::Create("Caption", &tag->transform());
      caption->transform().set_localPosition({0, 0.3f, 0});
      auto* tm = caption->AddComponent<TextMesh>();
      tm->set_text("Tag " + std::to_string(i));
      tm->set_characterSize(0.05f);
      tm->set_anchor(TextAnchor::LowerCenter);

      auto* panelObj = SceneObject::Create("Panel", &tag->transform());
      auto* prt = panelObj->AddComponent<RectTransform>();
      prt->set_sizeDelta({400, 300});
      prt->set_localPosition({0, -0.5f, 0});
      // At this scale the 400 x 300 panel measures 0.8 x 0.6 world units.
      prt->set_localScale({0.002f, 0.002f, 0.002f});
      canvases.push_back(panelObj->AddComponent<Canvas>());
      panelObj->AddComponent<GraphicRaycaster>();
      auto* img = Rect("Image", prt, {400, 300}, {0, 0})->sceneObject()->AddComponent<Image>();
      img->set_color(Color(0.1f, 0.1f, 0.1f, 0.8f));
      for (int k = 0; k < 2; ++k) {
        // The centres are 140 apart and each text is 130 high, which leaves a gap of 10 between
        // them.
        auto* t = Rect("Text", prt, {380, 130}, {0, k == 0 ? 70.0f : -70.0f})->sceneObject()->AddComponent<Text>();
        t->set_text(LongText(i * 2 + k));
        t->fontSize = 18;
        texts.push_back(t);
      }
    }

    // Lines.
    for (int l = 0; l < 10; ++l) {
      auto* lr = SceneObject::Create("Line")->AddComponent<LineRenderer>();
      std::vector<Vector3> pts;
      for (int p = 0; p < 200; ++p) {
        // Dividing by 199 makes t reach 1 at the last point, so each line runs once round a circle
        // of radius 6, its ends almost meeting.
        float t = static_cast<float>(p) / 199.0f;
        pts.emplace_back(std::sin(t * 6.28f) * 6, static_cast<float>(l) * 0.3f - 1.5f, std::cos(t * 6.28f) * 6);
      }
      lr->SetPositions(pts);
      lr->startWidth = lr->endWidth = 0.02f;
    }

    events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    // With mouse and touch off, the pointers set below are the input that Process works on.
    events->processMouse = false;
    events->processTouches = false;
    for (int p = 0; p < 3; ++p) {
      PointerState s;
      // The rays point at -0.4, 0 and 0.4 radians, about 23 degrees to each side, and slightly
      // downward.
      float a = static_cast<float>(p) * 0.4f - 0.4f;
      s.ray = Ray(Vector3(0, 0, 0), Vector3(std::sin(a), -0.1f, std::cos(a)).normalized());
      events->SetPointer(p, s);
    }
    backend.Attach(*engine);
  }
  // The order matters: the backend detaches while the engine still exists, and the layout provider
  // is reset after the engine is gone. Left to member destruction, the engine would outlive both
  // the backend and the provider.
  ~World() {
    backend.Detach();
    engine.reset();
    TextMesh::ResetLayoutProvider();
  }
};

// A running total since the canvases were made; callers take it before the timed loop and
// subtract.
uint64_t MeshBuilds(const World& w) {
  uint64_t n = 0;
  for (Canvas* c : w.canvases) n += c->meshBuilds();
  return n;
}

// Call it after the timed loop: the draw count comes from the last frame rendered, and the rebuild
// difference is divided by the number of iterations.
void Counters(benchmark::State& state, const World& w, uint64_t buildsBefore) {
  size_t items = 0;
  for (auto& f : w.backend.lastFrame()) items += f.drawList.items.size();
  state.counters["tags"] = static_cast<double>(state.range(0));
  state.counters["draws"] = static_cast<double>(items);
  // Canvas meshes made per frame.
  state.counters["rebuilds"] = benchmark::Counter(static_cast<double>(MeshBuilds(w) - buildsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_FrameIdle(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  // Untimed frames, so that first-time work falls outside both the timing and the rebuild
  // baseline.
  for (int i = 0; i < 3; ++i) w.engine->Step(kDt);
  uint64_t before = MeshBuilds(w);
  for (auto _ : state) w.engine->Step(kDt);
  Counters(state, w, before);
}
BENCHMARK(BM_FrameIdle)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameTenPanelsChangeText(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) w.engine->Step(kDt);
  uint64_t before = MeshBuilds(w);
  int round = 0;
  for (auto _ : state) {
    ++round;
    // Panels in view, so the changes are drawn.
    for (int p = 0; p < 10; ++p) {
      // Walks through the visible tags ten at a time and wraps: with 25 in view, round 1 takes
      // entries 10 to 19 and round 2 takes 20 to 24, then 0 to 4. The ten are distinct as long as
      // at least ten tags are in view.
      size_t panel = w.inView[static_cast<size_t>(round * 10 + p) % w.inView.size()];
      // Seeds of different rounds do not overlap (31 to 40, then 62 to 71), so a panel that comes
      // round again gets a new text.
      w.texts[panel * 2]->set_text(LongText(round * 31 + p));
    }
    w.engine->Step(kDt);
  }
  Counters(state, w, before);
}
BENCHMARK(BM_FrameTenPanelsChangeText)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FirstDraw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    w->engine->Step(kDt);
    state.PauseTiming();
    // Destroyed with the timer stopped, and before the next iteration builds its own world.
    w.reset();
    state.ResumeTiming();
  }
  state.counters["tags"] = static_cast<double>(state.range(0));
}
// The count is fixed because the library would otherwise choose it from the timed part alone and
// repeat the untimed world building many times.
BENCHMARK(BM_FirstDraw)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Raycast(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  w.engine->Step(kDt);
  int i = 0;
  int hits = 0;
  for (auto _ : state) {
    // Rays go level through the 40 tag angles. Only tags with i % 5 == 2 have height 0, so 8 of 40
    // rays meet a bubble and the result mixes hits and misses.
    float a = static_cast<float>(i++ % 40) * 6.2831853f / 40.0f;
    RaycastHit hit;
    hits += Physics::Raycast(Ray(Vector3(0, 0, 0), Vector3(std::sin(a), 0, std::cos(a))), hit) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tags"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Raycast)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_EventSystemThreeRays(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) w.engine->Step(kDt);
  // Only the event system runs here; the scene stays as the three steps left it.
  for (auto _ : state) w.events->Process();
  state.counters["tags"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_EventSystemThreeRays)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
