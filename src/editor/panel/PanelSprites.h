#pragma once
// The editor window's own pictures, drawn in code: the default thumbnails of pictures, videos
// and 3D objects, the no-media and add-scene pictures and the remove-media picture. Each is made
// once and shared.
#include <memory>

namespace engine {
class Sprite;
}

namespace editor::PanelSprites {

std::shared_ptr<engine::Sprite> DefaultPicture();
std::shared_ptr<engine::Sprite> DefaultVideo();
std::shared_ptr<engine::Sprite> DefaultObject3D();
std::shared_ptr<engine::Sprite> NoMedia();
std::shared_ptr<engine::Sprite> AddScene();
std::shared_ptr<engine::Sprite> RemoveMedia();

}  // namespace editor::PanelSprites
