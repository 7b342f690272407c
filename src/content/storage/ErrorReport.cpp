#include "content/storage/ErrorReport.h"

#include "telemetry/ErrorManager.h"

namespace content {

void ReportError(std::exception_ptr error, const std::string& explanation) {
  telemetry::ErrorManager::Report(error, explanation);
}

}  // namespace content
