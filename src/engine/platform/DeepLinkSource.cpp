/*
 * Takes the start-up link from the command line and queues links from later starts until someone
 * subscribes to linkActivated.
 */
#include "engine/platform/DeepLinkSource.h"

#include "engine/core/Log.h"
#include "engine/platform/SingleInstance.h"

namespace engine {

CommandLineDeepLinkSource::CommandLineDeepLinkSource(int argc, const char* const* argv) {
  if (argc < 2 || !argv || !argv[1]) return;
  std::string first = argv[1];
  if (first.empty() || first.front() == '-') return;
  link_ = std::move(first);
}

CommandLineDeepLinkSource::~CommandLineDeepLinkSource() = default;

void CommandLineDeepLinkSource::Pump() {
  if (instance_)
    for (auto& link : instance_->Poll())
      if (!link.empty() && pending_.size() < 16) {
        // At most 16 links wait; further ones are dropped.
        Log::Info("A link was handed over by another start of the player");
        pending_.push_back(std::move(link));
      }
  // Kept until the application listens (it subscribes once its start-up begins).
  if (pending_.empty() || activated_.Count() == 0) return;
  // Moved out first, so a listener that calls Pump again doesn't disturb the loop below.
  auto links = std::move(pending_);
  pending_.clear();
  for (const auto& link : links) activated_.Invoke(link);
}

}  // namespace engine
