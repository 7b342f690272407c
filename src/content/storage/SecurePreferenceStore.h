#pragma once
// What the storage helper needs of the secure preference store. The identity layer installs
// the real store (salted keys in the secret store); until then an in-memory store stands in,
// so nothing it holds survives the run.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace content {

class SecurePreferenceStore {
 public:
  virtual ~SecurePreferenceStore() = default;
  // The stored text, or defaultValue when the key is absent.
  virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual bool HasKey(const std::string& key) = 0;

  // The installed store (never null).
  static std::shared_ptr<SecurePreferenceStore> Current();
  static void Install(std::shared_ptr<SecurePreferenceStore> store);
  // Back to a fresh in-memory store (tests).
  static void Reset();
};

// Keeps the entries in memory for the run.
class MemorySecurePreferenceStore : public SecurePreferenceStore {
 public:
  std::string GetString(const std::string& key, const std::string& defaultValue) override;
  void SetString(const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& key) override;
  bool HasKey(const std::string& key) override;

 private:
  std::mutex m_;
  std::map<std::string, std::string> values_;
};

}  // namespace content
