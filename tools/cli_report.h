#pragma once
// parents-cli report: one child's week as a self-contained HTML page, made
// from the nine texts of the analysis as the app's web views would show them
// (charts by Chart.js, inlined so that the page works offline). Main thread
// only.
#include <string>

#include "tools/cli_analysis.h"
#include "tools/cli_options.h"

namespace cli {

// The page of one analysis; empty when this program was built without the
// files the page needs.
std::string weekPage(const AnalysisTexts& analysis);

// The command: signs in, reads the analysis of --child (and the selection
// options), writes the page to --html. Returns the exit status.
int runReportCommand(const ParsedOptions& options, const std::string& password);

}  // namespace cli
