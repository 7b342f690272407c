/*
 * Sends HTTP requests with libcurl, either collecting the body in memory or passing it to a
 * handler as it arrives. Execute takes a snapshot of the options, then runs one hop per address:
 * it borrows a slot from the idle pool, lets RunHop configure and drive the transfer, returns the
 * slot, and turns the outcome into an answer, an exception or the next hop. The curl callbacks
 * report through a Hop object that lives for one hop. Redirects are followed here and not by curl,
 * so headers, method and body can be adjusted between hops. Copies of a client share one Impl,
 * with its options and pool.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/net/Url.h"

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kBlockSize = 65536;
// Upper bound on one wait in the transfer loop, and so roughly how late a time-out can be noticed.
constexpr int kPollSliceMs = 50;
// Limits the slots kept for reuse, not the number of simultaneous requests.
constexpr size_t kMaxIdleSlots = 8;
constexpr const char* kSystemCertificateFolder = "/etc/ssl/certs";

void InitCurl() {
  // Global initialisation must happen once and before any handle is made; the client's constructor
  // calls this, whichever thread comes first.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle with the multi handle that drives it; the multi handle keeps the connections.
struct Slot {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  Slot() {
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (!easy || !multi) {
      // A constructor that throws gets no destructor call, so whichever handle was created has to
      // be freed here.
      Release();
      throw HttpRequestException("Could not create an HTTP handle");
    }
  }
  ~Slot() { Release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  void Release() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    multi = nullptr;
    easy = nullptr;
  }
};

// Shared with the cancellation callback, which may run on any thread.
struct WakeState {
  std::mutex m;
  // Set to null under m when the hop ends, so a late cancellation cannot wake a multi handle that
  // has gone back to the pool or been destroyed.
  CURLM* multi = nullptr;
  std::atomic<bool> cancelled{false};
};

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Other 3xx codes, such as 304, are handed to the caller as ordinary answers.
bool IsRedirectStatus(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// What the callbacks of one exchange (one hop of a redirect chain) fill in.
struct Hop {
  HttpResponse head;
  bool headersDone = false;
  bool redirecting = false;  // this answer is a redirect the client follows: its body is dropped
  bool followRedirects = true;
  // True when there is no stream handler; it selects between collecting the body and streaming it,
  // and also which time-outs apply.
  bool buffered = true;
  std::string body;
  size_t maxBody = 0;
  bool tooLarge = false;
  const HttpStreamHandler* handler = nullptr;
  bool stopped = false;
  std::exception_ptr error;
  // Refreshed by the header and write callbacks; RunHop measures a stall from it.
  SteadyClock::time_point lastActivity;
};

// Called by curl once per header line. Returning anything other than len makes curl abort the
// transfer, which is how a handler's exception ends it. Exceptions are stored in the hop, since
// they must not pass through curl's C code.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t len = size * count;
  hop->lastActivity = SteadyClock::now();
  std::string_view raw(data, len);
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line (interim 1xx answers come first): start over.
    hop->head.headers = HttpHeaders();
    // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found", which splits into code 404 and the
    // reason "Not Found". A code that is not a number becomes 0.
    size_t sp = line.find(' ');
    int code = 0;
    std::string reason;
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      size_t sp2 = rest.find(' ');
      std::string codeText(rest.substr(0, sp2));
      try {
        code = std::stoi(codeText);
      } catch (...) {
        code = 0;
      }
      if (sp2 != std::string_view::npos) reason = std::string(Trim(rest.substr(sp2 + 1)));
    }
    hop->head.statusCode = code;
    hop->head.reasonPhrase = reason;
    return len;
  }
  if (line.empty()) {
    // The blank line closes a header block. Blocks with a status below 200 are interim, so
    // headersDone waits for the final one.
    if (hop->head.statusCode >= 200 && !hop->headersDone) {
      hop->headersDone = true;
      // Decided before any body byte arrives, because OnWrite relies on it to drop the body. A
      // redirect status without Location counts as a normal answer.
      hop->redirecting = hop->followRedirects && IsRedirectStatus(hop->head.statusCode) &&
                         hop->head.headers.Contains("Location");
      // The handler does not hear of hops that are about to be followed; Execute calls it later if
      // the redirect turns out not to be followed.
      if (!hop->redirecting && hop->handler && hop->handler->onHeaders) {
        try {
          hop->handler->onHeaders(hop->head);
        } catch (...) {
          hop->error = std::current_exception();
          return 0;
        }
      }
    }
    return len;
  }
  if (hop->headersDone) return len;  // trailers
  // A line starting with a blank continues the previous field's value.
  if (line.front() == ' ' || line.front() == '\t') {
    hop->head.headers.AppendToLast(Trim(line));
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  hop->head.headers.AddReceived(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  return len;
}

// Called by curl for each piece of body. A return value of 0 for a non-empty piece aborts with
// CURLE_WRITE_ERROR; tooLarge, stopped or error tells Execute which of the three reasons it was.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t len = size * count;
  hop->lastActivity = SteadyClock::now();
  if (hop->redirecting || len == 0) return len;
  if (hop->buffered) {
    // Tested before appending, so the buffer never exceeds the limit: with 90 bytes held and a
    // limit of 100, a piece of 10 fits and one of 11 aborts.
    if (hop->body.size() + len > hop->maxBody) {
      hop->tooLarge = true;
      return 0;
    }
    hop->body.append(data, len);
    return len;
  }
  if (!hop->handler || !hop->handler->onData) return len;
  try {
    if (!hop->handler->onData(data, len)) {
      hop->stopped = true;
      return 0;
    }
  } catch (...) {
    hop->error = std::current_exception();
    return 0;
  }
  return len;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* f = static_cast<std::FILE*>(user);
  size_t n = std::fread(buffer, 1, size * count, f);
  // Returning 0 would mean the end of the body, so a read error has to abort instead of passing
  // for a shorter file.
  if (n == 0 && std::ferror(f)) return CURL_READFUNC_ABORT;
  return n;
}

// Lets curl rewind the body file when it must send it again, for instance after an authentication
// round.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* f = static_cast<std::FILE*>(user);
  return fseeko(f, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Allows letters and '-' only, which keeps blanks and line breaks out of the request line.
bool ValidMethod(const std::string& m) {
  return !m.empty() && std::all_of(m.begin(), m.end(), [](unsigned char c) { return std::isalpha(c) || c == '-'; });
}

// What one hop ended with.
struct HopResult {
  CURLcode code = CURLE_OK;
  bool cancelled = false;
  bool headerTimeout = false;
  bool stalled = false;
  std::string error;        // curl's error text
  std::string redirectUrl;  // when the answer is a followed redirect
};

}  // namespace

struct HttpClient::Impl {
  // Guards options and idle. It is held only for short copies and moves, not during a transfer, so
  // requests run in parallel.
  mutable std::mutex m;
  HttpClientOptions options;
  std::vector<std::unique_ptr<Slot>> idle;

  std::unique_ptr<Slot> Take() {
    {
      std::lock_guard lock(m);
      if (!idle.empty()) {
        // Takes the slot returned last, whose connections are the most likely to be still open.
        auto s = std::move(idle.back());
        idle.pop_back();
        return s;
      }
    }
    // Made outside the lock; an empty pool means a new slot, never a wait.
    return std::make_unique<Slot>();
  }
  void Give(std::unique_ptr<Slot> s) {
    std::lock_guard lock(m);
    // When the pool is full the slot is destroyed on return, and its cached connections close with
    // it.
    if (idle.size() < kMaxIdleSlots) idle.push_back(std::move(s));
  }

  HttpResponse Execute(const HttpRequest& request, const HttpStreamHandler* handler, CancellationToken ct);
  HopResult RunHop(Slot& slot, const HttpRequest& req, const HttpHeaders& defaults, const HttpClientOptions& opts,
                   Hop& hop, SteadyClock::time_point deadline, milliseconds readTimeout, const CancellationToken& ct);
};

// Runs a single request on a borrowed slot and reports how it ended. Outcomes of the transfer come
// back in HopResult and hop; exceptions are thrown for problems found while building the request.
// The objects curl only points to (error buffer, header list, form, file, request body) must all
// outlive the transfer, so they are locals here or owned by the caller.
HopResult HttpClient::Impl::RunHop(Slot& slot, const HttpRequest& req, const HttpHeaders& defaults,
                                   const HttpClientOptions& opts, Hop& hop, SteadyClock::time_point deadline,
                                   milliseconds readTimeout, const CancellationToken& ct) {
  HopResult result;
  CURL* e = slot.easy;
  // Drops the options of the previous use, including pointers to objects that no longer exist.
  // Open connections survive the reset.
  curl_easy_reset(e);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Execute follows redirects itself; curl must hand each one back.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBlockSize);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  // At least 1, since curl reads 0 as its default connect time-out.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, opts.connectTimeout.count())));
  const auto now = SteadyClock::now();
  // A buffered request has the whole transfer limited by what is left of the deadline. A streamed
  // one gets no such limit, as its body may take arbitrarily long; the loop below checks the
  // deadline for its headers. Here too 0 would mean no limit, hence the minimum of 1.
  if (hop.buffered) {
    auto remaining = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, remaining)));
  }

  // TLS: always verified; a configured bundle adds to the system's certificates.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string caBundle, caPath;
  if (opts.caBundle) {
    caBundle = opts.caBundle->string();
    curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
    std::error_code ec;
    if (std::filesystem::is_directory(kSystemCertificateFolder, ec)) {
      caPath = kSystemCertificateFolder;
      curl_easy_setopt(e, CURLOPT_CAPATH, caPath.c_str());
    }
  }

  // Proxy: the configured one for every request, or the system's (environment).
  if (opts.proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, opts.proxy->c_str());
    if (!opts.proxy->empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  }
  if (opts.proxyUserName) curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, opts.proxyUserName->c_str());
  if (opts.proxyPassword) curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, opts.proxyPassword->c_str());
  curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  // Without this the proxy's reply to CONNECT would reach OnHeader, and its 200 would be taken for
  // the server's answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // Header fields: the client's defaults unless the request names them, then the request's.
  std::unique_ptr<curl_slist, SlistDeleter> list;
  // curl_slist_append returns the head of the list, normally the same pointer as before. Ownership
  // is released first because reset alone would free the list just extended. On failure the old
  // list is still owned and gets freed.
  auto append = [&](const std::string& line) {
    curl_slist* l = curl_slist_append(list.get(), line.c_str());
    if (!l) throw HttpRequestException("Out of memory building a request");
    list.release();
    list.reset(l);
  };
  for (const auto& [name, value] : defaults.fields())
    if (!req.headers.Contains(name)) append(value.empty() ? name + ";" : name + ": " + value);
  for (const auto& [name, value] : req.headers.fields()) append(value.empty() ? name + ";" : name + ": " + value);
  // Removes the Expect field curl may add by itself, which would make it wait for an interim
  // answer before sending the body.
  if (!req.headers.Contains("Expect") && !defaults.Contains("Expect")) append("Expect:");

  // Method and body.
  const std::string method = Upper(req.method);
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  std::unique_ptr<std::FILE, FileCloser> file;
  // GET and HEAD ignore any body set on the request. For the other methods a form wins over a body
  // file, and a body file over the in-memory body.
  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    const bool declaresType = req.headers.Contains("Content-Type") || defaults.Contains("Content-Type");
    if (!req.form.empty()) {
      mime.reset(curl_mime_init(e));
      for (const auto& p : req.form) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.name.c_str());
        if (p.file) {
          std::error_code ec;
          if (!std::filesystem::is_regular_file(*p.file, ec))
            throw HttpRequestException("The file of form part '" + p.name + "' does not exist");
          curl_mime_filedata(part, p.file->string().c_str());
          if (p.fileName) curl_mime_filename(part, p.fileName->c_str());
        } else {
          curl_mime_data(part, p.data.data(), p.data.size());
          if (p.fileName) curl_mime_filename(part, p.fileName->c_str());
        }
        if (p.contentType) curl_mime_type(part, p.contentType->c_str());
      }
      curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
    } else if (req.bodyFile) {
      file.reset(std::fopen(req.bodyFile->c_str(), "rb"));
      if (!file) throw HttpRequestException("Could not open the body file of " + method + " " + Url::Redact(req.url));
      std::error_code ec;
      auto size = std::filesystem::file_size(*req.bodyFile, ec);
      if (ec) throw HttpRequestException("Could not read the size of the body file");
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
      curl_easy_setopt(e, CURLOPT_READDATA, file.get());
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &OnSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, file.get());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      // Keeps curl from adding its default form content type to a body whose type the caller did
      // not declare.
      if (!declaresType) append("Content-Type:");
    } else {
      // curl keeps this pointer without copying the data; the request is held by Execute until the
      // hop is over.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      if (!declaresType) append("Content-Type:");
    }
    // The POST options above make curl send a body; this changes only the verb, so a PUT travels
    // with the same body handling.
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // Set after the body section, which may still append to the list.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());

  // Drive the transfer; wake up regularly for cancellation and our own time-outs.
  auto wake = std::make_shared<WakeState>();
  wake->multi = slot.multi;
  // The callback owns a share of the wake state, so it stays valid even when it runs as this
  // function returns.
  CancellationRegistration registration = ct.Register([wake] {
    std::lock_guard lock(wake->m);
    wake->cancelled = true;
    if (wake->multi) curl_multi_wakeup(wake->multi);
  });
  hop.lastActivity = SteadyClock::now();
  // The exceptions thrown explicitly above all come before this point, so they leave no handle
  // attached to the multi handle.
  curl_multi_add_handle(slot.multi, e);
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(slot.multi, &running);
    if (mc != CURLM_OK) {
      result.code = CURLE_FAILED_INIT;
      result.error = curl_multi_strerror(mc);
      break;
    }
    if (!running) break;
    if (wake->cancelled || ct.IsCancellationRequested()) {
      result.cancelled = true;
      break;
    }
    const auto t = SteadyClock::now();
    // For streamed requests the deadline covers only the wait for the final headers, redirect hops
    // included. After that only the stall check applies, so a long download may outlast the total
    // time-out.
    if (!hop.buffered && (!hop.headersDone || hop.redirecting) && t >= deadline) {
      result.headerTimeout = true;
      break;
    }
    if (hop.headersDone && t - hop.lastActivity >= readTimeout) {
      result.stalled = true;
      break;
    }
    // Returns early on network activity or when the cancellation callback wakes it; otherwise
    // after one slice.
    curl_multi_poll(slot.multi, nullptr, 0, kPollSliceMs, nullptr);
  }
  // A transfer's result arrives as a message, and only if the loop ended by itself. After a break
  // for cancellation or a time-out, code stays CURLE_OK and the flags carry the outcome.
  if (!result.cancelled && !result.headerTimeout && !result.stalled && result.error.empty()) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(slot.multi, &queued))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result.code = msg->data.result;
    if (result.code != CURLE_OK) result.error = errbuf[0] ? errbuf : curl_easy_strerror(result.code);
  }
  if (hop.redirecting && result.code == CURLE_OK) {
    char* location = nullptr;
    // curl resolves a relative Location against the request's address. The string belongs to the
    // handle, so it is copied before the slot is reused.
    if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) result.redirectUrl = location;
  }
  // Needed on every way out of the loop: the slot may go back to the pool, and the next hop adds
  // the handle again.
  curl_multi_remove_handle(slot.multi, e);
  {
    std::lock_guard lock(wake->m);
    wake->multi = nullptr;
  }
  registration.Dispose();
  return result;
}

// Runs the chain of hops for one request. The deadline is fixed once and shared: with a total of
// 10 s, a first hop that takes 4 s leaves 6 s for the rest.
HttpResponse HttpClient::Impl::Execute(const HttpRequest& request, const HttpStreamHandler* handler,
                                       CancellationToken ct) {
  HttpClientOptions opts;
  {
    std::lock_guard lock(m);
    // A copy, so changes made to the client during the request affect only later ones.
    opts = options;
  }
  if (!ValidMethod(request.method)) throw std::invalid_argument("Invalid HTTP method");
  // Copied because redirects rewrite the address, method, headers and body.
  HttpRequest current = request;
  current.method = Upper(current.method);
  HttpHeaders defaults = opts.defaultHeaders;
  milliseconds total = request.timeout.value_or(opts.timeout);
  // Zero or a negative time-out selects the built-in default; it does not mean unlimited.
  if (total.count() <= 0) total = HttpClientOptions{}.timeout;
  milliseconds readTimeout = request.readTimeout.value_or(opts.readTimeout);
  if (readTimeout.count() <= 0) readTimeout = HttpClientOptions{}.readTimeout;
  const auto deadline = SteadyClock::now() + total;
  ct.ThrowIfCancellationRequested();

  for (int redirects = 0;; ++redirects) {
    const std::string scheme = Url::Scheme(current.url);
    if (scheme != "http" && scheme != "https")
      throw HttpRequestException("Only http and https addresses can be requested: " + Url::Redact(current.url));
    if (SteadyClock::now() >= deadline)
      throw TimeoutException(fmt::format("The request {} {} timed out after {} ms.", current.method,
                                         Url::Redact(current.url), total.count()));
    Hop hop;
    hop.followRedirects = opts.followRedirects;
    hop.buffered = handler == nullptr;
    hop.handler = handler;
    hop.maxBody = opts.maxBufferedBodyBytes;
    auto slot = Take();
    HopResult r = RunHop(*slot, current, defaults, opts, hop, deadline, readTimeout, ct);
    // Not reached when RunHop throws; the slot is then destroyed instead of being pooled.
    Give(std::move(slot));

    const std::string where = current.method + " " + Url::Redact(current.url);
    // These flags must be tested before r.code, which still reads CURLE_OK after an interrupted
    // loop and would let a partial answer pass as complete.
    if (r.cancelled) throw OperationCanceledException();
    if (r.headerTimeout)
      throw TimeoutException(fmt::format("The request {} timed out after {} ms.", where, total.count()));
    if (r.stalled)
      throw TimeoutException(fmt::format("The answer to {} stopped for more than {} ms.", where, readTimeout.count()));
    // Comes before the check of r.code so the caller sees the handler's own exception and not the
    // write error it caused in curl.
    if (hop.error) std::rethrow_exception(hop.error);
    if (hop.tooLarge)
      throw HttpRequestException(fmt::format("The answer to {} is larger than {} bytes.", where, opts.maxBufferedBodyBytes));
    // A handler that returned false from onData ended the transfer on purpose, so that write error
    // counts as success.
    if (r.code != CURLE_OK && !(r.code == CURLE_WRITE_ERROR && hop.stopped)) {
      std::string detail = Url::RedactInText(r.error);
      if (r.code == CURLE_OPERATION_TIMEDOUT)
        throw TimeoutException(fmt::format("The request {} timed out after {} ms ({}).", where, total.count(), detail));
      HttpRequestException failure(fmt::format("The request {} failed: {}", where, detail));
      failure.TransportCode = static_cast<int>(r.code);
      throw failure;
    }
    hop.head.method = current.method;
    hop.head.url = current.url;

    bool follow = hop.redirecting && !r.redirectUrl.empty();
    if (follow) {
      const std::string nextScheme = Url::Scheme(r.redirectUrl);
      // A redirect to another scheme or from https down to http is not followed; the redirect
      // answer itself is returned.
      if ((nextScheme != "http" && nextScheme != "https") || (scheme == "https" && nextScheme == "http")) follow = false;
    }
    if (!follow) {
      // OnHeader held this call back because it expected the redirect to be followed.
      if (hop.redirecting && handler && handler->onHeaders) handler->onHeaders(hop.head);
      if (hop.buffered) hop.head.body = std::move(hop.body);
      // The head is a member of hop, so without std::move it would be copied.
      return std::move(hop.head);
    }
    // With a maximum of 5, five redirects are followed and the sixth throws.
    if (redirects >= opts.maxRedirects)
      throw HttpRequestException(fmt::format("Too many redirects (more than {}) from {}.", opts.maxRedirects, where));
    if (Url::Origin(r.redirectUrl) != Url::Origin(current.url)) {
      // Credentials meant for one server never travel to another.
      current.headers.Remove("Authorization");
      current.headers.Remove("Cookie");
      // This is the request's own copy; the client's defaults stay as they are. Once removed, the
      // fields stay away for the rest of the chain, even if it returns to the first server.
      defaults.Remove("Authorization");
      defaults.Remove("Cookie");
    }
    const int status = hop.head.statusCode;
    // A POST answered with 302 continues as a GET without body, while a PUT answered with 302, or
    // any method with 307 or 308, is repeated unchanged.
    if ((status == 303 && current.method != "HEAD") || ((status == 301 || status == 302) && current.method == "POST")) {
      current.method = "GET";
      current.body.clear();
      current.bodyFile.reset();
      current.form.clear();
      current.headers.Remove("Content-Type");
      current.headers.Remove("Content-Length");
    }
    current.url = r.redirectUrl;
  }
}

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_shared<Impl>()) {
  InitCurl();
  impl_->options = std::move(options);
}
HttpClient::~HttpClient() = default;
// Copies the pointer to Impl: a default header set on one copy applies to the others as well.
HttpClient::HttpClient(const HttpClient&) = default;
HttpClient& HttpClient::operator=(const HttpClient&) = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpClientOptions HttpClient::options() const {
  // Returns a copy made under the lock, so editing it does not change the client.
  std::lock_guard lock(impl_->m);
  return impl_->options;
}

void HttpClient::SetDefaultHeader(const std::string& name, const std::string& value) {
  std::lock_guard lock(impl_->m);
  impl_->options.defaultHeaders.Set(name, value);
}

void HttpClient::RemoveDefaultHeader(const std::string& name) {
  std::lock_guard lock(impl_->m);
  impl_->options.defaultHeaders.Remove(name);
}

std::optional<std::string> HttpClient::DefaultHeader(const std::string& name) const {
  std::lock_guard lock(impl_->m);
  return impl_->options.defaultHeaders.Get(name);
}

void HttpClient::set_timeout(std::chrono::milliseconds t) {
  std::lock_guard lock(impl_->m);
  impl_->options.timeout = t;
}

HttpResponse HttpClient::Send(const HttpRequest& request, CancellationToken ct) const {
  // The null handler selects buffered mode.
  return impl_->Execute(request, nullptr, std::move(ct));
}

HttpResponse HttpClient::SendStreamed(const HttpRequest& request, const HttpStreamHandler& handler,
                                      CancellationToken ct) const {
  // The call blocks until the answer ends, so the handler only has to live that long; its
  // callbacks run on the calling thread.
  return impl_->Execute(request, &handler, std::move(ct));
}

}  // namespace engine
