// morvel-fake-service: the tests' fake web service, authorization server and telemetry desks as
// a program, serving a fixture folder (see FakeServiceFixture.h) until it is stopped (SIGTERM or
// SIGINT). Prints the port it listens on as the first line of its output.
//
//   morvel-fake-service --fixture DIR [--port N] [--tls --certificate FILE] [--record DIR]
//
// --port 0 (the default) takes a free port; --tls speaks HTTPS with a certificate made for
// 127.0.0.1 and localhost, written to FILE for the client to trust; --record DIR appends every
// request and what the telemetry desks accept to files in DIR (requests.jsonl, envelopes.jsonl,
// realtime.jsonl, statements.jsonl).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "support/FakeServiceFixture.h"
#include "support/FakeWebService.h"

namespace {

constexpr const char* kUsage =
    "Usage: morvel-fake-service --fixture DIR [--port N] [--tls --certificate FILE] [--record DIR]\n";

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path fixture, record, certificate;
  int port = 0;
  bool tls = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "morvel-fake-service: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--fixture") fixture = value();
    else if (a == "--record") record = value();
    else if (a == "--certificate") certificate = value();
    else if (a == "--tls") tls = true;
    else if (a == "--port") {
      const std::string v = value();
      char* end = nullptr;
      const long p = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) {
        std::fprintf(stderr, "morvel-fake-service: bad port %s\n", v.c_str());
        return 2;
      }
      port = static_cast<int>(p);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "morvel-fake-service: unknown argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (fixture.empty() || (tls && certificate.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The stop signals are waited for, not handled: block them before the server's threads start.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    using testing_support::FakeWebService;
    FakeWebService web(tls ? FakeWebService::Tls::On : FakeWebService::Tls::Off, port);
    testing_support::LoadServiceFixture(web, fixture);
    if (!record.empty()) {
      fs::create_directories(record);
      web.SetRecordFolder(record);
    }
    if (tls) fs::copy_file(web.certificatePath(), certificate, fs::copy_options::overwrite_existing);
    std::printf("%d\n", web.port());
    std::fflush(stdout);
    std::fprintf(stderr, "morvel-fake-service: serving %s on %s\n", fixture.c_str(), web.base().c_str());
    int received = 0;
    sigwait(&stop, &received);
    std::fprintf(stderr, "morvel-fake-service: stopped by signal %d\n", received);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvel-fake-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
