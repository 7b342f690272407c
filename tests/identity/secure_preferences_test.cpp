// The secure preferences: typed values under salted names, the legacy move, and the owner-only
// store file that survives a crash.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>
#include <thread>

#include "content/storage/SPrefs.h"
#include "content/storage/SecurePreferenceStore.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/SecretStore.h"
#include "identity/Cryptor.h"
#include "identity/Identity.h"
#include "engine/platform/PlayerPrefs.h"
#include "identity/SecretStorePreferences.h"
#include "identity/StoredIdentity.h"

namespace {

namespace fs = std::filesystem;
using namespace identity;

// A value as an earlier installation stored it: Base64 of AES-256-ECB with PKCS7 padding.
std::string LegacyValue(const std::string& plain, const std::string& key) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // PKCS7 adds 1 to 16 bytes, so 32 spare bytes are enough: 15 characters become 16 bytes, and 16
  // characters become 32.
  std::vector<unsigned char> out(plain.size() + 32);
  int n1 = 0, n2 = 0;
  // ECB takes no initialisation vector, hence the last null. The cipher reads 32 bytes from the
  // key whatever its length, so callers must pass at least that many.
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  EVP_EncryptUpdate(ctx.get(), out.data(), &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2);
  out.resize(static_cast<size_t>(n1 + n2));
  // EVP_EncodeBlock also writes a closing NUL, which the extra byte holds. For 16 bytes this is 4
  // * 6 + 1 = 25; the call returns 24 and the resize drops the NUL.
  std::string b64(4 * ((out.size() + 2) / 3) + 1, '\0');
  b64.resize(static_cast<size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), out.data(), static_cast<int>(out.size()))));
  return b64;
}

// Legacy entries held in memory. The map is public so that a test can plant entries and see
// whether they were removed; its names are the hashed ones, not the plain keys.
class MapLegacy : public LegacyPreferenceSource {
 public:
  std::map<std::string, std::string> entries;
  std::optional<std::string> Get(const std::string& name) override {
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void Delete(const std::string& name) override { entries.erase(name); }
};

// Each test gets an empty folder, its own salts and key, and a store installed over them. The
// settings and the installed store are shared by the whole process, so TearDown puts both back.
class SecurePreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("morvel-sprefs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A test key and salts, as a deployment with other values would configure them.
    SecureStoreSettings s;
    s.StringSalt = "TstStr01";
    s.BoolSalt = "TstBoo01";
    // Exactly 32 characters, the key length that LegacyValue's cipher needs.
    s.LegacyEncryptionKey = "0123456789abcdefghijklmnopqrstuv";
    SPrefs::Configure(s);
    legacy = std::make_shared<MapLegacy>();
    Open();
  }
  void TearDown() override {
    content::SecurePreferenceStore::Reset();
    SPrefs::ResetSettings();
    fs::remove_all(dir);
  }
  // Builds a new secret store on the same file and installs it in place of the old one, while the
  // legacy map stays. A second call therefore acts as a restart: what is read afterwards came from
  // disk.
  void Open() {
    secret = std::make_shared<engine::SecretStore>(dir / "secure.json");
    content::SecurePreferenceStore::Install(std::make_shared<SecretStorePreferences>(secret, legacy));
  }
  fs::path dir;
  std::shared_ptr<MapLegacy> legacy;
  // The same object the installed preferences use, so tests can read and plant raw entries beneath
  // SPrefs.
  std::shared_ptr<engine::SecretStore> secret;
};

