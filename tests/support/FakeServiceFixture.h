#pragma once
// A fixture folder for the fake web service: "service.json" says what the service holds, and
// names files of the folder (paths relative to it) for documents and media.
//
// {
//   "users": [{"userName": "ann@example.org", "password": "pw", "id": "u-ann", "displayName": "Ann",
//              "groupRights": {"w1": ["experiences/read"]}, "systemRights": [],
//              "workspaces": [{"Id": "w1", "Name": "Training"}], "error": ""}],
//   "workspaces": [...],                 the workspace list of users without their own
//   "accessCodes": [{"code": "K7Q2", "type": "ExperienceLaunchToken", "experienceId": "e1",
//                    "language": "en", "userName": "", "xapiContext": ""}],
//   "device": {"userCode": "ab3x9k", "interval": 1, "pendingPolls": 0,   polls answered
//                                        "authorization_pending" before the grant
//              "workspaces": [{"id": "w1", "name": "Training", "rights": {"experiences/read": true},
//                              "experiences": [...]}]},
//   "recordStores": [{"name": "lrs", "authorization": "Basic YW5uOnB3"}],
//   "experiences": [{"id": "e1", "listed": true, "distributed": false,
//                    "documents": {"en": "e1/experienceEssentials.json"},
//                    "media": [{"type": "Pic360", "name": "sky", "file": "e1/sky.png", "padding": 0,
//                               "fail": {"times": 1000, "status": 500},
//                               "thumbnail": "e1/sky-thumb.jpg"}],
//                    "slides": [{"name": "s", "index": 0, "file": "..."}],
//                    "gradients": [{"color1": "#000000", "color2": "#ffffff", "file": "..."}],
//                    "thumbnail": {"path": "/thumbs/e1.png", "file": "e1/thumb.png"}}],
//   "experienceList": [...],             default: the "experience" member of each listed
//                                        experience's first document
//   "samples": [...],                    the answer of GET /api/experience/fetchSamples
//   "files": [{"path": "/some/file", "file": "..."}],
//   "delays": [{"path": "/api/experienceEdition/patch", "ms": 1500}],  answers after that pause
//   "mediaPieceDelayMs": 0               a pause between the pieces of every media body
// }
// Every member is optional. A missing file or a member of the wrong kind is an error that
// names it.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

class FakeWebService;

class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads folder/service.json into service; throws FixtureError.
void LoadServiceFixture(FakeWebService& service, const std::filesystem::path& folder);

}  // namespace testing_support
