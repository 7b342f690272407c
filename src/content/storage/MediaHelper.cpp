/*
 * Turns ids, types and colours into local file paths and download addresses. The path builders
 * check the names they are given and most of them create the folder as well, so asking for a path
 * can change the disk. The address builders escape their values and fill them into a numbered
 * format, with GetContextualizedUrl choosing between the classroom form and the server form. The
 * placeholder functions copy packaged files into the data folder and enter their ids in the
 * caller's map.
 */
#include "content/storage/MediaHelper.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "common/Config.h"
#include "common/ServerUrls.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Resources.h"
#include "model/ExperienceEssentials.h"
#include "model/ResourceManifest.h"

namespace content::MediaHelper {

namespace fs = std::filesystem;

namespace {

std::string MakeFolder(const std::string& folder) {
  // The check comes before the folder is created, so a rejected path leaves nothing on the disk.
  PathGuard::Confine(StorageHelper::ExperiencesDirectory(), folder);
  fs::create_directories(folder);
  return folder;
}

// "##12AB" gives "12AB"; a text made only of hashes gives "".
std::string TrimLeadingHashes(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '#') ++i;
  return s.substr(i);
}

}  // namespace

const char* Extension(model::ResourceType type) {
  switch (type) {
    case model::ResourceType::Pic2D: return "png";
    case model::ResourceType::Pic360: return "jpg";
    case model::ResourceType::Slideshow: return "";
    case model::ResourceType::Sound: return "mp3";
    case model::ResourceType::Video2D: return "mp4";
    case model::ResourceType::Video360: return "mp4";
    case model::ResourceType::Object3D: return "glb";
    case model::ResourceType::Gesture: return "json";
    // GetLocalPath takes an empty extension to mean "append nothing", so no lone dot follows the
    // media id.
    default: return "";
  }
}

std::string GetExpLangDirectory(const std::string& experienceId, const std::string& language) {
  PathGuard::CheckName(experienceId, "experience id");
  PathGuard::CheckName(language, "language", true);
  return language.empty() ? experienceId : experienceId + "_" + language;
}

std::string GetSlideMediaId(const std::string& slideName, int slideIndex) {
  return slideName + "-" + std::to_string(slideIndex);
}

// This dashed form is a lookup key, equal to DefaultGradient for "#999999" and "#DCDCDC". The file
// name made by GetLocalPathGradient joins the same colours without a dash.
std::string GetGradientMediaId(const std::string& color1, const std::string& color2) { return color1 + "-" + color2; }

std::string GetLocalPath(const std::string& experienceId, const std::string& language, const model::Resource& mediaResource,
                         bool useHiddenFileExtension) {
  auto type = mediaResource.ParsedType();
  if (!type) throw std::invalid_argument("The resource " + mediaResource.Name.value_or("") + " has no known type");
  // A missing Name goes on as "" and is left to the overload's own name check.
  return GetLocalPath(experienceId, language, *type, mediaResource.Name.value_or(""), useHiddenFileExtension);
}

// Experience "abc", language "fr", type Sound and media id "intro" give
// "<experiences>/abc_fr/<type name>/intro.mp3", or "intro._mp3" in the hidden form.
std::string GetLocalPath(const std::string& experienceId, const std::string& language, model::ResourceType type,
                         const std::string& mediaId, bool useHiddenFileExtension) {
  PathGuard::CheckName(mediaId, "media id");
  const char* typeName = model::ResourceTypeName(type);
  // The name becomes a folder. Appending a null pointer to a string is undefined, and an empty
  // name would put the file outside any type folder, so both stop here.
  if (!typeName || !*typeName) throw std::invalid_argument("Unknown resource type");
  std::string folder =
      MakeFolder(StorageHelper::ExperiencesDirectory() + "/" + GetExpLangDirectory(experienceId, language) + "/" + typeName);
  // The closing "/" is part of the contract: GetLocalPathSlideImage appends the index directly to
  // it. Only the type folder has been created at this point, not the slide show's own folder.
  if (type == model::ResourceType::Slideshow) return folder + "/" + mediaId + "/";
  const char* ext = Extension(type);
  if (!*ext) return folder + "/" + mediaId;
  return folder + "/" + mediaId + ExtensionPrefix(useHiddenFileExtension) + ext;
}

// Expects the directory with its closing "/": ".../show/" and 3 give ".../show/3.jpg", or "3._jpg"
// when hidden. Nothing is checked or created here.
std::string GetLocalPathSlideImage(const std::string& slideDirectory, int slideIndex, bool useHiddenFileExtension) {
  return slideDirectory + std::to_string(slideIndex) + ExtensionPrefix(useHiddenFileExtension) + "jpg";
}

