#pragma once
// A fresh data folder in a temporary directory (XDG_DATA_HOME points there), with both
// databases created from their initial images, upgraded and published.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/db/Databases.h"
#include "devices/DeviceSettings.h"
#include "content/db/Queries.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/SecurePreferenceStore.h"
#include "content/storage/StorageHelper.h"
#include "support/TestEngine.h"

namespace content_test {

namespace fs = std::filesystem;

inline fs::path MakeTempDir(const std::string& tag) {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("morvel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline fs::path ImagePath(const char* name) { return fs::path(MORVEL_SOURCE_DIR) / "resources" / "db" / name; }

inline void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the data folder at a temporary directory; opens no database.
class DataFolderFixture : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    // The downloads read the device profile through the common entry point; at start-up the
    // shell prepares it first, as here.
    devices::DeviceSettings::Prepare();
    tmp = MakeTempDir("storage");
    ::setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    content::StorageHelper::ResetForTests();
    content::SecurePreferenceStore::Reset();
    content::ObfuscationHelper::ResetForTests();
    content::Databases::Reset();
    content::Queries::Shared().ResetForTests();
    root = content::StorageHelper::Root();
    fs::create_directories(root);
  }
  // Steps frames until pred holds, giving pool work (file writes are flushed to the disk) real
  // time to finish; false after the time-out.
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  void TearDown() override {
    content::Queries::Shared().ResetForTests();
    content::Databases::Reset();
    content::ObfuscationHelper::ResetForTests();
    content::SecurePreferenceStore::Reset();
    TestEngine::TearDown();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  fs::path tmp;
  fs::path root;
};

// The same with both databases open.
class DatabaseFixture : public DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    db = std::make_shared<content::Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
  }
  void TearDown() override {
    db.reset();
    DataFolderFixture::TearDown();
  }
  std::shared_ptr<content::Databases> db;
};

}  // namespace content_test
