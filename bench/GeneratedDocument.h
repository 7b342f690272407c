/*
 * Builds one JSON text from two counts, the worlds and the tags in each, with no random input, so
 * equal counts give equal text and timings can be compared between runs. GenerateDocument loops
 * over the worlds and asks Tag for each topic, then adds a manifest entry for each world's sky and
 * dumps the tree. Tag derives ids, positions and links from the indexes alone, building its
 * strings with Cat and Num. Json is the ordered variant, so members appear in the text in the
 * order they are written here.
 */
#pragma once
// A generated experience document for the benchmarks: worlds of tags of every type with their
// styles, contents, rules and doors, as JSON text.
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bench_support {

using Json = nlohmann::ordered_json;

// Appends rather than prepends: GCC 12 warns falsely on "text" + std::string at -O3.
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}
// std::to_string prints a double with six decimals, so 0.25 becomes "0.250000". The int overload
// keeps ids and names whole: "w3", not "w3.000000".
inline std::string Num(double v) { return std::to_string(v); }
inline std::string Num(int v) { return std::to_string(v); }

inline Json Tag(int world, int index, int worlds) {
  const std::string id = Cat({"w", Num(world), "-t", Num(index)});
  static const char* kTypes[] = {"Door",  "Info", "Image2D", "Video2D", "Slides2D", "Object3D",
                                 "QCM",   "Mic",  "Audio",   "Text",    "Marker",   "Special"};
  // Types repeat every twelve tags: index 0 is a Door, 1 an Info, 6 a QCM, 7 a Mic, and 12 a Door
  // again.
  const char* type = kTypes[index % 12];
  Json t = {{"Id", id},
            {"Name", Cat({"Tag ", Num(index)})},
            {"Type", type},
            {"Position", Cat({Num(index * 0.25), ",1.6,", Num(-3.0 - index * 0.1)})},
            {"Rotation", Cat({"0,", Num(index * 9), ",0"})},
            {"Size", "1.5,0.85,0"},
            {"Media", Cat({"media-", id})},
            {"Caption", Cat({"Caption of the tag ", id})},
            {"Description", Cat({"Generated tag ", id, " of the benchmark document"})},
            {"Sound", Cat({"sound-", id})},
            {"Scale", "1,1,1"},
            {"SecondColor", "#000000"},
            {"Volume", 0.8},
            {"Color", "#14dbc0"},
            {"HasBubble", true},
            {"AppearsAt", index * 250},
            {"IsStarable", index % 5 == 0},
            {"DependsOn", Json::array({Cat({"w", Num(world), "-t", Num((index + 1) % 40)})})},
            {"Style", {{"Caption", {{"TextColor", "#ffffff"}, {"Font", {{"FontSize", 24}, {"FontFamily", "Raleway"}}}}},
                       {"Bubble", {{"Icon", {{"IconSet", "Generic"}, {"IconInnerColor", "#ffffff"}}}}}}}};
  // Links form a ring: with 200 worlds, w0 leads to w1 and w199 back to w0. The remainder needs
  // worlds above zero, which holds whenever GenerateDocument's loop calls Tag.
  const std::string next = Cat({"w", Num((world + 1) % worlds)});
  // The type is wrapped in std::string so that the characters are compared; == on two char
  // pointers would compare addresses.
  if (std::string(type) == "Door") t["ToDestination"] = {{"Type", "Scene"}, {"Scene", next}};
  if (std::string(type) == "QCM")
    t["Answers"] = Json::array({{{"Id", 1}, {"Title", "Yes"}, {"Value", true}, {"ToWorld", next}},
                                {{"Id", 2}, {"Title", "No"}, {"Value", false}, {"ToWorld", ""}}});
  // Data holds JSON as a string value, not as nested objects, so dump escapes its quotes and a
  // reader gets plain text there.
  if (std::string(type) == "Mic")
    t["Rules"] = Json::array({{{"Type", "MatchKeyWords"},
                               {"Name", "words"},
                               {"Mode", "Live"},
                               {"Data", R"({"Words":["rouge","vert","bleu"],"MinimalScore":2})"},
                               {"Actions", Json::array({{{"Type", "ChangeWorld"}, {"Data", next}}})}}});
  if (std::string(type) == "Info")
    t["Content"] = {{"Title", Cat({"Title ", id})}, {"Text", Cat({"A longer text for the panel of ", id})},
                    {"Format", "ImageTop"}};
  return t;
}

inline std::string GenerateDocument(int worlds, int tagsPerWorld) {
  Json list = Json::array();
  Json resources = Json::object();
  Json pictures = Json::array();
  for (int w = 0; w < worlds; ++w) {
    Json world = {{"Id", Cat({"w", Num(w)})},
                  {"Name", Cat({"World ", Num(w)})},
                  {"Type", "Pic360"},
                  {"Media", Cat({"sky-", Num(w)})},
                  {"Rotation", "0,90,0"}};
    Json tags = Json::array();
    for (int t = 0; t < tagsPerWorld; ++t) tags.push_back(Tag(w, t, worlds));
    world["Topics"] = std::move(tags);
    list.push_back(std::move(world));
    // The name must equal the world's Media for the two to match, and the size differs by world:
    // w3 has "sky-3" with 4000003 bytes.
    pictures.push_back({{"Name", Cat({"sky-", Num(w)})}, {"SizeInBytes", 4000000 + w},
                        {"Hash", "0123456789abcdef"}, {"DurationInMs", 0}});
  }
  resources["Pic360"] = std::move(pictures);
  Json doc = {{"experience", {{"id", "bench"}, {"Title", "Generated"}, {"_ts", 1600000000}, {"Worlds", std::move(list)}}},
              {"resourceManifest", {{"resources", std::move(resources)}}}};
  // Without an indent argument, dump writes compact text with no line breaks.
  return doc.dump();
}

}  // namespace bench_support
