#pragma once
// The list of the experience's scenes: an add-scene card first, then one card per scene in the
// original document's order, built one per frame. A scene card shows the scene's thumbnail: its
// gradient for a void scene, the no-media picture for a 360 scene without media, else the
// media's thumbnail (its type's default until it is there). A click goes to the scene.
//
// Invariants:
//   - At most one card per scene id: the build walks a snapshot of the ids, skips a scene
//     removed meanwhile and one that already has its card (added by the add-scene pop-up).
//   - A card leaves when its scene has left the original document (RemoveSceneCard, or the
//     watch of scenes asked to go, which also covers removals done later or refused).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "model/TopicWorld.h"

namespace engine {
class CardListManager;
class Item;
class SceneObject;
class Sprite;
}

namespace editor {

class MediaCard;
class PanelsScript;
class TabPanelScript;
class ThumbnailManager;

class ScenesListTabScript : public engine::Component {
 public:
  static constexpr const char* AddScenePopupPath = "Prefabs/Editor/AddScenePopup";

  engine::Handle<editor::PanelsScript> PanelsScript;
  std::shared_ptr<engine::Sprite> DefaultPictureThumbnail, DefaultVideoThumbnail, NoMediaThumbnail, AddSceneImage;
  engine::Handle<engine::CardListManager> CardListManager;
  engine::Handle<TabPanelScript> ScenesPanel;
  engine::Handle<engine::Item> MediaSelectionItem;
  bool tabCreated = false;

  void Initialize(std::weak_ptr<ThumbnailManager> manager);
  void UpdateTab();
  void AddSceneCard(const model::TopicWorld& scene);
  void RemoveSceneCard(const model::TopicWorld& scene);
  void UpdateSceneMedia(const model::TopicWorld& scene);
  void Reset();
  // The scene's card leaves once the scene has left the document (never when it stays).
  void WatchRemoval(const std::string& sceneId);

  engine::SceneObject* CardOf(const std::string& sceneId) const;
  std::vector<std::string> CardSceneIds() const;
  bool IsBuilding() const { return building_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static engine::Routine BuildCards(engine::Handle<ScenesListTabScript> tab, unsigned generation,
                                    std::vector<std::string> sceneIds);
  void DrawThumbnail(const model::TopicWorld& scene, engine::SceneObject* card);
  void ForgetMediaCard(engine::SceneObject* card);
  void StopBuild();
  void SetThumbnailsOnceDownloaded(const std::string& mediaId);

  std::weak_ptr<ThumbnailManager> thumbnailManager;
  std::map<std::string, std::vector<engine::Handle<MediaCard>>> cardsByMediaId_;
  std::map<std::string, engine::Handle<engine::SceneObject>> cardsBySceneId_;
  std::vector<std::string> order_;  // scene ids in card order
  std::set<std::string> removals_;
  unsigned generation_ = 0;
  bool building_ = false;
  std::optional<engine::RoutineHandle> build_;
  engine::ScopedSubscription resetSub_;
};

}  // namespace editor
