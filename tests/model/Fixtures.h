#pragma once
// Document fixtures and small document builders for the model tests.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/DocumentJson.h"

namespace model_test {

inline std::string FixturePath(const std::string& name) {
  return std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/documents/" + name;
}

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline model::ExperienceEssentials ReadDocument(const std::string& text) {
  return engine::json::Read<model::ExperienceEssentials>(text);
}

// A whole document around one experience object text.
inline std::string DocumentWith(const std::string& experience, const std::string& resources = "{}") {
  return R"({"experience":)" + experience + R"(,"resourceManifest":{"resources":)" + resources + "}}";
}

// A whole document around one world's tag list text.
inline std::string DocumentWithTags(const std::string& topics) {
  return DocumentWith(R"({"id":"e","Worlds":[{"Id":"w","Topics":)" + topics + "}]}");
}

}  // namespace model_test
