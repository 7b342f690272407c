// Media paths on the device and the addresses media are fetched from.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "model/DocumentJson.h"

namespace {

using namespace content;
using content_test::DataFolderFixture;
using content_test::WriteFile;
using model::ResourceType;
namespace fs = std::filesystem;
namespace MH = content::MediaHelper;
namespace SH = content::StorageHelper;

using MediaPathsTest = DataFolderFixture;

// The type is given as text, as in a document, so a test can also name one that does not exist and
// see it refused later. A null id leaves the id unset; of the cases here, only the manifest
// lookups set one.
model::Resource MakeResource(const char* type, const char* name, const char* id = nullptr) {
  model::Resource r;
  r.set_Type(std::string(type));
  r.Name = name;
  if (id) r.set_Id(std::string(id));
  return r;
}

// A path is built from the id, an underscore and the language, then the type, the name and its
// extension. Without a language the underscore goes too, giving /e1/. A slide show yields a folder
// ending in a slash, and an experience scene has no extension.
TEST_F(MediaPathsTest, LocalPathsPerTypeAndTheirFolders) {
  const std::string e = SH::ExperiencesDirectory();
  struct Case {
    std::string id, lang;
    ResourceType type;
    // The hidden form puts an underscore after the dot, so m1.mp4 becomes m1._mp4.
    bool hidden;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"e1", "fr", ResourceType::Video360, true, e + "/e1_fr/Video360/m1._mp4"},
      {"e1", "fr", ResourceType::Video360, false, e + "/e1_fr/Video360/m1.mp4"},
      {"e1", "fr", ResourceType::Slideshow, true, e + "/e1_fr/Slideshow/m1/"},
      {"e1", "", ResourceType::Pic2D, false, e + "/e1/Pic2D/m1.png"},
      {"e1", "", ResourceType::Pic360, true, e + "/e1/Pic360/m1._jpg"},
      {"e1", "en", ResourceType::Sound, true, e + "/e1_en/Sound/m1._mp3"},
      {"e1", "en", ResourceType::Video2D, false, e + "/e1_en/Video2D/m1.mp4"},
      {"e1", "en", ResourceType::Object3D, true, e + "/e1_en/Object3D/m1._glb"},
      {"e1", "en", ResourceType::Gesture, true, e + "/e1_en/Gesture/m1._json"},
      {"e1", "en", ResourceType::ExperienceScene, true, e + "/e1_en/ExperienceScene/m1"},
  };
  for (const auto& c : cases) {
    // This call has to come before the folder check below, because GetLocalPath creates the parent
    // folder as a side effect.
    EXPECT_EQ(MH::GetLocalPath(c.id, c.lang, c.type, "m1", c.hidden), c.expected);
    std::string file = c.expected;
    if (file.back() == '/') file.pop_back();  // a slide show is a folder inside the type folder
    EXPECT_TRUE(fs::is_directory(fs::path(file).parent_path())) << c.expected;
  }
  EXPECT_EQ(MH::GetLocalPath("e1", "fr", MakeResource("Video360", "m1"), true), e + "/e1_fr/Video360/m1._mp4");
  // An unknown type name gets past MakeResource and is refused only when a path is asked for.
  EXPECT_THROW(MH::GetLocalPath("e1", "fr", MakeResource("NoSuchType", "m1"), true), std::invalid_argument);

  const std::string slides = MH::GetLocalPath("e1", "fr", ResourceType::Slideshow, "s", true);
  // The slide show path already ends in a slash, so the index and extension follow it directly;
  // indexes start at 0.
  EXPECT_EQ(MH::GetLocalPathSlideImage(slides, 3, true), e + "/e1_fr/Slideshow/s/3._jpg");
  EXPECT_EQ(MH::GetLocalPathSlideImage(slides, 0, false), e + "/e1_fr/Slideshow/s/0.jpg");
  // A heat map is stored among the Pic2D files as "heatmap" directly followed by the scene id, so
  // s1 gives heatmaps1.
  EXPECT_EQ(MH::GetLocalPathHeatmap("e1", "fr", "s1"), e + "/e1_fr/Pic2D/heatmaps1._png");
  // The file name joins the two colours with nothing between them and keeps both "#" signs.
  EXPECT_EQ(MH::GetLocalPathGradient("e1", "fr", "#999999", "#DCDCDC", true), e + "/e1_fr/Gradient/#999999#DCDCDC._png");
  EXPECT_EQ(MH::GetGradientMediaId("#999999", "#DCDCDC"), MH::DefaultGradient);
  EXPECT_EQ(MH::GetSlideMediaId("slides", 2), "slides-2");
  // This path takes no language, so the thumbnails lie in the folder named by the id alone.
  EXPECT_EQ(MH::GetLocalMediaThumbnailPath("e1", "m1"), e + "/e1/Thumbnails/m1.jpg");
  EXPECT_EQ(MH::GetThumbnailPath("e1"), SH::ThumbnailsDirectory() + "e1._jpg");
  EXPECT_FALSE(fs::exists(SH::ThumbnailsDirectory())) << "the home picture path creates nothing";
}

