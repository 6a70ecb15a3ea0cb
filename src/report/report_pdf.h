// The client report as an A4 PDF: a title block, the summary now and at the
// start of the period, a chart of the best keywords' positions, a table of every
// keyword over as many pages as it takes and the competitors when known. The
// Chinese font (WenQuanYi Micro Hei) is loaded from its file and embedded, so
// the output does not depend on the machine's font settings.
#pragma once

#include <functional>

#include "report/report_data.h"
#include "text/text.h"

namespace qinghe {

// Writes the report to pdfPath (code page 936). Painting needs a
// QGuiApplication (or QApplication) alive; see RunWithGuiApplication. On failure
// returns false with a Chinese message in error, and nothing is left at pdfPath
// (an earlier file there stays as it was): the PDF is written to a temporary
// file beside it and moved into place only when whole.
bool WriteReportPdf(const ReportData& data, const Text& pdfPath, Text& error);

// Runs body with a QGuiApplication alive (creating one when no application
// object exists yet; an existing one is used as it is) and returns what it returns. Without a display (no DISPLAY or WAYLAND_DISPLAY) and
// no QT_QPA_PLATFORM it sets the offscreen platform first.
int RunWithGuiApplication(int argc, char** argv, const std::function<int()>& body);

// The font file the report embeds.
extern const char kReportFontFile[];

}  // namespace qinghe
