// Sends statements to the record store of each row's own context: one statement on its own, or
// a pass's step as one array per record store (xAPI takes a list of statements in one POST).
#include <map>
#include <stdexcept>

#include "engine/core/Log.h"
#include "identity/net/HttpClientHelpers.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/TelemetryStore.h"
#include "telemetry/xApi.h"

namespace telemetry {

namespace {

// Where one row goes; throws std::invalid_argument when the row can never be sent.
struct Destination {
  std::string url;
  identity::HeaderList headers;
  std::string key;  // rows with the same key go in one request
};

struct Readable {
  Destination to;
  std::string statement;  // its JSON text
};

// The statement's text in a row our own writer made ({"context":{...},"statement":{...}}).
std::string StatementText(const std::string& row, const nlohmann::ordered_json& parsed) {
  static const std::string key = ",\"statement\":";
  const auto at = row.rfind(key);
  if (at != std::string::npos && row.back() == '}') return row.substr(at + key.size(), row.size() - at - key.size() - 1);
  return parsed.at("statement").dump();
}

// The record store and credentials a row's context names.
Destination DestinationOf(const nlohmann::ordered_json& context) {
  Destination to;
  if (!context.at("Endpoint").is_string() || !context.at("Credentials").is_string())
    throw std::invalid_argument("the statement's record store or credentials are missing");
  const std::string reference = context["Credentials"].get<std::string>();
  auto auth = xApiCredentials::Lookup(reference);
  if (!auth) throw std::invalid_argument("the statement's credentials are no longer known");
  const auto space = auth->find(' ');
  if (space == std::string::npos) throw std::invalid_argument("the xAPI authorization has no scheme");
  const std::string scheme = auth->substr(0, space);
  std::string parameter = auth->substr(space + 1);
  if (auto next = parameter.find(' '); next != std::string::npos) parameter.resize(next);
  to.url = context["Endpoint"].get<std::string>() + "statements";
  to.headers = {{"Authorization", scheme + " " + parameter}, {xApi::VersionHeader, xApi::Version}};
  to.key = to.url + "\n" + reference;
  return to;
}

Readable Read(const SQLiteTelemetry& row) {
  auto j = nlohmann::ordered_json::parse(row.SerializedEvent);
  const auto& context = j.at("context");
  Readable r;
  if (!j.contains("statement") || !j["statement"].is_object()) throw std::invalid_argument("the row holds no statement");
  r.statement = StatementText(row.SerializedEvent, j);
  r.to = DestinationOf(context);
  return r;
}

// A row as our own writer makes it ({"context":{...},"statement":{...}}), read from its context
// alone: a step's rows mostly share one context, which is read once (known: the destinations of
// the contexts read already). None for a row of another shape; a statement that is not JSON
// makes the store refuse the list, whose rows are then sent (and read) one by one.
std::optional<Readable> ReadWritten(const SQLiteTelemetry& row, std::map<std::string, Destination>& known) {
  static const std::string key = ",\"statement\":";
  const std::string& text = row.SerializedEvent;
  const auto at = text.rfind(key);
  const size_t from = at == std::string::npos ? 0 : at + key.size();
  if (at == std::string::npos || text.size() < from + 3 || text[from] != '{' || text.back() != '}' ||
      text[text.size() - 2] != '}')
    return std::nullopt;
  Readable r;
  r.statement = text.substr(from, text.size() - from - 1);
  std::string head = text.substr(0, at) + "}";
  if (auto it = known.find(head); it != known.end()) {
    r.to = it->second;
    return r;
  }
  auto j = nlohmann::ordered_json::parse(head, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.size() != 1 || !j.contains("context")) return std::nullopt;
  r.to = DestinationOf(j["context"]);
  known.emplace(std::move(head), r.to);
  return r;
}

// What a record store's status says of the statements it was sent.
enum class Answer { Taken, Refused, NotAuthorized, Failed };

Answer Classify(int status) {
  // 409: a statement of that id is stored already (a re-send): it has what it needs.
  if ((status >= 200 && status <= 299) || status == 409) return Answer::Taken;
  if (status == 400) return Answer::Refused;
  // Wrong or expired credentials, or a record store that is gone: never taken as they stand.
  if (status == 401 || status == 403 || status == 404) return Answer::NotAuthorized;
  return Answer::Failed;
}

Answer Post(SinkClient& client, const Destination& to, const std::string& body) {
  identity::HttpClientHelpers::ThrowIfOffline();
  auto http = client.Get();
  auto response = identity::HttpClientHelpers::SendJson(http, to.url, body, to.headers, false, TelemetryStore::ExitToken());
  const Answer answer = Classify(response.statusCode);
  if (answer == Answer::Refused)
    engine::Log::Error("The record store refused xAPI statements: {}", response.body.substr(0, 500));
  if (answer == Answer::Failed) response.EnsureSuccessStatusCode();
  return answer;
}

}  // namespace

bool xApiTelemetrySink::SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  return SendSingle(row, shouldUpdateTime) == SendOutcome::Sent;
}