TEST_F(SecurePreferences, TypedValuesRoundTripAcrossReopening) {
  EXPECT_EQ(SPrefs::GetString("LastUser"), "");
  EXPECT_EQ(SPrefs::GetString("LastUser", "d"), "d");
  SPrefs::SetString("LastUser", std::string("ann@example.org"));
  SPrefs::SetBool("StayLogged", true);
  Open();  // as after a restart
  EXPECT_EQ(SPrefs::GetString("LastUser"), "ann@example.org");
  EXPECT_TRUE(SPrefs::GetBool("StayLogged"));
  // Stored under the type's salt followed by the key.
  EXPECT_EQ(secret->Get("TstStr01LastUser"), "ann@example.org");
  EXPECT_EQ(secret->Get("TstBoo01StayLogged"), "1");
  // Setting no value leaves nothing to read, so the caller's default comes back.
  SPrefs::SetString("LastUser", std::nullopt);
  EXPECT_EQ(SPrefs::GetString("LastUser", "gone"), "gone");

  // A stored flag counts only if the whole text is a number: nonzero is true and zero is false,
  // whatever the default. Other text gives the default. "12x" shows that a leading number is not
  // enough, as reading just the 12 would give true.
  struct Case {
    const char* stored;
    bool defaultValue;
    bool expected;
  } cases[] = {{"2", false, true}, {"-1", false, true}, {"0", true, false}, {"", true, true}, {"yes", true, true},
               {"12x", false, false}};
  for (const auto& c : cases) {
    // Written directly into the store, because SetBool could not produce these texts.
    secret->Set("TstBoo01Flag", c.stored);
    EXPECT_EQ(SPrefs::GetBool("Flag", c.defaultValue), c.expected) << c.stored;
  }
  EXPECT_TRUE(SPrefs::GetBool("Missing", true));
}

TEST_F(SecurePreferences, HasKeyAndDeleteKeyCoverEverySalt) {
  SPrefs::SetBool("ExperiencesMigrated", true);
  EXPECT_TRUE(SPrefs::HasKey("ExperiencesMigrated"));
  // The flag exists only under the bool salt, so HasKey has to look beyond the string salt to find
  // it.
  EXPECT_FALSE(secret->Contains("TstStr01ExperiencesMigrated"));
  SPrefs::SetString("Both", std::string("x"));
  SPrefs::SetBool("Both", true);
  SPrefs::DeleteKey("Both");
  EXPECT_FALSE(SPrefs::HasKey("Both"));
  EXPECT_FALSE(secret->Contains("TstBoo01Both"));
}

TEST_F(SecurePreferences, SelectedWorkspaceRecord) {
  SPrefs::SetSelectedWorkspace("w1", IdentityType::User);
  // The exact text matters because it is the stored format: the identity type is kept as a number,
  // with User as 1.
  EXPECT_EQ(SPrefs::GetString("SelectedWorkspace"), R"({"workspaceId":"w1","identityType":1})");
  auto s = SPrefs::GetSelectedWorkspace();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->WorkspaceId, "w1");
  EXPECT_EQ(s->IdentityType, IdentityType::User);
  SPrefs::InitSelectedWorkspace();
  EXPECT_FALSE(SPrefs::GetSelectedWorkspace());
  SPrefs::SetString("SelectedWorkspace", std::string("w-plain"));
  // Text that is not such a record reads as no selection and does not throw.
  EXPECT_FALSE(SPrefs::GetSelectedWorkspace());
}

