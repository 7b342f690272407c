#pragma once
// The one place where storage and catalogue failures are reported: the error manager (log,
// exception telemetry, error report).
#include <exception>
#include <string>

namespace content {

void ReportError(std::exception_ptr error, const std::string& explanation);

}  // namespace content
