// The registered device against the fake authorization server: registration fetches its
// workspaces, rights, experiences and information; the stored device comes back at the next
// start; renewal runs once for concurrent requests, logs the device out on invalid_grant and
// pauses after repeated failures; the renewal and push schedules on the engine's clock.
#include <gtest/gtest.h>

#include "content/storage/StorageHelper.h"
#include "identity/DeviceFixture.h"
#include "identity/IdentityHelper.h"
#include "identity/PushDeviceInformationScheduler.h"

namespace identity_test {

namespace {

using identity::WorkspaceRights;

// These tests move two clocks separately. Token age is measured against the wall clock `now`,
// which a test sets by hand, while Seconds advances the engine's time, on which scheduled runs and
// pauses depend. A scheduled renewal therefore needs both moved.
class DeviceManagerIt : public DeviceFixture {};

TEST_F(DeviceManagerIt, RegistrationFetchesAccessesAndInformationAndStoresTheDevice) {
  // Together with w1, which the fake already has, and w0 below, this makes three workspaces. Only
  // w2 grants reading drafts, so its draft e3 must reach the catalogue while the draft e2 in w0
  // must not.
  web.authorization().AddWorkspace({.id = "w2",
                                    .name = "Drafts",
                                    .rights = {{"experiences/read", true}, {"experiences/read-draft", true}},
                                    .experiences = nlohmann::json::array({ListedExperience("e3", "w2", true)}).dump()});
  web.authorization().SetDevice("dev-9", "Headset 9", "org-7", "Acme Training", "2.00:00:00");
  // w1: a published experience and a draft the device may not read.
  web.authorization().AddWorkspace({.id = "w0", .name = "Mixed", .experiences = nlohmann::json::array(
      {ListedExperience("e1", "w0", false), ListedExperience("e2", "w0", true)}).dump()});
  ASSERT_TRUE(Register());
  EXPECT_TRUE(manager->IsRegistered());
  EXPECT_EQ(manager->DeviceId(), "dev-9");
  EXPECT_EQ(manager->DeviceDisplayName(), "Headset 9");
  EXPECT_EQ(manager->DeviceParentOrganizationId(), "org-7");
  EXPECT_EQ(manager->ParentOrganizationDisplayName(), "Acme Training");
  const auto names = manager->GetWorkspaceNames();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 3u);
  EXPECT_TRUE(manager->Can(WorkspaceRights::ReadDraft, "w2"));
  EXPECT_FALSE(manager->Can(WorkspaceRights::ReadDraft, "w0"));
  EXPECT_TRUE(manager->Can(WorkspaceRights::Read, "w1"));
  // An unknown workspace answers false instead of throwing.
  EXPECT_FALSE(manager->Can(WorkspaceRights::Read, "nowhere"));
  // Drafts only where the device may read them.
  EXPECT_EQ(CatalogueIds(), (std::vector<std::string>{"e1", "e3"}));
  // The rights request names every right and the workspaces in the server's order.
  const auto batched = web.RequestsTo("/api/user/BatchedCanMultiple");
  // One request covers all three workspaces, not one request for each.
  ASSERT_EQ(batched.size(), 1u);
  const auto body = nlohmann::json::parse(batched[0].body);
  EXPECT_EQ(body["rightIds"], nlohmann::json::array({"experiences/manage", "experiences/read", "experiences/read-draft"}));
  EXPECT_EQ(body["resourceIds"], nlohmann::json::array({"w1", "w2", "w0"}));
  EXPECT_EQ(pushRegistrations, 1);
  EXPECT_TRUE(scheduler->IsInvoking());
  // Offline access: the token's retrieval plus the policy's two days.
  // With no shell online, access rests on the offline policy.
  EXPECT_TRUE(manager->CanAccessWorkspacesOffline());
  EXPECT_TRUE(identity::IdentityHelper::HasAnyAccess(nullptr, manager.get()));
  // The policy allows 2 days, or 48 hours, so 49 hours is just past it. The clock is set back
  // afterwards so that the restart below happens within the allowed time.
  now += std::chrono::hours(49);
  EXPECT_FALSE(manager->CanAccessWorkspacesOffline());
  EXPECT_FALSE(identity::IdentityHelper::HasAnyAccess(nullptr, manager.get()));
  now -= std::chrono::hours(49);

