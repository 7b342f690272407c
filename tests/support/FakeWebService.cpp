/*
 * Runs a local HTTP or HTTPS server for tests, which records what it receives and answers from
 * tables the test fills in. The constructor binds a port and starts a listening thread; worker
 * threads then pass requests to Impl::Handle. That notes the request, copies the matching table
 * entries under one mutex and picks an answer in a fixed order, from proxy challenge and injected
 * faults through canned answers and files to the built-in endpoints. Bodies that may be cut,
 * slowed or sent without a length go through Serve. The destructor wakes sleeping answers before
 * it stops the server and joins the thread.
 */
#include "support/FakeWebService.h"
#include "support/FakePatchEndpoint.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace testing_support {

// Advances the engine in fixed steps while real time passes, for conditions that depend on other
// threads or the network. The condition is tested before the deadline, so it can still succeed
// with a timeout of zero or on the last step. The deadline is looked at only between steps, so one
// long Step can overrun it.
bool StepUntilReal(engine::Engine& engine, const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // A step is 1/60 s of engine time but is followed by a sleep of only about 1 ms, so engine
    // time can run well ahead of the clock that measures the timeout.
    engine.Step(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace fs = std::filesystem;

namespace {

// The most bytes Serve hands over at once; piece delays and the truncation check fall between such
// pieces.
constexpr size_t kChunk = 16384;

// Compares header names without regard to case, as HTTP requires. The cast to unsigned char
// matters because tolower is undefined for negative char values.
bool NamesEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A self-signed certificate (its own authority) for 127.0.0.1 and localhost.
void MakeCertificate(const fs::path& certFile, const fs::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) throw std::runtime_error("OpenSSL could not make a key");
  // X.509 versions count from zero, so 2 means version 3, the one that may carry the extensions
  // added below.
  X509_set_version(x, 2);
  std::random_device rd;
  // The mask keeps 31 bits, so the serial stays non-negative even where long has 32 bits.
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(rd() & 0x7FFFFFFF));
  // Validity starts an hour in the past, so a small clock difference does not make the certificate
  // not yet valid; it ends 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
  // The key must be set before the extensions are made: the "hash" subject key identifier is
  // computed from it.
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is given as both issuer and subject, so extension values that refer to either
  // are worked out from it.
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {
      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_key_identifier, "hash"},
  };
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("OpenSSL could not make an extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes after the last change, because the signature covers the names, dates, key and
  // extensions.
  X509_sign(x, key, EVP_sha256());
  FILE* c = std::fopen(certFile.c_str(), "wb");
  FILE* k = std::fopen(keyFile.c_str(), "wb");
  if (!c || !k) throw std::runtime_error("Could not write the certificate");
  PEM_write_X509(c, x);
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(c);
  std::fclose(k);
  X509_free(x);
  EVP_PKEY_free(key);
}

// create_directory returns false when the folder already exists, so a name in use leads to another
// random one, for at most 32 tries. The folder returned is therefore newly made, and its caller
// may delete it whole.
fs::path MakeTemporaryFolder() {
  std::random_device rd;
  for (int i = 0; i < 32; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "fakeweb-%08x%08x", rd(), rd());
    fs::path p = fs::temp_directory_path() / name;
    if (fs::create_directory(p)) return p;
  }
  throw std::runtime_error("Could not make a temporary folder");
}

// An internal header that carries a multipart request's real content type from the pre-routing
// handler to Handle, which puts the value back under Content-Type and leaves this name out of the
// record.
constexpr const char* kHeldContentType = "X-Fakeweb-Content-Type";

// Reads a quoted attribute out of a header line: with name "filename", the text filename="a.wav"
// gives a.wav. A missing attribute gives an empty string, and a missing closing quote takes the
// rest of the line.
std::string Attribute(const std::string& header, const std::string& name) {
  const std::string key = name + "=\"";
  size_t at = header.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  size_t end = header.find('"', at);
  return end == std::string::npos ? header.substr(at) : header.substr(at, end - at);
}

// The parts of a multipart/form-data body; the closing delimiter may end the body (no CR LF).
std::vector<RecordedRequest::Part> ParseParts(const std::string& body, const std::string& boundary) {
  std::vector<RecordedRequest::Part> parts;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  // At the top of the loop pos is at the start of a delimiter. After it, "--" marks the end of the
  // body and CR LF the start of another part; anything else ends the parsing with the parts found
  // so far.
  while (pos != std::string::npos) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "--") == 0) break;
    if (body.compare(pos, 2, "\r\n") != 0) break;
    pos += 2;
    size_t headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string::npos) break;
    RecordedRequest::Part part;
    std::string headers = body.substr(pos, headersEnd - pos);
    size_t lineStart = 0;
    // Goes through the part's header lines. The last one has no CR LF after it, since the blank
    // line was cut off, so a failed search means the last line and not an error.
    while (lineStart <= headers.size()) {
      size_t lineEnd = headers.find("\r\n", lineStart);
      std::string line = headers.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
      if (line.rfind("Content-Disposition:", 0) == 0) {
        part.name = Attribute(line, "name");
        part.fileName = Attribute(line, "filename");
      } else if (line.rfind("Content-Type:", 0) == 0) {
        // 13 is the length of "Content-Type:"; the spaces after the colon are then removed.
        part.contentType = line.substr(13);
        while (!part.contentType.empty() && part.contentType.front() == ' ') part.contentType.erase(0, 1);
      }
      if (lineEnd == std::string::npos) break;
      lineStart = lineEnd + 2;
    }
    size_t contentStart = headersEnd + 4;
    // The CR LF before a delimiter belongs to the delimiter, so it is searched for together with
    // it and stays out of the content. A part with no delimiter after it is dropped.
    size_t next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string::npos) break;
    part.content = body.substr(contentStart, next - contentStart);
    parts.push_back(std::move(part));
    // Skips just the CR LF, which leaves pos on the next delimiter as the loop expects.
    pos = next + 2;
  }
  return parts;
}

}  // namespace

