/*
 * Starts the player, the fake service and a static file server as child processes and collects
 * what they leave behind. Journey prepares a folder and settings file, then Run launches the
 * player with a controlled environment, WaitFor polls it to its end, and the log becomes a
 * PlayerRun. Servers go through SpawnForFirstLine, which learns their port from the first line
 * they print. A socket lock held from the first Online to the journey's destruction keeps the
 * fixed port to one journey at a time, so services end before the lock is released. The closing
 * helpers compare pixels of saved screenshots.
 */
#include "support/Journey.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/image/ImageCodec.h"

// POSIX leaves it to the program to declare this one.
extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Beside the test executables: <build>/tests/ holds the fake service, <build>/src/ the player.
fs::path TestsBuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
// Found from the running executable's own path, so the working directory does not matter: a test
// at build/tests/x gives build/src/morvel-player.
fs::path PlayerBinary() { return TestsBuildFolder().parent_path() / "src" / "morvel-player"; }
fs::path ServiceBinary() { return TestsBuildFolder() / "morvel-fake-service"; }
fs::path JourneysSource() { return fs::path(MORVEL_SOURCE_DIR) / "tests" / "journeys"; }

// A file that cannot be opened reads as an empty string, so callers such as Received and Log treat
// missing and empty alike.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This process's environment without what a journey sets itself, plus `extra`. Proxies are
// dropped: the fake service is on loopback.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  // An entry ending in an underscore drops every variable that begins with it; the others drop
  // just the variable of exactly that name, since "=" is added before comparing.
  static const char* dropped[] = {"XDG_DATA_HOME", "MORVEL_", "SDL_VIDEODRIVER", "ALSOFT_DRIVERS", "XR_RUNTIME_JSON", "http_proxy",
                                  "https_proxy",   "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                  "NO_PROXY"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const char* d : dropped) {
      const std::string prefix = d;
      if (prefix.back() == '_' ? entry.rfind(prefix, 0) == 0 : entry.rfind(prefix + "=", 0) == 0) drop = true;
    }
    if (!drop) env.push_back(entry);
  }
  // Appended after the filtering, so a dropped variable that extra sets again appears once, with
  // the journey's value.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts program with args and env, its standard output and error as given (-1: inherited).
pid_t Spawn(const fs::path& program, const std::vector<std::string>& args, std::vector<std::string> env, int out,
            int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  // These strings own the text that argv points into. Both argvText and env must stay unchanged
  // from here until posix_spawn returns, or the pointers would dangle.
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below. The
  // program is given as a path; PATH is not searched.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  return pid;
}

// Waits for pid until timeout; its exit status, or -1 when it had to be killed. Meanwhile, once
// when() holds, then() runs (once).
int WaitFor(pid_t pid, std::chrono::milliseconds timeout, bool& killed, const std::function<bool()>& when = {},
            const std::function<void()>& then = {}, const std::function<void(pid_t)>& sample = {}) {
  const auto end = Clock::now() + timeout;
  int status = 0;
  // Without a condition there is nothing to trigger, so the step counts as done from the start and
  // when() is never called empty.
  bool done = !when;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which falls through to the callbacks, the
    // deadline check and a 50 ms sleep. The callbacks run on this thread, so a slow one also
    // delays the time-out. A child that has already exited at the first look triggers no callback.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // There is no such child to wait for; killed stays as it was, so this differs from a time-out.
    if (r < 0) return -1;
    if (sample) sample(pid);
    if (!done && when()) {
      done = true;
      if (then) then();
    }
    if (Clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      killed = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child ended by a signal also gives -1, but with killed untouched; PlayerRun tells the two
  // cases apart by that flag.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A final newline adds no empty last line, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Starts program with its output on a pipe and its errors in log; its pid and the first line it
// printed (empty when none came within 30 s).
std::pair<pid_t, std::string> SpawnForFirstLine(const fs::path& program, const std::vector<std::string>& args,
                                                const fs::path& log) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends from leaking into children. The copies that dup2 makes in
  // Spawn lose the flag, so the child still gets its standard output and error.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for " + program.filename().string());
  const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = -1;
  try {
    pid = Spawn(program, args, Environment({}), pipeFds[1], err);
  } catch (...) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(err);
    throw;
  }
  ::close(pipeFds[1]);
  ::close(err);
  // This process's write end had to be closed first: otherwise read would never report the end of
  // the pipe when the child dies early, and the loop would run its full 30 s.
  std::string line;
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && Clock::now() < end) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // Waits at most 200 ms at a time so that the deadline is looked at again even when the child
    // prints nothing.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[128];
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  // The text may still hold its newline and whatever came after it in the same read; callers parse
  // the number with atoi, which stops at the first non-digit.
  return {pid, line};
}

}  // namespace

