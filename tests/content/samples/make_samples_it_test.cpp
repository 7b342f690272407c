// The bundled packages in resources/packages are what scripts/make-samples makes from the sources
// in resources/samples-src: run it into a temporary folder and compare the archives entry by
// entry (names, sizes, CRCs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(MakeSamples, TheCommittedPackagesAreWhatTheScriptMakes) {
  const fs::path source(MORVEL_SOURCE_DIR);
  const fs::path out = fs::temp_directory_path() / ("morvel-make-samples-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string make = "'" + (source / "scripts/make-samples").string() + "' --out '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  int archives = 0;
  for (const auto& committed : fs::directory_iterator(source / "resources/packages")) {
    if (committed.path().extension() != ".zip") continue;
    ++archives;
    const fs::path made = out / committed.path().filename();
    ASSERT_TRUE(fs::exists(made)) << made << " is not made by the script any more";
    const std::string compare = "zipcmp -q '" + committed.path().string() + "' '" + made.string() + "'";
    EXPECT_EQ(std::system(compare.c_str()), 0)
        << committed.path().filename() << " differs from the script's output: run scripts/make-samples";
  }
  EXPECT_EQ(archives, 2);
  for (const auto& made : fs::directory_iterator(out))
    EXPECT_TRUE(fs::exists(source / "resources/packages" / made.path().filename()))
        << made.path().filename() << " is made but not committed";
  fs::remove_all(out);
}

}  // namespace