// Returns the first header of that name, in the order recorded; none is distinct from a header
// with an empty value.
std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (NamesEqual(n, name)) return v;
  return std::nullopt;
}

// The experience-content endpoints; defined after Impl.
struct ContentEndpoints {
  struct Media {
    // Shared so that a response under way keeps its bytes when a test replaces the entry
    // meanwhile.
    std::shared_ptr<const std::string> content;
    FakeWebService::SizeMode mode = FakeWebService::SizeMode::ContentLength;
  };
  std::map<std::pair<std::string, std::string>, std::string> documents;  // (id, lang)
  std::map<std::string, Media> media;                                    // "<exp>|<name>[-<i>]"
  std::map<std::string, std::string> mediaType;                           // "<exp>|<name>" -> type
  std::map<std::string, Media> gradients;                                 // "<c1>|<c2>"
  std::map<std::string, bool> distributed;
  // The first number is how many failures are left and counts down with each one. Names here are
  // the keys requests are counted by: "deck", "deck-2" for a slide, or "<c1>|<c2>" for a gradient.
  std::map<std::string, std::pair<int, int>> failures;                    // name -> (times, status)
  std::map<std::string, int> requestsByName;
  std::map<std::string, Media> thumbnails;                                // "<exp>|<name>"
  std::map<std::string, std::pair<int, int>> thumbnailFailures;           // name -> (times, status)
  std::map<std::string, int> thumbnailRequestsByName;
  // Waited before each piece of a media or thumbnail body except the first.
  int pieceDelayMs = 0;
  // Media answers begun and not yet finished, with the highest value seen beside it. Both are
  // atomic because the finishing callback changes them without holding the mutex.
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
};

