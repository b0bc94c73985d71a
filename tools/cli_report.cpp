#include "tools/cli_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/IFHelper.h"
#include "tools/report_assets.h"

namespace cli {

namespace {

// The data as a script element may hold it: outside strings JSON has no
// "<", ">" or "&", and inside them their escapes read the same, so no text
// of the servers can end the element or start markup.
std::string scriptSafe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else out += c;
    }
    return out;
}

// The template with each marker replaced by its text. Markers are looked for
// in the template only, never in what was put in.
std::string fillTemplate(const std::string& page, const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out;
    size_t at = 0;
    for (const auto& part : parts) {
        const size_t marker = page.find(part.first, at);
        if (marker == std::string::npos) return std::string();
        out.append(page, at, marker - at);
        out += part.second;
        at = marker + part.first.size();
    }
    out.append(page, at, std::string::npos);
    return out;
}

bool writeWhole(const std::string& path, const std::string& bytes, std::string& error) {
    // Written beside the target and renamed over it, so that a reader never
    // sees half a page.
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string weekPage(const AnalysisTexts& analysis) {
    const std::string page = embeddedFile("week.html");
    const std::string chart = embeddedFile("chart.min.js");
    if (page.empty() || chart.empty()) return std::string();
    std::string data = analysisJson(analysis);
    // The moment the page was made, as the first member.
    data.insert(1, "\n  \"generated\": \"" + IFHelper::getCurrentDate(true) + "\",");
    return fillTemplate(page, {{"@STYLE@", embeddedFile("week.css")},
                               {"@DATA@", scriptSafe(data)},
                               {"@CHARTJS@", chart},
                               {"@SCRIPT@", embeddedFile("week.js")}});
}

int runReportCommand(const ParsedOptions& options, const std::string& password) {
    const bool json = options.has("--json");
    if (embeddedFile("chart.min.js").empty()) {
        printFailure(Failure{"report", "this parents-cli was built without Chart.js",
                             "install Debian's libjs-chart.js and build again"},
                     json);
        return 1;
    }
    AnalysisTexts analysis;
    const int status = readAnalysis(options, password, analysis);
    if (status != 0) return status;
    const std::string page = weekPage(analysis);
    const std::string path = options.text("--html");
    std::string error;
    if (page.empty() || !writeWhole(path, page, error)) {
        printFailure(Failure{"writing the page", page.empty() ? "the page template is damaged" : "cannot write it",
                             error},
                     json);
        return 1;
    }
    if (json) std::printf("%s\n", analysisJson(analysis).c_str());
    else
        std::printf("wrote %s (%zu bytes): %s, %s\n", path.c_str(), page.size(), analysis.childName.c_str(),
                    analysis.title.c_str());
    return 0;
}

}  // namespace cli
