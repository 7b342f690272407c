/*
 * Applies the experience's two hide flags to the floor objects when the floor is enabled and shows
 * both objects again when it is disabled.
 */
#include "player/tags/BottomGO.h"

#include "common/Config.h"
#include "engine/core/SceneObject.h"
#include "player/ExperienceScript.h"

namespace player {

void BottomGO::OnEnable() {
  ExperienceScript* player = Experience ? Experience.get() : app::Config::experienceScript.get();
  const model::Experience* experience = player && player->CurrentExperienceData()
                                            ? player->CurrentExperienceData()->Experience.get()
                                            : nullptr;
  // Hiding needs an experience with its flag set; without a player, data or experience, both
  // objects are shown.
  if (StarCircle) StarCircle->SetActive(!(experience && experience->HideFloor));
  if (RestartBubble) RestartBubble->SetActive(!(experience && experience->HideRestart));
}

void BottomGO::OnDisable() {
  if (StarCircle) StarCircle->SetActive(true);
  if (RestartBubble) RestartBubble->SetActive(true);
}

}  // namespace player