  // The next start: the stored device with its rights, even when the server is down.
  web.authorization().SetMeStatus(500);
  // A second manager shares nothing in memory with the first, so what it reports after loading
  // comes from the store. The server error set above would have made a new registration fail.
  identity::DeviceManager next(nullptr);
  Await(next.TryLoadStoredDevice());
  EXPECT_EQ(next.DeviceId(), "dev-9");
  EXPECT_EQ(next.ParentOrganizationDisplayName(), "Acme Training");
  EXPECT_TRUE(next.Can(WorkspaceRights::ReadDraft, "w2"));
  // Stored dates keep 100 ns steps.
  EXPECT_LT(std::chrono::abs(*next.TokenExpirationDate() - *manager->TokenExpirationDate()), std::chrono::microseconds(1));
  EXPECT_EQ(*next.GetWorkspaceNames(), *names);
}

TEST_F(DeviceManagerIt, FailedFetchAtRegistrationLogsOutWithoutMessage) {
  web.authorization().SetMeStatus(500);
  EXPECT_FALSE(Register());
  EXPECT_FALSE(manager->IsRegistered());
  EXPECT_FALSE(content::StorageHelper::ReadStoredDevice());
  // Exactly one logout reached the shell, carrying an empty message. The stored device is gone
  // too, so a half-finished registration cannot come back at the next start.
  ASSERT_EQ(mainStates.size(), 1u);
  EXPECT_FALSE(mainStates[0]);
}

TEST_F(DeviceManagerIt, NoWorkspacesMeansNoRightsRequest) {
  web.authorization().ClearWorkspaces();
  ASSERT_TRUE(Register());
  EXPECT_TRUE(web.RequestsTo("/api/user/BatchedCanMultiple").empty());
  // The names are present but empty: the list was fetched and holds nothing. Being registered
  // alone does not count as access.
  EXPECT_TRUE(manager->GetWorkspaceNames()->empty());
  EXPECT_FALSE(identity::IdentityHelper::HasAnyAccess(nullptr, manager.get()));
}

TEST_F(DeviceManagerIt, ConcurrentRequestsAtRenewalTimeCauseOneRefresh) {
  ASSERT_TRUE(Register(100));
  const auto identity = manager->Identity();
  const auto first = identity->AccessToken;
  // 79.5 s after the token: not yet due (0.8 x 100 s, less one second, is 79 s).
  now = identity->AuthTokenRetrievedTime + std::chrono::milliseconds(78500);
  EXPECT_EQ(Await(identity->GetAccessTokenAsync()), first);
  EXPECT_EQ(web.authorization().RefreshGrants(), 0);
  // Half a second past the 79 s threshold, so the next request for a token must renew it.
  now = identity->AuthTokenRetrievedTime + std::chrono::milliseconds(79500);
  // The slow answer keeps the first renewal in flight while the other two requests arrive; with an
  // instant answer they might simply find a fresh token and prove nothing about sharing.
  web.authorization().SetTokenDelayMs(150);
  auto a = identity->GetAccessTokenAsync();
  auto b = identity->GetAccessTokenAsync();
  auto c = identity->GetAccessTokenAsync();
  ASSERT_TRUE(StepUntilReal([&] { return a.IsCompleted() && b.IsCompleted() && c.IsCompleted(); }));
  EXPECT_EQ(web.authorization().RefreshGrants(), 1);
  // All three callers get the same new token, not the old one and not one each.
  EXPECT_NE(a.Result(), first);
  EXPECT_EQ(a.Result(), b.Result());
  EXPECT_EQ(b.Result(), c.Result());
  // The renewed token is stored.
  EXPECT_NE(content::StorageHelper::ReadStoredDevice()->find(*a.Result()), std::string::npos);
}

TEST_F(DeviceManagerIt, InvalidGrantLogsTheDeviceOutAndFailsTheRequest) {
  ASSERT_TRUE(Register(100));
  // Both selections are set beforehand so that the check for missing keys below shows the logout
  // removed them.
  identity::SPrefs::SetSelectedWorkspace("w1", identity::IdentityType::AccessToken);
  identity::SPrefs::SetString(identity::SecurePreferences::SelectedProgram, "p1");
  web.authorization().ScriptRefresh({"invalid_grant"});
  const auto identity = manager->Identity();
  // At 90 s the 100 s token is past its renewal point of 79 s but has not expired.
  now = identity->AuthTokenRetrievedTime + std::chrono::seconds(90);
  auto request = identity->GetAccessTokenAsync();
  ASSERT_TRUE(StepUntilReal([&] { return request.IsCompleted(); }));
  EXPECT_THROW(request.Result(), identity::UnauthorizedAccessException);
  // A refused grant is final: there is no second attempt, unlike the server errors in the next
  // test.
  EXPECT_EQ(web.authorization().RefreshGrants(), 1);
  EXPECT_FALSE(manager->IsRegistered());
  for (const char* key : {"CurrentDevice", "SelectedProgram", "SelectedWorkspace"}) EXPECT_FALSE(identity::SPrefs::HasKey(key)) << key;
  ASSERT_EQ(mainStates.size(), 1u);
  EXPECT_EQ(mainStates[0], "en:DeviceUnregisteredOrLocked");
}

TEST_F(DeviceManagerIt, ThreeFailuresFailWithTimeOutAndTheNextCycleWaits30Seconds) {
  ASSERT_TRUE(Register(100));
  // Exactly three errors are scripted, one for each attempt of the first cycle, so the fourth
  // grant succeeds.
  web.authorization().ScriptRefresh({"server_error", "server_error", "server_error"});
  const auto identity = manager->Identity();
  now = identity->AuthTokenRetrievedTime + std::chrono::seconds(90);
  auto request = identity->GetAccessTokenAsync();
  ASSERT_TRUE(StepUntilReal([&] { return request.IsCompleted(); }));
  EXPECT_THROW(request.Result(), identity::RenewalTimeoutException);
  EXPECT_EQ(web.authorization().RefreshGrants(), 3);
  // Server errors do not log the device out; only the waiting request fails.
  EXPECT_TRUE(manager->IsRegistered());
  // The next cycle holds the slot through its 30 s pause before it asks again.
  auto again = manager->SecureRefreshAccessTokenIfNeededAsync(false);
  Seconds(29);
  EXPECT_FALSE(again.IsCompleted());
  EXPECT_EQ(web.authorization().RefreshGrants(), 3);
  // Brings the total to 30.5 s, just over the pause, after 29 s showed no new grant.
  Seconds(1.5);
  ASSERT_TRUE(StepUntilReal([&] { return again.IsCompleted(); }));
  again.Result();
  EXPECT_EQ(web.authorization().RefreshGrants(), 4);
}

TEST_F(DeviceManagerIt, RenewalIsScheduledAtEightTenthsWithAFloorForNoLifetime) {
  // Each case gives lifetime, age and expected wait in seconds. For a lifetime of 3600 the renewal
  // point is 0.8 x 3600 = 2880, so at age 2000 there are 880 left, and at 4000 the negative rest
  // becomes 0. A lifetime of 0 uses 60 instead, so age 20 leaves 40.
  struct Case {
    int lifetime;
    double age;
    double expected;
  } cases[] = {{3600, 0, 2880}, {3600, 2000, 880}, {3600, 4000, 0}, {0, 0, 60}, {0, 20, 40}, {0, 100, 0}};
  for (const auto& c : cases) {
    identity::AccessTokenIdentity id;
    id.AccessToken = "a";
    id.ExpiresIn = engine::json::TimeSpan::FromSeconds(c.lifetime);
    id.AuthTokenRetrievedTime = now - std::chrono::duration_cast<engine::Clock::TimePoint::duration>(std::chrono::duration<double>(c.age));
    EXPECT_NEAR(identity::RefreshAccessTokenScheduler::ComputeNextRefreshTokenTiming(id).TotalSeconds(), c.expected, 0.01)
        << c.lifetime << " " << c.age;
  }
}

TEST_F(DeviceManagerIt, ScheduledRunRenewsAtTheRefreshTimeWhileOnline) {
  ASSERT_TRUE(Register(100));
  // The run is due at 0.8 x 100 = 80 s, so nothing may happen by 70 s.
  Seconds(70);
  EXPECT_EQ(web.authorization().RefreshGrants(), 0);
  // The wall clock and the engine's move together from here.
  now += std::chrono::seconds(81);
  // The engine is now at about 81 s, matching the 81 s added to the wall clock, so the timer has
  // fired and the token's age agrees that it is due.
  Seconds(11);
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().RefreshGrants() == 1; }));
  // The answer reaches the device before the next step: the server counts the grant first.
  ASSERT_TRUE(StepUntilReal([&] {
    auto issued = web.authorization().IssuedAccessTokens();
    return !issued.empty() && manager->Identity() && manager->Identity()->AccessToken == issued.back();
  }));
  Seconds(1);
  // Offline, a forced run does nothing and arms nothing; ForceRefresh survives it.
  online = false;
  manager->ForceRefreshToken();
  Seconds(1);
  EXPECT_EQ(web.authorization().RefreshGrants(), 1);
  // The flag stays set so the forced renewal is not lost, although no timer is waiting to carry it
  // out.
  EXPECT_TRUE(scheduler->ForceRefresh);
  EXPECT_FALSE(scheduler->IsInvoking());
}

