/*
 * Chooses the sprite a card shows and moves the card through its thumbnail states. Initialize
 * tries the stored file at once; failing that, the default picture stays until the state is set to
 * Ready from outside. Update then starts one read, polls its done flag frame by frame and swaps
 * the sprite in, leaving the state at Loaded so that later frames return on the first line.
 */
#include "editor/panel/MediaCard.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "editor/panel/ThumbnailManager.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "model/Resource.h"

namespace editor {

void MediaCard::Initialize(std::shared_ptr<const model::Resource> m, std::weak_ptr<ThumbnailManager> manager,
                           std::shared_ptr<engine::Sprite> defaultPicture, std::shared_ptr<engine::Sprite> defaultVideo,
                           std::shared_ptr<engine::Sprite> defaultObject3D, engine::Image* image) {
  media = std::move(m);
  thumbnailManager = std::move(manager);
  defaultPictureThumbnail = std::move(defaultPicture);
  defaultVideoThumbnail = std::move(defaultVideo);
  defaultObject3DThumbnail = std::move(defaultObject3D);
  thumbnail = image;
  if (auto* img = thumbnail.get()) img->set_sprite(LoadMediaThumbnail());
}

// A miss at any step (no media, no id, manager gone, path unknown, no sprite from the file) falls
// through to the default and leaves the state as it was, so a later Ready can still bring the
// picture.
std::shared_ptr<engine::Sprite> MediaCard::LoadMediaThumbnail() {
  if (media) {
    auto manager = thumbnailManager.lock();
    const auto id = media->Id();
    if (manager && id) {
      const auto& paths = manager->ThumbnailsLocalPaths();
      if (auto it = paths.find(*id); it != paths.end()) {
        if (auto sprite = ThumbnailManager::LoadThumbnailSprite(it->second)) {
          ThumbnailDownloadState = ThumbnailState::Loaded;
          return sprite;
        }
      }
    }
  }
  return DefaultThumbnail();
}

// Without media the type is empty and equals no resource type, so the picture default is returned.
// A missing 3D default also falls back to it, while a missing video default is returned as null.
std::shared_ptr<engine::Sprite> MediaCard::DefaultThumbnail() const {
  const auto type = media ? media->ParsedType() : std::nullopt;
  if (type == model::ResourceType::Video2D || type == model::ResourceType::Video360) return defaultVideoThumbnail;
  if (type == model::ResourceType::Object3D && defaultObject3DThumbnail) return defaultObject3DThumbnail;
  return defaultPictureThumbnail;
}

void MediaCard::ShownPixels(int& width, int& height) const {
  width = height = 0;
  engine::Image* img = thumbnail.get();
  engine::RectTransform* rect = img ? img->rectTransform() : nullptr;
  if (!rect) return;
  // As sharp as the canvas draws its text.
  const engine::Canvas* canvas = img->canvas();
  const float pixelsPerUnit = canvas ? canvas->dynamicPixelsPerUnit : 1.0f;
  const engine::Rect r = rect->rect();
  // Rounded up so that the picture is not smaller than its place: 100.2 units at 2 pixels per unit
  // give 200.4, thus 201.
  width = static_cast<int>(std::ceil(std::abs(r.width) * pixelsPerUnit));
  height = static_cast<int>(std::ceil(std::abs(r.height) * pixelsPerUnit));
}

void MediaCard::Update() {
  if (ThumbnailDownloadState != ThumbnailState::Ready) return;
  auto manager = thumbnailManager.lock();
  const auto id = media ? media->Id() : std::nullopt;
  if (!reading_) {
    std::optional<std::string> path;
    if (manager && id) {
      const auto& paths = manager->ThumbnailsLocalPaths();
      if (auto it = paths.find(*id); it != paths.end()) path = it->second;
    }
    if (!path || !manager) {
      // With nothing to read, an already finished Read takes the place of a real one, so the steps
      // below treat this case like a failed read and end at the default picture.
      auto none = std::make_shared<ThumbnailManager::Read>();
      none->done.store(true, std::memory_order_release);
      reading_ = std::move(none);
    } else {
      int shownWidth = 0, shownHeight = 0;
      ShownPixels(shownWidth, shownHeight);
      reading_ = manager->StartRead(*path, shownWidth, shownHeight);
      // Kept in a member because the sprite is made in a later frame, when the local path is gone.
      readName_ = std::filesystem::path(*path).filename().string();
    }
  }
  // The acquire load makes everything written before the release store of done visible here,
  // before pixels is touched.
  if (!reading_->done.load(std::memory_order_acquire)) return;
  // Asked only once the read is done, so a card still waiting for its file takes no turn from the
  // others. When refused, reading_ is kept and the next frame asks again without a second read.
  if (manager && !manager->TakeLoadTurn()) return;  // a later frame
  // Moving the read out empties reading_, so a card marked Ready again starts a fresh read.
  std::shared_ptr<ThumbnailManager::Read> read = std::move(reading_);
  std::shared_ptr<engine::Sprite> sprite;
  if (read->pixels) sprite = ThumbnailManager::ThumbnailSprite(std::move(*read->pixels), readName_);
  if (!sprite) sprite = DefaultThumbnail();
  // Loaded whatever the outcome: a picture that cannot be shown is not read again every frame.
  ThumbnailDownloadState = ThumbnailState::Loaded;
  if (auto* img = thumbnail.get()) img->set_sprite(std::move(sprite));
}

}  // namespace editor
