// The fake service program's fixture folder: what a fixture makes the service answer, the
// errors a bad fixture gets, and the program itself (its port, its record, its stop).
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/FakeServiceFixture.h"
#include "support/FakeWebService.h"
#include "support/Journey.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::FakeWebService;
using testing_support::FixtureError;
using testing_support::LoadServiceFixture;

// Gives each test a folder of its own on disk. The locals of a test body, such as a service still
// running after a failed ASSERT, are destroyed before TearDown removes the files.
class FixtureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests run in parallel processes out of each
    // other's folder.
    folder = fs::temp_directory_path() / ("morvel-fixture-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same id may have left; a folder that does not exist is no
    // error here.
    fs::remove_all(folder);
    // Makes the parent as well. An ofstream creates no folders, so a file written under any
    // subfolder but e1 needs that folder made first.
    fs::create_directories(folder / "e1");
  }
  void TearDown() override { fs::remove_all(folder); }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // service loads it. An existing file is replaced.
  void Write(const std::string& name, const std::string& content) { std::ofstream(folder / name, std::ios::binary) << content; }
  void Service(const json& j) { Write("service.json", j.dump()); }
  fs::path folder;
};

// The title carries the id, so "Tour e1" in an answer proves which document was served. The empty
// array and object are spelled out because bare braces would not say which is meant.
json Document(const std::string& id) {
  return {{"experience", {{"id", id}, {"Title", "Tour " + id}, {"GroupName", "w1"}, {"Worlds", json::array()}}},
          {"resourceManifest", {{"resources", json::object()}}}};
}

