// Frame cost (headless, CPU) of drawn tags: one world holding every tag type with its content
// open (panels with an Arabic title and a picture, still and GIF pictures, the flat video plane
// with its controls, a slide show, quiz, timer and score holders, a marker picture, captions,
// a text tag), and a world of 200 tags with closed bubbles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/TextMesh.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "model/Topic.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"

namespace {

namespace fs = std::filesystem;
// Each frame advances the world by the same 1/60 s, however long the step really takes.
constexpr float kDt = 1.0f / 60.0f;
using Type = model::Topic::TopicTypeEnum;

// Stored media of the world, in a temporary data folder removed at the end.
struct Media {
  // Run makes a new one each time. The path depends only on the process id, so it is the same path
  // again, created after the previous Media has removed it.
  fs::path dir;
  std::map<std::string, std::string> paths;
  Media() {
    dir = fs::temp_directory_path() / ("morvel-tags-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // Comes after the data folder variable is set and before the slide count path is asked for
    // below, so that both the reset and the lookup see the temporary folder.
    content::StorageHelper::ResetForTests();
    // Writes a generated picture and records its path under the id, which is the name a topic's
    // Media refers to.
    auto store = [&](const std::string& id, int w, int h) {
      engine::ImageData img(w, h);
      // Every fourth byte is the alpha and stays opaque; the others take i * 7 cut to a byte, so
      // byte 40 becomes 280 - 256 = 24.
      for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
      auto path = (dir / (id + ".png")).string();
      engine::ImageCodec::WritePng(path, img);
      paths[id] = path;
    };
    store("wide", 800, 400);
    store("panel", 128, 64);
    store("target", 64, 64);
    // Three slides, numbered from 0, to agree with the count of 3 written below.
    for (int i = 0; i < 3; ++i) store(content::MediaHelper::GetSlideMediaId("deck", i), 400, 300);
    // The experience and language in this path must match the CurrentExperienceId and language
    // that Run sets, "bench" and "en".
    auto count = fs::path(content::MediaHelper::GetLocalPathSlideCount("bench", "en", "deck"));
    fs::create_directories(count.parent_path());
    std::ofstream(count) << "3";
    // Only the path is registered; no video file is written here.
    paths["clip"] = (dir / "clip.mp4").string();
  }
  ~Media() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(dir, ec);
    ::unsetenv("XDG_DATA_HOME");
  }
};

std::shared_ptr<model::Topic> Topic(const std::string& id, Type type, double x, double y, double z) {
  auto t = std::make_shared<model::Topic>(type);
  t->Id = id;
  t->HasBubble = true;
  t->Position = model::Point3D{x, y, z};
  return t;
}

// Builds the world, settles it, times single engine steps and reports the numbers of tags and
// draws. Media is declared before the engine, so the files are removed only after the engine is
// gone.
void Run(benchmark::State& state, const std::vector<std::shared_ptr<model::Topic>>& topics) {
  Media media;
  engine::Engine engine;
  // The frame includes the camera's draw list (on the null backend) and the text layout.
  engine::InstallTextMeshLayout();
  auto* camObj = engine::SceneObject::Create("Main Camera");
  camObj->tag = "MainCamera";
  camObj->AddComponent<engine::Camera>();
  engine::NullRenderBackend backend;
  backend.Attach(engine);
  auto* holder = engine::SceneObject::Create("Experience");
  auto* exp = holder->AddComponent<player::ExperienceScript>();
  exp->MediaLocalPaths = media.paths;
  exp->CurrentExperienceId = "bench";
  exp->language = "en";
  std::vector<player::TopicScript*> tags;
  for (auto& t : topics) {
    auto* obj = engine::SceneObject::Create(t->Id);
    auto* tag = obj->AddComponent<player::TopicScript>();
    tag->Topic = t;
    tag->Experience = exp;
    // Prepare takes no arguments, so the topic and the experience have to be assigned before it.
    tag->Prepare();
    tags.push_back(tag);
  }
  engine.Step(kDt);
  // Set after the first step, so that whatever scale the step left is replaced by full size before
  // anything is timed.
  for (auto* t : tags) t->transform().set_localScale({1, 1, 1});
  // Five untimed steps keep the work of the first full-size frames out of the measurement.
  for (int i = 0; i < 5; ++i) engine.Step(kDt);
  for (auto _ : state) engine.Step(kDt);
  size_t items = 0;
  // Adds up the draw lists of the last frame only; the count describes one frame and not the whole
  // run.
  for (auto& f : backend.lastFrame()) items += f.drawList.items.size();
  state.counters["tags"] = static_cast<double>(tags.size());
  state.counters["draws"] = static_cast<double>(items);
  // Detached while the engine still exists; the layout provider is reset too, as the next Run
  // installs it again.
  backend.Detach();
  engine::TextMesh::ResetLayoutProvider();
}

std::shared_ptr<model::PanelTagStyle> PanelStyle() {
  auto s = std::make_shared<model::PanelTagStyle>();
  s->Panel = model::PanelStyle{};
  return s;
}

void BM_WorldWithEveryTagTypeOpen(benchmark::State& state) {
  std::vector<std::shared_ptr<model::Topic>> topics;
  const Type types[] = {Type::Door, Type::Info, Type::Image2D, Type::Video2D, Type::Slides2D, Type::Object3D,
                        Type::QCM,  Type::Mic,  Type::Audio,   Type::Text,    Type::Marker,   Type::Special};
  // Runs parallel to types by index: index 2 pairs Image2D with "wide", index 10 pairs Marker with
  // "target". An entry added to one list needs its partner in the other.
  const char* media[] = {"", "panel", "wide", "clip", "deck", "", "", "", "", "", "target", ""};
  int i = 0;
  for (Type type : types) {
    // Six columns from x = -3 to 2 and two rows: i = 7 lands at x = -2, y = 1.
    auto t = Topic("t" + std::to_string(i), type, i % 6 - 3, i / 6, -4);
    t->IsOpened = true;
    t->IsBordered = true;
    t->KeepsProportion = true;
    // An empty entry leaves the topic's Media unset.
    if (*media[i]) t->Media = media[i];
    t->Caption = "Caption " + std::to_string(i);
    t->Style = PanelStyle();
    t->Content = model::Topic::TopicContent{"\u0645\u0631\u062D\u0628\u0627", "Some text /n on two lines",
                                            model::Topic::TopicContentFormatEnum::ImageTop};
    topics.push_back(t);
    ++i;
  }
  // A second Special topic, this one of the Score kind, in the free place right of the grid; it
  // brings the world to 13 tags.
  auto score = Topic("score", Type::Special, 3, 1, -4);
  score->Kind = model::Topic::KindEnum::Score;
  score->Style = PanelStyle();
  score->SpecialAttributs = model::Topic::SpecialAttributes{0, true, true, true};
  score->IsOpened = true;
  topics.push_back(score);
  Run(state, topics);
}
BENCHMARK(BM_WorldWithEveryTagTypeOpen)->Unit(benchmark::kMicrosecond);

void BM_WorldWith200ClosedBubbles(benchmark::State& state) {
  std::vector<std::shared_ptr<model::Topic>> topics;
  for (int i = 0; i < 200; ++i) {
    // Twenty columns from x = -10 to 9 and ten rows: i = 45 lands at x = -5, y = 2. IsOpened is
    // not set, unlike in the world above.
    auto t = Topic("t" + std::to_string(i), Type::Info, i % 20 - 10, i / 20, -5);
    t->Style = PanelStyle();
    t->Caption = "Tag " + std::to_string(i);
    topics.push_back(t);
  }
  Run(state, topics);
}
BENCHMARK(BM_WorldWith200ClosedBubbles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
