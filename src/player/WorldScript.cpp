/*
 * Runs one world of an experience: builds its sky and tags, starts them on entry and tears them
 * down on exit. Entering loads the world if needed; a 360 video that is not ready hides the world
 * at zero scale until the video is prepared or fails, and the tags start only then. Leaving saves
 * and stops the tags, while exiting destroys them and marks the world as not loaded. These paths
 * share the pending timers, the hidden scale and the video subscriptions, which exit must clear so
 * that no late callback acts on a closed world.
 */
#include "player/WorldScript.h"

#include <filesystem>

#include "player/SoundManager.h"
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
#include "engine/video/VideoPlayer.h"
#include "player/ExperienceScript.h"
#include "telemetry/HeatMap.h"
#include "player/ExperienceState.h"
#include "player/objects/Object3D.h"
#include "player/tags/Mic.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {

// The sphere is inside out because the viewer stands within it. Each sky gets its own material, so
// a texture or layout set on one does not show on another.
engine::SceneObject* MakeSkySphere(const std::string& name, engine::Transform* parent) {
  auto* o = engine::SceneObject::Create(name, parent);
  o->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateInsideOutSphere(50.0f));
  o->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Morvel/Sky"));
  return o;
}

// The sky's layout keywords: 180 media show on a half sphere; stereo 360 media are top-bottom,
// stereo 180 media left-right.
void SetSkyLayout(engine::Material& m, bool is180, bool isStereo) {
  // The layouts exclude one another, so earlier keywords are cleared first. Stereo 180 media end
  // with MEDIA_180 and STEREO_LEFT_RIGHT, mono 360 media with MONOSCOPIC alone.
  for (const char* k : {"MONOSCOPIC", "STEREO_TOP_BOTTOM", "STEREO_LEFT_RIGHT", "STEREO_CUSTOM_UV", "MEDIA_180"})
    m.DisableKeyword(k);
  if (is180) m.EnableKeyword("MEDIA_180");
  m.EnableKeyword(!isStereo ? "MONOSCOPIC" : is180 ? "STEREO_LEFT_RIGHT" : "STEREO_TOP_BOTTOM");
}

// A picture file of the experience as a texture; none when missing or not decodable.
std::shared_ptr<engine::Texture2D> LoadPicture(const std::string& path) {
  // With an error_code, a failed check counts as a missing file instead of throwing.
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
      // The object is named after the last part of the path: "3DObject/Prefabs/skypic180" gives
      // "skypic180".
      return MakeSkySphere(p.substr(p.rfind('/') + 1), parent);
    });
  }
  for (const char* path : {"3DObject/Prefabs/SkyVideo360", "3DObject/Prefabs/SkyVideo180",
                           "3DObject/Prefabs/SkyVideo360Stereo", "3DObject/Prefabs/SkyVideo180Stereo"}) {
    std::string p = path;
    engine::Resources::RegisterTemplate(p, [p](engine::Transform* parent) {
      auto* o = MakeSkySphere(p.substr(p.rfind('/') + 1), parent);
      // DrawVideo360 looks for this component on the sphere it instantiates.
      o->AddComponent<engine::VideoPlayer>();
      return o;
    });
  }
}

VideoPlayerClock::VideoPlayerClock(engine::VideoPlayer* player) : player_(player) {}
// Without a player the clock reads 0 ms and counts as done, so a wait for the video's end is not
// held up by a missing video.
float VideoPlayerClock::DurationMs() const { return player_ ? static_cast<float>(player_->lengthMs()) : 0.0f; }
float VideoPlayerClock::TimeMs() const { return player_ ? static_cast<float>(player_->timeMs()) : 0.0f; }
bool VideoPlayerClock::IsLooping() const { return player_ && player_->isLooping(); }
bool VideoPlayerClock::IsDone() const { return !player_ || player_->reachedEnd(); }

void WorldScript::Initialize(std::shared_ptr<model::TopicWorld> world) { World = std::move(world); }

// The list is built afresh from the children at each call. Tags already marked for destruction are
// left out even while still attached.
std::vector<TopicScript*> WorldScript::Topics() const {
  std::vector<TopicScript*> out;
  for (engine::Transform* c : transform().children())
    if (c->sceneObject()->CompareTag("topic") && !c->sceneObject()->destroyRequested())
      if (auto* t = c->sceneObject()->GetComponent<TopicScript>()) out.push_back(t);
  return out;
}

