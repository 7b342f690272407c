#include "player/WorldScript.h"

#include <filesystem>

#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {

engine::SceneObject* MakeSkySphere(const std::string& name, engine::Transform* parent) {
  auto* o = engine::SceneObject::Create(name, parent);
  o->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateInsideOutSphere(50.0f));
  o->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Morvel/Sky"));
  return o;
}

// A picture file of the experience as a texture; none when missing or not decodable.
std::shared_ptr<engine::Texture2D> LoadPicture(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return nullptr;
  try {
    auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(path);
    return engine::Texture2D::FromImage(engine::ImageCodec::Decode(bytes, path), false);
  } catch (const std::exception& e) {
    engine::Log::Warning("Sky picture {} not loaded: {}", path, e.what());
    return nullptr;
  }
}

}  // namespace

void RegisterWorldTemplates() {
  for (const char* path : {"3DObject/Prefabs/skyvoid", "3DObject/Prefabs/skypic", "3DObject/Prefabs/skypic180",
                           "3DObject/Prefabs/skypicStereo", "3DObject/Prefabs/skypic180Stereo"}) {
    std::string p = path;
    engine::Resources::RegisterTemplate(p, [p](engine::Transform* parent) {
      return MakeSkySphere(p.substr(p.rfind('/') + 1), parent);
    });
  }
}

void WorldScript::Initialize(std::shared_ptr<model::TopicWorld> world) { World = std::move(world); }

std::vector<TopicScript*> WorldScript::Topics() const {
  std::vector<TopicScript*> out;
  for (engine::Transform* c : transform().children())
    if (c->sceneObject()->CompareTag("topic") && !c->sceneObject()->destroyRequested())
      if (auto* t = c->sceneObject()->GetComponent<TopicScript>()) out.push_back(t);
  return out;
}

void WorldScript::Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) {
  lastForceCamSceneCameraInitialisation = previousForceCamSceneInitialization;
  Experience->WorldEntered(sceneObject()->name);
  sceneObject()->SetActive(true);
  if (!Experience->LoadedWorlds.contains(World->Id)) Load();
  ApplyPreparedSky();
  if (World->ForceCam) {
    lastForceCamSceneCameraInitialisation = GetCameraYRotation();
    float y = World->Rotation ? static_cast<float>(World->Rotation->Y) : 0.0f;
    transform().set_localRotation(engine::Quaternion::Euler(0, lastForceCamSceneCameraInitialisation - y, 0));
  }
  // The background sound starts here once the sound service lands.
  // Video360 worlds start at once too until their video element (engine/video) is wired in; with
  // it, the world waits hidden for the video's one-shot "prepared" event (see DrawSky).
  StartWorld();
  if (onStartCallback) onStartCallback();
}

void WorldScript::ApplyPreparedSky() {
  if (!skySphere_ || !World->Media) return;
  auto texture = Experience->PreparedPicture(*World->Media);
  if (!texture) {
    if (!Experience->IsPicturePending(*World->Media)) skySphere_ = nullptr;  // the decode failed
    return;
  }
  SkyTexture = texture;
  if (auto* r = skySphere_->GetComponent<engine::MeshRenderer>()) r->material()->set_mainTexture(texture);
  skySphere_ = nullptr;
}

void WorldScript::Update() { ApplyPreparedSky(); }

void WorldScript::Load() {
  if (Experience->LoadedWorlds.contains(World->Id)) return;
  if (auto* sky = DrawSky()) sky->transform().SetParent(&transform(), false);
  CreateTopics();
  PrepareTopics();
  float y = World->Rotation ? static_cast<float>(World->Rotation->Y) : 0.0f;
  transform().set_localRotation(engine::Quaternion::Euler(0, lastForceCamSceneCameraInitialisation - y, 0));
  Experience->LoadedWorlds.insert(World->Id);
}

engine::SceneObject* WorldScript::DrawSky() {
  auto* sky = engine::SceneObject::Create("Sky", &transform());
  SkyObject = sky;
  using WT = model::TopicWorld::WorldTypeEnum;
  engine::SceneObject* sphere = nullptr;
  if (World->Type == WT::Pic360 && World->Media) {
    auto media = Experience->GetMediaData(World->Media);
    std::string path = "3DObject/Prefabs/skypic";
    if (media && media->Is180) path += "180";
    if (media && media->IsStereo) path += "Stereo";
    sphere = engine::Instantiate(path, &sky->transform());
    SkyTexture = Experience->PreparedPicture(*World->Media);
    if (!SkyTexture && Experience->IsPicturePending(*World->Media)) {
      skySphere_ = sphere;  // filled when its decode ends (ApplyPreparedSky)
    } else if (!SkyTexture) {
      auto it = Experience->MediaLocalPaths.find(*World->Media);
      SkyTexture = LoadPicture(it == Experience->MediaLocalPaths.end() ? "" : it->second);
    }
    if (sphere && media) {
      auto* r = sphere->GetComponent<engine::MeshRenderer>();
      if (r && media->Is180) r->material()->EnableKeyword("MEDIA_180");
      if (r && media->IsStereo) r->material()->EnableKeyword("STEREO_TOP_BOTTOM");
    }
  } else if (World->Type == WT::Video360) {
    // The 360 video element (engine/video) is not wired in yet: the sky stays empty and the
    // world starts at once. The video element will provide VideoClock for video-time timers.
    engine::Log::Warning("World {}: 360 video skies are not available in this build", World->Id);
  } else if (World->Type == WT::Void) {
    sphere = engine::Instantiate("3DObject/Prefabs/skyvoid", &sky->transform());
    std::string gradientId = content::MediaHelper::GetGradientMediaId(World->Color.value_or(""), World->SecondColor.value_or(""));
    auto it = Experience->MediaLocalPaths.find(gradientId);
    SkyTexture = LoadPicture(it == Experience->MediaLocalPaths.end() ? "" : it->second);
    if (!SkyTexture) {
      // A gradient with no file leaves the texture blank.
      engine::ImageData blank;
      blank.width = 400;
      blank.height = 200;
      blank.pixels.assign(static_cast<size_t>(400 * 200 * 4), 0);
      SkyTexture = engine::Texture2D::FromImage(blank, false);
    }
  }
  if (sphere && SkyTexture)
    if (auto* r = sphere->GetComponent<engine::MeshRenderer>()) r->material()->set_mainTexture(SkyTexture);
  if (World->Rotation)
    sky->transform().set_localRotation(
        engine::Quaternion::Euler(-static_cast<float>(World->Rotation->X), 0, static_cast<float>(World->Rotation->Z)));
  return sky;
}

