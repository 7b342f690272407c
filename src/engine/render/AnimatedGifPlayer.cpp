/*
 * Turns passing time into GIF frames in a single texture. Load decodes the first frame and resets
 * the position and cache; Update then counts the frame delays down and has Show upload the frame
 * that is due. Until a Load has succeeded, Update does nothing.
 */
#include "engine/render/AnimatedGifPlayer.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

void AnimatedGifPlayer::Load(std::vector<uint8_t> bytes, const std::string& sourceName) {
  auto decoder = std::make_unique<GifDecoder>(std::move(bytes), sourceName);
  // Decoded before any member changes, so a throw leaves the previous animation in place.
  ImageData first = decoder->Frame(0);  // throws for a corrupt first frame
  decoder_ = std::move(decoder);
  cache_.clear();
  cacheBytes_ = 0;
  frame_ = 0;
  elapsed_ = 0;
  texture_ = std::make_shared<Texture2D>(0, 0, false);
  texture_->name = sourceName;
  texture_->wrapMode = TextureWrapMode::Clamp;
  // The first frame is cached whatever cacheLimitBytes says.
  cache_[0] = first;
  cacheBytes_ = first.pixels.size();
  texture_->SetImage(first);
  texture_->Apply();
  if (onReady) onReady();
}

float AnimatedGifPlayer::DelayOf(int frame) const {
  int ms = decoder_->delayMs(frame);
  return (ms < 20 ? 100 : ms) / 1000.0f;
}

void AnimatedGifPlayer::Show(int frame) {
  auto it = cache_.find(frame);
  if (it == cache_.end()) {
    const ImageData& img = decoder_->Frame(frame);
    // A frame over the limit is uploaded straight from the decoder and decoded again next time.
    // Cached frames are not evicted to make room.
    if (cacheBytes_ + img.pixels.size() <= cacheLimitBytes) {
      it = cache_.emplace(frame, img).first;
      cacheBytes_ += img.pixels.size();
    } else {
      texture_->SetImage(img);
      texture_->Apply();
      frame_ = frame;
      return;
    }
  }
  texture_->SetImage(it->second);
  texture_->Apply();
  frame_ = frame;
}

void AnimatedGifPlayer::Update() {
  if (!decoder_ || !playing_ || decoder_->frameCount() < 2) return;
  elapsed_ += Time::deltaTime();
  // With delays of 100 ms, 0.25 s at frame 0 leads to frame 2 and leaves 0.05 s for the next
  // update. DelayOf gives at least 0.02 s, so each pass uses up time and the loop ends.
  int next = frame_;
  // Several frames may pass in one long frame; only the last is shown.
  while (elapsed_ >= DelayOf(next)) {
    elapsed_ -= DelayOf(next);
    if (next + 1 < decoder_->frameCount()) {
      ++next;
    } else if (loop) {
      next = 0;
    } else {
      playing_ = false;
      elapsed_ = 0;
      break;
    }
  }
  if (next == frame_) return;
  try {
    Show(next);
  } catch (const ImageDecodeException& e) {
    // A later frame that does not decode stops the animation on the last good one.
    Log::Warning("{}", e.what());
    playing_ = false;
  }
}

}  // namespace engine
