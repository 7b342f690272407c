#pragma once
// An in-process web service on 127.0.0.1 and a free port, for tests: the server contracts the
// tests need, fault injection, and a record of every request received.
//
//   FakeWebService web;                      // started; stopped when destroyed
//   web.AddFile("/files/a.bin", bytes);      // GET with Content-Length
//   web.SetFault("/api/Health", {.status = 500});
//   auto got = web.RequestsTo("/api/telemetry/reportError");
//
// Built-in endpoints: GET /api/Health and /Health.txt (200 "Healthy"), POST
// /api/telemetry/reportError (200), POST /Resource/PushAudio (200 "uploaded"), and
// /status/<code> (any method; that status with a small JSON body). The editor's POST
// /api/experienceEdition/patch (FakePatchEndpoint.h): a signed-in user with the edit rights on the
// document's workspace; the stored documents change; bodies go to patches.jsonl of the record
// folder. Sign-in: POST /MorvelToken,
// GET /Home/ListAllExperiences and /api/user/listExpandedRelationWorkspaces (identity()). Telemetry:
// POST /v2/track, /api/telemetry/track, /api/telemetry/BatchTrack and /xapi/<store>/statements
// (telemetry()). Requests in absolute form
// ("GET http://other.host/path", as a client sends them to a proxy) are served as their path and
// recorded with viaProxy set. With Tls::On the service speaks HTTPS with a self-signed
// certificate for 127.0.0.1 and localhost (certificatePath() is its PEM file). RequireProxyCredentials
// makes it answer requests in absolute form without Proxy-Authorization with 407, as a proxy does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/FakeAuthorizationServer.h"
#include "support/FakeIdentityDesk.h"
#include "support/FakeTelemetryDesk.h"

namespace engine {
class Engine;
}

