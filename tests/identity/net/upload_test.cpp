// The multipart upload: boundary, the body byte for byte, what reaches the server, and the
// argument checks of the part writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "engine/core/Clock.h"
#include "identity/net/ArgumentException.h"
#include "identity/net/FileInfoExtensions.h"
#include "identity/net/FileUploadHelper.h"
#include "support/FakeWebService.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;
using identity::FileUploadHelper;
using identity::FormFields;
using testing_support::FakeWebService;

// Tests the multipart upload from the part writers up to the posted request. The fixture makes a
// real file in a temporary folder, WriteBody turns fields and file into a body for a given
// boundary, and ExecutePostRequest sends such a body and can delete the file afterwards. The
// expected bytes are spelled out by hand once; the posting test then uses WriteBody as its
// reference for what the server received. The clock and the settings are shared by the whole
// process, so a test that replaces them depends on their being reset.
identity::TokenSource Token(std::string token) {
  return [token]() { return engine::Task<std::optional<std::string>>::FromResult(token); };
}

class UploadTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    // The process id keeps test processes that run side by side out of each other's folder.
    dir = fs::temp_directory_path() / ("morvel-upload-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = dir / "take 1.wav";
    // The length 11 is given because the text holds a zero byte, at which a plain C string would
    // end: 4 + 3 + 4 bytes. The stream is a temporary, so the file is flushed and closed at the
    // end of this statement.
    std::ofstream(file, std::ios::binary) << std::string("RIFF\0\x01\x02WAVE", 11) << FakeWebService::MakeContent(3000);
  }
  void TearDown() override {
    // One test replaces the clock; left in place, it would fix the time for later tests.
    engine::Clock::Reset();
    fs::remove_all(dir);
    TestEngine::TearDown();
  }
  // Opened as binary so that the bytes are compared as they are stored.
  std::string FileBytes() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Steps the engine until the task is done; Result then rethrows a failure, which ends the test.
  template <class T>
  T Await(engine::Task<T> task) {
    EXPECT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
    return task.Result();
  }

  FakeWebService web;
  fs::path dir;
  fs::path file;
};

TEST_F(UploadTest, BoundaryIsHyphensAndTheTicksInLowerCaseHex) {
  // 2000-01-01T00:00:00Z is 630822816000000000 ticks.
  const auto y2k = engine::Clock::TimePoint(std::chrono::seconds(946684800));
  // A tick is 100 ns, counted from the start of year 1: 946684800 s gives 9466848000000000 ticks,
  // on top of 621355968000000000 up to 1970.
  EXPECT_EQ(FileUploadHelper::Ticks(y2k), 630822816000000000ull);
  EXPECT_EQ(FileUploadHelper::CreateFormDataBoundary(y2k), std::string(27, '-') + "8c1220247e44000");
  // One microsecond is 10 ticks, hex a, so the last digits go from 4000 to 400a. This also shows
  // that the form without an argument reads the engine clock.
  engine::Clock::Set([y2k] { return y2k + std::chrono::microseconds(1); });
  EXPECT_EQ(FileUploadHelper::CreateFormDataBoundary(), std::string(27, '-') + "8c1220247e4400a");
}

TEST_F(UploadTest, BodyIsWrittenByteForByte) {
  // The boundary's own 27 hyphens are part of it. Each delimiter line puts two more in front, and
  // the closing line adds two at the end.
  const std::string b = "---------------------------8c1220247e44000";
  const FormFields fields = {{"a", "1"}, {"experienceId", "exp-9"}};
  const std::string type = "audio/wav";
  const std::string key = "file";
  std::ostringstream withFile;
  FileUploadHelper::WriteBody(withFile, b, &fields, &file, &type, &key);
  // Every part ends with CR LF, and an empty line divides its headers from its content. Nothing
  // follows the closing delimiter, not even a line break.
  const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" +  //
                               "--" + b + "\r\nContent-Disposition: form-data; name=\"experienceId\"\r\n\r\nexp-9\r\n" +
                               "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"take 1.wav\"\r\n" +
                               "Content-Type: audio/wav\r\n\r\n" + FileBytes() + "\r\n" + "--" + b + "--";
  EXPECT_EQ(withFile.str(), expected);

  // Without a file the closing line follows the last field's CR LF directly.
  std::ostringstream fieldsOnly;
  // Null for file, type and key together leaves the file part out.
  FileUploadHelper::WriteBody(fieldsOnly, b, &fields, nullptr, nullptr, nullptr);
  EXPECT_EQ(fieldsOnly.str(), "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + b +
                                  "\r\nContent-Disposition: form-data; name=\"experienceId\"\r\n\r\nexp-9\r\n--" + b + "--");
}

