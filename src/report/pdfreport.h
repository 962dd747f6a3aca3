#pragma once

#include "report/htmlreport.h"

#include <string>

namespace report {

// The same report as a PDF (Qt's PDF writer), A4: the title, settings and trend on the
// first page, the tachogram and histogram on the second, the Poincaré plot with the
// figures after it, then the events, on as many pages as they take. The document's bytes.
std::string pdfReport(const ReportInput& input);

} // namespace report