// --- PlayerRun ---------------------------------------------------------------------------------

std::string PlayerRun::FailedLine() const {
  // Both parts must stand in the same line; the first such line is returned.
  for (const auto& line : Lines(log))
    if (line.find("Input script ") != std::string::npos && line.find(" failed: ") != std::string::npos) return line;
  return {};
}

std::string PlayerRun::Summary() const {
  const auto lines = Lines(log);
  std::ostringstream s;
  s << "the player " << (killed ? "was killed after its time-out" : "exited with status " + std::to_string(status))
    << " after " << seconds << " s";
  if (const std::string failed = FailedLine(); !failed.empty()) s << "\n  " << failed;
  s << "\n--- the end of its log ---\n";
  // The package extraction's lines say nothing about a journey.
  std::vector<std::string> kept;
  for (const auto& line : lines)
    if (line.find(" info Unzipping ") == std::string::npos) kept.push_back(line);
  // Keeps the last 60 lines: with 75 kept lines from is 15, with 60 or fewer it is 0. The
  // extraction lines are removed before counting, so they do not push useful ones out.
  const size_t from = kept.size() > 60 ? kept.size() - 60 : 0;
  for (size_t i = from; i < kept.size(); ++i) s << kept[i] << "\n";
  return s.str();
}

// --- FakeServiceProcess ------------------------------------------------------------------------

FakeServiceProcess::FakeServiceProcess(const fs::path& fixture, const fs::path& folder, int port,
                                       const std::string& record) {
  fs::create_directories(folder);
  certificate_ = folder / "certificate.pem";
  record_ = folder / record;
  log_ = folder / (record + ".log");
  // The first line of its output is the port it took.
  auto [pid, line] = SpawnForFirstLine(ServiceBinary(),
                                       {"--fixture", fixture.string(), "--port", std::to_string(port), "--tls",
                                        "--certificate", certificate_.string(), "--record", record_.string()},
                                       log_);
  pid_ = pid;
  // atoi gives 0 for an empty line as well as for text that is no number, so a service that
  // printed no port in time and one that printed something else are both caught below.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here.
    pid_ = -1;
    // The service's own log goes into the message because OnlineWith searches it for "could not
    // bind" to decide whether to try again.
    throw std::runtime_error("the fake service did not start: " + ReadAll(log_));
  }
}

FakeServiceProcess::~FakeServiceProcess() { Stop(); }

void FakeServiceProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  bool killed = false;
  WaitFor(pid_, std::chrono::seconds(15), killed);
  // Makes a second Stop, such as the destructor's after an explicit one, do nothing, and keeps a
  // reaped pid that the system may reuse from being signalled.
  pid_ = -1;
}

