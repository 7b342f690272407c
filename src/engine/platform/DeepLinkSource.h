#pragma once
// Where deep links come from. On Linux the link that activates the player arrives as the first
// command-line argument (what the desktop entry's %u hands over); the fake activates links at will.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

class SingleInstance;

class DeepLinkSource {
 public:
  virtual ~DeepLinkSource() = default;
  // The link the player was started with, if any.
  virtual std::optional<std::string> initialLink() const = 0;
  // Links arriving while the player runs (main thread).
  Event<std::string>& linkActivated() { return activated_; }

 protected:
  Event<std::string> activated_;
};

class CommandLineDeepLinkSource final : public DeepLinkSource {
 public:
  // argv[1] when present and not empty; options ("-..." ) are not links.
  CommandLineDeepLinkSource(int argc, const char* const* argv);
  ~CommandLineDeepLinkSource() override;
  std::optional<std::string> initialLink() const override { return link_; }

  // Links that later players of this data folder hand over (SingleInstance.h), raised as
  // linkActivated by Pump.
  void Listen(std::shared_ptr<SingleInstance> instance) { instance_ = std::move(instance); }
  // Once a frame, on the main thread.
  void Pump();

 private:
  std::optional<std::string> link_;
  std::shared_ptr<SingleInstance> instance_;
  std::vector<std::string> pending_;
};

class FakeDeepLinkSource final : public DeepLinkSource {
 public:
  std::optional<std::string> initial;
  std::optional<std::string> initialLink() const override { return initial; }
  void Activate(const std::string& link) { activated_.Invoke(link); }
};

}  // namespace engine