std::string GetLocalPathSlideCount(const std::string& experienceId, const std::string& language, const std::string& mediaId) {
  // The false has no effect, because GetLocalPath returns a slide show's folder before it looks at
  // the extension.
  return GetLocalPath(experienceId, language, model::ResourceType::Slideshow, mediaId, false) + "/slideCount";
}

std::string GetLocalPathGradient(const std::string& experienceId, const std::string& language, const std::string& color1,
                                 const std::string& color2, bool useHiddenFileExtension) {
  // The colours go straight into the file name, so both are checked before the folder is made.
  // Their order counts: "#999999" then "#DCDCDC" gives "#999999#DCDCDC.png", and the reverse order
  // is another file.
  PathGuard::CheckColor(color1, "gradient colour");
  PathGuard::CheckColor(color2, "gradient colour");
  std::string folder =
      MakeFolder(StorageHelper::ExperiencesDirectory() + "/" + GetExpLangDirectory(experienceId, language) + "/Gradient");
  return folder + "/" + color1 + color2 + ExtensionPrefix(useHiddenFileExtension) + "png";
}

std::string GetLocalPathHeatmap(const std::string& experienceId, const std::string& language, const std::string& sceneId) {
  // Checked before the prefix is added, because "heatmap" in front would hide an id that is bad by
  // itself, such as an empty one. Scene "s1" ends up as "heatmaps1._png" in the Pic2D folder.
  PathGuard::CheckName(sceneId, "scene id");
  return GetLocalPath(experienceId, language, model::ResourceType::Pic2D, "heatmap" + sceneId, true);
}

std::string GetLocalMediaThumbnailPath(const std::string& experienceId, const std::string& mediaId) {
  PathGuard::CheckName(experienceId, "experience id");
  // Also checked by LocalMediaThumbnailPathIn, but that runs after the folder is made; checking
  // here keeps a bad media id from leaving a new folder behind.
  PathGuard::CheckName(mediaId, "media id");
  return LocalMediaThumbnailPathIn(GetLocalMediaThumbnailFolder(experienceId), mediaId);
}

std::string GetLocalMediaThumbnailFolder(const std::string& experienceId) {
  PathGuard::CheckName(experienceId, "experience id");
  return MakeFolder(StorageHelper::ExperiencesDirectory() + "/" + experienceId + "/Thumbnails");
}

std::string LocalMediaThumbnailPathIn(const std::string& folder, const std::string& mediaId) {
  PathGuard::CheckName(mediaId, "media id");
  return folder + "/" + mediaId + ".jpg";
}

std::string GetThumbnailPath(const std::string& experienceId) {
  PathGuard::CheckName(experienceId, "experience id");
  return StorageHelper::ThumbnailsDirectory() + experienceId + "._jpg";
}

// Reads the file as one whole number with optional blanks around it: " 12\n" gives 12, while
// "12a", "1 2", an empty file or a number too large for int throws.
int GetLocalSlideCount(const std::string& experienceId, const std::string& language, const std::string& mediaId) {
  std::string text = AtomicFile::ReadAllText(GetLocalPathSlideCount(experienceId, language, mediaId));
  // The casts below keep bytes above 127 from reaching isspace as negative values, which is
  // undefined.
  size_t b = 0, e = text.size();
  while (b < e && isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  int n = 0;
  auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, n);
  // from_chars stops quietly at the first character that is no digit, so the end pointer must be
  // compared as well; without that "12a" would pass as 12.
  if (b == e || ec != std::errc() || p != text.data() + e) throw std::invalid_argument("The slide count is not a number");
  return n;
}

// The list is copied but its pointers are shared, so changing a returned resource changes the
// document's own. A group whose list is absent is passed over and ends in the same exception as a
// missing group; an empty list is returned as it is.
std::vector<std::shared_ptr<model::Resource>> ListMediaOfType(const model::ExperienceEssentials& experience,
                                                              model::ResourceType type) {
  const char* name = model::ResourceTypeName(type);
  if (experience.ResourceManifest)
    for (const auto& [group, list] : experience.ResourceManifest->Resources)
      if (group == name && list) return *list;
  throw std::invalid_argument(std::string("The experience has no media of type ") + name);
}

const std::vector<EditorPlaceholder>& EditorPlaceholders() {
  // Built on the first call and kept, so the returned reference stays valid. The image file serves
  // two ids, "_emptyImage" and "_emptySlideshow-0", the latter being the first slide of the empty
  // slide show.
  static const std::vector<EditorPlaceholder> list = {
      {"placeholder_image.png", {EmptyImage, GetSlideMediaId(EmptySlideshow, 0)}},
      {"placeholder_video.mp4", {EmptyVideo}},
      {"placeholder_video360.mp4", {EmptyVideo360}},
      {"default_gradient.png", {DefaultGradient}},
  };
  return list;
}

