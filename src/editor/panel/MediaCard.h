#pragma once
// The thumbnail side of a media or scene card: the card's image shows the media's stored
// thumbnail, or the default picture of its type until the thumbnail is there. A finished
// download marks the card Ready (on the main thread); the card then has the file read, decoded
// and shrunk to the size it is shown at on the I/O pool (a loaded disk never stalls a frame, and
// the main thread only hands the prepared rows to a texture) and shows the picture at a later
// frame, taking its turn with the window's other cards (ThumbnailManager::TakeLoadTurn) so that
// thumbnails landing together do not make one long frame. A thumbnail that cannot be shown keeps
// the default picture.
#include <memory>
#include <string>

#include "editor/panel/ThumbnailManager.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
class Sprite;
}
namespace model {
class Resource;
}

namespace editor {

class MediaCard : public engine::Component {
 public:
  enum class ThumbnailState { Preparing = 0, Ready = 1, Loaded = 2 };

  std::shared_ptr<engine::Sprite> defaultPictureThumbnail, defaultVideoThumbnail, defaultObject3DThumbnail;
  engine::Handle<engine::Image> thumbnail;
  ThumbnailState ThumbnailDownloadState = ThumbnailState::Preparing;
  std::shared_ptr<const model::Resource> media;
  std::weak_ptr<ThumbnailManager> thumbnailManager;

  // thumbnail: the card's image (the first image under the card's "Image" child when none).
  void Initialize(std::shared_ptr<const model::Resource> media, std::weak_ptr<ThumbnailManager> manager,
                  std::shared_ptr<engine::Sprite> defaultPicture, std::shared_ptr<engine::Sprite> defaultVideo,
                  std::shared_ptr<engine::Sprite> defaultObject3D, engine::Image* image);
  // The stored thumbnail (state Loaded) or the default of the media's type.
  std::shared_ptr<engine::Sprite> LoadMediaThumbnail();
  // The default picture of the media's type.
  std::shared_ptr<engine::Sprite> DefaultThumbnail() const;
  void Update() override;

 private:
  // The size the card's image is drawn at, in pixels (0 when unknown).
  void ShownPixels(int& width, int& height) const;
  std::shared_ptr<ThumbnailManager::Read> reading_;
  std::string readName_;
};

}  // namespace editor
