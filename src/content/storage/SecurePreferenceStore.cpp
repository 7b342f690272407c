/*
 * Holds the one store the process uses and implements the in-memory one. Current returns a shared
 * pointer, so a caller that already has a store can finish with it after Install puts another in
 * the slot. The slot and each memory store have separate mutexes, which make single calls atomic
 * but not a Contains followed by a Get.
 */
#include "content/storage/SecurePreferenceStore.h"

namespace content {

namespace {
std::mutex g_storeMutex;
// Call only with g_storeMutex held.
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
  // Null is replaced by a new, empty memory store, which is what Reset relies on.
  Slot() = store ? std::move(store) : std::make_shared<MemorySecurePreferenceStore>();
}

void SecurePreferenceStore::Reset() { Install(nullptr); }

void MemorySecurePreferenceStore::Set(const std::string& name, const std::string& value) {
  std::lock_guard lock(m_);
  values_[name] = value;
}

std::optional<std::string> MemorySecurePreferenceStore::Get(const std::string& name) {
  std::lock_guard lock(m_);
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool MemorySecurePreferenceStore::Contains(const std::string& name) {
  std::lock_guard lock(m_);
  return values_.count(name) != 0;
}

void MemorySecurePreferenceStore::Delete(const std::string& name) {
  std::lock_guard lock(m_);
  values_.erase(name);
}

}  // namespace content
