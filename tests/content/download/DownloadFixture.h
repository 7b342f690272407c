/*
 * Turns a list of media into an experience document, puts document and files on a fake web service
 * and runs the downloader against it. A test fills in an Experience, calls Publish with the
 * fixture's web, makes a downloader and hands it to Run; it then judges the returned status, the
 * files under the experiences folder and the recorded events. SetUp redirects settings and hooks
 * that are shared by the whole process, so TearDown has to put them back before the next test.
 * Events arrive through a sink that may be called off the test thread, which is why they sit
 * behind a mutex.
 */
#pragma once
// An experience served by the fake web service and a fresh data folder with both databases:
// build the media list, publish it, run a downloader to its end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Config.h"
#include "content/StorageFixture.h"
#include "content/db/ExperienceLanguage.h"
#include "content/db/Queries.h"
#include "content/download/DownloadEvents.h"
#include "content/download/DownloadManager.h"
#include "content/download/ExperienceDownloader.h"
#include "content/storage/ObfuscationHelper.h"
#include "support/FakeWebService.h"

namespace download_test {

namespace fs = std::filesystem;
using testing_support::FakeWebService;

// The type is also the key under which Json files the media in the resource manifest, so it has to
// match the service's spelling exactly.
struct Media {
  std::string type;  // "Pic360", "Pic2D", "Sound", "Video2D", "Object3D", "Slideshow"
  std::string name;
  std::string content;
  // Not a checksum, so the downloader treats it as a version tag. Put the MD5 of the content here,
  // in hex, to have the bytes checked.
  std::string hash = "h1";
  // Json and Publish decide by this count, not by type, whether a media is served as slides.
  int slides = 0;  // Slideshow: slide images "<name>-<i>" of content each
};

// One Pic360 world whose sky is the first Pic360 media; every other media hangs on a tag of it.
struct Experience {
  std::string id = "exp1";
  std::string workspace = "ws-1";
  std::string changedDate = "2024-01-01T10:00:00Z";
  // The name of an entry in media. That entry gets no tag and is not chosen as the sky.
  std::optional<std::string> loadingScreen;
  bool distributed = false;
  std::vector<Media> media;
  std::vector<std::pair<std::string, std::string>> voidWorldColours;  // extra Void worlds, reached by doors

  std::string Json() const {
    nlohmann::json tags = nlohmann::json::array();
    std::string sky;
    int n = 0;
    for (const auto& m : media) {
      // With loadingScreen "loading" and media "loading", "sky", "wall", all Pic360, the first is
      // passed over, "sky" becomes the world's picture and "wall" falls through to an Image2D tag.
      if (m.type == "Pic360" && sky.empty() && (!loadingScreen || m.name != *loadingScreen)) {
        sky = m.name;
        continue;
      }
      if (loadingScreen && m.name == *loadingScreen) continue;
      const std::string id = "t" + std::to_string(n++);
      if (m.type == "Pic2D") tags.push_back({{"Id", id}, {"Type", "Image2D"}, {"Media", m.name}});
      else if (m.type == "Video2D") tags.push_back({{"Id", id}, {"Type", "Video2D"}, {"Media", m.name}});
      else if (m.type == "Object3D") tags.push_back({{"Id", id}, {"Type", "Object3D"}, {"Media", m.name}});
      else if (m.type == "Sound") tags.push_back({{"Id", id}, {"Type", "Audio"}, {"Sound", m.name}});
      else if (m.type == "Slideshow") tags.push_back({{"Id", id}, {"Type", "Slides2D"}, {"Media", m.name}});
      else if (m.type == "Pic360") tags.push_back({{"Id", id}, {"Type", "Image2D"}, {"Media", m.name}});
    }
    nlohmann::json worlds = nlohmann::json::array();
    int v = 0;
    for (const auto& [c1, c2] : voidWorldColours) {
      const std::string wid = "void" + std::to_string(v++);
      // The door goes into the main world's tags, which makes the Void world reachable from there.
      tags.push_back({{"Id", "door-" + wid}, {"Type", "Door"}, {"ToDestination", {{"Type", "Scene"}, {"Scene", wid}}}});
      worlds.push_back({{"Id", wid}, {"Type", "Void"}, {"Color", c1}, {"SecondColor", c2}});
    }
    // Copies tags, so the media tags and the doors must all be in the list by now.
    nlohmann::json main = {{"Id", "w0"}, {"Type", "Pic360"}, {"Media", sky}, {"Topics", tags}};
    worlds.insert(worlds.begin(), main);
    nlohmann::json exp = {{"id", id}, {"GroupName", workspace}, {"ChangedDate", changedDate}, {"Worlds", worlds}};
    if (distributed) exp["LaunchMode"] = "Distributed";
    if (loadingScreen) exp["LoadingScreen"] = {{"MediaId", *loadingScreen}};
    nlohmann::json resources = nlohmann::json::object();
    for (const auto& m : media) {
      // A slideshow announces the sum of its slides: 3 slides of 30000 bytes give 90000.
      nlohmann::json r = {{"Name", m.name}, {"SizeInBytes", m.content.size() * (m.slides ? m.slides : 1)}, {"Hash", m.hash}, {"DurationInMs", 0}};
      if (m.slides) {
        nlohmann::json slides = nlohmann::json::array();
        for (int i = 0; i < m.slides; ++i)
          slides.push_back({{"Id", m.name + std::to_string(i)}, {"SizeInBytes", m.content.size()}});
        r["Slides"] = slides;
      }
      // The first push for a type creates its array, so a type without media has no key at all.
      resources[m.type].push_back(r);
    }
    return nlohmann::json({{"experience", exp}, {"resourceManifest", {{"resources", resources}}}}).dump();
  }