void WorldScript::CreateTopics() {
  if (!World->Topics) return;
  for (const auto& topic : *World->Topics) {
    if (!topic) continue;
    auto* o = InstantiateTopic(*topic);
    auto* ts = o->AddComponent<TopicScript>();
    ts->Topic = topic;
    ts->Experience = Experience;
    Experience->TopicScripts[topic->Id] = ts;
  }
}

engine::SceneObject* WorldScript::InstantiateTopic(const model::Topic& topic) {
  engine::SceneObject* o = engine::Instantiate("3DObject/Prefabs/tag", &transform());
  if (!o) o = engine::SceneObject::Create("tag", &transform());
  o->name = topic.Id;
  o->tag = "topic";
  return o;
}

void WorldScript::PrepareTopics() {
  for (auto* t : Topics()) t->Prepare();
}

void WorldScript::StartWorld() {
  Experience->set_InExperienceLoading(false);
  isVideoLoaded = false;
  ExperienceState* state = Experience->State();
  if (World->Replayable.value_or(false) && state) state->BuildWorldGraph(*World, true);
  engine::Handle<WorldScript> self(this);
  for (auto* t : Topics()) {
    engine::Handle<TopicScript> alive(t);
    if (!self.alive()) return;
    if (alive.alive()) StartTopic(*t);
  }
  if (Experience) Experience->IsChangingWorld = false;
}

void WorldScript::StartTopic(TopicScript& topicScript) {
  if (topicScript.Initialize()) return;
  ExperienceState* state = Experience->State();
  if (!state) return;
  const std::string& id = topicScript.Topic->Id;
  auto ws = state->TopicStates.find(World->Id);
  if (ws != state->TopicStates.end()) {
    auto ts = ws->second.find(topicScript.sceneObject()->name);
    if (ts != ws->second.end()) {
      topicScript.LoadState(*ts->second);
      ws->second.erase(ts);
    }
  }
  if (state->StartedTopics.contains(id)) {
    topicScript.StartBubbleAnimation();
    if (state->ShouldAppear(*topicScript.Topic) && !World->Replayable.value_or(false)) topicScript.RestartTopic();
    return;
  }
  if (state->ShouldAppear(*topicScript.Topic)) topicScript.StartTopic(false);
  if (topicScript.Topic->AppearsAt != 0 && !state->DeadTopics.contains(id))
    PendingRoutines.push_back(StartCoroutine(topicScript.StartAfterTime()));
  if (topicScript.Topic->DiesAt != 0 && !state->DeadTopics.contains(id))
    PendingRoutines.push_back(StartCoroutine(topicScript.DieAfterTime()));
}

void WorldScript::Leave() {
  if (auto* state = Experience->State()) state->SaveTopicStates(World->Id, transform());
  for (auto& r : PendingRoutines) StopCoroutine(r);
  PendingRoutines.clear();
  StopAllTopics();
}

void WorldScript::StopAllTopics() {
  for (auto* t : Topics()) t->Stop();
}

void WorldScript::ExitWorld(bool keepVideoOpen) {
  // The timers reference the tags destroyed below.
  for (auto& r : PendingRoutines) StopCoroutine(r);
  PendingRoutines.clear();
  StopAllTopics();
  CloseSky(keepVideoOpen);
  Experience->LoadedWorlds.erase(World->Id);
}

void WorldScript::Unload() { ExitWorld(false); }

void WorldScript::CloseSky(bool /*keepVideoOpen*/) {
  // Without a video element there is nothing to keep open: every child goes.
  for (engine::Transform* c : transform().children()) {
    auto* o = c->sceneObject();
    if (o->CompareTag("topic")) {
      auto it = Experience->TopicScripts.find(o->name);
      if (it != Experience->TopicScripts.end() && it->second.get() == o->GetComponent<TopicScript>())
        Experience->TopicScripts.erase(it);
    }
    engine::Destroy(o);
  }
  SkyObject = nullptr;
  SkyTexture.reset();
  skySphere_ = nullptr;
  transform().set_localRotation(engine::Quaternion::identity());
  sceneObject()->SetActive(false);
}

float WorldScript::GetCameraYRotation() const {
  auto* cam = engine::Camera::main();
  return cam ? cam->transform().localEulerAngles().y : 0.0f;
}

}  // namespace player