struct FakeWebService::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  fs::path folder;

  // Guards the tables, the recorded requests, the content maps and stopping. It is held for
  // lookups and updates, not while a body is being sent.
  mutable std::mutex m;
  // Signals two things: a new recorded request, for WaitForRequests, and the shutdown, for Sleep.
  // Both waits test their own condition again on waking, so notify_all is used.
  mutable std::condition_variable cv;
  bool stopping = false;

  struct File {
    std::shared_ptr<const std::string> content;
    SizeMode mode;
    std::optional<std::string> af;
  };
  std::map<std::string, File> files;
  std::map<std::string, std::pair<std::string, int>> redirects;
  std::map<std::pair<std::string, std::string>, CannedResponse> canned;
  std::map<std::string, Fault> faults;
  std::vector<RecordedRequest> requests;
  fs::path recordFolder;
  bool requireProxyCredentials = false;
  FakeIdentityDesk identity;
  FakeAuthorizationServer authorization;
  FakeTelemetryDesk telemetry;

  ContentEndpoints content;
  // Written once before the listening thread starts and only read afterwards.
  std::string contentBase;
  // Returns true once it has filled in the response and false when the request is not one of its
  // own, so that Handle tries the endpoints after it.
  bool HandleContent(const httplib::Request& req, const std::string& path, const std::optional<Fault>& fault,
                     httplib::Response& res);
  // Called with the lock held; releases it before the body is set up, but leaves it held when it
  // refuses.
  bool ServeThumbnail(const httplib::Request& req, const std::string& exp, const std::string& type,
                      const std::string& name, const std::optional<std::string>& slide,
                      const std::optional<Fault>& fault, httplib::Response& res, std::unique_lock<std::mutex>& lock);
  void HandlePatch(const RecordedRequest& rec, httplib::Response& res);

  // false when the service stops meanwhile.
  bool Sleep(int ms) {
    // Waits on the condition variable instead of sleeping outright, so that shutdown ends a long
    // delay at once.
    std::unique_lock lock(m);
    return !cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  // Sets up a body that the library then fetches piece by piece, after Handle has returned. The
  // callbacks therefore hold their own copies and the shared content, not references to the
  // arguments. The full size is still announced where the mode announces one, so a truncated body
  // reaches the client as a connection closed too early. With 40000 bytes and truncateAfter 20000,
  // pieces of 16384 and 3616 bytes go out, then the connection closes.
  void Serve(const File& file, const std::optional<Fault>& fault, httplib::Response& res,
             std::function<void()> done = {}, int pieceDelayMs = 0) {
    auto content = file.content;
    const size_t size = content->size();
    size_t limit = size;
    int stallMs = 0;
    if (fault && fault->drop) limit = 0;
    // Comes after drop and so overrides it when both are set; min keeps a limit beyond the end
    // from counting as truncation.
    if (fault && fault->truncateAfter) limit = std::min(size, *fault->truncateAfter);
    if (fault) stallMs = fault->stallAfterMs;
    const bool truncated = limit < size;
    const std::string type = "application/octet-stream";
    // Done once, before the last bytes leave: a client that has read the whole body never
    // finds this request still counted (the release callback alone runs after the client may
    // have started its next request).
    auto fired = std::make_shared<std::atomic<bool>>(false);
    // The piece writer and the release callback hold copies of done that share the fired flag, so
    // whichever comes first runs the inner callback and the other does nothing. The release
    // callback covers bodies that are truncated or whose client goes away.
    done = [inner = std::move(done), fired] {
      if (inner && !fired->exchange(true)) inner();
    };
    // Writes the next piece; false (connection closed) once a truncated body has been sent.
    auto piece = [this, content, size, limit, truncated, stallMs, pieceDelayMs, done](size_t offset, httplib::DataSink& sink) {
      // The first piece goes out at once. Returning false when the service stops closes the
      // connection, so a slow body does not hold up the destructor.
      if (pieceDelayMs > 0 && offset > 0 && !Sleep(pieceDelayMs)) return false;
      if (offset >= limit) {
        if (truncated) {
          // Leaves the client waiting on a silent connection before it closes. The result of Sleep
          // does not matter, since the connection closes either way.
          if (stallMs > 0) Sleep(stallMs);
          return false;
        }
        // Tells the library the body is complete; a chunked body needs this for its closing chunk.
        sink.done();
        return true;
      }
      // Stops at the truncation limit even inside a chunk, so the number of bytes sent is exact.
      size_t n = std::min({kChunk, size - offset, limit - offset});
      if (!truncated && offset + n >= size) done();
      return sink.write(content->data() + offset, n);
    };
    switch (file.mode) {
      case SizeMode::ContentLengthAf:
        // Sends the given text as it stands, independent of the real size, and falls through so
        // that the true Content-Length is sent as well.
        if (file.af) res.set_header("Content-Length-Af", *file.af);
        [[fallthrough]];
      case SizeMode::ContentLength:
        // An empty body has no last piece that would call done, so it is called here.
        if (size == 0) {
          res.set_content("", type);
          if (done) done();
          break;
        }
        res.set_content_provider(
            size, type, [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); },
            [done](bool) {
              if (done) done();
            });
        break;
      case SizeMode::Chunked:
        res.set_chunked_content_provider(type, piece, [done](bool) {
          if (done) done();
        });
        break;
      case SizeMode::None:
        // The end of such a body is the end of the connection: close it once all is sent.
        res.set_header("Connection", "close");
        // With no announced length the provider has to end the body itself, by returning false
        // once offset reaches limit. A truncated body thus ends just as a whole one does, and the
        // client gets no sign from the length.
        res.set_content_provider(
            type, [piece, limit](size_t offset, httplib::DataSink& sink) { return offset < limit && piece(offset, sink); },
            [done](bool) {
              if (done) done();
            });
        break;
    }
  }

  // Runs on a worker thread, several at a time. The order of the tests below is the order of
  // precedence: a canned answer hides a file at the same path, and an injected status hides both.
  void Handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    // The pre-routing handler adds this header only to multipart requests, so its presence is the
    // test for them.
    const bool multipart = req.has_header(kHeldContentType);
    for (const auto& [n, v] : req.headers) {
      if (NamesEqual(n, kHeldContentType)) continue;
      // Records the content type the client really sent in place of the substitute the library was
      // given.
      rec.headers.emplace_back(n, multipart && NamesEqual(n, "Content-Type") ? req.get_header_value(kHeldContentType) : v);
    }
    rec.body = req.body;
    if (multipart) {
      const std::string type = req.get_header_value(kHeldContentType);
      const size_t at = type.find("boundary=");
      // Takes everything after "boundary=", which has 9 characters: "multipart/form-data;
      // boundary=abc" gives "abc".
      if (at != std::string::npos) rec.parts = ParseParts(rec.body, type.substr(at + 9));
    }
    for (const char* scheme : {"http://", "https://"}) {
      if (rec.path.rfind(scheme, 0) == 0) {
        rec.viaProxy = true;
        size_t slash = rec.path.find('/', std::string(scheme).size());
        rec.path = slash == std::string::npos ? "/" : rec.path.substr(slash);
      }
    }
    const std::string path = rec.path;
    std::optional<Fault> fault;
    std::optional<File> file;
    std::optional<std::pair<std::string, int>> redirect;
    std::optional<CannedResponse> answer;
    bool challenge = false;
    {
      // The entries are copied out under the lock, so the answer can be delayed or sent without
      // blocking other requests or the test's setters.
      std::lock_guard lock(m);
      challenge = requireProxyCredentials && rec.viaProxy && !rec.HasHeader("Proxy-Authorization");
      // Recorded before it is answered, so tests also see requests that are challenged, delayed or
      // dropped.
      requests.push_back(rec);
      if (!recordFolder.empty()) {
        // Only whether credentials were sent goes to the file, not their value.
        nlohmann::json line{{"method", rec.method}, {"path", rec.path}, {"query", rec.query},
                            {"authorized", rec.HasHeader("Authorization")}};
        std::ofstream(recordFolder / "requests.jsonl", std::ios::app) << line.dump() << "\n";
      }
      if (auto it = faults.find(path); it != faults.end()) fault = it->second;
      if (auto it = files.find(path); it != files.end()) file = it->second;
      if (auto it = redirects.find(path); it != redirects.end()) redirect = it->second;
      if (auto it = canned.find({req.method, path}); it != canned.end()) answer = it->second;
    }
    // Notified after the lock is released, so a thread waiting in WaitForRequests can take it
    // straight away.
    cv.notify_all();

    if (challenge) {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"fake proxy\"");
      res.set_content("proxy credentials required", "text/plain");
      return;
    }
    // The delay also comes before an injected status or a canned answer, so it can be combined
    // with them. If the service stops meanwhile, the 503 just ends the request.
    if (fault && fault->delayMs > 0 && !Sleep(fault->delayMs)) {
      res.status = 503;
      return;
    }
    if (fault && fault->status) {
      res.status = *fault->status;
      res.set_content(R"({"error":"injected failure"})", "application/json");
      return;
    }
    if (answer) {
      res.status = answer->status;
      for (const auto& [n, v] : answer->headers) res.set_header(n, v);
      res.set_content(answer->body, answer->contentType);
      return;
    }
    if (redirect) {
      res.status = redirect->second;
      res.set_header("Location", redirect->first);
      res.set_content("redirected", "text/plain");
      return;
    }
    if (file) {
      Serve(*file, fault, res);
      return;
    }
    if (HandleContent(req, path, fault, res)) return;
    if (req.method == "POST" && path == "/api/experienceEdition/patch") {
      HandlePatch(rec, res);
      return;
    }
    // Endpoints below have no stored body to cut, so a drop or truncation fault on such a path is
    // played out on this small JSON text, and the endpoint itself does not run.
    if (fault && (fault->drop || fault->truncateAfter)) {
      File body{std::make_shared<const std::string>(R"({"status":"ok","padding":"................................"})"),
                SizeMode::ContentLength, std::nullopt};
      Serve(body, fault, res);
      return;
    }
    if (req.method == "GET" && (path == "/api/Health" || path == "/Health.txt")) {
      res.set_content("Healthy", "text/plain");
      return;
    }
    if (req.method == "POST" && path == "/api/telemetry/reportError") {
      res.status = 200;
      return;
    }
    if (req.method == "POST" && path == "/Resource/PushAudio") {
      res.set_content("uploaded", "text/plain");
      return;
    }
    {
      int status = 0;
      std::string body;
      // Tried in this order; the first to return true has filled in status and body, and the ones
      // after it do not see the request.
      if (authorization.Handle(rec, status, body) || identity.Handle(rec, status, body) ||
          telemetry.Handle(rec, status, body)) {
        res.status = status;
        res.set_content(body, "application/json");
        return;
      }
    }
    // Answers with the status named in the path: "/status/503" gives 503 and the error text
    // "status 503". 8 is the length of the prefix.
    if (path.rfind("/status/", 0) == 0) {
      res.status = std::atoi(path.c_str() + 8);
      res.set_content(R"({"error":"status )" + path.substr(8) + R"("})", "application/json");
      return;
    }
    res.status = 404;
    res.set_content(R"({"error":"not found"})", "application/json");
  }
};

