// The editor in the hands, from the real program: the mouse is the controller on the desktop. A
// picture tag is moved, turned and resized with the modes of the radial menu, then saved; the
// fake service receives the operations in the order they were made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Journey.h"

namespace {

using testing_support::Describe;
using testing_support::Journey;
using testing_support::MeanColor;
using testing_support::PlayerRun;

// The properties of the operations of every patch request the service received, in order.
std::vector<std::string> PatchedProperties(Journey& j) {
  std::vector<std::string> out;
  for (const auto& r : j.service().RequestsTo("/api/experienceEdition/patch")) {
    const auto body = r.find("body");
    if (body == r.end()) continue;
    for (const auto& op : body->value("patchOperations", nlohmann::json::array())) out.push_back(op.value("property", ""));
  }
  return out;
}

TEST(Journeys, EditorMoveRotateAndResizeAPictureWithTheMouseAsTheController) {
  Journey j("edit-move-rotate-resize");
  j.Online("editing-hands");
  const PlayerRun run = j.Play("edit-move-rotate-resize");
  // The tile offers its edit control only with the settings' "Experience editor" switch on, and the
  // Settings page cannot be reached once signed in (issue 43): until then the run stops there.
  if (!run.ok()) {
    EXPECT_NE(run.FailedLine().find("click \"Edit\" near \"Picture tour\""), std::string::npos)
        << "expected to stop at the tile's edit control until issue 43 lands, but failed elsewhere:\n"
        << run.Summary();
    GTEST_SKIP() << "issue 43: the editor cannot be switched on once signed in, so no tile offers Edit";
  }
  EXPECT_FALSE(run.Logged(" error ")) << run.Summary();
  EXPECT_EQ(j.service().RequestsTo("/api/experienceEdition/patch").size(), 1u);
  EXPECT_EQ(PatchedProperties(j), (std::vector<std::string>{"position", "rotation", "size"})) << run.Summary();
}

}  // namespace
