/*
 * Translates between the legacy launch mode and the newer pair of playback and delivery modes. A
 * mode that was set wins; an unset one is worked out from LaunchMode at each call, so a later
 * change of LaunchMode shows through. The way back loses detail: CDN with Stream gives
 * Distributed, whose derived playback is Smartload.
 */
#include "model/Experience.h"

namespace model {

Experience::PlaybackModeEnum Experience::LaunchModeToPlaybackMode(LaunchModeEnum launchMode) {
  switch (launchMode) {
    case LaunchModeEnum::Stream: return PlaybackModeEnum::Stream;
    case LaunchModeEnum::Preload: return PlaybackModeEnum::Preload;
    case LaunchModeEnum::Smartload:
    case LaunchModeEnum::Distributed:
    default: return PlaybackModeEnum::Smartload;
  }
}

Experience::PlaybackModeEnum Experience::PlaybackMode() const {
  return playbackMode_ ? *playbackMode_ : LaunchModeToPlaybackMode(LaunchMode);
}

Experience::DeliveryModeEnum Experience::DeliveryMode() const {
  if (deliveryMode_) return *deliveryMode_;
  return LaunchMode == LaunchModeEnum::Distributed ? DeliveryModeEnum::CDN : DeliveryModeEnum::Server;
}

Experience::LaunchModeEnum Experience::DeliveryAndPlaybackModesToLaunchMode(DeliveryModeEnum delivery,
                                                                            PlaybackModeEnum playback) {
  if (delivery == DeliveryModeEnum::CDN) return LaunchModeEnum::Distributed;
  // Reached only by a number outside the enumeration, since CDN has returned above; the playback
  // is then ignored.
  if (delivery != DeliveryModeEnum::Server) return LaunchModeEnum::Smartload;
  switch (playback) {
    case PlaybackModeEnum::Preload: return LaunchModeEnum::Preload;
    case PlaybackModeEnum::Stream: return LaunchModeEnum::Stream;
    case PlaybackModeEnum::Smartload:
    default: return LaunchModeEnum::Smartload;
  }
}

}  // namespace model