TEST_F(SecurePreferences, LegacyEntryMovesOnceAndACorruptOneIsRemoved) {
  const std::string key = SPrefs::Settings().LegacyEncryptionKey;
  // The standard SHA-1 test value for "abc" in lower-case hex. Legacy names are this hash of salt
  // plus key, so a change to the hash would leave old entries unfound.
  EXPECT_EQ(Cryptor::Hash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  legacy->entries[Cryptor::Hash("TstStr01LastUser")] = LegacyValue("old@example.org", key);
  // The read itself makes the move: the value is decrypted, written to the secret store under the
  // salted name and deleted from the legacy source.
  EXPECT_EQ(SPrefs::GetString("LastUser"), "old@example.org");
  EXPECT_TRUE(legacy->entries.empty());
  EXPECT_EQ(secret->Get("TstStr01LastUser"), "old@example.org");
  // A later set keeps the new value; the legacy entry is not brought back or written.
  SPrefs::SetString("LastUser", std::string("new@example.org"));
  EXPECT_EQ(SPrefs::GetString("LastUser"), "new@example.org");
  EXPECT_TRUE(legacy->entries.empty());

  // A first set on a name with a legacy entry ends with the new value.
  legacy->entries[Cryptor::Hash("TstStr01SelectedProgram")] = LegacyValue("P1", key);
  // No read has moved P1 yet, so this checks that the old value cannot surface after the set and
  // replace P2.
  SPrefs::SetString("SelectedProgram", std::string("P2"));
  EXPECT_EQ(SPrefs::GetString("SelectedProgram"), "P2");

  // Undecryptable entries (bad Base64, wrong key) are removed instead of failing every access.
  const std::string bad[] = {"%%%not base64%%%", LegacyValue("x", "vutsrqponmlkjihgfedcba9876543210")};
  // The first entry fails at Base64. The second is well-formed Base64 but was encrypted with
  // another 32-character key, so it fails at decryption.
  for (const auto& b : bad) {
    // A new capture for each entry, so the count of one error below covers this entry alone.
    engine::Log::Capture log;
    legacy->entries[Cryptor::Hash("TstStr01CurrentUser")] = b;
    EXPECT_EQ(SPrefs::GetString("CurrentUser", "none"), "none");
    EXPECT_TRUE(legacy->entries.empty());
    EXPECT_EQ(SPrefs::GetString("CurrentUser", "none"), "none");
    EXPECT_EQ(log.Count(engine::Log::Level::Error), 1u);  // reported once, then gone
    EXPECT_FALSE(log.Contains(b));
    EXPECT_NO_THROW(SPrefs::SetString("CurrentUser", std::string("{}")));
    // Removes the "{}" just set; otherwise the next entry's first read would find it and not
    // return "none".
    SPrefs::DeleteKey("CurrentUser");
  }
}

TEST_F(SecurePreferences, StoredIdentityWrappers) {
  EXPECT_EQ(content::StorageHelper::ReadStoredUserIdentity(), nullptr);
  // The JSON text null counts as nobody signed in, just like a missing entry.
  SPrefs::SetString("CurrentUser", std::string("null"));
  EXPECT_EQ(content::StorageHelper::ReadStoredUserIdentity(), nullptr);
  UserIdentity u;
  u.Id = "u1";
  u.AccessToken = "a";
  content::StorageHelper::WriteUserIdentity(u);
  auto back = content::StorageHelper::ReadStoredUserIdentity();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, "u1");
  SPrefs::SetString("CurrentUser", std::string("{broken"));
  // Broken JSON throws, unlike a missing entry, so callers must be ready for both outcomes.
  EXPECT_ANY_THROW(content::StorageHelper::ReadStoredUserIdentity());
  EXPECT_FALSE(content::StorageHelper::ReadStoredDevice());
  content::StorageHelper::WriteDevice(R"({"AccessTokenIdentity":{}})");
  EXPECT_EQ(content::StorageHelper::ReadStoredDevice(), R"({"AccessTokenIdentity":{}})");
}

// The mask drops the file-type bits and keeps the permissions. If stat fails, the failure is
// recorded and the zeroed struct gives 0, which matches no expected mode.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST_F(SecurePreferences, StoreFileIsOwnerOnlyEvenUnderAWideUmask) {
  // With a umask of 0 nothing is taken off the mode a file is created with, so 0600 has to come
  // from the store itself. The umask belongs to the process and is put back after the write.
  const mode_t old = ::umask(0);
  secret->Set("a", "1");
  ::umask(old);
  EXPECT_EQ(ModeOf(secret->path()), 0600u);
  // A file found with wider modes is narrowed when opened.
  ::chmod(secret->path().c_str(), 0644);
  engine::SecretStore again(secret->path());
  EXPECT_EQ(ModeOf(secret->path()), 0600u);
  EXPECT_EQ(again.Get("a"), "1");
}

