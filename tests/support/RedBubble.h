#pragma once
// The stored tour with its "red" tag's icon drawn red (an IO icon set takes the style's colours),
// so pixel checks can tell that bubble from the others.
#include <nlohmann/json.hpp>

#include <string>

namespace testing_support {

inline std::string WithRedBubble(const std::string& document) {
  auto doc = nlohmann::ordered_json::parse(document);
  for (auto& world : doc["experience"]["Worlds"])
    for (auto& topic : world["Topics"])
      if (topic.value("Id", "") == "red")
        topic["Style"] = {{"Bubble",
                           {{"Icon", {{"IconSet", "GenericIO"}, {"IconInnerColor", "#ff2020"}, {"IconOuterColor", "#ff2020"}}}}}};
  return doc.dump();
}

}  // namespace testing_support
