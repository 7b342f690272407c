/*
 * Reads service.json from a fixture folder and sets up a fake web service from it, section by
 * section. Loader reads the files the JSON names, and the small readers Member, Text, Int and List
 * check each value's kind and supply a fallback when it is absent or null. Each reader takes a
 * "where" text, such as users[0], so that a FixtureError can say which entry is at fault. The
 * service is filled while reading goes on, so an error halfway leaves the earlier entries in it.
 * The experience list is sent last of the experience data, as it is gathered from the documents
 * read before.
 */
#include "support/FakeServiceFixture.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/FakeWebService.h"

namespace testing_support {

namespace fs = std::filesystem;
using J = nlohmann::json;

namespace {

struct Loader {
  fs::path folder;

  std::string Read(const std::string& relative, const std::string& where) const {
    // Keeps reads inside the fixture folder. The test is on the plain text, so a name such as
    // "a..b.png" is refused as well as "../a.png". An empty name, which is what Text gives for an
    // absent "file" member, ends here too.
    if (relative.empty() || fs::path(relative).is_absolute() || relative.find("..") != std::string::npos)
      throw FixtureError(where + ": \"" + relative + "\" is not a file of the fixture folder");
    // Binary mode keeps media bytes as they are on disk, with no line end conversion.
    std::ifstream in(folder / relative, std::ios::binary);
    if (!in) throw FixtureError(where + ": cannot read " + (folder / relative).string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

const J& Member(const J& object, const char* name, J::value_t kind, const std::string& where) {
  // Static, because the function returns a reference: callers hold on to it after the call. A null
  // value therefore stands for both "absent" and "null".
  static const J none;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return none;
  // The parser stores 5 as an unsigned number and -5 as a signed one, so comparing the type alone
  // would refuse a plain 5 where an integer is wanted. is_number_integer takes both, and a wanted
  // float may be written as a whole number.
  const bool ok = it->type() == kind || (kind == J::value_t::number_integer && it->is_number_integer()) ||
                  (kind == J::value_t::number_float && it->is_number());
  if (!ok) throw FixtureError(where + "." + name + " has the wrong kind of value");
  return *it;
}

std::string Text(const J& object, const char* name, const std::string& where, std::string fallback = {}) {
  const J& v = Member(object, name, J::value_t::string, where);
  return v.is_null() ? fallback : v.get<std::string>();
}

int Int(const J& object, const char* name, const std::string& where, int fallback) {
  const J& v = Member(object, name, J::value_t::number_integer, where);
  return v.is_null() ? fallback : v.get<int>();
}

const J& List(const J& object, const char* name, const std::string& where) {
  // Gives loops a list of size 0 for an absent member. The loops below index root directly, which
  // on a const value needs the member to exist; with size 0 they never get there.
  static const J empty = J::array();
  const J& v = Member(object, name, J::value_t::array, where);
  return v.is_null() ? empty : v;
}

// A JSON member kept as its text ("" when absent).
std::string Dumped(const J& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? std::string() : it->dump();
}

}  // namespace

void LoadServiceFixture(FakeWebService& web, const fs::path& folder) {
  const Loader load{folder};
  // Parsing without exceptions gives a discarded value on bad syntax, which the next line turns
  // into a FixtureError naming the file.
  const J root = J::parse(load.Read("service.json", "fixture"), nullptr, false);
  if (root.is_discarded() || !root.is_object()) throw FixtureError((folder / "service.json").string() + " is not a JSON object");

  for (size_t i = 0; i < List(root, "users", "service").size(); ++i) {
    const J& u = root["users"][i];
    const std::string where = "users[" + std::to_string(i) + "]";
    FakeIdentityDesk::User user;
    user.userName = Text(u, "userName", where);
    user.password = Text(u, "password", where);
    // The first user without an id becomes "u-1", the second entry "u-2": the number is the
    // position in the list, not a count of missing ids.
    user.id = Text(u, "id", where, "u-" + std::to_string(i + 1));
    // Passing the field's own value as the fallback keeps the default that the User type sets.
    user.displayName = Text(u, "displayName", where, user.displayName);
    // Dumped gives "" for an absent member, which would overwrite the default rights, hence the
    // test for the member first.
    if (u.contains("groupRights")) user.groupRights = Dumped(u, "groupRights");
    if (u.contains("systemRights")) user.systemRights = Dumped(u, "systemRights");
    user.expiresIn = Int(u, "expiresIn", where, user.expiresIn);
    user.error = Text(u, "error", where);
    user.workspaces = Dumped(u, "workspaces");
    if (user.userName.empty()) throw FixtureError(where + " has no userName");
    web.identity().AddUser(std::move(user));
  }
  if (root.contains("workspaces")) web.identity().SetWorkspaceList(Dumped(root, "workspaces"));

  for (size_t i = 0; i < List(root, "accessCodes", "service").size(); ++i) {
    const J& c = root["accessCodes"][i];
    const std::string where = "accessCodes[" + std::to_string(i) + "]";
    FakeIdentityDesk::AccessCode code;
    code.code = Text(c, "code", where);
    code.type = Text(c, "type", where, code.type);
    code.experienceId = Text(c, "experienceId", where);
    code.language = Text(c, "language", where, code.language);
    code.userName = Text(c, "userName", where);
    code.xapiContext = Text(c, "xapiContext", where);
    if (code.code.empty()) throw FixtureError(where + " has no code");
    web.identity().AddAccessCode(std::move(code));
  }

  if (const J& d = Member(root, "device", J::value_t::object, "service"); !d.is_null()) {
    if (d.contains("userCode")) web.authorization().SetUserCode(Text(d, "userCode", "device"));
    if (d.contains("interval")) web.authorization().SetInterval(Int(d, "interval", "device", 5));
    // The user has not entered the code yet for this many polls.
    if (const int pending = Int(d, "pendingPolls", "device", 0); pending > 0)
      web.authorization().ScriptDeviceToken(std::vector<std::string>(static_cast<size_t>(pending), "authorization_pending"));
    const J& workspaces = List(d, "workspaces", "device");
    // Workspaces in the fixture replace those the server already holds. With an absent or empty
    // list the server keeps its own.
    if (!workspaces.empty()) web.authorization().ClearWorkspaces();
    for (size_t i = 0; i < workspaces.size(); ++i) {
      const J& w = workspaces[i];
      const std::string where = "device.workspaces[" + std::to_string(i) + "]";
      FakeAuthorizationServer::Workspace ws;
      ws.id = Text(w, "id", where);
      ws.name = Text(w, "name", where, ws.id);
      if (const J& rights = Member(w, "rights", J::value_t::object, where); !rights.is_null()) {
        // Rights that are given replace the defaults as a whole rather than adding to them. A
        // right counts as granted only when its value is the boolean true.
        ws.rights.clear();
        for (auto it = rights.begin(); it != rights.end(); ++it) ws.rights[it.key()] = it.value().is_boolean() && it.value().get<bool>();
      }
      if (w.contains("experiences")) ws.experiences = Dumped(w, "experiences");
      web.authorization().AddWorkspace(std::move(ws));
    }
  }

  for (size_t i = 0; i < List(root, "recordStores", "service").size(); ++i) {
    const J& r = root["recordStores"][i];
    const std::string where = "recordStores[" + std::to_string(i) + "]";
    web.telemetry().AddRecordStore(Text(r, "name", where), Text(r, "authorization", where));
  }

  // Collects the "experience" member of each listed experience, for use when the fixture has no
  // experienceList of its own.
  J listed = J::array();
  for (size_t i = 0; i < List(root, "experiences", "service").size(); ++i) {
    const J& e = root["experiences"][i];
    const std::string where = "experiences[" + std::to_string(i) + "]";
    const std::string id = Text(e, "id", where);
    if (id.empty()) throw FixtureError(where + " has no id");
    const J& documents = Member(e, "documents", J::value_t::object, where);
    J first;
    if (!documents.is_null())
      for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (!it.value().is_string()) throw FixtureError(where + ".documents." + it.key() + " is not a file name");
        std::string text = load.Read(it.value().get<std::string>(), where + ".documents." + it.key());
        // Only one document per experience is parsed, the first in key order, since this JSON type
        // sorts its keys: with "en" and "de" it is "de", whichever is written first. The other
        // documents are passed on without a look at their content.
        if (first.is_null()) {
          first = J::parse(text, nullptr, false);
          if (first.is_discarded() || !first.is_object() || !first.contains("experience"))
            throw FixtureError(where + ".documents." + it.key() + " is not an experience document");
        }
        web.AddExperienceDocument(id, it.key(), std::move(text));
      }
    for (size_t m = 0; m < List(e, "media", where).size(); ++m) {
      const J& media = e["media"][m];
      const std::string mw = where + ".media[" + std::to_string(m) + "]";
      const std::string name = Text(media, "name", mw);
      std::string content = load.Read(Text(media, "file", mw), mw);
      // Padding makes a small file into a large body: 10 bytes with a padding of 1000 are served
      // as 1010, the rest being zero bytes. A negative padding counts as 0.
      content.append(static_cast<size_t>(std::max(0, Int(media, "padding", mw, 0))), '\0');
      web.AddMedia(id, Text(media, "type", mw), name, std::move(content));
      if (media.contains("thumbnail")) web.AddThumbnail(id, name, load.Read(Text(media, "thumbnail", mw), mw));
      // An empty "fail" object is enough to make the media fail: it stands for status 500, a
      // million times.
      if (const J& fail = Member(media, "fail", J::value_t::object, mw); !fail.is_null())
        web.FailMedia(name, Int(fail, "times", mw + ".fail", 1000000), Int(fail, "status", mw + ".fail", 500));
    }
    for (size_t s = 0; s < List(e, "slides", where).size(); ++s) {
      const J& slide = e["slides"][s];
      const std::string sw = where + ".slides[" + std::to_string(s) + "]";
      web.AddSlide(id, Text(slide, "name", sw), Int(slide, "index", sw, 0), load.Read(Text(slide, "file", sw), sw));
    }
    for (size_t g = 0; g < List(e, "gradients", where).size(); ++g) {
      const J& gradient = e["gradients"][g];
      const std::string gw = where + ".gradients[" + std::to_string(g) + "]";
      // The call carries no experience id, unlike those for slides and media.
      web.AddGradient(Text(gradient, "color1", gw), Text(gradient, "color2", gw), load.Read(Text(gradient, "file", gw), gw));
    }
    if (const J& thumb = Member(e, "thumbnail", J::value_t::object, where); !thumb.is_null())
      web.AddFile(Text(thumb, "path", where + ".thumbnail"), load.Read(Text(thumb, "file", where + ".thumbnail"), where + ".thumbnail"));
    if (Member(e, "distributed", J::value_t::boolean, where).is_boolean()) web.SetDistributed(id, e["distributed"].get<bool>());
    const J& isListed = Member(e, "listed", J::value_t::boolean, where);
    // An experience is listed unless "listed" is false, but one without documents has nothing to
    // list and is left out.
    if ((isListed.is_null() || isListed.get<bool>()) && !first.is_null()) listed.push_back(first["experience"]);
  }
  // A given experienceList wins over the gathered one, even when it is an empty list.
  if (root.contains("experienceList")) web.identity().SetExperienceList(Dumped(root, "experienceList"));
  else web.identity().SetExperienceList(listed.dump());

  if (root.contains("samples"))
    web.SetResponse("GET", "/api/experience/fetchSamples", {.status = 200, .body = Dumped(root, "samples")});
  for (size_t i = 0; i < List(root, "files", "service").size(); ++i) {
    const J& f = root["files"][i];
    const std::string where = "files[" + std::to_string(i) + "]";
    web.AddFile(Text(f, "path", where), load.Read(Text(f, "file", where), where));
  }
  for (size_t i = 0; i < List(root, "delays", "service").size(); ++i) {
    const J& d = root["delays"][i];
    const std::string where = "delays[" + std::to_string(i) + "]";
    web.SetFault(Text(d, "path", where), {.delayMs = Int(d, "ms", where, 0)});
  }
  // Set on each load, so a fixture without this member puts the delay back to 0.
  web.SetMediaPieceDelay(Int(root, "mediaPieceDelayMs", "service", 0));
}

}  // namespace testing_support
