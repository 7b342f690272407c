/*
 * Reads the device's description afresh on each call from small system files and from uname and
 * gethostname, with a fallback wherever a missing answer would leave a gap.
 */
#include "engine/platform/DeviceInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace engine {

namespace {

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A missing file leaves the line empty, which deviceModel turns into "PC".
std::string FirstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

// A value of os-release: KEY="text" or KEY=text.
std::string OsReleaseValue(const std::filesystem::path& p, const std::string& key) {
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    // The key must open the line and be followed by "=", so asking for NAME doesn't pick up
    // PRETTY_NAME.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = Trim(line.substr(key.size() + 1));
    // Quotes go only as a matching pair; a lone quote stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace

LinuxDeviceInfo::LinuxDeviceInfo(std::filesystem::path productName, std::filesystem::path osRelease)
    : productName_(std::move(productName)), osRelease_(std::move(osRelease)) {}

std::string LinuxDeviceInfo::deviceModel() const {
  std::string m = FirstLine(productName_);
  // Firmware fills the field with placeholders on many boards.
  if (m.empty() || m == "System Product Name" || m == "To Be Filled By O.E.M.") return "PC";
  return m;
}

std::string LinuxDeviceInfo::deviceName() const {
  // Zeroed and passed one byte short, so a cut-off name still ends in a null.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

std::string LinuxDeviceInfo::operatingSystem() const {
  std::string name = OsReleaseValue(osRelease_, "PRETTY_NAME");
  if (name.empty()) name = "Linux";
  utsname u{};
  if (uname(&u) == 0) name += std::string(" ") + u.release;
  return name;
}

}  // namespace engine