TEST_F(MediaPathsTest, SlideCountIsReadFromItsFile) {
  // With no count file stored the call throws; it does not answer 0.
  EXPECT_ANY_THROW(MH::GetLocalSlideCount("e1", "fr", "s"));
  // The line break after the number is accepted, and the result is 12.
  WriteFile(MH::GetLocalPathSlideCount("e1", "fr", "s"), "12\n");
  EXPECT_EQ(MH::GetLocalSlideCount("e1", "fr", "s"), 12);
  EXPECT_TRUE(fs::exists(SH::ExperiencesDirectory() + "/e1_fr/Slideshow/s/slideCount"));
  // Text that does not start with a number gives invalid_argument, a different case from the
  // missing file above.
  WriteFile(MH::GetLocalPathSlideCount("e1", "fr", "s"), "twelve");
  EXPECT_THROW(MH::GetLocalSlideCount("e1", "fr", "s"), std::invalid_argument);
}

TEST_F(MediaPathsTest, PlaceholdersAreCopiedOnceAndNeverOverwritten) {
  const fs::path source = tmp / "packaged" / "placeholder_image.png";
  WriteFile(source, "packaged");
  const std::string target = MH::EditorFolder() + "/placeholder_image.png";
  MH::CopyDefaultMediaIfNeeded(source.string(), target);
  EXPECT_EQ(content_test::ReadFile(target), "packaged");
  // Changing the source makes a second copy visible: the target would then read "changed".
  WriteFile(source, "changed");
  MH::CopyDefaultMediaIfNeeded(source.string(), target);
  EXPECT_EQ(content_test::ReadFile(target), "packaged");
  // The target does not exist yet, so a copy is really attempted and the missing source is an
  // error.
  EXPECT_ANY_THROW(MH::CopyDefaultMediaIfNeeded((tmp / "missing").string(), MH::EditorFolder() + "/other.png"));

  std::vector<std::string> ids;
  // The ids are gathered in list order and compared in that order, so moving a placeholder breaks
  // the test as much as renaming one.
  for (const auto& p : MH::EditorPlaceholders())
    for (const auto& id : p.mediaIds) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"_emptyImage", "_emptySlideshow-0", "_emptyVideo", "_emptyVideo360",
                                           "#999999-#DCDCDC"}));
}

TEST(MediaAddressTest, ClassroomAndServerForms) {
  // The placeholders stand for id, type, element and name, in the order of their numbers, but the
  // template puts the name before the element. The element comes last here, so whatever is added
  // to "Main" closes the address: quality and extension for pictures, video and sound, the index
  // for a slide, nothing for a 3D object.
  const std::string media = "http://h/experiences/{0}/Resource/{1}_name_{3}_element_{2}";
  EXPECT_EQ(MH::GetClassroomUrl(media, "e1", MakeResource("Pic360", "p"), -1),
            "http://h/experiences/e1/Resource/Pic360_name_p_element_Main_quality_SD.jpg");
  EXPECT_EQ(MH::GetClassroomUrl(media, "e1", MakeResource("Video2D", "v"), -1),
            "http://h/experiences/e1/Resource/Video2D_name_v_element_Main_quality_SD.mp4");
  EXPECT_EQ(MH::GetClassroomUrl(media, "e1", MakeResource("Sound", "s"), -1),
            "http://h/experiences/e1/Resource/Sound_name_s_element_Main_quality_SD.mp3");
  EXPECT_EQ(MH::GetClassroomUrl(media, "e1", MakeResource("Slideshow", "s"), 3),
            "http://h/experiences/e1/Resource/Slideshow_name_s_element_Main_slideIndex_3");
  EXPECT_EQ(MH::GetClassroomUrl(media, "e1", MakeResource("Object3D", "o"), -1),
            "http://h/experiences/e1/Resource/Object3D_name_o_element_Main");

  const std::string server = "https://s/api/Get?experienceId={0}&type={1}&element={2}&name={3}";
  // Slide 2 adds a parameter at the end of the address; -1 stands for no particular slide and adds
  // nothing.
  EXPECT_EQ(MH::GetServerUrl(server, "e1", false, MakeResource("Slideshow", "s"), nullptr, 2),
            "https://s/api/Get?experienceId=e1&type=Slideshow&element=Main&name=s&slideIndex=2");
  EXPECT_EQ(MH::GetServerUrl(server, "e1", false, MakeResource("Pic2D", "a&b=c"), nullptr, -1),
            "https://s/api/Get?experienceId=e1&type=Pic2D&element=Main&name=a%26b%3Dc")
      << "values never add parameters of their own";
  // A scene has no server address at all, which is reported as nullopt. A manifest without a
  // matching link gives an empty string instead, so callers have to tell the two apart.
  EXPECT_EQ(MH::GetServerUrl(server, "e1", false, MakeResource("ExperienceScene", "x"), nullptr, -1), std::nullopt);

  ManifestDownloadLinks links = engine::json::Read<ManifestDownloadLinks>(
      R"({"DownloadLinks":[{"ResourceId":"r1","MainDownloadUrl":"https://cdn/r1",
          "SlideDownloadUrls":[{"SlideIndex":0,"DownloadUrl":"https://cdn/r1/0"},{"SlideIndex":1,"DownloadUrl":"https://cdn/r1/1"}]}]})");
  // With the flag set, the address comes from the manifest entry whose ResourceId equals the
  // resource's id, and the template is not used. Index -1 picks the main address and 1 the slide
  // with that SlideIndex.
  EXPECT_EQ(MH::GetServerUrl(server, "e1", true, MakeResource("Slideshow", "n", "r1"), &links, -1), "https://cdn/r1");
  EXPECT_EQ(MH::GetServerUrl(server, "e1", true, MakeResource("Slideshow", "n", "r1"), &links, 1), "https://cdn/r1/1");
  // The entry has slides 0 and 1 only. Index 5 gives an empty string and does not fall back to the
  // main address.
  EXPECT_EQ(MH::GetServerUrl(server, "e1", true, MakeResource("Slideshow", "n", "r1"), &links, 5), "");
  EXPECT_EQ(MH::GetServerUrl(server, "e1", true, MakeResource("Pic2D", "n", "r2"), &links, -1), "");
  // A null manifest gives the same answer as one that lacks the resource.
  EXPECT_EQ(MH::GetServerUrl(server, "e1", true, MakeResource("Pic2D", "n", "r2"), nullptr, -1), "");

  // The server form has the colours as {0} and {1} and escapes "#" as %23, since a bare "#" would
  // start the fragment and cut off the rest of the query.
  EXPECT_EQ(MH::FormatGradientUrl("https://s/Resource/GetGradientImage?color1={0}&color2={1}", false, "e1", "#999999",
                                  "#DCDCDC"),
            "https://s/Resource/GetGradientImage?color1=%23999999&color2=%23DCDCDC");
  // In the classroom form {0} is the experience id and the colours move on to {1} and {2}. Each
  // "#" is dropped, so even "##DCDCDC" ends up as DCDCDC.
  EXPECT_EQ(MH::FormatGradientUrl("http://h/experiences/{0}/Resource/GetGradientImage_color1_{1}_color2_{2}.jpg", true,
                                  "e1", "#999999", "##DCDCDC"),
            "http://h/experiences/e1/Resource/GetGradientImage_color1_999999_color2_DCDCDC.jpg");
}