std::vector<nlohmann::json> FakeServiceProcess::Received(const std::string& file) const {
  std::vector<nlohmann::json> out;
  for (const auto& line : Lines(ReadAll(record_ / file))) {
    // Parses without exceptions: a line that is not valid JSON, such as one still being written
    // while the service runs, is left out instead of failing the test.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

std::vector<nlohmann::json> FakeServiceProcess::RequestsTo(const std::string& path) const {
  std::vector<nlohmann::json> out;
  // A record without a path counts as having an empty one. Records must be JSON objects, since
  // value() throws on other types.
  for (auto& r : Received("requests.jsonl"))
    if (r.value("path", "") == path) out.push_back(r);
  return out;
}

std::vector<std::string> FakeServiceProcess::PatchedProperties() const {
  std::vector<std::string> out;
  for (const auto& r : RequestsTo("/api/experienceEdition/patch")) {
    const auto body = r.find("body");
    if (body == r.end()) continue;
    // An operation without a property still adds an empty string, so the result has one entry per
    // operation. A patch without patchOperations adds none.
    for (const auto& op : body->value("patchOperations", nlohmann::json::array())) out.push_back(op.value("property", ""));
  }
  return out;
}

// --- Journey -----------------------------------------------------------------------------------

Journey::Journey(const std::string& name) : folder_(fs::path(MORVEL_TEST_OUTPUT_DIR) / "journeys" / name) {
  // Leftovers of an earlier run go first, so a screenshot or log found later comes from this
  // journey. Two live journeys must not share a name.
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "data");
  fs::create_directories(shots());
}

Journey::~Journey() {
  // The services end before the lock is closed below, so that the next journey to get the lock
  // finds the port free.
  services_.clear();
  if (classroom_ > 0) {
    ::kill(classroom_, SIGTERM);
    bool killed = false;
    WaitFor(classroom_, std::chrono::seconds(15), killed);
  }
  if (lock_ >= 0) ::close(lock_);  // releases the local host
}

void Journey::Online(const std::string& fixture) { OnlineWith(JourneysSource() / "fixtures" / fixture); }

void Journey::OnlineWith(const fs::path& fixtureFolder) {
  // Taken at the first start and kept until the destructor, so no other journey can slip in
  // between StopService and the next Online.
  if (lock_ < 0) {
    // One local host per network namespace: two fake services cannot share the fixed port, so the
    // journeys of one namespace take turns (tests/support/own-network gives each test run one of
    // its own where the machine allows). The lock is a name in the abstract socket namespace: every
    // process of the network namespace sees it, a chroot's included, and the kernel frees it when
    // its holder dies.
    lock_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lock_ < 0) throw std::runtime_error("cannot make the local host's lock socket");
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const std::string lockName = "morvel-journeys-local-host-" + std::to_string(kLocalHostPort);
    std::memcpy(name.sun_path + 1, lockName.data(), lockName.size());  // sun_path[0] stays 0: abstract
    // The length must be exact, because in an abstract name every byte within it counts, trailing
    // zeros included. For port 44300 the name has 32 characters, so the length is the offset of
    // sun_path plus 33.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + lockName.size());
    while (::bind(lock_, reinterpret_cast<const sockaddr*>(&name), length) != 0) {
      if (errno != EADDRINUSE) throw std::runtime_error("cannot take the local host's lock: " + std::string(std::strerror(errno)));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The previous service has to leave the fixed port before the new one can bind it; its object
  // stays in services_ so that its records can still be read.
  StopService();
  // The first start records in "received", the second in "received-2". The name is settled before
  // the retries, and a failed start adds nothing to services_, so the numbering has no gaps.
  const std::string record = services_.empty() ? "received" : "received-" + std::to_string(services_.size() + 1);
  // The port may still be held by a journey that took neither lock (older code in another root):
  // wait for it rather than share it.
  const auto end = Clock::now() + std::chrono::minutes(10);
  for (;;) {
    try {
      services_.push_back(std::make_unique<FakeServiceProcess>(fixtureFolder, folder_ / "service", kLocalHostPort, record));
      break;
    } catch (const std::runtime_error& e) {
      // Only a port in use is worth waiting for, one try a second; other failures, or ten minutes
      // gone by, end the journey.
      if (std::string(e.what()).find("could not bind") == std::string::npos || Clock::now() > end) throw;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  fs::create_directories(data());
  // What a user writes once; a later start keeps the host and the certificate's path.
  if (services_.size() > 1) return;
  // With logging on, as the settings page writes it: a file without the key reads as off, and the
  // journeys read the log.
  nlohmann::json settings{{"Host", "https://localhost:" + std::to_string(kLocalHostPort)},
                          {"CaBundlePath", services_.back()->certificate().string()},
                          {"EnableLogging", true}};
  if (ingestion_) settings["InsightsEndpoint"] = "https://localhost:" + std::to_string(kLocalHostPort);
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // player can start.
  std::ofstream(data() / "settings.json") << settings.dump();
}

void Journey::Classroom(const fs::path& folder) {
  if (classroom_ > 0) throw std::logic_error("the journey has its classroom server already");
  classroomLog_ = folder_ / "classroom.log";
  // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
  auto [pid, line] = SpawnForFirstLine("/usr/bin/python3",
                                       {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                        folder.string()},
                                       classroomLog_);
  // Stored before the port is checked, so the destructor still ends the server when the throw
  // below happens.
  classroom_ = pid;
  const size_t at = line.find(" port ");
  const int port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
  if (port <= 0) throw std::runtime_error("the classroom server did not start: " + line + ReadAll(classroomLog_));
  fs::create_directories(data());
  nlohmann::json settings{{"Host", "http://127.0.0.1:" + std::to_string(port) + "/"}, {"EnableLogging", true}};
  std::ofstream(data() / "settings.json") << settings.dump();
}

std::vector<std::string> Journey::ClassroomRequests() const {
  // Its log lines: 127.0.0.1 - - [date] "GET /Health.txt HTTP/1.1" 200 -
  std::vector<std::string> out;
  for (const auto& line : Lines(ReadAll(classroomLog_))) {
    const size_t open = line.find('"');
    // A line without a quote passes npos on and is skipped. With the quote at 3 and " HTTP/" at
    // 19, the 15 characters between them, "GET /Health.txt", are kept.
    const size_t close = open == std::string::npos ? open : line.find(" HTTP/", open);
    if (close != std::string::npos) out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

void Journey::StopService() {
  if (!services_.empty()) services_.back()->Stop();
}

void Journey::DuringNextPlay(std::function<bool()> when, std::function<void()> then) {
  when_ = std::move(when);
  then_ = std::move(then);
}

FakeServiceProcess& Journey::service() {
  if (services_.empty()) throw std::logic_error("the journey is not online");
  // The vector holds pointers, so this reference stays valid when a later Online adds another
  // service.
  return *services_.back();
}

FakeServiceProcess& Journey::service(size_t run) {
  if (run >= services_.size()) throw std::logic_error("the service was not started that often");
  return *services_[run];
}

PlayerRun Journey::Play(const std::string& script, const std::vector<std::string>& args, std::chrono::seconds timeout) {
  const fs::path scriptFile = JourneysSource() / (script + ".script");
  if (!fs::exists(scriptFile)) throw std::runtime_error("no script " + scriptFile.string());
  return Run(script, scriptFile, args, timeout);
}

PlayerRun Journey::StartAgain(const std::string& name, const std::vector<std::string>& args,
                              std::chrono::seconds timeout) {
  // The empty path tells Run to leave MORVEL_INPUT_SCRIPT out.
  return Run(name, {}, args, timeout);
}

std::string Journey::Log(const std::string& name) const { return ReadAll(folder_ / (name + ".log")); }

PlayerRun Journey::Run(const std::string& name, const fs::path& scriptFile, const std::vector<std::string>& args,
                       std::chrono::seconds timeout) {
  const std::string script = name;
  if (!fs::exists(PlayerBinary())) throw std::runtime_error("build the morvel-player target first: " + PlayerBinary().string());
  const fs::path logFile = folder_ / (script + ".log");
  // A second run under the same name overwrites the first one's log, so runs to be compared need
  // different names.
  const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("cannot write " + logFile.string());
  PlayerRun run;
  const auto start = Clock::now();
  pid_t pid = -1;
  try {
    // Environment strips inherited variables with these names first, so the settings of the
    // machine's user do not reach the player.
    std::vector<std::string> extra = {"XDG_DATA_HOME=" + (folder_ / "data").string(), "SDL_VIDEODRIVER=offscreen",
                                      "ALSOFT_DRIVERS=null", "MORVEL_INPUT_SHOTS=" + shots().string(),
                                      "no_proxy=localhost,127.0.0.1"};
    if (!scriptFile.empty()) extra.push_back("MORVEL_INPUT_SCRIPT=" + scriptFile.string());
#ifdef MORVEL_FAKE_OPENXR_MANIFEST
    if (headset_) {
      extra.push_back(std::string("XR_RUNTIME_JSON=") + MORVEL_FAKE_OPENXR_MANIFEST);
      extra.push_back("MORVEL_XR_INPUT=" + (folder_ / (script + ".xr-input")).string());
      // Input left by an earlier run of the same name must not be read as this run's.
      fs::remove(folder_ / (script + ".xr-input"));
    }
#endif
    // Names a file in the journey's folder that nothing here creates, which keeps an installed
    // runtime from being picked up.
    if (!headset_) extra.push_back("XR_RUNTIME_JSON=" + (folder_ / "no-runtime.json").string());
    pid = Spawn(PlayerBinary(), args, Environment(extra), out, out);
  } catch (...) {
    ::close(out);
    throw;
  }
  ::close(out);
  // The callbacks move into locals and the members are emptied before waiting, so they serve this
  // one run, and a StartAgain made from then() does not inherit them. StartAgain uses them up just
  // as Play does.
  const std::function<bool()> when = std::move(when_);
  const std::function<void()> then = std::move(then_);
  const std::function<void(pid_t)> sample = std::move(sample_);
  when_ = {};
  then_ = {};
  sample_ = {};
  run.status = WaitFor(pid, timeout, run.killed, when, then, sample);
  // Counted from before the spawn, and the end is noticed up to about 50 ms late because WaitFor
  // polls.
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.log = ReadAll(logFile);
  return run;
}

engine::ImageData Journey::EyeShot(const std::string& name, int eye) const {
  std::ifstream in(shots() / (name + (eye == 0 ? "-left.ppm" : "-right.ppm")), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  // A binary PPM with a maximum of 255 stores one byte per channel, which the three-byte reads
  // below rely on.
  if (!(in >> magic >> w >> h >> max) || magic != "P6" || w <= 0 || h <= 0 || max != 255) return {};
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could eat
  // pixels whose values happen to look like whitespace.
  in.get();
  engine::ImageData img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char p[3] = {0, 0, 0};
      in.read(reinterpret_cast<char*>(p), 3);
      img.Set(x, y, engine::Color32(p[0], p[1], p[2], 255));
    }
  // A file that ends too early leaves the stream failed, so a partial image is returned as an
  // empty one.
  return in ? img : engine::ImageData{};
}

std::vector<float> Journey::EyeFov(const std::string& name, int eye) const {
  std::ifstream in(shots() / (name + ".fov"));
  // The file holds four numbers per eye, left eye first. For eye 1 the loop reads the first four,
  // then overwrites them with the next four.
  std::vector<float> fov(4);
  for (int e = 0; e <= eye; ++e)
    for (float& f : fov)
      if (!(in >> f)) return {};
  return fov;
}

engine::ImageData Journey::Shot(const std::string& name) const {
  const fs::path p = shots() / (name + ".png");
  if (!fs::exists(p)) return {};
  return engine::ImageCodec::DecodeFile(p);
}

// --- Pixels ------------------------------------------------------------------------------------

engine::Color32 MeanColor(const engine::ImageData& image, int x0, int y0, int x1, int y1) {
  // Clamped to the image, so a rectangle that reaches outside averages just the part inside; one
  // wholly outside leaves n at 0 and gives a default colour instead of dividing by zero.
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(image.width, x1);
  y1 = std::min(image.height, y1);
  double r = 0, g = 0, b = 0;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto c = image.At(x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
    }
  if (n == 0) return {};
  // The casts cut the fraction off: channel values 10 and 13 average 11.5 and give 11. Tolerances
  // for Near should allow for that.
  return {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n), 255};
}

// Alpha is not compared. The limit itself passes: red 16 against 18 is near with tolerance 2, not
// with 1.
bool Near(engine::Color32 a, engine::Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(engine::Color32 c) {
  // Seven characters and the terminating zero fit; 255, 128, 0 gives "#ff8000", with alpha left
  // out.
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace testing_support
