/*
 * Turns the player's listed 3D media into inactive template objects and clones tags' models from
 * them. Prepare reads and parses one GLB at a time on the I/O pool, builds its holder after the
 * await and stores it in the player's Objects3D under the media id; Copy then clones the model
 * instances below such a holder. The generation is compared again after each read, because the
 * player may have moved on to another launch while the coroutine was suspended.
 */
#include "player/objects/Object3DModels.h"

#include "content/download/ExperienceHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/model3d/ModelAsset.h"
#include "identity/Error.h"
#include "player/ExperienceScript.h"
#include "telemetry/ErrorManager.h"

namespace player::Object3DModels {

// Direct children without a ModelInstance are skipped. Each clone gets its local pose set from the
// source child, while the root's own pose is not carried over and is left to the caller, as is
// activation.
engine::SceneObject* Copy(const engine::SceneObject& source, engine::Transform* parent) {
  auto* copy = engine::SceneObject::Create(source.name, parent);
  copy->SetActive(false);
  for (auto* child : source.transform().children()) {
    auto* instance = child->sceneObject()->GetComponent<engine::ModelInstance>();
    if (!instance) continue;
    auto* c = instance->Clone(&copy->transform());
    c->transform().set_localPosition(child->localPosition());
    c->transform().set_localRotation(child->localRotation());
    c->transform().set_localScale(child->localScale());
  }
  return copy;
}

engine::Task<void> Prepare(ExperienceScript* player, unsigned generation) {
  co_await engine::OwnedBy(player);
  auto document = player->CurrentExperienceData();
  if (!document || !document->Experience || !player->State()) co_return;
  const auto medias = player->GetResourcesToPrepare();
  for (const auto& [type, id] : medias) {
    if (type != model::ResourceType::Object3D) continue;
    // An id listed twice is loaded once, since the first pass has filled its entry; an entry whose
    // object is gone is loaded again.
    if (auto it = player->Objects3D.find(id); it != player->Objects3D.end() && it->second) continue;
    auto path = player->MediaLocalPaths.find(id);
    if (path == player->MediaLocalPaths.end()) {
      // A missing path skips just this model, whereas a failed read below ends the whole
      // preparation.
      engine::Log::Warning("3D model {} has no local file", id);
      continue;
    }
    const std::string local = path->second;
    std::shared_ptr<engine::ModelAsset> asset;
    try {
      // The lambda holds its own copy of the path, and only reading and parsing run in it; scene
      // objects are created after the await.
      auto read = engine::RunOnIoPool([local] {
        auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(local);
        return engine::ModelAsset::LoadGlb(bytes, local);
      });
      asset = co_await read;
    } catch (const std::exception& e) {
      // Checked before reporting, so an outdated launch shows no error over the current one.
      if (generation != player->generation()) co_return;
      engine::Log::Error("3D object failed load: {}", e.what());
      telemetry::ErrorManager::Report("3D object failed load");
      player->ShowDownloadError(identity::Error::Get3dObjectError(id), true);
      co_return;
    }
    if (generation != player->generation()) co_return;
    engine::SceneObject* container = player->Object3DContainer.get();
    auto* holder = engine::SceneObject::Create(id, container ? &container->transform() : nullptr);
    engine::ModelImportOptions options;
    options.playAutomatically = false;
    asset->Instantiate(&holder->transform(), options);
    holder->SetActive(false);
    player->Objects3D[id] = holder;
    ++player->ResourcesPrepared;
  }
}

}  // namespace player::Object3DModels
