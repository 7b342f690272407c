/*
 * Turns a refused HTTP status into an exception whose text names it and whose StatusCode keeps the
 * number for the code that catches it. The name is looked up while the message for the base class
 * is being built.
 */
#include "editor/PatchException.h"

#include <map>

namespace editor {

std::string PatchException::StatusName(int statusCode) {
  // Built once, on the first call, and shared by later ones.
  static const std::map<int, std::string> names = {
      {400, "BadRequest"},          {401, "Unauthorized"},       {402, "PaymentRequired"},
      {403, "Forbidden"},           {404, "NotFound"},           {405, "MethodNotAllowed"},
      {406, "NotAcceptable"},       {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"},      {409, "Conflict"},           {410, "Gone"},
      {411, "LengthRequired"},      {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"},
      {414, "RequestUriTooLong"},   {415, "UnsupportedMediaType"},
      {416, "RequestedRangeNotSatisfiable"},                     {417, "ExpectationFailed"},
      {421, "MisdirectedRequest"},  {422, "UnprocessableEntity"}, {423, "Locked"},
      {424, "FailedDependency"},    {426, "UpgradeRequired"},    {428, "PreconditionRequired"},
      {429, "TooManyRequests"},     {431, "RequestHeaderFieldsTooLarge"},
      {451, "UnavailableForLegalReasons"},                       {500, "InternalServerError"},
      {501, "NotImplemented"},      {502, "BadGateway"},         {503, "ServiceUnavailable"},
      {504, "GatewayTimeout"},      {505, "HttpVersionNotSupported"},
      {506, "VariantAlsoNegotiates"}, {507, "InsufficientStorage"}, {508, "LoopDetected"},
      {510, "NotExtended"},         {511, "NetworkAuthenticationRequired"},
  };
  auto it = names.find(statusCode);
  // A status outside the table shows as its number: 409 gives "Conflict", 418 gives "418".
  return it != names.end() ? it->second : std::to_string(statusCode);
}

// The base is initialised before StatusCode, so the message must use the parameter; StatusName is
// static and needs no finished object.
PatchException::PatchException(int statusCode)
    : std::runtime_error("Received " + StatusName(statusCode) + "."), StatusCode(statusCode) {}

}  // namespace editor