TEST(MediaAddressTest, MediaOfOneType) {
  auto doc = engine::json::Read<model::ExperienceEssentials>(
      R"({"experience":{"id":"e"},"resourceManifest":{"resources":{
        "Pic2D":[{"Name":"a","SizeInBytes":1,"Hash":null,"DurationInMs":0},{"Name":"b","SizeInBytes":1,"Hash":null,"DurationInMs":0}],
        "Sound":null}}})");
  auto pics = MH::ListMediaOfType(doc, ResourceType::Pic2D);
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[1]->Name, "b");
  // A type whose list is null and a type missing from the manifest are treated alike: both throw,
  // and no empty list is returned.
  EXPECT_THROW(MH::ListMediaOfType(doc, ResourceType::Sound), std::invalid_argument);
  EXPECT_THROW(MH::ListMediaOfType(doc, ResourceType::Video360), std::invalid_argument);
}

TEST(MediaAddressTest, AThumbnailGoesOnlyToTheConfiguredHost) {
  struct Case {
    const char* host;
    const char* path;
    // Nullopt means that host and path must not be joined.
    std::optional<std::string> url;
  };
  // The path has to begin with exactly one slash. Simple joining would let "@" turn the configured
  // host into a user name, a leading dot extend the host name, and a double slash or a backslash
  // introduce another host. A space, a step up with "..", an empty path and an empty host are
  // refused as well. A slash at the end of the host is merged with the one that starts the path.
  const Case cases[] = {
      {"https://api.example", "/thumbs/e1.png", "https://api.example/thumbs/e1.png"},
      {"https://class.example:8080/", "/thumbs/e1.png?v=2", "https://class.example:8080/thumbs/e1.png?v=2"},
      {"https://api.example", "@evil.example/x.png", std::nullopt},
      {"https://api.example", ".evil.example/x.png", std::nullopt},
      {"https://api.example", "//evil.example/x.png", std::nullopt},
      {"https://api.example", "https://evil.example/x.png", std::nullopt},
      {"https://api.example", "/\\evil.example/x.png", std::nullopt},
      {"https://api.example", "/a b.png", std::nullopt},
      {"https://class.example/", "/../other/x.png", std::nullopt},
      {"https://api.example", "", std::nullopt},
      {"", "/thumbs/e1.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " + " + c.path);
    EXPECT_EQ(content::MediaHelper::GetThumbnailUrl(c.host, c.path), c.url);
  }
}

}  // namespace
