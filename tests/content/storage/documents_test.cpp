// Stored experience documents: the current file, the legacy pair, corrupt files, atomic writes.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "model/DocumentJson.h"

namespace {

using content_test::DataFolderFixture;
using content_test::ReadFile;
using content_test::WriteFile;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

// Fixture that runs the asynchronous reads and writes of experience documents to their end.
// Documents are compared as serialised JSON text, so a field lost or changed on the way to disk
// and back shows up as a difference.
class DocumentsTest : public DataFolderFixture {
 protected:
  std::shared_ptr<model::ExperienceEssentials> Fixture(const char* name) {
    return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
        ReadFile(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents" / name)));
  }
  // Gives null when there is no usable document; report decides whether a parse failure is logged.
  // An error in reading the file itself is thrown by Result.
  std::shared_ptr<model::ExperienceEssentials> Read(const std::string& id, const std::string& lang, bool report = true) {
    auto t = SH::ReadExperienceDataAsync(id, lang, report);
    EXPECT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    return t.Result();
  }
  void Write(const std::string& id, const std::string& lang, std::shared_ptr<model::ExperienceEssentials> doc) {
    auto t = SH::WriteExperienceDataAsync(id, lang, doc);
    EXPECT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    // The result is asked for only so that a failed write throws here instead of passing
    // unnoticed.
    t.Result();
  }
};

// The three documents go to the same experience and language, so the second and third passes also
// replace an existing file.
TEST_F(DocumentsTest, AWrittenDocumentReadsBackTheSame) {
  for (const char* name : {"minimal.json", "doors-panels-quiz.json", "objects-speech-scores.json"}) {
    SCOPED_TRACE(name);
    auto doc = Fixture(name);
    Write("e1", "fr", doc);
    const std::string path = SH::GetExperienceDataFileName("e1", "fr");
    EXPECT_EQ(ReadFile(path), engine::json::Write(*doc));
    auto back = Read("e1", "fr");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(engine::json::Write(*back), engine::json::Write(*doc));
  }
  // The language-less copy is a folder of its own.
  EXPECT_EQ(Read("e1", ""), nullptr);
  for (const auto& e : fs::directory_iterator(SH::GetExperienceDirectory("e1", "fr")))
    EXPECT_EQ(e.path().filename(), "experienceEssentials.json");
}

// The JSON is cut off after the first key. Once a current document exists, even a corrupt one, the
// legacy pair is not used in its place, so both reads give null.
TEST_F(DocumentsTest, ACorruptDocumentGivesNoneAndLegacyFilesBesideItAreIgnored) {
  WriteFile(SH::GetExperienceDataFileName("e1", "en"), "{\"experience\": ");
  WriteFile(SH::GetExperienceFileName("e1", "en"), "{\"id\":\"e1\"}");
  WriteFile(SH::GetResourceManifestPath("e1", "en"), "{}");
  {
    engine::Log::Capture log;
    EXPECT_EQ(Read("e1", "en", true), nullptr);
    EXPECT_TRUE(log.Contains("Could not deserialize experience data"));
  }
  // Starts after the first capture has ended, so it sees only what the silent read logs.
  engine::Log::Capture quiet;
  EXPECT_EQ(Read("e1", "en", false), nullptr);
  EXPECT_FALSE(quiet.Contains("Could not deserialize"));
}

// Walks through the legacy states in order: no files, the experience file alone, both files, then
// a broken experience file. Only the complete, readable pair gives a document.
TEST_F(DocumentsTest, LegacyFilesAreReadWhenNoDocumentIsStored) {
  EXPECT_EQ(Read("e1", "en"), nullptr);
  WriteFile(SH::GetExperienceFileName("e1", "en"), "{\"id\":\"e1\",\"Title\":\"Old\",\"Worlds\":[{\"Id\":\"w\"}]}");
  EXPECT_EQ(Read("e1", "en"), nullptr) << "an experience file without media.json gives none";
  WriteFile(SH::GetResourceManifestPath("e1", "en"),
            "{\"pic\":{\"type\":\"Pic360\",\"Name\":\"pic\",\"SizeInBytes\":5,\"Hash\":null,\"DurationInMs\":0},"
            "\"snd\":{\"type\":\"Sound\",\"Name\":\"snd\",\"SizeInBytes\":7,\"Hash\":\"h\",\"DurationInMs\":3}}");
  auto doc = Read("e1", "en");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Experience->Title, "Old");
  // The two manifest entries, "pic" and "snd", are gathered into one list under the fixed name
  // "key", in the order of the file.
  ASSERT_EQ(doc->ResourceManifest->Resources.size(), 1u);
  EXPECT_EQ(doc->ResourceManifest->Resources[0].first, "key");
  const auto& list = *doc->ResourceManifest->Resources[0].second;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Name, "pic");
  EXPECT_EQ(list[1]->SizeInBytes, 7);
  // Neither legacy file holds a user list, so the field stays without a value instead of becoming
  // an empty list.
  EXPECT_FALSE(doc->UserList.has_value());

  engine::Log::Capture log;
  WriteFile(SH::GetExperienceFileName("e1", "en"), "[broken");
  EXPECT_EQ(Read("e1", "en"), nullptr);
  EXPECT_TRUE(log.Contains("Could not deserialize experience"));
}

// A file that cannot be read is an error for the caller, unlike a missing or corrupt one, which
// gives null. This keeps a disk failure from looking like an experience that was never stored.
TEST_F(DocumentsTest, AnUnreadableDocumentEndsTheTaskWithTheError) {
  fs::create_directories(SH::GetExperienceDataFileName("e1", "en"));  // a folder where the file should be
  auto t = SH::ReadExperienceDataAsync("e1", "en", true);
  ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
  EXPECT_THROW(t.Result(), fs::filesystem_error);
}

// The larger document is written first: if the smaller one were written over it without cutting
// the file, the old tail would remain and the exact comparison would fail.
TEST_F(DocumentsTest, RewritingReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  auto big = Fixture("doors-panels-quiz.json");
  auto small = Fixture("minimal.json");
  Write("e1", "en", big);
  Write("e1", "en", small);
  EXPECT_EQ(ReadFile(SH::GetExperienceDataFileName("e1", "en")), engine::json::Write(*small));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(SH::GetExperienceDirectory("e1", "en"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"experienceEssentials.json"});
}

}  // namespace
