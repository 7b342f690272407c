#pragma once
// A tab listing the media of one type of the edited experience as cards, the first one removing
// the media. The list is built one card per frame (a tab of many media never blocks a frame) and
// rebuilt only when the type to list changes. Thumbnail completions come on the main thread and
// find their card by media id through the tab's map of handles: a card gone since is skipped.
// Subclasses follow the selected scene or tag and set its media on a click.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "model/Resource.h"

namespace engine {
class CardListManager;
class Sprite;
}

namespace editor {

class MediaCard;
class ThumbnailManager;

class MediasTabScript : public engine::Component {
 public:
  using MediaClicked = std::function<void(const model::Resource& media)>;

  std::shared_ptr<engine::Sprite> DefaultPictureThumbnail, DefaultVideoThumbnail, DefaultObject3DThumbnail,
      RemoveMediaImage;
  engine::Handle<engine::CardListManager> CardListManager;

  void Initialize(std::weak_ptr<ThumbnailManager> manager);
  // Lists the media of that type (nothing changes when it is the type listed already).
  void UpdateMediaList(std::optional<model::ResourceType> resourceType, MediaClicked onMediaClicked);
  void Reset();

  std::optional<model::ResourceType> displayedResourceType() const { return displayedResourceType_; }
  bool IsBuilding() const { return building_; }
  MediaCard* CardOf(const std::string& mediaId) const;
  // The media of a type in the current experience, in document order (none without the group).
  static std::vector<std::shared_ptr<model::Resource>> MediaOfType(model::ResourceType type);

  void Awake() override;
  void OnDestroy() override;

 protected:
  std::weak_ptr<ThumbnailManager> thumbnailManager;

 private:
  static engine::Routine BuildList(engine::Handle<MediasTabScript> tab, unsigned generation,
                                   std::vector<std::shared_ptr<model::Resource>> media, MediaClicked onMediaClicked);
  void AddMediaCard(const std::shared_ptr<model::Resource>& media, const MediaClicked& onMediaClicked);
  void StopBuild();

  std::map<std::string, engine::Handle<MediaCard>> mediaCardById_;
  std::optional<model::ResourceType> displayedResourceType_;
  unsigned generation_ = 0;
  bool building_ = false;
  engine::Handle<engine::Component> buildOwner_;
  std::optional<engine::RoutineHandle> build_;
};

}  // namespace editor
