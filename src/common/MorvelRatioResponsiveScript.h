#pragma once
// The base of the components that switch a page between its phone layout and its default one.
// Main thread only.
#include "engine/core/Component.h"

namespace app {

// Phone layout on a mobile profile in portrait with a long/short side ratio of 1.75 or more;
// decided at start and again each frame, calling the subclass only when the mode changes.
class MorvelRatioResponsiveScript : public engine::Component {
 public:
  bool _isInPhoneMode = false;
  static bool IsPhoneMode(bool mobile, int width, int height);
  void Start() override;
  void Update() override;
  virtual void OnPhoneScreenMode() = 0;
  virtual void OnDefaultScreenMode() = 0;

 private:
  bool Current() const;
};

}  // namespace app
