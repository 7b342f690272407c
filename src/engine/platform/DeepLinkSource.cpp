#include "engine/platform/DeepLinkSource.h"

namespace engine {

CommandLineDeepLinkSource::CommandLineDeepLinkSource(int argc, const char* const* argv) {
  if (argc < 2 || !argv || !argv[1]) return;
  std::string first = argv[1];
  if (first.empty() || first.front() == '-') return;
  link_ = std::move(first);
}

}  // namespace engine
