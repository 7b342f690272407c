// Frame cost (headless, CPU) of drawn tags: one world holding every drawn tag type open (panel,
// picture, captions, text tag, bubbles), and a world of 200 tags with closed bubbles.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "model/Topic.h"
#include "player/tags/TopicScript.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
using Type = model::Topic::TopicTypeEnum;

player::TopicScript* AddTag(std::shared_ptr<model::Topic> t) {
  auto* obj = engine::SceneObject::Create(t->Id);
  auto* tag = obj->AddComponent<player::TopicScript>();
  tag->Topic = std::move(t);
  tag->Prepare();
  return tag;
}

std::shared_ptr<model::Topic> Topic(const std::string& id, Type type, double x, double y, double z) {
  auto t = std::make_shared<model::Topic>(type);
  t->Id = id;
  t->HasBubble = true;
  t->Position = model::Point3D{x, y, z};
  return t;
}

void Run(benchmark::State& state, const std::vector<std::shared_ptr<model::Topic>>& topics) {
  engine::Engine engine;
  std::vector<player::TopicScript*> tags;
  for (auto& t : topics) tags.push_back(AddTag(t));
  engine.Step(kDt);
  for (auto* t : tags) t->transform().set_localScale({1, 1, 1});
  for (int i = 0; i < 5; ++i) engine.Step(kDt);
  for (auto _ : state) engine.Step(kDt);
}

void BM_WorldWithEveryTagTypeOpen(benchmark::State& state) {
  std::vector<std::shared_ptr<model::Topic>> topics;
  const Type types[] = {Type::Door, Type::Info, Type::Image2D, Type::Video2D, Type::Slides2D, Type::Object3D,
                        Type::QCM,  Type::Mic,  Type::Audio,   Type::Text,    Type::Marker,   Type::Special};
  int i = 0;
  for (Type type : types) {
    auto t = Topic("t" + std::to_string(i), type, i % 6 - 3, i / 6, -4);
    t->IsOpened = true;
    t->IsBordered = true;
    t->Caption = "Caption " + std::to_string(i);
    t->Content = model::Topic::TopicContent{"\u0645\u0631\u062D\u0628\u0627", "Some text /n on two lines", {}};
    topics.push_back(t);
    ++i;
  }
  Run(state, topics);
}
BENCHMARK(BM_WorldWithEveryTagTypeOpen)->Unit(benchmark::kMicrosecond);

void BM_WorldWith200ClosedBubbles(benchmark::State& state) {
  std::vector<std::shared_ptr<model::Topic>> topics;
  for (int i = 0; i < 200; ++i) topics.push_back(Topic("t" + std::to_string(i), Type::Info, i % 20 - 10, i / 20, -5));
  Run(state, topics);
}
BENCHMARK(BM_WorldWith200ClosedBubbles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
