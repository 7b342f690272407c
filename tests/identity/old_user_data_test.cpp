// The stored user of earlier versions ("user.json"), read for the start-up migration.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/storage/StorageHelper.h"
#include "engine/json/JsonException.h"
#include "identity/OldUserData.h"
#include "identity/StoredIdentity.h"

namespace {

namespace SH = content::StorageHelper;

// Takes the old user file through its states in one test, from absent to JSON null, malformed,
// complete and deleted, and checks what the reader gives for each.
class OldUser : public content_test::DataFolderFixture {};

TEST_F(OldUser, ReadsTheLegacyUserWithItsExtraMembers) {
  EXPECT_FALSE(SH::ReadOldStoredUser());
  const std::string path = SH::OldUserPath();
  // A file holding null counts as no user, like a missing file, while malformed text throws and is
  // not taken for an absent user.
  content_test::WriteFile(path, "null");
  EXPECT_FALSE(SH::ReadOldStoredUser());
  content_test::WriteFile(path, "{broken");
  EXPECT_THROW(SH::ReadOldStoredUser(), engine::json::JsonException);
  content_test::WriteFile(path, R"({"Id":"u1","AccessToken":"a","ExpiresInV2":"01:00:00","TrackedUser":"t",)"
                                R"("AuthenticatedUser":"au","Roles":{"w1":["admin","viewer"]},"Groups":{"w1":"First"},)"
                                R"("GroupRights":{"w1":["experiences/read"]},"Experiences":[]})");
  auto old = SH::ReadOldStoredUser();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Id, "u1");
  // The value stored under "ExpiresInV2" lands in ExpiresIn: "01:00:00" is one hour, 3600 seconds.
  EXPECT_EQ(old->ExpiresIn, engine::json::TimeSpan::FromSeconds(3600));
  EXPECT_EQ(old->TrackedUser, "t");
  EXPECT_EQ(old->AuthenticatedUser, "au");
  EXPECT_EQ(old->Roles["w1"], (std::vector<std::string>{"admin", "viewer"}));
  EXPECT_EQ(old->Groups["w1"], "First");
  ASSERT_TRUE(old->GroupRights);
  // The stored text "experiences/read" becomes the enum value Read.
  EXPECT_EQ(old->GroupRights->at("w1"), std::vector<identity::WorkspaceRights>{identity::WorkspaceRights::Read});
  EXPECT_TRUE(old->Experiences.empty());
  SH::DeleteOldUserData();
  EXPECT_FALSE(SH::ReadOldStoredUser());
}

}  // namespace
