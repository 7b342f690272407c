#pragma once
// Journeys: the real morvel-player process driven by a script of user input
// (MORVEL_INPUT_SCRIPT, engine/platform/InputScript.h) on a fresh data folder, offscreen, with
// the fake service program where the journey is online. Nothing of the test runs inside the
// player: a journey looks at what the player left (exit status, log, screenshots, data folder)
// and at what the fake service received.
//
//   Journey j("download-and-play");          // build/test-output/journeys/download-and-play/
//   j.Online("training");                     // tests/journeys/fixtures/training on the local host
//   PlayerRun run = j.Play("download-and-play");  // tests/journeys/download-and-play.script
//   ASSERT_TRUE(run.ok()) << run.Summary();
//   auto shot = j.Shot("yard");               // what the script's "shot yard" saved
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/image/Image.h"

namespace testing_support {

// What one run of the player left.
struct PlayerRun {
  int status = -1;      // exit status; -1 when it was killed
  bool killed = false;  // it outlived its time-out
  double seconds = 0;
  std::string log;

  bool ok() const { return status == 0 && !killed; }
  // The log line that names the script line that failed, or "".
  std::string FailedLine() const;
  // The status and the end of the log, for failure messages.
  std::string Summary() const;
  // Whether the log has a line holding text.
  bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// tests/fake-service program (tests/support/FakeServiceProgram.cc) on a fixture folder.
class FakeServiceProcess {
 public:
  // Starts it with TLS on 127.0.0.1:port (0: any) and waits for the port it took; throws with
  // its own message when it cannot start.
  // Its certificate is folder/certificate.pem, what it records goes to folder/<record>.
  FakeServiceProcess(const std::filesystem::path& fixture, const std::filesystem::path& folder, int port,
                     const std::string& record = "received");
  ~FakeServiceProcess();
  // Ends it (SIGTERM, waited for): its port answers nothing from then on. Its records stay.
  void Stop();
  FakeServiceProcess(const FakeServiceProcess&) = delete;
  FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& certificate() const { return certificate_; }
  // The lines of a file of its record folder (requests.jsonl, envelopes.jsonl, realtime.jsonl,
  // statements.jsonl), parsed.
  std::vector<nlohmann::json> Received(const std::string& file) const;
  // The recorded requests whose path is this.
  std::vector<nlohmann::json> RequestsTo(const std::string& path) const;
  // The properties of the operations of every edit patch received, in order.
  std::vector<std::string> PatchedProperties() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path certificate_, record_, log_;
};

class Journey {
 public:
  // The server address the player knows as its local host: online journeys take turns on it.
  static constexpr int kLocalHostPort = 44300;

  // Its folder, emptied: data/ (XDG_DATA_HOME), shots/, service/.
  explicit Journey(const std::string& name);
  ~Journey();
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  // Starts the fake service program with tests/journeys/fixtures/<fixture> on the local host
  // (https://localhost:44300, waiting for any other journey using it) and writes the settings
  // file a user would write to use it: that host and the service's certificate.
  // Called again (after StopService, or while it runs), the service starts anew with that
  // fixture on the same host and certificate; each start records apart (service(run)).
  void Online(const std::string& fixture);
  // The same with a fixture folder anywhere (a journey may write its own).
  void OnlineWith(const std::filesystem::path& fixtureFolder);
  // A classroom server: folder served as static files by a plain HTTP server (python3's) on a
  // free loopback port, and the settings file a user writes to use it (that host, ending in
  // "/"). Its request lines ("GET /Health.txt") are read back with ClassroomRequests.
  void Classroom(const std::filesystem::path& folder);
  std::vector<std::string> ClassroomRequests() const;
  // Stops the fake service: the host answers nothing until Online again.
  void StopService();
  // During the next Play only: once when() holds (asked while the player runs, a few times a
  // second), then() runs once, the player still running.
  void DuringNextPlay(std::function<bool()> when, std::function<void()> then);
  // During the next Play only: sample(pid) at each look at the running player (benchmarks read
  // its /proc entries).
  void SampleNextPlay(std::function<void(pid_t)> sample) { sample_ = std::move(sample); }
  // Before Online: the settings file also points the usage telemetry (the ingestion endpoint) at
  // the fake service, as a classroom's own collector would be named.
  void WithIngestionDesk() { ingestion_ = true; }
  // Runs the player with tests/journeys/<script>.script and the given command-line arguments
  // until it exits (killed after timeout).
  PlayerRun Play(const std::string& script, const std::vector<std::string>& args = {},
                 std::chrono::seconds timeout = std::chrono::seconds(240));
  // Starts the player again on this journey's data folder, without a script (as a desktop
  // starts it for a link), and waits for it to exit; its log is <name>.log. With a player of
  // this journey running meanwhile (Play on another thread), this is the second start.
  PlayerRun StartAgain(const std::string& name, const std::vector<std::string>& args,
                       std::chrono::seconds timeout = std::chrono::seconds(120));
  // The log so far of the run called name (a script's name, or StartAgain's).
  std::string Log(const std::string& name) const;
  // The next runs have a headset: the fake OpenXR runtime (XR_RUNTIME_JSON), reading the
  // script's headset input from MORVEL_XR_INPUT in the journey's folder. Without it a run has no
  // runtime at all, whatever this machine has installed.
  void WithHeadset() { headset_ = true; }
  // An eye image the script's "xr shot NAME" saved (eye 0 left, 1 right; rows from the top), and
  // the field of view it was submitted with (left, right, up, down; radians); empty when missing.
  engine::ImageData EyeShot(const std::string& name, int eye) const;
  std::vector<float> EyeFov(const std::string& name, int eye) const;

  const std::filesystem::path& folder() const { return folder_; }
  // The player's data folder ($XDG_DATA_HOME/morvel-player).
  std::filesystem::path data() const { return folder_ / "data" / "morvel-player"; }
  std::filesystem::path shots() const { return folder_ / "shots"; }
  // A screenshot the script saved; empty when it is missing.
  engine::ImageData Shot(const std::string& name) const;
  // The last started service, and the one of the given start (0 the first).
  FakeServiceProcess& service();
  FakeServiceProcess& service(size_t run);

 private:
  PlayerRun Run(const std::string& name, const std::filesystem::path& scriptFile, const std::vector<std::string>& args,
                std::chrono::seconds timeout);

  std::filesystem::path folder_;
  std::vector<std::unique_ptr<FakeServiceProcess>> services_;
  std::function<bool()> when_;
  std::function<void()> then_;
  std::function<void(pid_t)> sample_;
  int lock_ = -1;
  pid_t classroom_ = -1;
  std::filesystem::path classroomLog_;
  bool headset_ = false;
  bool ingestion_ = false;
};

// Mean colour of the rectangle [x0, x1) x [y0, y1) of an image (rows from the top).
engine::Color32 MeanColor(const engine::ImageData& image, int x0, int y0, int x1, int y1);
// Whether each channel of a is within tolerance of b's.
bool Near(engine::Color32 a, engine::Color32 b, int tolerance);
std::string Describe(engine::Color32 c);

}  // namespace testing_support
