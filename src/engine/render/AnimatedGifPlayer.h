#pragma once
// Plays an animated GIF into a texture (put texture() on a material). Frames are decoded when
// they are first shown and kept while they fit in cacheLimitBytes, so later loops need no
// decoding and nothing is decoded ahead. A one-frame GIF shows as a still picture.
// Delays under 20 ms count as 100 ms, as browsers do for files that store 0.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/image/GifDecoder.h"
#include "engine/render/Texture2D.h"

namespace engine {

class AnimatedGifPlayer : public Component {
 public:
  bool loop = true;
  size_t cacheLimitBytes = 64u << 20;
  // Runs once the first frame is in the texture.
  std::function<void()> onReady;

  // The file's bytes (as the caller read them). Throws ImageDecodeException naming sourceName;
  // the player is then left as it was.
  void Load(std::vector<uint8_t> bytes, const std::string& sourceName);

  bool isReady() const { return texture_ != nullptr; }
  bool isPlaying() const { return playing_; }
  void Play() { playing_ = true; }
  void Pause() { playing_ = false; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  int width() const { return decoder_ ? decoder_->width() : 0; }
  int height() const { return decoder_ ? decoder_->height() : 0; }
  int frameCount() const { return decoder_ ? decoder_->frameCount() : 0; }
  int currentFrame() const { return frame_; }
  size_t cachedFrames() const { return cache_.size(); }

  void Update() override;

 private:
  float DelayOf(int frame) const;
  void Show(int frame);

  std::unique_ptr<GifDecoder> decoder_;
  std::shared_ptr<Texture2D> texture_;
  std::map<int, ImageData> cache_;
  size_t cacheBytes_ = 0;
  int frame_ = 0;
  float elapsed_ = 0;
  bool playing_ = true;
};

}  // namespace engine
