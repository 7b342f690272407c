/*
 * Passes the exception and its explanation on unchanged to the application-wide error reporter.
 */
#include "content/storage/ErrorReport.h"

#include "common/ErrorReport.h"

namespace content {

void ReportError(std::exception_ptr error, const std::string& explanation) {
  app::ErrorReport::Report(error, explanation);
}

}  // namespace content