SendOutcome xApiTelemetrySink::SendSingle(const SQLiteTelemetry& row, bool) {
  Readable r;
  try {
    r = Read(row);
  } catch (const std::exception& e) {
    // Rows that can never be delivered as they stand are refused (set aside and reported once by
    // the table) rather than retried at every pass ahead of every later row.
    engine::Log::Error("An xAPI statement cannot be sent: {}", e.what());
    return SendOutcome::Refused;
  }
  try {
    switch (Post(client_, r.to, r.statement)) {
      case Answer::Taken: return SendOutcome::Sent;
      case Answer::Refused: return SendOutcome::Refused;
      // Stored; the pass sets it aside with one report for all such statements.
      case Answer::NotAuthorized: return SendOutcome::Failed;
      case Answer::Failed: break;
    }
  } catch (const std::exception& e) {
    if (!TelemetryStore::IsClosing()) ErrorManager::Report(e, std::string("Could not send xAPI event"));
  }
  return SendOutcome::Failed;
}

std::optional<BatchSendResult> xApiTelemetrySink::SendStepTogether(const std::vector<const SQLiteTelemetry*>& rows) {
  return (*PrepareStepTogether(rows))();
}

std::optional<PreparedBatch> xApiTelemetrySink::PrepareStepTogether(const std::vector<const SQLiteTelemetry*>& rows) {
  // One request per record store and learner, in the order of their first row; read and joined
  // here, ahead of the step's turn.
  struct Group {
    Destination to;
    std::vector<const SQLiteTelemetry*> members;
    std::string list = "[";
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> byKey;
  std::map<std::string, Destination> known;
  std::vector<std::int64_t> unreadable;
  for (const auto* row : rows) {
    try {
      auto written = ReadWritten(*row, known);
      Readable r = written ? std::move(*written) : Read(*row);
      auto [it, added] = byKey.try_emplace(r.to.key, groups.size());
      if (added) groups.push_back(Group{r.to, {}, "["});
      Group& g = groups[it->second];
      if (g.list.size() > 1) g.list += ',';
      g.list += r.statement;
      g.members.push_back(row);
    } catch (const std::exception& e) {
      engine::Log::Error("An xAPI statement cannot be sent: {}", e.what());
      unreadable.push_back(row->Id.value_or(-1));
    }
  }
  for (auto& g : groups) g.list += ']';
  return PreparedBatch([this, groups = std::move(groups), unreadable = std::move(unreadable)] {
    BatchSendResult result;
    result.successes.emplace();
    result.refused = unreadable;
    bool reported = false;
    for (const auto& [to, members, list] : groups) {
      auto ids = [&members = members](std::vector<std::int64_t>& into) {
        for (const auto* row : members) into.push_back(row->Id.value_or(-1));
      };
      try {
        switch (Post(client_, to, list)) {
          case Answer::Taken: ids(*result.successes); break;
          case Answer::NotAuthorized: ids(result.refused); break;
          case Answer::Refused:
            // The store takes a list whole or not at all: each statement once on its own, so
            // only the ones it refuses are set aside.
            for (const auto* row : members) {
              const SendOutcome one = SendSingle(*row, true);
              const std::int64_t id = row->Id.value_or(-1);
              if (one == SendOutcome::Sent) result.successes->push_back(id);
              else if (one == SendOutcome::Refused) result.refused.push_back(id);
              else result.failures.push_back(id);
            }
            break;
          case Answer::Failed: ids(result.failures); break;
        }
      } catch (const std::exception& e) {
        // One report per step, not one per record store.
        if (!reported && !TelemetryStore::IsClosing()) ErrorManager::Report(e, std::string("Could not send xAPI event"));
        reported = true;
        ids(result.failures);
      }
    }
    return result;
  });
}

}  // namespace telemetry
