#pragma once
// The answer to a request (the last one after redirects).
#include <string>

#include "engine/net/HttpHeaders.h"

namespace engine {

struct HttpResponse {
  int statusCode = 0;
  std::string reasonPhrase;
  HttpHeaders headers;
  std::string body;    // empty for streamed requests
  std::string method;  // of the last request sent
  std::string url;     // the address that answered; log Url::Redact(url), never the address itself

  bool IsSuccessStatusCode() const { return statusCode >= 200 && statusCode <= 299; }
  // Throws HttpRequestException naming the status when it is outside 200 to 299.
  const HttpResponse& EnsureSuccessStatusCode() const;
};

}  // namespace engine
