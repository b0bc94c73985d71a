#pragma once
// The files parents-cli carries for its report page, embedded at build time
// (tools/report/, and Debian's Chart.js when the build found it).
#include <string>

namespace cli {

// The named file's bytes ("week.html", "week.css", "week.js",
// "chart.min.js"); empty when the build did not embed it.
std::string embeddedFile(const char* name);

}  // namespace cli
