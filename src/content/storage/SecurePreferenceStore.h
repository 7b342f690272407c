#pragma once
// The back end of the secure preferences: texts under stored names (the typed, salted names
// that identity::SPrefs makes). The player installs the persistent back end at start; until
// then, and in tests, an in-memory store stands in, so nothing it holds survives the run.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace content {

class SecurePreferenceStore {
 public:
  virtual ~SecurePreferenceStore() = default;
  virtual void Set(const std::string& name, const std::string& value) = 0;
  // none when the name is not stored.
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  virtual bool Contains(const std::string& name) = 0;
  virtual void Delete(const std::string& name) = 0;

  // The installed store (never null).
  static std::shared_ptr<SecurePreferenceStore> Current();
  static void Install(std::shared_ptr<SecurePreferenceStore> store);
  // Back to a fresh in-memory store (tests).
  static void Reset();
};

// Keeps the entries in memory for the run.
class MemorySecurePreferenceStore : public SecurePreferenceStore {
 public:
  void Set(const std::string& name, const std::string& value) override;
  std::optional<std::string> Get(const std::string& name) override;
  bool Contains(const std::string& name) override;
  void Delete(const std::string& name) override;

 private:
  std::mutex m_;
  std::map<std::string, std::string> values_;
};

}  // namespace content
