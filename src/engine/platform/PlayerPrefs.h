#pragma once
// Plain player preferences: small strings, integers and floats by key. FilePlayerPrefs keeps them
// in one JSON file, loaded when made and written whole, atomically (a temporary file, then a
// rename), by Save(); a broken file is set aside as "<file>.broken" with a warning and the store
// starts empty. Secrets never go here (they have their own store). Main thread only.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace engine {

class PlayerPrefsStore {
 public:
  virtual ~PlayerPrefsStore() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
  virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
  virtual float GetFloat(const std::string& key, float fallback = 0) const = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
  // Writes changes out; false (with a logged error) when the file cannot be written.
  virtual bool Save() = 0;
};

// The shared value table of both implementations.
class PrefsTable : public PlayerPrefsStore {
 public:
  using Value = std::variant<std::string, int, float>;
  bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
  std::string GetString(const std::string& key, const std::string& fallback = "") const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  float GetFloat(const std::string& key, float fallback = 0) const override;
  void SetString(const std::string& key, const std::string& value) override { values_[key] = value; }
  void SetInt(const std::string& key, int value) override { values_[key] = value; }
  void SetFloat(const std::string& key, float value) override { values_[key] = value; }
  void DeleteKey(const std::string& key) override { values_.erase(key); }
  void DeleteAll() override { values_.clear(); }

 protected:
  std::map<std::string, Value> values_;
};

class FilePlayerPrefs final : public PrefsTable {
 public:
  static constexpr const char* kFileName = "prefs.json";
  // The default file lives in the data folder (DataFolder.h).
  FilePlayerPrefs();
  explicit FilePlayerPrefs(std::filesystem::path file);
  bool Save() override;
  const std::filesystem::path& file() const { return file_; }

 private:
  void Load();
  std::filesystem::path file_;
};

class MemoryPlayerPrefs final : public PrefsTable {
 public:
  bool Save() override {
    ++saves;
    return true;
  }
  int saves = 0;
};

}  // namespace engine
