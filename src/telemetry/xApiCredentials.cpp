// Where the credentials of stored statements are kept: an owner-only secret file of the data
// folder, by reference; a row holds only the reference.
#include <memory>
#include <mutex>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/SecretStore.h"
#include "identity/Cryptor.h"
#include "telemetry/xApi.h"

namespace telemetry {

namespace {
// Guards all the state below. CredentialStore takes no lock itself, so its callers must already
// hold this mutex, which is not recursive.
std::mutex g_credMutex;
std::map<std::string, std::string> g_credCache;
// When each reference was last handed out: a row being built while the needed references are
// gathered keeps its credentials.
std::map<std::string, engine::Clock::TimePoint> g_credUsed;
std::unique_ptr<engine::SecretStore> g_credStore;
std::filesystem::path g_credPath;

// Opens the store on first use and again when the data folder's path has changed. Null means there
// is no file to use: the callers check for it and carry on with the cache alone.
engine::SecretStore* CredentialStore() {
  try {
    auto path = engine::DataFolder::Path() / "xapi-credentials.json";
    if (!g_credStore || g_credPath != path) {
      engine::DataFolder::EnsureExists();
      g_credStore = std::make_unique<engine::SecretStore>(path);
      g_credPath = path;
    }
    return g_credStore.get();
  } catch (const std::exception& e) {
    engine::Log::Warning("The xAPI credentials cannot be kept on disk: {}", e.what());
    return nullptr;
  }
}
}  // namespace

std::string xApiCredentials::Remember(const std::string& endpoint, const std::string& auth) {
  const std::string ref = identity::Cryptor::Hash(endpoint + "\n" + auth);
  std::lock_guard lock(g_credMutex);
  // Stamped before the early return, so that repeated use renews the grace period KeepOnly
  // applies.
  g_credUsed[ref] = engine::Clock::UtcNow();
  if (g_credCache.count(ref)) return ref;
  g_credCache[ref] = auth;
  if (auto* store = CredentialStore()) {
    try {
      if (store->Get(ref) != auth) store->Set(ref, auth);
    } catch (const std::exception& e) {
      engine::Log::Warning("The xAPI credentials cannot be kept on disk: {}", e.what());
    }
  }
  return ref;
}

// Tries the cache, then the file, and caches what the file gives. It sets no use time, so KeepOnly
// may drop such an entry as soon as it is not needed.
std::optional<std::string> xApiCredentials::Lookup(const std::string& reference) {
  std::lock_guard lock(g_credMutex);
  if (auto it = g_credCache.find(reference); it != g_credCache.end()) return it->second;
  if (auto* store = CredentialStore())
    if (auto v = store->Get(reference)) {
      g_credCache[reference] = *v;
      return v;
    }
  return std::nullopt;
}

void xApiCredentials::KeepOnly(const std::set<std::string>& needed, std::chrono::seconds grace) {
  std::lock_guard lock(g_credMutex);
  auto* store = CredentialStore();
  const auto cutoff = engine::Clock::UtcNow() - grace;
  std::vector<std::string> gone;
  for (const auto& [ref, auth] : g_credCache) {
    auto used = g_credUsed.find(ref);
    // With a grace of 60 seconds at 12:00:00, an unneeded reference used at 11:59:30 stays and one
    // used at 11:58:30 goes.
    if (!needed.count(ref) && (used == g_credUsed.end() || used->second < cutoff)) gone.push_back(ref);
  }
  for (const auto& ref : gone) {
    g_credCache.erase(ref);
    g_credUsed.erase(ref);
  }
  if (!store) return;
  try {
    // Runs after the cache is pruned, because a reference still cached keeps its entry in the
    // file.
    for (const auto& ref : store->Names())
      if (!needed.count(ref) && !g_credCache.count(ref)) store->Delete(ref);
  } catch (const std::exception& e) {
    engine::Log::Warning("The xAPI credentials file cannot be cleaned: {}", e.what());
  }
}

void xApiCredentials::ResetCache() {
  std::lock_guard lock(g_credMutex);
  g_credCache.clear();
  g_credUsed.clear();
  g_credStore.reset();
  g_credPath.clear();
}

}  // namespace telemetry
