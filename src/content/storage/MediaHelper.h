#pragma once
// Names every media file an experience keeps on the device and every address a media file is
// fetched from. Local paths (E = the experiences folder, D = <id> or <id>_<lang>):
//
//   E/D/<type name>/<media id>.<ext>       a media file ("._<ext>" in the hidden form)
//   E/D/Slideshow/<media id>/              a slide show: <index>.jpg files and "slideCount"
//   E/D/Gradient/<colour1><colour2>.png    a void world's gradient picture
//   E/<id>/Thumbnails/<media id>.jpg       the editor's media thumbnails (no language)
//   <home pictures>/<id>._jpg              the home-page picture
//
// Ids, languages, media ids and scene ids must be safe names and colours "#" with hex digits
// (UnsafePathException otherwise, before any folder is made).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/storage/ManifestDownloadLinks.h"
#include "model/Resource.h"

namespace model {
class ExperienceEssentials;
}

namespace content::MediaHelper {

// The file extension of a type ("" for a slide show and for ExperienceScene and above).
const char* Extension(model::ResourceType type);
// "._" when hidden, else ".".
inline const char* ExtensionPrefix(bool useHiddenFileExtension) { return useHiddenFileExtension ? "._" : "."; }

std::string GetExpLangDirectory(const std::string& experienceId, const std::string& language);
std::string GetSlideMediaId(const std::string& slideName, int slideIndex);
std::string GetGradientMediaId(const std::string& color1, const std::string& color2);
inline const std::string DefaultGradient = "#999999-#DCDCDC";
// The editor's stand-ins for a tag or scene without media (see EditorPlaceholders).
inline const std::string EmptyImage = "_emptyImage";
inline const std::string EmptyVideo = "_emptyVideo";
inline const std::string EmptySlideshow = "_emptySlideshow";
inline const std::string EmptyVideo360 = "_emptyVideo360";

// The resource's parsed type and Name; std::invalid_argument for a resource without a known type.
std::string GetLocalPath(const std::string& experienceId, const std::string& language, const model::Resource& mediaResource,
                         bool useHiddenFileExtension);
// Creates the type folder when missing.
std::string GetLocalPath(const std::string& experienceId, const std::string& language, model::ResourceType type,
                         const std::string& mediaId, bool useHiddenFileExtension);
std::string GetLocalPathSlideImage(const std::string& slideDirectory, int slideIndex, bool useHiddenFileExtension);
std::string GetLocalPathSlideCount(const std::string& experienceId, const std::string& language, const std::string& mediaId);
std::string GetLocalPathGradient(const std::string& experienceId, const std::string& language, const std::string& color1,
                                 const std::string& color2, bool useHiddenFileExtension);
std::string GetLocalPathHeatmap(const std::string& experienceId, const std::string& language, const std::string& sceneId);
std::string GetLocalMediaThumbnailPath(const std::string& experienceId, const std::string& mediaId);
// The same in two halves: the experience's thumbnail folder (made when missing), and a media's
// file in it (the id checked as a file name).
std::string GetLocalMediaThumbnailFolder(const std::string& experienceId);
std::string LocalMediaThumbnailPathIn(const std::string& folder, const std::string& mediaId);
std::string GetThumbnailPath(const std::string& experienceId);

// The number in the slide show's "slideCount" file; throws when it is missing or not a number.
int GetLocalSlideCount(const std::string& experienceId, const std::string& language, const std::string& mediaId);

// The resources of one type's group of a document; std::invalid_argument when it has no such group.
std::vector<std::shared_ptr<model::Resource>> ListMediaOfType(const model::ExperienceEssentials& experience,
                                                              model::ResourceType type);

// The editor's placeholder media, copied once from the packaged "Editor" assets into the data
// folder's "Editor" folder, and the media ids that map to them.
struct EditorPlaceholder {
  const char* fileName;
  std::vector<std::string> mediaIds;
};
const std::vector<EditorPlaceholder>& EditorPlaceholders();
std::string EditorFolder();          // data folder + "/Editor"
std::string PackagedEditorFolder();  // resources + "/Editor"
void InitializeEmptyMedias(std::map<std::string, std::string>& mediaLocalPaths);
// Copies sourcePath to targetPath unless the target exists (written atomically).
void CopyDefaultMediaIfNeeded(const std::string& sourcePath, const std::string& targetPath);

// Addresses. urlFormat is the path table's format for the operation (GetMedia or
// GetGradient) in the current context; every value placed in it is percent-escaped.
std::string GetClassroomUrl(const std::string& mediaFormat, const std::string& experienceId,
                            const model::Resource& resource, int slideIndex);
// None when the resource has no type of value 7 or less (without distribution); "" when
// distributed links hold no link for it.
std::optional<std::string> GetServerUrl(const std::string& mediaFormat, const std::string& experienceId, bool isDistributed,
                                        const model::Resource& resource, const ManifestDownloadLinks* downloadLinks,
                                        int slideIndex);
std::optional<std::string> GetContextualizedUrl(const std::string& experienceId, bool isDistributed,
                                                const model::Resource& resource,
                                                const ManifestDownloadLinks* downloadLinks, int slideIndex);
std::string GetGradientUrl(const std::string& experienceId, const std::string& color1, const std::string& color2);
// The address of an experience's home picture on the configured host: the catalogue's path must
// be a plain absolute path ("/..."), so the request (and its bearer token) can only go to that
// host. None for any other path.
std::optional<std::string> GetThumbnailUrl(const std::string& host, const std::string& thumbnailPath);
std::string FormatGradientUrl(const std::string& gradientFormat, bool classroom, const std::string& experienceId,
                              const std::string& color1, const std::string& color2);

// Percent-escapes everything but unreserved characters (form encoding: " " gives "+").
std::string UrlEncode(const std::string& text, bool form = true);
// Replaces "{0}", "{1}"... with the arguments.
std::string FormatIndexed(const std::string& format, const std::vector<std::string>& args);

}  // namespace content::MediaHelper