// The previous forced camera yaw is stored first because Load turns the world by it. The callback
// runs after the tags have started, which for a video still preparing happens later, from the
// video's own event.
void WorldScript::Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) {
  lastForceCamSceneCameraInitialisation = previousForceCamSceneInitialization;
  Experience->WorldEntered(sceneObject()->name);
  sceneObject()->SetActive(true);
  if (!Experience->LoadedWorlds.contains(World->Id)) Load();
  // Catches a picture whose decode ended after the world was loaded, without waiting for the next
  // Update.
  ApplyPreparedSky();
  if (World->ForceCam) {
    // The world is turned relative to the camera's present yaw: a camera at 90 and a world Y of 30
    // give 90 - 30 = 60 degrees. This replaces the turn set by Load.
    lastForceCamSceneCameraInitialisation = GetCameraYRotation();
    float y = World->Rotation ? static_cast<float>(World->Rotation->Y) : 0.0f;
    transform().set_localRotation(engine::Quaternion::Euler(0, lastForceCamSceneCameraInitialisation - y, 0));
  }
  // The gaze heat map of this stay, on the sky as it is turned now.
  telemetry::GazeHeatMaps::BeginSky(SkyObject ? SkyObject->transform().rotation() : transform().rotation());
  if (sound)
    soundPlayerScript =
        SoundManager::PlaySound(sound, nullptr, World->SoundVolume.value_or(1.0f), World->SoundLoop, false);
  // A 360-video world without a video to play starts at once.
  if (World->Type != model::TopicWorld::WorldTypeEnum::Video360 || !videoTagElement || !World->Media) {
    StartWorld();
    if (onStartCallback) onStartCallback();
    return;
  }
  // The video was prepared ahead, so nothing needs hiding. Play is called here, whereas the path
  // below has the player start by itself.
  if (isVideoLoaded) {
    StartWorld();
    if (onStartCallback) onStartCallback();
    if (videoTagElement) videoTagElement->Play();
    return;
  }
  if (Experience->InExperienceLoading()) return;  // another 360 video is preparing
  engine::Vector3 scale = transform().localScale();
  // Kept as a member too, so that ExitWorld can restore the scale if the world is left before the
  // video is ready.
  hiddenScale_ = scale;
  transform().set_localScale({0, 0, 0});  // hidden while the video prepares
  Experience->set_InExperienceLoading(true);
  LoadVideo(true);
  if (!videoTagElement) return;
  // The callbacks hold a handle instead of this, since the world may be gone when the event comes.
  engine::Handle<WorldScript> self(this);
  preparedStart_ = videoTagElement->prepared.SubscribeOnce([self, scale, onStartCallback] {
    if (self) self->VideoPreparedCallback(scale, onStartCallback);
  });
  // A video that cannot play ends the wait too: the world shows its tags over an empty sky.
  videoError_ = videoTagElement->error.SubscribeOnce([self, scale, onStartCallback](const std::string& message) {
    if (!self) return;
    engine::Log::Error("World {}: its 360 video cannot play: {}", self->World->Id, message);
    // Its video-time timers count real time: a video that never plays has no time to read.
    if (std::dynamic_pointer_cast<VideoPlayerClock>(self->VideoClock)) self->VideoClock.reset();
    self->VideoPreparedCallback(scale, onStartCallback);
  });
}

// Both outcomes of the wait end here. The subscriptions are dropped first so that the other event
// cannot start the world a second time. The arguments are taken by value, because unsubscribing
// may release the closure that held them.
void WorldScript::VideoPreparedCallback(engine::Vector3 transformScale, std::function<void()> onStartCallback) {
  DropVideoWait();
  StartWorld();
  transform().set_localScale(transformScale);
  if (onStartCallback) onStartCallback();
}

// Forgets the saved scale without applying it, so the caller has to restore the scale itself.
void WorldScript::DropVideoWait() {
  hiddenScale_.reset();
  preparedLoaded_.Unsubscribe();
  preparedStart_.Unsubscribe();
  videoError_.Unsubscribe();
}