std::string EditorFolder() { return StorageHelper::Root() + "/Editor"; }
std::string PackagedEditorFolder() { return (engine::Resources::Root() / "Editor").string(); }

void InitializeEmptyMedias(std::map<std::string, std::string>& mediaLocalPaths) {
  for (const auto& p : EditorPlaceholders()) {
    std::string target = EditorFolder() + "/" + p.fileName;
    // The copy comes before the map entries, so when it throws, the ids of this placeholder are
    // not entered, while those of earlier ones stay.
    CopyDefaultMediaIfNeeded(PackagedEditorFolder() + "/" + p.fileName, target);
    for (const auto& id : p.mediaIds) mediaLocalPaths[id] = target;
  }
}

void CopyDefaultMediaIfNeeded(const std::string& sourcePath, const std::string& targetPath) {
  // An existing target is kept even when the packaged file differs from it.
  if (fs::exists(targetPath)) return;
  auto bytes = AtomicFile::ReadAllBytes(sourcePath);
  fs::path parent = fs::path(targetPath).parent_path();
  // A bare file name has an empty parent, which is no folder to create.
  if (!parent.empty()) fs::create_directories(parent);
  // The result can be ignored: if another writer created the target since the test above,
  // CreateNew leaves that file alone and a target exists either way.
  AtomicFile::CreateNew(targetPath, bytes);
}

std::string UrlEncode(const std::string& text, bool form) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a UTF-8 character becomes several escapes: "é" gives "%C3%A9". The
  // unsigned type matters, since a negative char would index outside the hex table.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else if (c == ' ' && form) {
      out += '+';
    } else {
      out += '%';
      // High half first, then low half: "/" is 0x2F, so 2 and 15 give "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Copies the format in a single pass, so braces inside an inserted argument are not expanded
// again. With two arguments "{1}/{2}" becomes the second argument followed by "/{2}", because an
// index without an argument stays as text; so do "{}" and "{x}".
std::string FormatIndexed(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '{') {
      size_t close = format.find('}', i);
      if (close != std::string::npos && close > i + 1) {
        int n = -1;
        auto [p, ec] = std::from_chars(format.data() + i + 1, format.data() + close, n);
        // The number must fill the whole space between the braces; "{0:x}" stops at the colon and
        // is therefore copied as plain text.
        if (ec == std::errc() && p == format.data() + close && n >= 0 && static_cast<size_t>(n) < args.size()) {
          out += args[static_cast<size_t>(n)];
          // Lands on the closing brace, and the loop's own step then moves past it.
          i = close;
          continue;
        }
      }
    }
    out += format[i];
  }
  return out;
}

namespace {
// The order fixes the format's numbers: {0} experience id, {1} type name, {2} the word "Main", {3}
// resource name. An unknown type or a missing name fills its place with "".
std::vector<std::string> MediaArgs(const std::string& experienceId, const model::Resource& resource) {
  auto type = resource.ParsedType();
  std::string typeName = type ? model::ResourceTypeName(*type) : "";
  // "%20" for a blank: the classroom form puts the name in the path, where "+" stays a "+".
  return {UrlEncode(experienceId, false), UrlEncode(typeName, false), "Main", UrlEncode(resource.Name.value_or(""), false)};
}
}  // namespace

// The type picks the tail: a sound gets "_quality_SD.mp3", slide 2 of a slide show gets
// "_slideIndex_2" without an ending, and a 3D object gets no tail. The slide index is ignored for
// other types than a slide show.
std::string GetClassroomUrl(const std::string& mediaFormat, const std::string& experienceId, const model::Resource& resource,
                            int slideIndex) {
  auto type = resource.ParsedType();
  std::string ending = ".jpg";
  // An empty optional equals no type, so a resource of unknown type falls through to ".jpg".
  if (type == model::ResourceType::Sound) ending = ".mp3";
  else if (type == model::ResourceType::Video2D || type == model::ResourceType::Video360) ending = ".mp4";
  std::string base = FormatIndexed(mediaFormat, MediaArgs(experienceId, resource));
  if (type == model::ResourceType::Object3D) return base;
  if (type == model::ResourceType::Slideshow) return base + "_slideIndex_" + std::to_string(slideIndex);
  return base + "_quality_SD" + ending;
}

