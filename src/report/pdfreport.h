#pragma once

#include "report/htmlreport.h"

#include <string>

namespace report {

// The same report as a PDF (Qt's PDF writer), A4: the page's headings, plots, captions,
// figures and events in the page's order, flowing from page to page; a plot with its
// heading and caption is never split. The document's bytes.
std::string pdfReport(const ReportInput& input);

} // namespace report