// Configures the player before preparing it. With autoPlay false the video only becomes ready, and
// Enter starts it once isVideoLoaded is set.
void WorldScript::LoadVideo(bool autoPlay) {
  if (!videoTagElement || !World->Media) return;
  auto it = Experience->MediaLocalPaths.find(*World->Media);
  std::string path = it == Experience->MediaLocalPaths.end() ? "" : it->second;
  // Stored videos of a padded experience start after their media head.
  int offset = Experience->CurrentExperienceId
                   ? content::ObfuscationHelper::GetFileOffsetSizeInBytes(*Experience->CurrentExperienceId)
                   : 0;
  videoTagElement->SetSource(path, offset);
  videoTagElement->SetVolume(World->VideoVolume ? static_cast<float>(*World->VideoVolume) : 1.0f);
  videoTagElement->set_isLooping(World->Loop);
  videoTagElement->autoStart = autoPlay;
  engine::Handle<WorldScript> self(this);
  // Dropping the earlier subscription leaves one however often the video is loaded. The new one is
  // made before Prepare so that the event cannot be missed.
  preparedLoaded_.Unsubscribe();
  preparedLoaded_ = videoTagElement->prepared.SubscribeOnce([self] {
    if (self) self->isVideoLoaded = true;
  });
  videoTagElement->Prepare();
}

// Media the experience has no data for count as not 180, and likewise as not stereo below.
bool WorldScript::IsMedia180(const std::string& mediaId) {
  auto media = Experience->GetMediaData(mediaId);
  return media && media->Is180;
}

bool WorldScript::IsMediaStereo(const std::string& mediaId) {
  auto media = Experience->GetMediaData(mediaId);
  return media && media->IsStereo;
}

void WorldScript::DrawVideo360(engine::SceneObject* skyObject) {
  bool is180 = World->Media && IsMedia180(*World->Media);
  bool isStereo = World->Media && IsMediaStereo(*World->Media);
  // A stereo 180 video gives "SkyVideo180Stereo". The names built here must match those in
  // RegisterWorldTemplates, or no sphere is made.
  std::string path = std::string("3DObject/Prefabs/SkyVideo") + (is180 ? "180" : "360") + (isStereo ? "Stereo" : "");
  engine::SceneObject* o = engine::Instantiate(path, &skyObject->transform());
  if (!o) return;
  // Enter treats a null player as a world without a video and starts it at once.
  videoTagElement = o->GetComponent<engine::VideoPlayer>();
  if (auto* r = o->GetComponent<engine::MeshRenderer>()) {
    SetSkyLayout(*r->material(), is180, isStereo);
    if (videoTagElement) videoTagElement->targetMaterial = r->material();
  }
}

// Does nothing unless skySphere_ marks a picture still awaited. A ready picture is applied and
// ends the wait, a pending one leaves it for the next frame, and a failed one ends it with the sky
// untextured.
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

// A world already in LoadedWorlds is left as it is; ExitWorld takes the id out so that the next
// entry builds it again.
void WorldScript::Load() {
  if (Experience->LoadedWorlds.contains(World->Id)) return;
  // The decoded clip outlives an exit, so loading the world again does not decode it again.
  if (!sound && World->Sound && !World->Sound->empty())
    sound = SoundManager::LoadAudioClipFromFile(*World->Sound, Experience->MediaLocalPaths);
  if (auto* sky = DrawSky()) sky->transform().SetParent(&transform(), false);
  CreateTopics();
  PrepareTopics();
  // The Y turn goes on the world itself, so sky and tags turn together. A stored camera yaw of 0
  // and a Y of 30 give -30 degrees.
  float y = World->Rotation ? static_cast<float>(World->Rotation->Y) : 0.0f;
  transform().set_localRotation(engine::Quaternion::Euler(0, lastForceCamSceneCameraInitialisation - y, 0));
  Experience->LoadedWorlds.insert(World->Id);
}

