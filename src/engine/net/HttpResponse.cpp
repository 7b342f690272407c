/*
 * Turns a status outside 200 to 299 into an exception that carries it, and otherwise returns the
 * same object so calls can be chained; the address is redacted before it enters the message.
 */
#include "engine/net/HttpResponse.h"

#include <spdlog/fmt/fmt.h>

#include "engine/net/HttpRequestException.h"
#include "engine/net/Url.h"

namespace engine {

const HttpResponse& HttpResponse::EnsureSuccessStatusCode() const {
  if (IsSuccessStatusCode()) return *this;
  std::string reason = reasonPhrase.empty() ? std::string() : " (" + reasonPhrase + ")";
  throw HttpRequestException(fmt::format("Response status code does not indicate success: {}{} for {} {}.", statusCode,
                                         reason, method.empty() ? "GET" : method, Url::Redact(url)),
                             statusCode);
}

}  // namespace engine
