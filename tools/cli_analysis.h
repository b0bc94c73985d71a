#pragma once
// The weekly analysis in parents-cli: the `analysis` command, the texts the
// `report` page is made of, and the "This week" block of the `sync`
// summary. Called from the program's main thread only, after the settings
// of the servers are in place.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli_options.h"
#include "tools/cli_session.h"

namespace cli {

// One analysis as the screens fetch it: the nine JSON texts in the bridge's
// order (thumb, recent, word, sentence, result, activity, activity_graph,
// goal_graph, day_of_week) and the week's title, with what was selected.
struct AnalysisTexts {
    int customerNo = 0;
    std::string childName;
    std::string bookId;     // "" when the index selects no book
    std::string bookTitle;
    std::vector<std::string> weekDays;  // Monday to Sunday
    int weekOffset = 0;
    std::vector<std::pair<std::string, std::string>> texts;
    std::string title;
};

// Signs in quietly, selects the child and the book and week of the options
// (--child, --book-index, --season, --initialize, --week) and reads the
// texts. Exit status 0, or 1 after printing what failed (a failed sign-in,
// a child not of this family).
int readAnalysis(const ParsedOptions& options, const std::string& password, AnalysisTexts& analysis);

// `parents-cli analysis`: one `name<TAB>text` line per text and the title,
// or with --json one document. Returns the exit status.
int runAnalysisCommand(const ParsedOptions& options, const std::string& password);

// The texts as one JSON document (each text as the JSON value it holds).
std::string analysisJson(const AnalysisTexts& analysis);

// Each child's minutes per weekday of the current week, read through the
// analysis after a finished sign-in.
struct WeekRow {
    int customerNo = 0;
    std::string name;
    std::array<int, 7> minutes{};  // Monday to Sunday, both seasons
    int total = 0;
};
struct ThisWeek {
    std::string title;
    std::vector<std::string> days;  // Monday to Sunday
    std::vector<WeekRow> rows;
};
ThisWeek readThisWeek();

}  // namespace cli