// Makes a new Sky object first, then fills it by world type or, for a kept video, discards it in
// favour of the old one.
engine::SceneObject* WorldScript::DrawSky() {
  auto* sky = engine::SceneObject::Create("Sky", &transform());
  SkyObject = sky;
  using WT = model::TopicWorld::WorldTypeEnum;
  engine::SceneObject* sphere = nullptr;
  if (World->Type == WT::Pic360 && World->Media) {
    sphere = Experience->Draw360Image(*World->Media, &sky->transform());
    auto* r = sphere ? sphere->GetComponent<engine::MeshRenderer>() : nullptr;
    SkyTexture = r ? r->material()->mainTexture() : nullptr;
    if (!SkyTexture && Experience->IsPicturePending(*World->Media))
      skySphere_ = sphere;  // filled when its decode ends (ApplyPreparedSky)
  } else if (World->Type == WT::Video360) {
    // A sky kept open by ExitWorld(true) is reused with its video.
    engine::SceneObject* kept = nullptr;
    // The new object has the same name, so it is excluded by pointer, and a sky already being
    // destroyed is passed over.
    for (engine::Transform* c : transform().children())
      if (c->sceneObject() != sky && c->sceneObject()->name == "Sky" && !c->sceneObject()->destroyRequested())
        kept = c->sceneObject();
    if (kept && videoTagElement) {
      engine::Destroy(sky);
      sky = kept;
      SkyObject = sky;
    } else {
      DrawVideo360(sky);
    }
    // An existing clock is left in place, so whoever holds it goes on reading the reused video.
    if (videoTagElement && !VideoClock) VideoClock = std::make_shared<VideoPlayerClock>(videoTagElement.get());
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
      // Four bytes for each pixel: 400 * 200 * 4 = 320000 zeros.
      blank.pixels.assign(static_cast<size_t>(400 * 200 * 4), 0);
      SkyTexture = engine::Texture2D::FromImage(blank, false);
    }
  }
  if (sphere && SkyTexture)
    if (auto* r = sphere->GetComponent<engine::MeshRenderer>()) r->material()->set_mainTexture(SkyTexture);
  // X and Z tilt the sky alone: the tags are its siblings under the world and do not tilt with it.
  if (World->Rotation)
    sky->transform().set_localRotation(
        engine::Quaternion::Euler(-static_cast<float>(World->Rotation->X), 0, static_cast<float>(World->Rotation->Z)));
  return sky;
}

// Object3D and Mic are handled through TopicScript, so the rest of the class treats all tags
// alike. Null entries are skipped.
void WorldScript::CreateTopics() {
  if (!World->Topics) return;
  for (const auto& topic : *World->Topics) {
    if (!topic) continue;
    auto* o = InstantiateTopic(*topic);
    TopicScript* ts = nullptr;
    if (topic->Type == model::Topic::TopicTypeEnum::Object3D) ts = o->AddComponent<Object3D>();
    else if (topic->Type == model::Topic::TopicTypeEnum::Mic) ts = o->AddComponent<Mic>();
    else ts = o->AddComponent<TopicScript>();
    ts->Topic = topic;
    ts->Experience = Experience;
    // Replaces any earlier script listed under this id; CloseSky removes the entry on exit.
    Experience->TopicScripts[topic->Id] = ts;
  }
}

engine::SceneObject* WorldScript::InstantiateTopic(const model::Topic& topic) {
  engine::SceneObject* o = engine::Instantiate("3DObject/Prefabs/tag", &transform());
  // Without the template a bare object still carries the tag's script.
  if (!o) o = engine::SceneObject::Create("tag", &transform());
  // The name serves as a key later: StartTopic finds the saved state by it and CloseSky the script
  // entry.
  o->name = topic.Id;
  o->tag = "topic";
  return o;
}

// A separate pass, so that every tag's script is registered before the first one is prepared.
void WorldScript::PrepareTopics() {
  for (auto* t : Topics()) t->Prepare();
}