TEST_F(UploadTest, PostsTheBodyWithTheBearerTokenAndDeletesTheFileAfterSuccess) {
  // Read before the upload, because a successful one deletes the file.
  const std::string contentBefore = FileBytes();
  auto answer = Await(FileUploadHelper::ExecutePostRequest(Token("tok-up"), web.Url("/Resource/PushAudio"),
                                                           {{"experienceId", "exp-9"}, {"tagId", "t 1"}}, file,
                                                           "audio/wav", "file", true));
  EXPECT_EQ(answer, "uploaded");
  auto got = web.RequestsTo("/Resource/PushAudio");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header("Authorization"), "Bearer tok-up");
  const std::string contentType = got[0].Header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
  // The clock is not fixed in this test, so the boundary cannot be known beforehand and is taken
  // from the request's header.
  const std::string boundary = contentType.substr(prefix.size());
  EXPECT_EQ(boundary.substr(0, 27), std::string(27, '-'));
  // What went over the wire is the body the writers make for that boundary.
  std::ostringstream expected;
  const FormFields fields = {{"experienceId", "exp-9"}, {"tagId", "t 1"}};
  const std::string type = "audio/wav", key = "file";
  // The original is gone by now, so the reference body is written from a copy with the same bytes.
  std::ofstream(dir / "copy.wav", std::ios::binary) << contentBefore;
  const fs::path copy = dir / "copy.wav";
  FileUploadHelper::WriteBody(expected, boundary, &fields, &copy, &type, &key);
  std::string expectedBody = expected.str();
  const std::string copyName = "filename=\"copy.wav\"", realName = "filename=\"take 1.wav\"";
  // The copy's name ends up in the body and has to be exchanged for the real one. This makes the
  // body two bytes longer, so it must come before the comparison with Content-Length. If the name
  // were not found, replace would throw.
  expectedBody.replace(expectedBody.find(copyName), copyName.size(), realName);
  EXPECT_EQ(got[0].body, expectedBody);
  EXPECT_EQ(got[0].Header("Content-Length"), std::to_string(expectedBody.size()));
  // Two fields and then the file, in the order they were passed.
  ASSERT_EQ(got[0].parts.size(), 3u);
  EXPECT_EQ(got[0].parts[0].name, "experienceId");
  EXPECT_EQ(got[0].parts[0].content, "exp-9");
  EXPECT_EQ(got[0].parts[1].content, "t 1");
  EXPECT_EQ(got[0].parts[2].fileName, "take 1.wav");
  EXPECT_EQ(got[0].parts[2].contentType, "audio/wav");
  EXPECT_EQ(got[0].parts[2].content, contentBefore);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UploadTest, AFailedUploadKeepsTheFile) {
  web.SetFault("/Resource/PushAudio", {.status = 500});
  // Deletion is asked for here too, so the file's survival shows that it depends on success.
  auto task = FileUploadHelper::ExecutePostRequest(Token("tok"), web.Url("/Resource/PushAudio"), {}, file, "audio/wav",
                                                   "file", true);
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
  EXPECT_THROW(task.Result(), engine::HttpRequestException);
  EXPECT_TRUE(fs::exists(file));
}