TEST_F(SecurePreferences, CorruptStoreFileIsSetAsideAndTheStoreStartsEmpty) {
  secret->Set("a", "1");
  { std::ofstream(secret->path(), std::ios::trunc) << "{\"a\":"; }
  engine::SecretStore again(secret->path());
  EXPECT_FALSE(again.Contains("a"));
  // The damaged file is kept beside the store under an added suffix, so its content is not lost
  // when the next Set writes a new file.
  EXPECT_TRUE(fs::exists(fs::path(secret->path().string() + ".corrupt")));
  again.Set("b", "2");
  EXPECT_EQ(engine::SecretStore(secret->path()).Get("b"), "2");
}

TEST_F(SecurePreferences, StoreSurvivesSigkillDuringWrites) {
  const fs::path path = secret->path();
  // Written before the first fork, so a counter must be found even if the child is killed before
  // its first write.
  secret->Set("counter", "0");
  // 64 KiB makes each write take longer, so the kill is more likely to land in the middle of one.
  const std::string filler(64 * 1024, 'x');
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed and so never returns into the test framework, where it
    // would run the remaining tests a second time.
    if (child == 0) {
      engine::SecretStore store(path);
      for (int i = 1;; ++i) {
        store.Set("filler", filler);
        store.Set("counter", std::to_string(i));
      }
    }
    // The waits are 20, 35, 50, 65 and 80 ms, so the kills fall at different points of the
    // writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    engine::SecretStore after(path);
    ASSERT_TRUE(after.Get("counter").has_value()) << "round " << round;
    // A set-aside file would mean that opening the store had met a half-written one.
    EXPECT_FALSE(fs::exists(fs::path(path.string() + ".corrupt")));
    EXPECT_EQ(ModeOf(path), 0600u);
  }
}

// The program's own store: the legacy entries live in the player-preference file of the data
// folder, and installing the persistent store moves those of the known keys into the secret
// store at once, removing them from that file (which the next start finds without them).
TEST_F(SecurePreferences, ThePersistentStoreMovesTheLegacyEntriesOfThePlayerPreferenceFile) {
  const std::string key = SPrefs::Settings().LegacyEncryptionKey;
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const fs::path file = dir / "prefs.json";
  {
    engine::FilePlayerPrefs earlier(file);
    // Planted as an old installation left them, with a hashed name and an encrypted value; the
    // flag is the text "1".
    earlier.SetString(Cryptor::Hash("TstStr01LastUser"), LegacyValue("old@example.org", key));
    earlier.SetString(Cryptor::Hash("TstBoo01StayLogged"), LegacyValue("1", key));
    earlier.SetString("Volume", "0.5");  // a plain preference stays
    ASSERT_TRUE(earlier.Save());
  }
  auto prefs = std::make_shared<engine::FilePlayerPrefs>(file);
  SecretStorePreferences::InstallPersistent(prefs);
  EXPECT_EQ(SPrefs::GetString("LastUser"), "old@example.org");
  EXPECT_TRUE(SPrefs::GetBool("StayLogged"));
  // A separate object reads the file again, so the removal must have been saved and not just made
  // in memory.
  engine::FilePlayerPrefs after(file);
  EXPECT_FALSE(after.HasKey(Cryptor::Hash("TstStr01LastUser")));
  EXPECT_FALSE(after.HasKey(Cryptor::Hash("TstBoo01StayLogged")));
  EXPECT_EQ(after.GetString("Volume"), "0.5");
  // Moved into the data folder's secret store: found again after a restart without the file.
  fs::remove(file);
  // With the preference file gone, the secret store is the only place the name can still come
  // from.
  SecretStorePreferences::InstallPersistent(std::make_shared<engine::FilePlayerPrefs>(file));
  EXPECT_EQ(SPrefs::GetString("LastUser"), "old@example.org");
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