void WorldScript::StartWorld() {
  Experience->set_InExperienceLoading(false);
  // The flag is spent: the next entry has to prepare the video again before taking the quick path
  // in Enter.
  isVideoLoaded = false;
  ExperienceState* state = Experience->State();
  // The graph is rebuilt before the tags start, because StartTopic asks the state which of them
  // should appear.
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
  // A true result ends the start here, before any saved state is loaded or timer set.
  if (topicScript.Initialize()) return;
  ExperienceState* state = Experience->State();
  if (!state) return;
  const std::string& id = topicScript.Topic->Id;
  // States are kept by world id, then by object name. An entry is erased once loaded, so it is
  // restored only one time.
  auto ws = state->TopicStates.find(World->Id);
  if (ws != state->TopicStates.end()) {
    auto ts = ws->second.find(topicScript.sceneObject()->name);
    if (ts != ws->second.end()) {
      topicScript.LoadState(*ts->second);
      ws->second.erase(ts);
    }
  }
  // A tag started before is restored rather than started anew. It restarts only if it should
  // appear and the world is not replayable, and it skips the timers below.
  if (state->StartedTopics.contains(id)) {
    topicScript.restoredOnEntry = true;
    topicScript.StartBubbleAnimation();
    if (state->ShouldAppear(*topicScript.Topic) && !World->Replayable.value_or(false)) topicScript.RestartTopic();
    return;
  }
  if (state->ShouldAppear(*topicScript.Topic)) topicScript.StartTopic(false);
  // Zero means no timer. The routine is remembered so that Leave and ExitWorld can stop it.
  if (topicScript.Topic->AppearsAt != 0 && !state->DeadTopics.contains(id))
    PendingRoutines.push_back(StartCoroutine(topicScript.StartAfterTime()));
  if (topicScript.Topic->DiesAt != 0 && !state->DeadTopics.contains(id))
    PendingRoutines.push_back(StartCoroutine(topicScript.DieAfterTime()));
}

// The state is taken from the tags in place, so it is saved before they are stopped, and Leave has
// to come before ExitWorld for it to be kept. Sky and tags stay where they are.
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
  // Left while its video was preparing: the next visit must not inherit the hidden scale, nor the
  // experience a loading flag that nothing will clear before its time-out.
  if (hiddenScale_) {
    transform().set_localScale(*hiddenScale_);
    Experience->set_InExperienceLoading(false);
  }
  // Comes after the restore above, since it clears the saved scale.
  DropVideoWait();
  StopAllTopics();
  CloseSky(keepVideoOpen);
  Experience->LoadedWorlds.erase(World->Id);
}

void WorldScript::Unload() { ExitWorld(false); }

void WorldScript::CloseSky(bool keepVideoOpen) {
  // Keeping applies only where there is a video; a picture world is closed fully even when asked
  // to keep. A kept sky stays with its player and clock for DrawSky to reuse, while the tags are
  // destroyed either way.
  bool keep = keepVideoOpen && videoTagElement;
  if (videoTagElement && !keep) {
    videoTagElement->Close();
    videoTagElement = nullptr;
    VideoClock.reset();
    isVideoLoaded = false;
  }
  for (engine::Transform* c : transform().children()) {
    auto* o = c->sceneObject();
    if (keep && !o->CompareTag("topic")) continue;  // the sky and its video stay
    if (o->CompareTag("topic")) {
      auto it = Experience->TopicScripts.find(o->name);
      // The entry goes only if it still points at this object's script; one since replaced by
      // another object with the same id must stay.
      if (it != Experience->TopicScripts.end() && it->second.get() == o->GetComponent<TopicScript>())
        Experience->TopicScripts.erase(it);
    }
    engine::Destroy(o);
  }
  if (!keep) SkyObject = nullptr;
  SkyTexture.reset();
  skySphere_ = nullptr;
  transform().set_localRotation(engine::Quaternion::identity());
  sceneObject()->SetActive(false);
}

// The world's sound, the experience's sound and the video's track are muted separately, so a
// source added here needs its counterpart in UnmuteWorld.
void WorldScript::MuteWorld() {
  if (soundPlayerScript) soundPlayerScript->Mute();
  if (Experience) Experience->MuteExperience();
  if (videoTagElement) videoTagElement->SetMute(true);
}

void WorldScript::UnmuteWorld() {
  if (soundPlayerScript) soundPlayerScript->Unmute();
  if (Experience) Experience->UnmuteExperience();
  if (videoTagElement) videoTagElement->SetMute(false);
}

// This is the camera's local yaw, without any turn of its parent. With no main camera it is 0, so
// a ForceCam world is turned by minus its own Y.
float WorldScript::GetCameraYRotation() const {
  auto* cam = engine::Camera::main();
  return cam ? cam->transform().localEulerAngles().y : 0.0f;
}

}  // namespace player