namespace testing_support {

// Steps the engine, letting real time pass between frames (pool work and sockets need it), until
// pred holds or the time is up; whether pred held.
bool StepUntilReal(engine::Engine& engine, const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

struct RecordedRequest {
  // A part of a multipart/form-data body (body holds the whole body as received).
  struct Part {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
  };
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent on the request line
  std::string query;   // raw text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<Part> parts;
  bool viaProxy = false;

  std::optional<std::string> Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const { return Header(name).has_value(); }
};

class FakeWebService {
 public:
  enum class Tls { Off, On };
  // How a file's size is announced.
  enum class SizeMode {
    ContentLength,    // Content-Length
    Chunked,          // Transfer-Encoding: chunked, no size
    ContentLengthAf,  // "Content-Length-Af" (the given value) and Content-Length
    None,             // no size at all; the body ends when the connection closes
  };
  struct Fault {
    std::optional<int> status{};          // answer with this status (and a JSON error body)
    int delayMs = 0;                      // wait before answering
    std::optional<size_t> truncateAfter{};  // send this many body bytes, then close the connection
    bool drop = false;                    // send the headers, then close without a body
    int stallAfterMs = 0;                 // with truncateAfter: wait this long after the bytes, then close
  };
  struct CannedResponse {
    int status = 200;
    std::string body{};
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
  };

  explicit FakeWebService(Tls tls = Tls::Off);
  // On that port of 127.0.0.1 (0: any free one); throws when it cannot be bound.
  FakeWebService(Tls tls, int port);
  ~FakeWebService();
  FakeWebService(const FakeWebService&) = delete;
  FakeWebService& operator=(const FakeWebService&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with Tls::On), no trailing slash.
  std::string base() const;
  std::string Url(const std::string& path) const { return base() + path; }
  const std::filesystem::path& certificatePath() const { return certificate_; }

  void AddFile(const std::string& path, std::string content, SizeMode mode = SizeMode::ContentLength,
               std::optional<std::string> contentLengthAf = std::nullopt);
  void AddRedirect(const std::string& path, const std::string& location, int status = 302);
  void SetResponse(const std::string& method, const std::string& path, CannedResponse response);
  void SetFault(const std::string& path, Fault fault);
  void RequireProxyCredentials(bool require);
  void ClearFaults();

  // From now on every request is also appended to <folder>/requests.jsonl (one JSON object a
  // line: method, path, query, whether it carried an Authorization header) and what the
  // telemetry desks accept to files beside it (see FakeTelemetryDesk::SetRecordFolder).
  void SetRecordFolder(const std::filesystem::path& folder);

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  // Waits until at least count requests to path have arrived.
  bool WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

  // A deterministic body of that many bytes.
  static std::string MakeContent(size_t size, unsigned seed = 1);
  // A form-encoded body or query ("a=1&b=x%20y") as its decoded fields.
  static std::map<std::string, std::string> ParseForm(const std::string& text);

  // --- Sign-in: the token endpoint and the user's lists (see FakeIdentityDesk) ---
  FakeIdentityDesk& identity();
  // --- Device flow and the device's endpoints (see FakeAuthorizationServer) ---
  FakeAuthorizationServer& authorization();
  // --- Telemetry ingestion, real-time endpoints, xAPI record stores (see FakeTelemetryDesk) ---
  FakeTelemetryDesk& telemetry();

  // --- Experience content ----------------------------------------------------------------
  // GET /api/Experience/GetExperienceData?id=<id>[&lang=<lang>] (classroom:
  // /experiences/<id>/Experience/ExperienceEssentials.json) answers the document stored for the
  // id and language ("" for none; a language without a document falls back to "").
  // GET /api/DownloadResource/GetResourceFromAzure?experienceId&type&element=Main&name[&slideIndex]
  // (classroom: /experiences/<id>/Resource/<type>_name_<name>_element_Main[_quality_SD.<ext> |
  // _slideIndex_<i>]) serves a media file; GET /Resource/GetGradientImage?color1&color2 (classroom:
  // /experiences/<id>/Resource/GetGradientImage_color1_<c1>_color2_<c2>.jpg) a gradient.
  // A distributed experience answers GET /api/resourceApi/GetAllDownloadDistributedLinks?experienceId
  // with signed links back at /cdn/<id>/<name>[/<slide>]?sig=<secret>; /cdn refuses a request
  // without the signature or with an Authorization header (403).
  void AddExperienceDocument(const std::string& id, const std::string& language, std::string json);
  void AddMedia(const std::string& experienceId, const std::string& type, const std::string& name, std::string content,
                SizeMode mode = SizeMode::ContentLength);
  void AddSlide(const std::string& experienceId, const std::string& name, int index, std::string content);
  void AddGradient(const std::string& color1, const std::string& color2, std::string content);
  // GET ...GetResourceFromAzure?experienceId&type&element=Thumbnail&name[&slideIndex=0] (classroom:
  // /experiences/<id>/Resource/<type>_name_<name>_element_Thumbnail[_slideIndex_0]) serves the
  // media's thumbnail: the media must be known with that type (404 otherwise), a 3D object has
  // none (404), a slide show's is asked for with slideIndex 0 and any other media's without one
  // (400). An element other than "Main" or "Thumbnail" is refused (400).
  void AddThumbnail(const std::string& experienceId, const std::string& name, std::string content);
  // The next `times` thumbnail requests for that media name fail with status.
  void FailThumbnail(const std::string& name, int times, int status = 500);
  int ThumbnailRequests(const std::string& name) const;
  void SetDistributed(const std::string& experienceId, bool distributed);
  // The next `times` requests for that media name (slides: "<name>-<index>") fail with status.
  void FailMedia(const std::string& name, int times, int status = 500);
  // Each media body is sent in pieces with this pause between them (0: none).
  void SetMediaPieceDelay(int ms);
  int MaxConcurrentMedia() const;
  int MediaRequests(const std::string& name) const;
  void ResetMediaCounters();
  static constexpr const char* CdnSignature = "sig-7f3a9c";

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
  std::filesystem::path certificate_;
};

}  // namespace testing_support
