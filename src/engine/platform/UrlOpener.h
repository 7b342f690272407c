#pragma once
// Opens a web address in the user's browser. Only http and https addresses with a host are opened,
// and never one holding whitespace, control characters or the shell's quoting, substitution and
// chaining characters (` $ ; | < > \ " '), even though the opener runs `xdg-open <url>` directly
// (posix_spawn, no shell): xdg-open hands the text on to other programs. "&" stays allowed: query
// strings need it.
#include <string>
#include <vector>

namespace engine {

// Whether url may be opened; why not in reason.
bool IsOpenableUrl(const std::string& url, std::string* reason = nullptr);

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False (with a logged warning) when refused or when the opener could not be started.
  bool OpenURL(const std::string& url);

 protected:
  // Runs the command (argv[0] is the program); true when it started.
  virtual bool Run(const std::vector<std::string>& argv) = 0;
};

class XdgUrlOpener final : public UrlOpener {
 protected:
  bool Run(const std::vector<std::string>& argv) override;
};

class FakeUrlOpener final : public UrlOpener {
 public:
  std::vector<std::vector<std::string>> commands;  // what would have run
  bool startSucceeds = true;

 protected:
  bool Run(const std::vector<std::string>& argv) override {
    commands.push_back(argv);
    return startSucceeds;
  }
};

}  // namespace engine
