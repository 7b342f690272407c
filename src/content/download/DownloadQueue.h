#pragma once
// The queue of experience downloads, one at a time. It registers itself as the run's queue when
// it starts.
#include "engine/core/Component.h"

namespace content {

class DownloadQueue : public engine::Component {
 public:
  void Start() override;
  void OnDestroy() override;
};

}  // namespace content
