#pragma once
// The name of the page the user sees, as the shell publishes it. The platform layer cannot know
// the shell's pages; the shell tells it here, so scripted input can wait for a page.
// Main thread only.
#include <string>

namespace engine::ShownPage {

void Publish(const std::string& name);
const std::string& Name();
void Reset();

}  // namespace engine::ShownPage