// Eight tenths of zero is zero, so without the 60 s floor each renewal would be due again at once.
TEST_F(DeviceManagerIt, LifetimeOfZeroNeverRenewsInALoop) {
  ASSERT_TRUE(Register(0));
  Seconds(30);
  // Asking for the token directly must not renew it either while the floor has not passed.
  auto token = manager->Identity()->GetAccessTokenAsync();
  ASSERT_TRUE(StepUntilReal([&] { return token.IsCompleted(); }));
  EXPECT_EQ(web.authorization().RefreshGrants(), 0);
  now += std::chrono::seconds(61);
  Seconds(31);
  // Waits for at least one grant, not exactly one, so that a loop which had already gone past one
  // ends the wait and is caught by the exact count below.
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().RefreshGrants() >= 1; }));
  Seconds(5);
  EXPECT_EQ(web.authorization().RefreshGrants(), 1);
}

TEST_F(DeviceManagerIt, DeviceInformationIsPushedEveryFiveMinutesWhileOnline) {
  ASSERT_TRUE(Register());
  auto* push = holder->AddComponent<identity::PushDeviceInformationScheduler>();
  // Set before the first engine step, so the component has its manager by the time it first runs.
  push->Manager = manager.get();
  Seconds(0.5);
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().Pushes().size() == 1; }));
  // The first push comes right at the start. The engine is now at about 299.5 s, just short of the
  // 300 s interval, and the next 1.5 s cross it.
  Seconds(299);
  EXPECT_EQ(web.authorization().Pushes().size(), 1u);
  Seconds(1.5);
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().Pushes().size() == 2; }));
  Seconds(300);
  ASSERT_TRUE(StepUntilReal([&] { return web.authorization().Pushes().size() == 3; }));
  const auto body = nlohmann::json::parse(web.authorization().Pushes()[0]);
  EXPECT_EQ(body["unityDeviceId"], "device&id=1");
  EXPECT_EQ(body["unityDeviceType"], "Desktop");
  EXPECT_TRUE(body.contains("batteryLevel"));
  EXPECT_TRUE(body["availableDiskSpaceMB"].is_number_integer());
  const auto requests = web.RequestsTo("/api/DeviceApi/UpdateDeviceMetadata");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer " + *manager->Identity()->AccessToken);
  // Offline: the job removes itself.
  online = false;
  Seconds(301);
  EXPECT_EQ(web.authorization().Pushes().size(), 3u);
  EXPECT_EQ(holder->GetComponent<identity::PushDeviceInformationScheduler>(), nullptr);
}

TEST_F(DeviceManagerIt, InUseIdentityIsTheDeviceWithoutAUser) {
  // Replaces the fixture's shell view, which has no device getter, so that the identity in use can
  // fall back to the device.
  identity::IdentityEvents::SetShellView({[this] { return user; }, [this] { return online.load(); }, [this] { return state; },
                                          [this]() -> const identity::DeviceManager* { return manager.get(); }});
  EXPECT_EQ(identity::IdentityHelper::GetInUseIdentity(), nullptr);
  ASSERT_TRUE(Register());
  EXPECT_EQ(identity::IdentityHelper::GetInUseIdentity(), manager->Identity());
  // A user takes precedence as soon as one is present, although the device stays registered.
  user = std::make_shared<identity::UserIdentity>();
  user->WorkspaceNames = {{"w1", "User's name"}};
  EXPECT_EQ(identity::IdentityHelper::GetInUseIdentity(), user);
  const auto names = identity::IdentityHelper::GetAllWorkspaceNames(user.get(), manager.get());
  // Both the user and the device know w1; on such a clash the user's name for it wins.
  EXPECT_EQ(names.at("w1"), "User's name");
}

}  // namespace

}  // namespace identity_test
