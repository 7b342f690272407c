/*
 * Downloads an address into a partial file beside the target and renames it once the transfer is
 * complete, raising progress events on the way. StartDownload first decides whether an earlier
 * partial file can be continued, then sends one streamed request whose callbacks open the file,
 * append data and count bytes. The count covers content only, while the file on disk also holds
 * the head in front of it. A small note beside the partial file carries the facts a later attempt
 * needs, and the error paths decide which of these files survive.
 */
#include "identity/net/HttpClientWithProgress.h"

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "content/storage/ObfuscationHelper.h"
#include "engine/core/Async.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/Url.h"

namespace identity {

namespace fs = std::filesystem;

// Held by shared pointer, so copies of the downloader share one set of options and listeners.
// Nothing here is locked; set the options before starting a download.
struct HttpClientWithProgress::State {
  engine::HttpClient httpClient;
  std::string url;
  std::string localPath;
  ProgressChangedEvent progressChanged;
  HeadWriter headWriter;
  std::chrono::milliseconds readTimeout = HttpClientWithProgress::ReadTimeout;
  bool resumable = false;
};

namespace {

// Accepts a number only when it fills the whole text apart from spaces and tabs at the ends: " 42
// " gives 42, while "42x", an empty text and a value beyond 64 bits give none. Negative values
// pass, so callers check the sign.
std::optional<int64_t> ParseInt64(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (i == end) return std::nullopt;
  try {
    size_t used = 0;
    long long v = std::stoll(text.substr(i, end - i), &used, 10);
    if (used != end - i) return std::nullopt;
    return static_cast<int64_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

HttpClientWithProgress::HttpClientWithProgress(engine::HttpClient httpClient, std::string url, std::string localPath)
    : state_(std::make_shared<State>()) {
  state_->httpClient = std::move(httpClient);
  state_->url = std::move(url);
  state_->localPath = std::move(localPath);
  state_->headWriter = [](std::ostream& file, const std::string& path) {
    content::ObfuscationHelper::WriteBlockOffsetWithDatabaseCheck(file, path);
  };
}

const std::string& HttpClientWithProgress::url() const { return state_->url; }
const std::string& HttpClientWithProgress::localPath() const { return state_->localPath; }
HttpClientWithProgress::ProgressChangedEvent& HttpClientWithProgress::ProgressChanged() { return state_->progressChanged; }
void HttpClientWithProgress::set_headWriter(HeadWriter writer) { state_->headWriter = std::move(writer); }
void HttpClientWithProgress::set_readTimeout(std::chrono::milliseconds timeout) { state_->readTimeout = timeout; }
void HttpClientWithProgress::set_resumable(bool resumable) { state_->resumable = resumable; }

std::optional<double> HttpClientWithProgress::Percentage(std::optional<int64_t> total, int64_t count) {
  // An unknown or zero total has no percentage; this also avoids dividing by zero.
  if (!total || *total == 0) return std::nullopt;
  const double p = static_cast<double>(count) / static_cast<double>(*total) * 100.0;
  // nearbyint follows the thread's current rounding mode, so the mode is set to nearest for this
  // step and put back afterwards.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // Rounds to two decimals: 1 of 3 is 33.333..., times 100 is 3333.33..., which rounds to 3333 and
  // gives 33.33.
  const double rounded = std::nearbyint(p * 100.0) / 100.0;
  std::fesetround(saved);
  return rounded;
}

std::optional<int64_t> HttpClientWithProgress::TotalSize(const engine::HttpHeaders& headers) {
  // Content-Length-Af takes precedence when present; if its first value is malformed or negative,
  // Content-Length is tried instead.
  if (auto af = headers.GetAll("Content-Length-Af"); !af.empty())
    if (auto v = ParseInt64(af.front()); v && *v >= 0) return v;
  if (auto cl = headers.Get("Content-Length"))
    if (auto v = ParseInt64(*cl); v && *v >= 0) return v;
  return std::nullopt;
}

void HttpClientWithProgress::StartDownload(engine::CancellationToken ct) {
  std::shared_ptr<State> s = state_;
  const fs::path target(s->localPath);
  fs::path partial = target;
  partial += PartialSuffix;

  // What an earlier attempt left: its head and the content bytes it received. The head is what
  // the head writer writes for this path, so its length tells where the content starts.
  int64_t resumeFrom = 0;
  std::string head;
  if (s->headWriter) {
    std::ostringstream probe;
    // The writer must give the same length for the same path on every attempt, or the resume
    // offset computed below would be wrong.
    s->headWriter(probe, s->localPath);
    head = probe.str();
  }
  // Beside the partial file: the address it came from, the server's validator and the whole
  // size, so only the rest of that same file is ever appended to it.
  fs::path resumeNote = target;
  resumeNote += std::string(".range") + PartialSuffix;
  std::string validator;
  std::optional<int64_t> wholeSize;
  if (s->resumable) {
    std::error_code ec;
    const auto have = fs::is_regular_file(partial, ec) ? fs::file_size(partial, ec) : 0;
    std::ifstream note(resumeNote);
    std::string from, sizeLine;
    // All three lines must be readable and the address must match. An empty size line is accepted
    // and leaves wholeSize unset.
    const bool noted = note && std::getline(note, from) && std::getline(note, validator) && std::getline(note, sizeLine) &&
                       from == engine::Url::Redact(s->url);
    if (noted) wholeSize = ParseInt64(sizeLine);
    // A file holding no more than the head has nothing to continue. With a 16-byte head and a
    // 1016-byte partial file, the transfer resumes at content byte 1000.
    if (!ec && noted && have > head.size()) {
      resumeFrom = static_cast<int64_t>(have - head.size());
    } else {
      RemoveQuietly(partial);
      RemoveQuietly(resumeNote);
      validator.clear();
      wholeSize.reset();
    }
  }

  // Declared before the stream that uses it as its buffer, so it is destroyed after that stream.
  std::vector<char> fileBuffer(BufferSize);
  std::ofstream file;
  std::optional<int64_t> total;
  int64_t count = 0;
  bool reachedTotal = false;
  // Tells the error path whether this attempt opened the partial file, as opposed to one left by
  // an earlier attempt.
  bool created = false;

  auto trigger = [&](std::optional<int64_t> t, int64_t c) {
    if (s->progressChanged.Count() == 0) return;
    s->progressChanged.Invoke(t, c, Percentage(t, c));
  };

  engine::HttpStreamHandler handler;
  handler.onHeaders = [&](const engine::HttpResponse& answer) {
    // Refused before the file is opened, so an error page never ends up in the partial file.
    if (!answer.IsSuccessStatusCode()) {
      // A range the server cannot serve: the next attempt starts from the beginning.
      if (resumeFrom > 0 && answer.statusCode == 416) {
        RemoveQuietly(partial);
        RemoveQuietly(resumeNote);
      }
      std::string reason = answer.reasonPhrase.empty() ? std::string() : " (" + answer.reasonPhrase + ")";
      throw engine::HttpRequestException("Response status code does not indicate success: " +
                                             std::to_string(answer.statusCode) + reason + " for GET " +
                                             engine::Url::Redact(s->url) + ".",
                                         answer.statusCode);
    }
    total = TotalSize(answer.headers);
    ct.ThrowIfCancellationRequested();
    // The buffer has to be installed before open to be sure of taking effect.
    file.rdbuf()->pubsetbuf(fileBuffer.data(), static_cast<std::streamsize>(fileBuffer.size()));
    if (resumeFrom > 0 && answer.statusCode == 206) {
      // The rest of the same file: "bytes <from>-<last>/<whole>".
      const std::string range = answer.headers.Get("Content-Range").value_or("");
      const auto dash = range.find('-'), slash = range.find('/');
      // For "bytes 1000-4999/5000" this reads 1000 as the start, and the next statement reads 5000
      // as the whole size.
      const auto from = range.rfind("bytes ", 0) == 0 && dash != std::string::npos
                            ? ParseInt64(range.substr(6, dash - 6)) : std::nullopt;
      const auto whole = slash != std::string::npos ? ParseInt64(range.substr(slash + 1)) : std::nullopt;
      // A missing or malformed start counts as a mismatch, and so does an unknown whole size when
      // the note recorded one. Appending anyway could join pieces of different files.
      if (from != resumeFrom || (wholeSize && whole != wholeSize)) {
        RemoveQuietly(partial);
        RemoveQuietly(resumeNote);
        throw std::runtime_error("The server resumed " + engine::Url::Redact(s->url) + " at another place");
      }
      file.open(partial, std::ios::binary | std::ios::app);
      if (!file) throw std::runtime_error("Could not open " + partial.string());
      created = true;
      count = resumeFrom;
      // A partial answer states only the length of the remainder: 4000 bytes still to come plus
      // 1000 already held make 5000.
      if (total) *total += resumeFrom;
      return;
    }
    // A whole answer (no resume asked, or the server ignored the range): from the start.
    resumeFrom = 0;
    file.open(partial, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("Could not create " + partial.string());
    created = true;
    // The head is left out of count, which is compared with the server's content length.
    if (s->headWriter) file.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (!file) throw std::runtime_error("Could not write " + partial.string());
    if (s->resumable) {
      // ETag is preferred over Last-Modified. With neither, the line stays empty and a later
      // resume sends no If-Range.
      const std::string tag = answer.headers.Get("ETag").value_or(answer.headers.Get("Last-Modified").value_or(""));
      std::ofstream note(resumeNote, std::ios::trunc);
      note << engine::Url::Redact(s->url) << "\n" << tag << "\n" << (total ? std::to_string(*total) : "") << "\n";
    }
  };
  handler.onData = [&](const char* data, size_t size) {
    ct.ThrowIfCancellationRequested();
    file.write(data, static_cast<std::streamsize>(size));
    if (!file) throw std::runtime_error("Could not write " + partial.string());
    count += static_cast<int64_t>(size);
    trigger(total, count);
    // The event just raised was the final one, so reachedTotal keeps the code after the transfer
    // from raising it again.
    if (total && count == *total) {
      reachedTotal = true;
      return false;
    }
    return true;
  };

  engine::HttpRequest request;
  request.url = s->url;
  request.readTimeout = s->readTimeout;
  if (resumeFrom > 0) {
    // Offsets start at 0, so with 1000 bytes held the first missing one is number 1000, and the
    // open end asks for everything after it.
    request.headers.Set("Range", "bytes=" + std::to_string(resumeFrom) + "-");
    // A file changed on the server comes whole instead of as a wrong tail.
    if (!validator.empty()) request.headers.Set("If-Range", validator);
  }
  try {
    s->httpClient.SendStreamed(request, handler, ct);
    if (!created) throw std::runtime_error("The answer to GET " + engine::Url::Redact(s->url) + " had no body");
    // Without a known total no chunk can be recognised as the last, so the closing event is raised
    // here.
    if (!reachedTotal) trigger(total, count);
    // Closing before the rename brings out errors from the final flush while the target is still
    // untouched.
    file.close();
    if (file.fail()) throw std::runtime_error("Could not write " + partial.string());
    fs::rename(partial, target);
    RemoveQuietly(resumeNote);
  } catch (const engine::OperationCanceledException&) {
    if (file.is_open()) file.close();
    // Cancelling discards the partial file and its note even for a resumable transfer, unlike the
    // other failures below.
    RemoveQuietly(partial);
    RemoveQuietly(resumeNote);
    throw;
  } catch (...) {
    // Closing flushes buffered data, so the size a later attempt measures includes it.
    if (file.is_open()) file.close();
    // A resumable transfer keeps what arrived for the next attempt (a range request).
    if (created && !s->resumable) RemoveQuietly(partial);
    throw;
  }
}

// The copy shares the same State, so listeners added to this object are called from inside the
// pool work and must not assume the caller's thread.
engine::Task<void> HttpClientWithProgress::StartDownloadAsync(engine::CancellationToken ct) {
  // The pool work holds the shared state, so it never outlives what it writes to.
  HttpClientWithProgress self = *this;
  // A named awaiter: g++ 12 mishandles capturing temporaries inside co_await expressions.
  auto work = engine::RunOnIoPool([self, ct]() mutable { self.StartDownload(ct); });
  co_await work;
}

}  // namespace identity