TEST_F(FixtureFolder, TheServiceAnswersWhatTheFixtureHolds) {
  Write("e1/doc.json", Document("e1").dump());
  Write("e2.json", Document("e2").dump());
  Write("e1/sky.png", "PNGDATA");
  // In these nested braces, a list made only of pairs that start with a string becomes a JSON
  // object, and other lists become arrays. The extra level around each user or experience is what
  // makes the array.
  Service({{"users",
            {{{"userName", "ann"},
              {"password", "pw"},
              {"id", "u-ann"},
              {"groupRights", {{"w1", {"experiences/read"}}}},
              {"workspaces", {{{"Id", "w1"}, {"Name", "Team"}}}}}}},
           {"workspaces", {{{"Id", "w9"}, {"Name", "Shared"}}}},
           {"accessCodes", {{{"code", "K7"}, {"experienceId", "e1"}}}},
           {"experiences",
            {{{"id", "e1"},
              {"documents", {{"en", "e1/doc.json"}}},
              {"media", {{{"type", "Pic360"}, {"name", "sky"}, {"file", "e1/sky.png"}, {"padding", 3}}}}},
             {{"id", "e2"}, {"listed", false}, {"documents", {{"en", "e2.json"}}}}}},
           {"samples", {{{"id", "s1"}}}}});
  FakeWebService web;
  LoadServiceFixture(web, folder);
  httplib::Client client("127.0.0.1", web.port());

  auto token = client.Post("/MorvelToken", "grant_type=password&username=ann&password=pw&client_id=morvel_player",
                           "application/x-www-form-urlencoded");
  // The result is false when no answer came at all, so it is checked before the status or body is
  // read through it.
  ASSERT_TRUE(token);
  ASSERT_EQ(token->status, 200) << token->body;
  const std::string bearer = "Bearer " + json::parse(token->body)["access_token"].get<std::string>();
  // The same user with another password. The refusal is a 400, the OAuth status for a bad grant,
  // not a 401.
  auto wrong = client.Post("/MorvelToken", "grant_type=password&username=ann&password=no&client_id=morvel_player",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);

  // The user's own workspaces; the listed experiences only.
  auto workspaces = client.Get("/api/user/listExpandedRelationWorkspaces", {{"Authorization", bearer}});
  ASSERT_TRUE(workspaces);
  // Compared as parsed JSON, so spacing and key order do not matter. The shared w9 must not
  // appear, since this user has workspaces of their own.
  EXPECT_EQ(json::parse(workspaces->body), json::parse(R"([{"Id":"w1","Name":"Team"}])"));
  auto list = client.Get("/Home/ListAllExperiences", {{"Authorization", bearer}});
  ASSERT_TRUE(list);
  const json listed = json::parse(list->body);
  // e2 is left out by its "listed": false; e1 does not set the key and is listed.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "e1");

  auto doc = client.Get("/api/Experience/GetExperienceData?id=e1&lang=en");
  ASSERT_TRUE(doc);
  EXPECT_EQ(json::parse(doc->body)["experience"]["Title"], "Tour e1");
  auto media = client.Get("/api/DownloadResource/GetResourceFromAzure?experienceId=e1&type=Pic360&element=Main&name=sky");
  ASSERT_TRUE(media);
  // The 7 bytes of the file plus a padding of 3 give 10 bytes. The zeros are built by count
  // because a literal would be cut at its first zero.
  EXPECT_EQ(media->body, std::string("PNGDATA") + std::string(3, '\0'));
  auto samples = client.Get("/api/experience/fetchSamples");
  ASSERT_TRUE(samples);
  EXPECT_EQ(json::parse(samples->body)[0]["id"], "s1");
  auto code = client.Post("/MorvelToken", "grant_type=short_code&code=K7&client_id=morvel_player",
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(code);
  EXPECT_EQ(json::parse(code->body)["experience_id"], "e1");
}

TEST_F(FixtureFolder, ThumbnailsAreServedAsStrictlyAsTheRealServerServesThem) {
  Write("e1/sky.jpg", "SKY");
  Write("e1/sky-thumb.jpg", "SKYTHUMB");
  Write("e1/deck-thumb.jpg", "DECKTHUMB");
  Write("e1/chair.glb", "GLB");
  Write("e1/slide0.jpg", "S0");
  // The chair is given a thumbnail on purpose: its 404 below then comes from its type and not from
  // a missing file.
  Service({{"experiences",
            {{{"id", "e1"},
              {"media",
               {{{"type", "Pic360"}, {"name", "sky"}, {"file", "e1/sky.jpg"}, {"thumbnail", "e1/sky-thumb.jpg"}},
                {{"type", "Slideshow"}, {"name", "deck"}, {"file", "e1/slide0.jpg"}, {"thumbnail", "e1/deck-thumb.jpg"}},
                {{"type", "Object3D"}, {"name", "chair"}, {"file", "e1/chair.glb"}, {"thumbnail", "e1/sky-thumb.jpg"}}}}}}}});
  FakeWebService web;
  LoadServiceFixture(web, folder);
  httplib::Client client("127.0.0.1", web.port());
  const std::string base = "/api/DownloadResource/GetResourceFromAzure?experienceId=e1&";
  struct Case {
    std::string query;
    int status;
    std::string body;
  };
  // A 400 means the query itself is wrong for the type or element; a 404 means it is well formed
  // but names nothing that can be served.
  const std::vector<Case> cases = {
      {"type=Pic360&element=Thumbnail&name=sky", 200, "SKYTHUMB"},
      {"type=Pic360&element=Main&name=sky", 200, "SKY"},
      {"type=Slideshow&element=Thumbnail&name=deck&slideIndex=0", 200, "DECKTHUMB"},
      {"type=Slideshow&element=Thumbnail&name=deck", 400, ""},         // a slide show's needs its index
      {"type=Slideshow&element=Thumbnail&name=deck&slideIndex=3", 404, ""},
      {"type=Pic360&element=Thumbnail&name=sky&slideIndex=0", 400, ""},  // a picture has no slides
      {"type=Pic2D&element=Thumbnail&name=sky", 404, ""},             // not of that type
      {"type=Object3D&element=Thumbnail&name=chair", 404, ""},        // 3D objects have none
      {"type=Pic360&element=Poster&name=sky", 400, ""},
      {"type=Pic360&name=sky", 400, ""},
  };
  for (const auto& c : cases) {
    auto answer = client.Get(base + c.query);
    ASSERT_TRUE(answer) << c.query;
    EXPECT_EQ(answer->status, c.status) << c.query;
    // Only served files are compared; the body of a refusal is left open.
    if (c.status == 200) {
      EXPECT_EQ(answer->body, c.body) << c.query;
    }
  }
  // Refused requests count too: the plain one (200), the one with a slide index (400) and the one
  // asking for Pic2D (404). A new row with element=Thumbnail and name=sky changes this number.
  EXPECT_EQ(web.ThumbnailRequests("sky"), 3);
}

TEST_F(FixtureFolder, ABadFixtureSaysWhatIsWrong) {
  // Each bad fixture is paired with a piece of the message it must give, which for most is the
  // place of the mistake, down to the index in the list.
  const struct {
    json service;
    const char* says;
  } cases[] = {
      {{{"experiences", {{{"id", "e1"}, {"documents", {{"en", "missing.json"}}}}}}}, "experiences[0].documents.en"},
      {{{"experiences", {{{"id", "e1"}, {"documents", {{"en", "../../etc/passwd"}}}}}}}, "not a file of the fixture folder"},
      {{{"users", {{{"password", "pw"}}}}}, "users[0] has no userName"},
      {{{"users", "ann"}}, "service.users has the wrong kind"},
      {{{"accessCodes", {{{"code", 7}}}}}, "accessCodes[0].code has the wrong kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Service(c.service);
    // A fresh service for each case, so nothing loaded before an error carries over to the next.
    FakeWebService web;
    try {
      LoadServiceFixture(web, folder);
      // Reached only when the load did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const FixtureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Without service.json the folder is refused with the same kind of error.
  fs::remove(folder / "service.json");
  FakeWebService web;
  EXPECT_THROW(LoadServiceFixture(web, folder), FixtureError);
}

TEST_F(FixtureFolder, TheProgramPrintsItsPortRecordsWhatItReceivesAndStops) {
  Service({{"recordStores", {{{"name", "lrs"}, {"authorization", "Basic YW5uOnB3"}}}}});
  // Inside the fixture folder, so TearDown removes the record as well.
  const fs::path run = folder / "run";
  // Held by pointer so that the test can stop the program midway and go on.
  auto service = std::make_unique<testing_support::FakeServiceProcess>(folder, run, 0);
  ASSERT_GT(service->port(), 0);
  httplib::SSLClient client("127.0.0.1", service->port());
  // The program serves over TLS; its own certificate is given as the authority, so the client's
  // verification stays on.
  client.set_ca_cert_path(service->certificate().c_str());
  auto health = client.Get("/api/Health");
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->body, "Healthy");
  const json statement = {{"actor", {{"mbox", "mailto:ann@example.org"}}},
                          {"verb", {{"id", "http://adlnet.gov/expapi/verbs/completed"}, {"display", {{"en-US", "completed"}}}}},
                          {"object", {{"id", "http://example.org/e1"}}}};
  // The path names the store, and the Authorization header is the one the fixture gives that
  // store.
  auto sent = client.Post("/xapi/lrs/statements",
                          {{"Authorization", "Basic YW5uOnB3"}, {"X-Experience-API-Version", "1.0.3"}},
                          statement.dump(), "application/json");
  ASSERT_TRUE(sent);
  const auto requests = service->RequestsTo("/api/Health");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  ASSERT_EQ(sent->status, 200) << sent->body;
  const auto statements = service->Received("statements.jsonl");
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0]["store"], "lrs");
  EXPECT_EQ(statements[0]["statement"]["object"]["id"], "http://example.org/e1");
  // Kept now, since the pointer is null after the reset.
  const int port = service->port();
  service.reset();  // SIGTERM, then waited for
  httplib::SSLClient after("127.0.0.1", port);
  // With verification on, a refused certificate would also make the request fail, and the check
  // would pass with the program still serving.
  after.enable_server_certificate_verification(false);
  after.set_connection_timeout(2);
  EXPECT_FALSE(after.Get("/api/Health")) << "still serving after its stop";
}

}  // namespace
