#pragma once
// The fake web service's telemetry side: an Application Insights ingestion endpoint, the
// real-time telemetry endpoints and xAPI learning record stores. Each validates what it is sent
// and answers 400 with the reason otherwise; everything accepted is kept in arrival order.
//
//   POST /v2/track                    one envelope or an array of envelopes
//   POST /api/telemetry/track         one real-time event
//   POST /api/telemetry/BatchTrack    [{"Item1": GUID, "Item2": event}, ...] -> {"results": {GUID: bool}}
//   POST /xapi/<store>/statements     one statement or a list (xAPI 1.0.3) -> ["<statement id>", ...];
//                                     a statement whose id is stored already is kept once
//
//   web.telemetry().AddRecordStore("ann", "Basic YW5uOnB3");   // other credentials: 401
//   auto statements = web.telemetry().Statements("ann");
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

struct RecordedRequest;

class FakeTelemetryDesk {
 public:
  // What is wrong with the item; none when it is valid.
  static std::optional<std::string> ValidateEnvelope(const nlohmann::json& envelope);
  static std::optional<std::string> ValidateRealTimeEvent(const nlohmann::json& event);
  static std::optional<std::string> ValidateStatement(const nlohmann::json& statement);
  // The xAPI forms of a duration (ISO 8601, "PT1H15M0S") and of an IRI ("scheme:rest").
  static bool IsXapiDuration(const std::string& text);
  static bool IsIri(const std::string& text);

  // A record store at /xapi/<name>/statements that accepts only this Authorization value.
  void AddRecordStore(const std::string& name, const std::string& authorization);
  // Envelopes of events with these names are refused: alone with 400, in a list with a 206
  // partial answer that names them (the others of the list are taken).
  void RefuseEnvelopesNamed(std::set<std::string> names);
  // Each batch accepts only its first n events (none: all).
  void SetBatchAcceptLimit(std::optional<int> n);
  // Each accepted item is also appended, one JSON a line, to envelopes.jsonl, realtime.jsonl or
  // statements.jsonl ({"store": name, "statement": ...}) in folder ("" : none).
  void SetRecordFolder(std::filesystem::path folder);

  std::vector<nlohmann::json> Envelopes() const;
  std::vector<nlohmann::json> RealTimeEvents() const;
  std::vector<nlohmann::json> Statements(const std::string& store) const;
  // Each refused request's reason ("<path>: <reason>").
  std::vector<std::string> Refusals() const;
  int BatchRequests() const;
  // Requests a record store took.
  int StoreRequests() const;
  void Clear();

  // Answers a request it serves (status and JSON body); false for other paths.
  bool Handle(const RecordedRequest& request, int& status, std::string& body);

 private:
  bool Refuse(const std::string& path, const std::string& reason, int& status, std::string& body);
  // Accepted items as the texts they came in, read into JSON values when they are first asked
  // for (the service answers without building them).
  struct Kept {
    std::vector<std::string> texts;
    mutable std::vector<nlohmann::json> parsed;
    const std::vector<nlohmann::json>& Parsed() const;  // with m_ held
  };
  mutable std::mutex m_;
  std::map<std::string, std::string> stores_;
  std::map<std::string, Kept> statements_;
  std::map<std::string, std::set<std::string>> statementIds_;
  Kept envelopes_;
  Kept realTime_;
  std::vector<std::string> refusals_;
  std::optional<int> batchLimit_;
  std::set<std::string> refusedEnvelopes_;
  std::filesystem::path recordFolder_;
  // With m_ held; a statement's line names its store.
  void Append(const char* file, std::string_view item, const std::string& store = {});
  int batches_ = 0;
  int storeRequests_ = 0;
};

}  // namespace testing_support
