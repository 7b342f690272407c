#include "content/storage/SecurePreferenceStore.h"

namespace content {

namespace {
std::mutex g_storeMutex;
std::shared_ptr<SecurePreferenceStore>& Slot() {
  static std::shared_ptr<SecurePreferenceStore> store = std::make_shared<MemorySecurePreferenceStore>();
  return store;
}
}  // namespace

std::shared_ptr<SecurePreferenceStore> SecurePreferenceStore::Current() {
  std::lock_guard lock(g_storeMutex);
  return Slot();
}

void SecurePreferenceStore::Install(std::shared_ptr<SecurePreferenceStore> store) {
  std::lock_guard lock(g_storeMutex);
  Slot() = store ? std::move(store) : std::make_shared<MemorySecurePreferenceStore>();
}

void SecurePreferenceStore::Reset() { Install(nullptr); }

std::string MemorySecurePreferenceStore::GetString(const std::string& key, const std::string& defaultValue) {
  std::lock_guard lock(m_);
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void MemorySecurePreferenceStore::SetString(const std::string& key, const std::string& value) {
  std::lock_guard lock(m_);
  values_[key] = value;
}

void MemorySecurePreferenceStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(m_);
  values_.erase(key);
}

bool MemorySecurePreferenceStore::HasKey(const std::string& key) {
  std::lock_guard lock(m_);
  return values_.count(key) != 0;
}

}  // namespace content