std::optional<std::string> GetServerUrl(const std::string& mediaFormat, const std::string& experienceId, bool isDistributed,
                                        const model::Resource& resource, const ManifestDownloadLinks* downloadLinks,
                                        int slideIndex) {
  if (!isDistributed) {
    auto type = resource.ParsedType();
    if (!type || static_cast<int>(*type) > 7) return std::nullopt;
    std::string url = FormatIndexed(mediaFormat, MediaArgs(experienceId, resource));
    // An index of -1 stands for the resource itself rather than one slide. The "&" relies on the
    // format already having opened a query with "?".
    if (slideIndex != -1) url += "&slideIndex=" + std::to_string(slideIndex);
    return url;
  }
  // Links that are absent altogether give the same "" as a resource that is not listed.
  if (!downloadLinks || !downloadLinks->DownloadLinks) return std::string();
  auto id = resource.Id();
  for (const auto& link : *downloadLinks->DownloadLinks) {
    if (link.ResourceId != id) continue;
    // The first entry with a matching id decides, and later ones with the same id are not tried.
    // With slides 0 and 1 listed, a request for slide 2 ends in "".
    if (slideIndex == -1) return link.MainDownloadUrl.value_or("");
    if (!link.SlideDownloadUrls) return std::string();
    for (const auto& slide : *link.SlideDownloadUrls)
      if (slide.SlideIndex == slideIndex) return slide.DownloadUrl.value_or("");
    return std::string();
  }
  return std::string();
}

namespace {
bool IsClassroom() {
  auto settings = app::Config::settings();
  // Without settings the context counts as not classroom.
  return settings && settings->IsClassroomContext();
}
}  // namespace

std::optional<std::string> GetContextualizedUrl(const std::string& experienceId, bool isDistributed,
                                                const model::Resource& resource,
                                                const ManifestDownloadLinks* downloadLinks, int slideIndex) {
  // Read once, so that the format and the function filling it belong to the same context even if
  // the settings change meanwhile. In a classroom the distribution flag and the download links
  // play no part.
  bool classroom = IsClassroom();
  std::string format = identity::ServerUrls::GetUrlFormat(identity::ApiUrl::GetMedia, classroom);
  if (classroom) return GetClassroomUrl(format, experienceId, resource, slideIndex);
  return GetServerUrl(format, experienceId, isDistributed, resource, downloadLinks, slideIndex);
}

std::string GetGradientUrl(const std::string& experienceId, const std::string& color1, const std::string& color2) {
  bool classroom = IsClassroom();
  return FormatGradientUrl(identity::ServerUrls::GetUrlFormat(identity::ApiUrl::GetGradient, classroom), classroom,
                           experienceId, color1, color2);
}

// The two contexts number their values differently. The classroom format takes the id as {0} and
// the colours as {1} and {2} without hashes, "#999999" becoming "999999"; the other takes only the
// colours, as {0} and {1}, with the hash escaped as "%23999999".
std::string FormatGradientUrl(const std::string& gradientFormat, bool classroom, const std::string& experienceId,
                              const std::string& color1, const std::string& color2) {
  if (classroom)
    return FormatIndexed(gradientFormat, {UrlEncode(experienceId, false), UrlEncode(TrimLeadingHashes(color1), false),
                                          UrlEncode(TrimLeadingHashes(color2), false)});
  return FormatIndexed(gradientFormat, {UrlEncode(color1, false), UrlEncode(color2, false)});
}

}  // namespace content::MediaHelper

namespace content::MediaHelper {

std::optional<std::string> GetThumbnailUrl(const std::string& host, const std::string& thumbnailPath) {
  // The size test must come first, since the second character is read here. A path starting with
  // "//" is refused because URL rules read what follows as a host name.
  if (host.empty() || thumbnailPath.size() < 2 || thumbnailPath[0] != '/' || thumbnailPath[1] == '/') return std::nullopt;
  for (const unsigned char c : thumbnailPath)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  // No step out of the host's own folder either (a classroom host is a folder).
  size_t start = 1;
  // Takes the path one part at a time: "/a/../b" gives "a", then "..", and is refused. The limit
  // includes the size itself, so a closing "/" yields one last empty part, for which substr is
  // still valid.
  while (start <= thumbnailPath.size()) {
    size_t end = thumbnailPath.find_first_of("/?#", start);
    if (end == std::string::npos) end = thumbnailPath.size();
    const std::string part = thumbnailPath.substr(start, end - start);
    if (part == ".." || part == "." || part == "%2e%2e" || part == "%2E%2E") return std::nullopt;
    if (end < thumbnailPath.size() && thumbnailPath[end] != '/') break;  // the query is no path
    start = end + 1;
  }
  // The path brings its own "/", so those at the end of the host are dropped to avoid a double
  // one.
  std::string base = host;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + thumbnailPath;
}

}  // namespace content::MediaHelper
