#pragma once

#include "report/htmlreport.h"

#include <QString>

namespace report {

// The report's parts in HTML, for the page and for the PDF (whose text Qt's rich text
// lays out from the same HTML).
QString titleHtml(const ReportInput& input);
QString settingsHtml(const ReportInput& input);
QString figuresHtml(const ReportInput& input);
QString eventsHtml(const ReportInput& input);
// Empty without a score.
QString scoreHtml(const ReportInput& input);

} // namespace report