FakeWebService::FakeWebService(Tls tls) : FakeWebService(tls, 0) {}

// Everything is set up before the listening thread starts: certificate, options, routes, port and
// base address. A port of 0 takes any free one; a port that cannot be bound throws.
FakeWebService::FakeWebService(Tls tls, int port) : impl_(std::make_unique<Impl>()), tls_(tls == Tls::On) {
  if (tls_) {
    impl_->folder = MakeTemporaryFolder();
    certificate_ = impl_->folder / "fakeweb-cert.pem";
    const fs::path key = impl_->folder / "fakeweb-key.pem";
    MakeCertificate(certificate_, key);
    // The server reads both PEM files here, so they must be written and closed first.
    impl_->server = std::make_unique<httplib::SSLServer>(certificate_.c_str(), key.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto& s = *impl_->server;
  // A kept-alive connection or a delayed answer occupies a worker, so 16 of them let that many be
  // served side by side. The library takes ownership of the pool.
  s.new_task_queue = [] { return new httplib::ThreadPool(16); };
  // Set high so that a client's reused connection is not closed after a modest number of requests.
  s.set_keep_alive_max_count(100000);
  s.set_tcp_nodelay(true);
  s.set_read_timeout(std::chrono::seconds(10));
  s.set_write_timeout(std::chrono::seconds(10));
  // Multipart bodies are kept as they came (the library would parse and drop them, and refuses
  // bodies whose closing delimiter ends without CR LF): the type is held aside until recorded.
  s.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    auto& req = const_cast<httplib::Request&>(request);  // the server's own, non-const request
    auto it = req.headers.find("Content-Type");
    if (it != req.headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
      // Copied before the erase, which invalidates the iterator. The old entry has to go because
      // headers is a multimap: emplace alone would leave two content types.
      std::string type = it->second;
      req.headers.erase(it);
      req.headers.emplace("Content-Type", "application/octet-stream");
      req.headers.emplace(kHeldContentType, type);
    }
    // Tells the library to go on with its normal routing.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The handlers and the thread keep this raw pointer; it stays valid because the destructor joins
  // the thread before impl_ is destroyed.
  Impl* impl = impl_.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  // The library's default shares the port (SO_REUSEPORT): a second service on a fixed port would
  // then answer some of the first one's connections. Address reuse only: it fails to bind instead.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (port > 0) port_ = s.bind_to_port("127.0.0.1", port) ? port : -1;
  else port_ = s.bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error(port > 0 ? "The fake web service could not bind port " + std::to_string(port)
                                      : std::string("The fake web service could not bind a port"));
  // base() needs port_ and tls_, so this has to follow the binding.
  impl_->contentBase = base();
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // Waits up to about a second (500 times 2 ms) for the server to run. stop() acts on a running
  // server, so a service destroyed right after it is made should have got this far first.
  for (int i = 0; i < 500 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeWebService::~FakeWebService() {
  {
    // Set under the mutex so that a Sleep between testing stopping and starting to wait cannot
    // miss the notification.
    std::lock_guard lock(impl_->m);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  // Comes after the wake-up: the listening thread finishes only when its workers do, and join
  // would otherwise sit through their remaining delays.
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  if (!impl_->folder.empty()) {
    // The error code form keeps a failed removal from throwing out of the destructor. The folder
    // exists only when TLS is on.
    std::error_code ec;
    fs::remove_all(impl_->folder, ec);
  }
}

// Built from the bound port, so it is right for a port the system chose too. The host is one the
// generated certificate names, as TLS clients check.
std::string FakeWebService::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Replaces an earlier file at the path; answers already under way go on with the old content.
// Files are looked up by path alone, so they answer whatever the method.
void FakeWebService::AddFile(const std::string& path, std::string content, SizeMode mode,
                             std::optional<std::string> contentLengthAf) {
  std::lock_guard lock(impl_->m);
  impl_->files[path] = {std::make_shared<const std::string>(std::move(content)), mode, std::move(contentLengthAf)};
}

void FakeWebService::AddRedirect(const std::string& path, const std::string& location, int status) {
  std::lock_guard lock(impl_->m);
  impl_->redirects[path] = {location, status};
}

// Keyed by method as well as path, so a canned answer to POST leaves GET on the same path to the
// other tables.
void FakeWebService::SetResponse(const std::string& method, const std::string& path, CannedResponse response) {
  std::lock_guard lock(impl_->m);
  impl_->canned[{method, path}] = std::move(response);
}

// Applies to each later request to the path, whatever its method, until it is replaced or
// ClearFaults is called.
void FakeWebService::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(impl_->m);
  impl_->faults[path] = fault;
}

void FakeWebService::RequireProxyCredentials(bool require) {
  std::lock_guard lock(impl_->m);
  impl_->requireProxyCredentials = require;
}

void FakeWebService::ClearFaults() {
  std::lock_guard lock(impl_->m);
  impl_->faults.clear();
}

void FakeWebService::SetRecordFolder(const fs::path& folder) {
  {
    std::lock_guard lock(impl_->m);
    // The lock is released before the telemetry desk is told, which has a mutex of its own, so the
    // two are not held together.
    impl_->recordFolder = folder;
  }
  impl_->telemetry.SetRecordFolder(folder);
}

// Returns a copy, so the caller can go through it while more requests arrive.
std::vector<RecordedRequest> FakeWebService::Requests() const {
  std::lock_guard lock(impl_->m);
  return impl_->requests;
}

// Matches the path without query, and without scheme and host for proxied requests.
std::vector<RecordedRequest> FakeWebService::RequestsTo(const std::string& path) const {
  std::lock_guard lock(impl_->m);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests)
    if (r.path == path) out.push_back(r);
  return out;
}

// Counts the requests recorded since the last ClearRequests, including those from before the call,
// so a count already reached returns at once. A counted request may not have been answered yet.
bool FakeWebService::WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->m);
  return impl_->cv.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; })) >= count;
  });
}

