#include "app/pages/Loading.h"

#include <string>

#include "app/Strings.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/V3Update.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace app {

void Loading::Update() {
  using content::DecompressAssetsFiles;
  std::string line;
  bool extracting = false;
  if (content::V3Update::IsMigrating) {
    line = Strings::Migrating;
  } else if (DecompressAssetsFiles::IsDecompressing) {
    line = Strings::ExtractingFiles;
    extracting = true;
  } else {
    line = Strings::Loading;
  }
  if (engine::Text* text = LoadingTextObject.get())
    if (text->text() != line) text->set_text(line);
  engine::SceneObject* extraction = ExtractionFilesObject.get();
  if (!extraction) return;
  if (extraction->activeSelf() != extracting) extraction->SetActive(extracting);
  if (!extracting) return;
  if (auto* progress = extraction->GetComponentInChildren<engine::Text>(true))
    progress->set_text(std::to_string(DecompressAssetsFiles::CurrentZip) + "/" +
                       std::to_string(DecompressAssetsFiles::NumberOfZips));
  if (auto* slider = extraction->GetComponentInChildren<engine::Slider>(true)) {
    slider->set_minValue(0);
    slider->set_maxValue(static_cast<float>(DecompressAssetsFiles::CurrentZipFileCount));
    slider->set_value(static_cast<float>(DecompressAssetsFiles::CurrentZipFileDone));
  }
}

}  // namespace app