  // May be called again for the same id after a change, to put a newer document and newer files on
  // the server.
  void Publish(FakeWebService& web) const {
    web.AddExperienceDocument(id, "", Json());
    web.SetDistributed(id, distributed);
    for (const auto& m : media) {
      if (m.slides) {
        for (int i = 0; i < m.slides; ++i) web.AddSlide(id, m.name, i, m.content);
      } else {
        web.AddMedia(id, m.type, m.name, m.content);
      }
    }
    for (const auto& [c1, c2] : voidWorldColours) web.AddGradient(c1, c2, "gradient " + c1 + c2);
  }
};

class DownloadFixture : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // The other three endpoints use the reserved .invalid domain, which never resolves, so a
    // request sent to the wrong one fails.
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    app::Config::set_settings(s);
    content::DownloadEvents::SetSink([this](const content::DownloadEvent& e) {
      std::lock_guard lock(eventsMutex);
      events.push_back(e);
    });
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture and must go while events and its mutex still exist.
    content::DownloadEvents::ResetForTests();
    content::DownloadManager::SetIdentitySource({});
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource({});
    content::ExperienceDownloader::SetVersionQuestion({});
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    DatabaseFixture::TearDown();
  }

  // A catalogue row for the experience (the padding status lives there).
  void AddCatalogueRow(const std::string& id) {
    content::ExperienceMetadataLanguages r;
    r.Metadata.ExperienceId = id;
    r.Metadata.Title = id;
    r.Languages = {content::ExperienceLanguage::GetNewLanguage(id, "", true)};
    content::Queries::Shared().UpdateLocalTables(r);
  }

  std::unique_ptr<content::ExperienceDownloader> MakeDownloader(
      const std::string& id, content::ExperienceMetadataDownloadStrategy strategy =
                                 content::ExperienceMetadataDownloadStrategy::ForceUpdate) {
    return std::make_unique<content::ExperienceDownloader>(strategy, content::ExperienceMediaDownloadStrategy::UsedMedia,
                                                           id, "", nullptr);
  }

  // Starts the download and steps frames until it settles.
  content::ExperienceDownloadStatus Run(content::ExperienceDownloader& d, double seconds = 20) {
    // Kept in a member so that the task outlives this call. A second Run replaces it, so let the
    // first download finish before.
    task = d.DownloadExperienceAsync();
    // A timeout is recorded as a failure but does not end the test; the caller still gets the
    // status reached so far.
    EXPECT_TRUE(StepUntilReal([&] { return d.IsFinished(); }, seconds));
    return d.Status();
  }

  std::vector<content::DownloadEvent> Events(content::DownloadEventType type) {
    // Copies under the lock, so a test can look at the result while more events come in.
    std::lock_guard lock(eventsMutex);
    std::vector<content::DownloadEvent> out;
    for (const auto& e : events)
      if (e.type == type) out.push_back(e);
    return out;
  }

  // Every file below the experiences folder, relative, with its size.
  std::map<std::string, std::uintmax_t> Tree() {
    std::map<std::string, std::uintmax_t> out;
    const fs::path root = content::StorageHelper::ExperiencesDirectory();
    // The directory iterator throws on a missing folder; before the first download an empty map is
    // the right answer.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = e.file_size();
    return out;
  }

  FakeWebService web;
  engine::Task<void> task;
  std::mutex eventsMutex;
  std::vector<content::DownloadEvent> events;
};

}  // namespace download_test