// Empties only this list; the media counters and the lines already in the record folder stay.
void FakeWebService::ClearRequests() {
  std::lock_guard lock(impl_->m);
  impl_->requests.clear();
}

FakeIdentityDesk& FakeWebService::identity() { return impl_->identity; }
FakeTelemetryDesk& FakeWebService::telemetry() { return impl_->telemetry; }
FakeAuthorizationServer& FakeWebService::authorization() { return impl_->authorization; }

// Turns '+' into a space and "%2F" into '/'. The length test makes sure two characters follow a
// '%'; one too near the end is kept as it is.
static std::string FormDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at '&' and '=' before decoding, so encoded ones stay part of the value: "a=1&b=x%3Dy&c"
// gives a = "1" and b = "x=y". Pairs without '=' are skipped, and the last of several equal names
// wins.
std::map<std::string, std::string> FakeWebService::ParseForm(const std::string& text) {
  std::map<std::string, std::string> f;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    std::string pair = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) f[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return f;
}

// Makes bytes that depend only on size and seed, so a test can build the expected content again to
// compare. With the same seed, a shorter content is the beginning of a longer one.
std::string FakeWebService::MakeContent(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short cycles. The
    // unsigned arithmetic wraps by definition, so the result is the same on different platforms.
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// --- Experience content --------------------------------------------------------------------

namespace {

// A missing parameter reads as empty; callers that must tell the two apart ask has_param
// themselves.
std::string Param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string Escape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char so that bytes above 127 give valid indexes into hex. A space, 0x20,
  // becomes "%20", and a '/' becomes "%2F" and so does not start a new path segment.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Changes the string only when the prefix matches, so the path tests below can try one prefix
// after another on the same text.
bool TakePrefix(std::string& s, const std::string& prefix) {
  if (s.rfind(prefix, 0) != 0) return false;
  s.erase(0, prefix.size());
  return true;
}

}  // namespace

// A media's thumbnail, as the real server answers it: the media must exist with that type; a
// 3D object has none; a slide show's thumbnail is asked for with its slide index (0 only: the
// first slide's); another media takes no slide index.
bool FakeWebService::Impl::ServeThumbnail(const httplib::Request& req, const std::string& exp, const std::string& type,
                                          const std::string& name, const std::optional<std::string>& slide,
                                          const std::optional<Fault>& fault, httplib::Response& res,
                                          std::unique_lock<std::mutex>& lock) {
  auto& c = content;
  // Counted before the checks, so refused and failed requests are in the number too.
  ++c.thumbnailRequestsByName[name];
  auto refuse = [&res](int status, const char* error) {
    res.status = status;
    res.set_content(std::string(R"({"error":")") + error + "\"}", "application/json");
    return true;
  };
  // With FailThumbnail("a", 2, 500), the first two requests get 500 and the third goes on to the
  // checks below.
  if (auto f = c.thumbnailFailures.find(name); f != c.thumbnailFailures.end() && f->second.first > 0) {
    --f->second.first;
    return refuse(f->second.second, "injected thumbnail failure");
  }
  auto known = c.mediaType.find(exp + "|" + name);
  if (known == c.mediaType.end() || known->second != type) return refuse(404, "no such media");
  if (type == "Object3D") return refuse(404, "no thumbnail for this type");
  // A slide show is refused when it has no index, another type when it has one.
  if (type == "Slideshow" ? !slide : slide.has_value()) return refuse(400, "slideIndex");
  if (slide && *slide != "0") return refuse(404, "no such slide thumbnail");
  auto it = c.thumbnails.find(exp + "|" + name);
  if (it == c.thumbnails.end()) return refuse(404, "no thumbnail");
  // Copied while the lock is held; the content is shared, so only the pointer is copied.
  ContentEndpoints::Media found = it->second;
  const int delay = c.pieceDelayMs;
  lock.unlock();
  (void)req;
  // No finishing callback is given, so thumbnails do not count towards MaxConcurrentMedia.
  Serve(File{found.content, found.mode, std::nullopt}, fault, res, nullptr, delay);
  return true;
}

bool FakeWebService::Impl::HandleContent(const httplib::Request& req, const std::string& path,
                                         const std::optional<Fault>& fault, httplib::Response& res) {
  if (req.method != "GET") return false;
  std::string exp, name, key, gradient;
  bool cdn = false;
  std::optional<std::string> document;
  // Held through the lookups and counters below; ServeThumbnail gets it by reference so that it
  // can release it.
  std::unique_lock lock(m);
  auto& c = content;
  static const std::string docTail = "/Experience/ExperienceEssentials.json";
  // 13 is the length of "/experiences/". The size test is strict, so the id between the prefix and
  // the tail has at least one character: "/experiences/e1/Experience/ExperienceEssentials.json"
  // gives "e1".
  const bool classroomDoc = path.rfind("/experiences/", 0) == 0 && path.size() > 13 + docTail.size() &&
                            path.compare(path.size() - docTail.size(), docTail.size(), docTail) == 0;
  if (path == "/api/Experience/GetExperienceData" || classroomDoc) {
    exp = classroomDoc ? path.substr(13, path.size() - 13 - docTail.size()) : Param(req, "id");
    std::string lang = Param(req, "lang");
    auto it = c.documents.find({exp, lang});
    // An experience without a document in the asked language gets its fallback entry instead.
    if (it == c.documents.end()) it = c.documents.find({exp, ""});
    if (it == c.documents.end()) {
      res.status = 404;
      res.set_content(R"({"error":"no such experience"})", "application/json");
      return true;
    }
    res.set_content(it->second, "application/json");
    return true;
  }
  if (path == "/api/resourceApi/GetAllDownloadDistributedLinks") {
    exp = Param(req, "experienceId");
    // An experience nobody has set reads as false here, so links are refused until SetDistributed
    // allows them.
    if (!c.distributed[exp]) {
      res.status = 400;
      res.set_content(R"({"error":"not distributed"})", "application/json");
      return true;
    }
    nlohmann::json links = nlohmann::json::array();
    // Walks the types, not the contents, so a slide show gets one entry, with its slides gathered
    // beneath it.
    for (const auto& [k, type] : c.mediaType) {
      if (k.rfind(exp + "|", 0) != 0) continue;
      const std::string n = k.substr(exp.size() + 1);
      const std::string at = contentBase + "/cdn/" + Escape(exp) + "/" + Escape(n);
      nlohmann::json slides = nlohmann::json::array();
      for (const auto& [mk, media] : c.media) {
        const std::string prefix = exp + "|" + n + "-";
        // Slides are stored as "<exp>|<name>-<index>", so "e1|deck-2" yields index 2. The map is
        // in text order, which puts slide 10 before slide 2; readers should go by SlideIndex.
        if (mk.rfind(prefix, 0) != 0) continue;
        const std::string index = mk.substr(prefix.size());
        slides.push_back({{"SlideIndex", std::atoi(index.c_str())},
                          {"DownloadUrl", at + "/" + index + "?sig=" + CdnSignature + "&se=2030"}});
      }
      // The sig value put in these links is the one the /cdn/ branch below compares.
      links.push_back({{"ResourceId", n},
                       {"ResourceName", n},
                       {"MainDownloadUrl", at + "?sig=" + std::string(CdnSignature) + "&se=2030"},
                       {"SlideDownloadUrls", slides}});
    }
    nlohmann::json body = {{"ExpiresOn", "2030-01-01T00:00:00+00:00"}, {"DownloadLinks", links}};
    res.set_content(body.dump(), "application/json");
    return true;
  }
  if (path == "/api/DownloadResource/GetResourceFromAzure") {
    exp = Param(req, "experienceId");
    name = Param(req, "name");
    const std::string element = Param(req, "element");
    if (element == "Thumbnail") {
      // Passes an absent slideIndex as none rather than as empty text, since ServeThumbnail treats
      // the two differently.
      return ServeThumbnail(req, exp, Param(req, "type"), name,
                            req.has_param("slideIndex") ? std::optional<std::string>(Param(req, "slideIndex"))
                                                        : std::nullopt,
                            fault, res, lock);
    }
    if (element != "Main") {
      res.status = 400;
      res.set_content(R"({"error":"unknown element"})", "application/json");
      return true;
    }
    // Builds the key AddSlide stores under: name "deck" with slideIndex 2 gives "deck-2".
    key = req.has_param("slideIndex") ? name + "-" + Param(req, "slideIndex") : name;
  } else if (path == "/Resource/GetGradientImage") {
    gradient = Param(req, "color1") + "|" + Param(req, "color2");
  } else if (std::string rest = path; TakePrefix(rest, "/cdn/")) {
    cdn = true;
    // "/cdn/e1/deck/2" gives experience "e1", name "deck" and key "deck-2"; without the last
    // segment the key is the name.
    auto slash = rest.find('/');
    if (slash == std::string::npos) return false;
    exp = rest.substr(0, slash);
    rest.erase(0, slash + 1);
    auto second = rest.find('/');
    name = second == std::string::npos ? rest : rest.substr(0, second);
    key = second == std::string::npos ? name : name + "-" + rest.substr(second + 1);
    // A signed link has to be used without the Authorization header, so a client that sends its
    // credentials along is refused as well. This comes before the counters, so it does not show in
    // MediaRequests.
    if (Param(req, "sig") != CdnSignature || req.has_header("Authorization")) {
      res.status = 403;
      res.set_content("signature refused", "text/plain");
      return true;
    }
  } else if (std::string rest = path; TakePrefix(rest, "/experiences/")) {
    auto slash = rest.find('/');
    if (slash == std::string::npos) return false;
    exp = rest.substr(0, slash);
    rest.erase(0, slash + 1);
    if (!TakePrefix(rest, "Resource/")) return false;
    if (TakePrefix(rest, "GetGradientImage_color1_")) {
      auto mid = rest.find("_color2_");
      auto end = rest.rfind(".jpg");
      if (mid == std::string::npos || end == std::string::npos) return false;
      // The file name leaves out the '#' of the colours, and it is put back to match the stored
      // key: "color1_112233_color2_445566.jpg" gives "#112233|#445566". 8 is the length of
      // "_color2_".
      gradient = "#" + rest.substr(0, mid) + "|#" + rest.substr(mid + 8, end - mid - 8);
    } else if (auto t = rest.find("_element_Thumbnail"); t != std::string::npos && rest.find("_name_") != std::string::npos) {
      // The name holds its own fields: "Image_name_logo_element_Thumbnail" splits into type
      // "Image" and name "logo". 6 and 18 are the lengths of "_name_" and "_element_Thumbnail".
      auto n = rest.find("_name_");
      std::string tail = rest.substr(t + 18);
      std::optional<std::string> slide;
      if (TakePrefix(tail, "_slideIndex_")) slide = tail;
      return ServeThumbnail(req, exp, rest.substr(0, n), rest.substr(n + 6, t - n - 6), slide, fault, res, lock);
    } else {
      auto n = rest.find("_name_");
      auto e = rest.find("_element_Main");
      if (n == std::string::npos || e == std::string::npos) return false;
      name = rest.substr(n + 6, e - n - 6);
      std::string tail = rest.substr(e + 13);
      // The condition has already cut the prefix off tail when the key is built, so
      // "_slideIndex_2" after "deck" gives "deck-2".
      key = TakePrefix(tail, "_slideIndex_") ? name + "-" + tail : name;
    }
  } else {
    return false;
  }

  std::optional<ContentEndpoints::Media> found;
  // A gradient key holds at least the '|', so being empty reliably means that this is a media
  // request.
  if (!gradient.empty()) {
    if (auto it = c.gradients.find(gradient); it != c.gradients.end()) found = it->second;
  } else if (auto it = c.media.find(exp + "|" + key); it != c.media.end()) {
    found = it->second;
  }
  // Counts unknown and failing requests too, which lets a test check retries. The key leaves out
  // the experience, so equal names in two experiences share a count.
  ++c.requestsByName[gradient.empty() ? key : gradient];
  // Checked before the lookup result, so a failure can be injected for a name that has no content.
  if (auto f = c.failures.find(gradient.empty() ? key : gradient); f != c.failures.end() && f->second.first > 0) {
    --f->second.first;
    res.status = f->second.second;
    res.set_content(R"({"error":"injected media failure"})", "application/json");
    return true;
  }
  if (!found) {
    res.status = 404;
    res.set_content(R"({"error":"no such media"})", "application/json");
    return true;
  }
  const int delay = c.pieceDelayMs;
  // The content is held by found from here on, and the counters below are atomic, so the lock is
  // no longer needed.
  lock.unlock();
  (void)cdn;
  int now = ++c.inFlight;
  int seen = c.maxInFlight.load();
  // Raises the maximum to now unless another thread has set it as high already. A failed exchange
  // reloads seen: with now 3 and a maximum that has just become 4, the loop ends and 4 stays.
  while (now > seen && !c.maxInFlight.compare_exchange_weak(seen, now)) {
  }
  ContentEndpoints* state = &c;
  // The count goes down through done in Serve, before the last piece of a complete body is
  // written, so requests made one after another are not taken for concurrent ones.
  Serve(File{found->content, found->mode, std::nullopt}, fault, res, [state] { --state->inFlight; }, delay);
  return true;
}

// Checks in the order content type (415), signed-in user (401), request form (400), then per
// document the rights (403) and the patch's own outcome. 404 is left for an id that matches no
// document.
void FakeWebService::Impl::HandlePatch(const RecordedRequest& rec, httplib::Response& res) {
  auto answer = [&res](int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
  };
  if (rec.Header("Content-Type").value_or("").rfind("application/json", 0) != 0)
    return answer(415, R"({"error":"the body must be JSON"})");
  const auto user = identity.SignedInUser(rec.Header("Authorization").value_or(""));
  if (!user) return answer(401, R"({"error":"Unauthorized"})");
  const std::string experienceId = PatchRequestExperienceId(rec.body);
  if (experienceId.empty()) return answer(400, R"({"error":"not a patch request"})");
  // Held from reading a document to storing it, so two patches at once cannot overwrite each
  // other's changes.
  std::lock_guard lock(m);
  // The journeys read what the editor sent.
  if (!recordFolder.empty()) std::ofstream(recordFolder / "patches.jsonl", std::ios::app) << rec.body << "\n";
  auto& docs = content.documents;
  bool found = false;
  std::string answered;
  // An experience may be stored in several languages, and the patch is applied to each of them.
  // The body answered is that of the last one.
  for (auto& [key, text] : docs) {
    if (key.first != experienceId) continue;
    // ordered_json keeps the members in the order of the stored text. Parsing without exceptions
    // makes unreadable text a value that is not an object, which the tests below pass over.
    auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    std::string workspace;
    if (document.is_object() && document.contains("experience") && document["experience"].is_object())
      if (auto g = document["experience"].find("GroupName"); g != document["experience"].end() && g->is_string())
        workspace = *g;
    // The rights are asked for the workspace the document names in GroupName, so each document is
    // checked before it is changed.
    if (!identity.UserHasRights(*user, workspace, "experiences/manage", "feature-flag/enable-player-edit-mode"))
      return answer(403, R"({"error":"Forbidden"})");
    PatchOutcome outcome = ApplyPatchRequest(rec.body, document);
    if (outcome.status != 200) return answer(outcome.status, outcome.body);
    // Stores the result, so later reads of the experience return the patched document.
    text = document.dump();
    answered = outcome.body;
    found = true;
  }
  if (!found) return answer(404, R"({"error":"no such experience"})");
  answer(200, answered);
}

void FakeWebService::AddExperienceDocument(const std::string& id, const std::string& language, std::string json) {
  std::lock_guard lock(impl_->m);
  impl_->content.documents[{id, language}] = std::move(json);
}

// Content and type are kept in separate maps under the same key. Adding a name again replaces
// both, and the type is what thumbnail requests are checked against.
void FakeWebService::AddMedia(const std::string& experienceId, const std::string& type, const std::string& name,
                              std::string content, SizeMode mode) {
  std::lock_guard lock(impl_->m);
  impl_->content.media[experienceId + "|" + name] = {std::make_shared<const std::string>(std::move(content)), mode};
  impl_->content.mediaType[experienceId + "|" + name] = type;
}

void FakeWebService::AddSlide(const std::string& experienceId, const std::string& name, int index, std::string content) {
  std::lock_guard lock(impl_->m);
  impl_->content.media[experienceId + "|" + name + "-" + std::to_string(index)] = {
      std::make_shared<const std::string>(std::move(content)), SizeMode::ContentLength};
  // emplace leaves a type that is already there, so AddMedia's wins; otherwise the slides alone
  // are enough for the name to be listed as a slide show.
  impl_->content.mediaType.emplace(experienceId + "|" + name, "Slideshow");
}

// The colours are matched as plain text, so they must be written just as the request has them; the
// static file form looks them up with a leading '#'.
void FakeWebService::AddGradient(const std::string& color1, const std::string& color2, std::string content) {
  std::lock_guard lock(impl_->m);
  impl_->content.gradients[color1 + "|" + color2] = {std::make_shared<const std::string>(std::move(content)),
                                                     SizeMode::ContentLength};
}

void FakeWebService::SetDistributed(const std::string& experienceId, bool distributed) {
  std::lock_guard lock(impl_->m);
  impl_->content.distributed[experienceId] = distributed;
}

// Sets how many of the next requests fail and replaces what was left of an earlier setting; 0 ends
// the failures. A slide is named with its index, as in "deck-1".
void FakeWebService::FailMedia(const std::string& name, int times, int status) {
  std::lock_guard lock(impl_->m);
  impl_->content.failures[name] = {times, status};
}

// Read when an answer begins, so bodies already under way keep their old delay.
void FakeWebService::SetMediaPieceDelay(int ms) {
  std::lock_guard lock(impl_->m);
  impl_->content.pieceDelayMs = ms;
}

int FakeWebService::MaxConcurrentMedia() const { return impl_->content.maxInFlight.load(); }

// Uses find so that asking about a name does not add it; one that was not requested gives 0.
int FakeWebService::MediaRequests(const std::string& name) const {
  std::lock_guard lock(impl_->m);
  auto it = impl_->content.requestsByName.find(name);
  return it == impl_->content.requestsByName.end() ? 0 : it->second;
}

// The thumbnail is served only if AddMedia or AddSlide has made the name known too, because the
// type is checked first.
void FakeWebService::AddThumbnail(const std::string& experienceId, const std::string& name, std::string content) {
  std::lock_guard lock(impl_->m);
  impl_->content.thumbnails[experienceId + "|" + name] = {std::make_shared<const std::string>(std::move(content)),
                                                          SizeMode::ContentLength};
}

void FakeWebService::FailThumbnail(const std::string& name, int times, int status) {
  std::lock_guard lock(impl_->m);
  impl_->content.thumbnailFailures[name] = {times, status};
}

int FakeWebService::ThumbnailRequests(const std::string& name) const {
  std::lock_guard lock(impl_->m);
  auto it = impl_->content.thumbnailRequestsByName.find(name);
  return it == impl_->content.thumbnailRequestsByName.end() ? 0 : it->second;
}

// The maximum restarts from the number still in flight, not from zero, so transfers under way at
// the reset stay counted. Failures not yet used up are kept.
void FakeWebService::ResetMediaCounters() {
  std::lock_guard lock(impl_->m);
  impl_->content.requestsByName.clear();
  impl_->content.thumbnailRequestsByName.clear();
  impl_->content.maxInFlight = impl_->content.inFlight.load();
}

}  // namespace testing_support