// A recording goes where every other request goes: refused in offline mode before anything is
// sent (the file kept), and through the configured proxy.
TEST_F(UploadTest, UploadsFollowTheOfflineModeAndTheConfiguredProxy) {
  // SetUp leaves the settings alone, so this test installs its own before changing them.
  app::Config::set_settings(app::PlayerSettings::Defaults());
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = true; });
  auto offline = FileUploadHelper::ExecutePostRequest(Token("tok"), web.Url("/Resource/PushAudio"), {}, file,
                                                      "audio/wav", "file", true);
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return offline.IsCompleted(); }));
  EXPECT_THROW(offline.Result(), identity::OfflineModeException);
  EXPECT_TRUE(web.Requests().empty());
  // The same file is uploaded again below, so the refusal must have kept it.
  EXPECT_TRUE(fs::exists(file));

  FakeWebService proxy;
  proxy.SetResponse("POST", "/Resource/PushAudio", {.body = "via proxy", .contentType = "text/plain"});
  app::Config::UpdateSettings([&](app::PlayerSettings& s) {
    s.OfflineMode = false;
    s.UseProxyCheckbox = true;
    s.ProxyInput = proxy.base();
  });
  // The host does not resolve, so the answer can only come by way of the proxy. The last argument
  // is false, which asks for no deletion.
  const auto answer = Await(FileUploadHelper::ExecutePostRequest(Token("tok"), "http://service.invalid/Resource/PushAudio",
                                                                 {}, file, "audio/wav", "file", false));
  EXPECT_EQ(answer, "via proxy");
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_TRUE(proxy.Requests()[0].viaProxy);
  EXPECT_TRUE(web.Requests().empty());
  app::Config::Reset();
}

TEST_F(UploadTest, PartWritersCheckTheirArgumentsInOrder) {
  // All cases write to this one stream, so a single look at the end shows whether a refused call
  // wrote anything first.
  std::ostringstream out;
  const fs::path missing = dir / "missing.wav";
  const std::string b = "boundary", empty, type = "audio/wav", key = "file", quoted = "fi\"le";
  struct Case {
    const char* name;
    const fs::path* file;
    std::ostream* stream;
    const std::string* boundary;
    const std::string* type;
    const std::string* key;
    const char* message;
  };
  // Each case spoils one argument and leaves the other four valid, so the message can only come
  // from that argument's check.
  const Case cases[] = {
      {"no file", nullptr, &out, &b, &type, &key, "Value cannot be null. (Parameter 'file')"},
      {"missing file", &missing, &out, &b, &type, &key, "Unable to find file to write to stream."},
      {"no stream", &file, nullptr, &b, &type, &key, "Value cannot be null. (Parameter 'stream')"},
      {"no boundary", &file, &out, nullptr, &type, &key, "Value cannot be null. (Parameter 'mimeBoundary')"},
      {"empty boundary", &file, &out, &empty, &type, &key, "MIME boundary may not be empty."},
      {"no type", &file, &out, &b, nullptr, &key, "Value cannot be null. (Parameter 'mimeType')"},
      {"empty type", &file, &out, &b, &empty, &key, "MIME type may not be empty."},
      {"no key", &file, &out, &b, &type, nullptr, "Value cannot be null. (Parameter 'formKey')"},
      {"empty key", &file, &out, &b, &type, &empty, "Form key may not be empty."},
      {"quoted key", &file, &out, &b, &type, &quoted, "Form keys may not hold quotes or line breaks."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      identity::FileInfoExtensions::WriteMultipartFormData(c.file, c.stream, c.boundary, c.type, c.key);
      // Reached only when the bad argument went through without an exception.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      // Only the start is compared, so a message may carry further detail, such as a parameter
      // name, after the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  EXPECT_TRUE(out.str().empty());
  // The field writer: nothing for no fields, then the same checks.
  const FormFields none, one = {{"a", "1"}};
  // With no fields there is nothing to write, so a null stream and a null boundary are accepted.
  // That test has to come before the argument checks.
  identity::DictionaryExtensions::WriteMultipartFormData(&none, nullptr, nullptr);
  identity::DictionaryExtensions::WriteMultipartFormData(nullptr, nullptr, nullptr);
  EXPECT_THROW(identity::DictionaryExtensions::WriteMultipartFormData(&one, nullptr, &b), identity::ArgumentNullException);
  EXPECT_THROW(identity::DictionaryExtensions::WriteMultipartFormData(&one, &out, &empty), identity::ArgumentException);
  // The key is written inside quotes in a header line. This one would close the quotes and begin a
  // header of its own, so it is refused.
  const FormFields injected = {{"a\"\r\nX-Evil: 1", "1"}};
  EXPECT_THROW(identity::DictionaryExtensions::WriteMultipartFormData(&injected, &out, &b), identity::ArgumentException);
}

}  // namespace
