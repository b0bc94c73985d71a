// parents-cli analysis: the weekly analysis of one child after a quiet
// sign-in. Without --book-index, --season and --initialize the book is the
// one the first analysis selects itself (the book of the child's latest
// study); with any of them the analysis is run again with index N (default
// 0), season (default 1) and the initialize flag as given. Without --week
// the week is the analysis' own start week (the previous one on a Sunday).
#include "tools/cli_analysis.h"

#include <cstdio>

#include "base/IFHelper.h"
#include "content/AndroidAnalysisHelper.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "tools/cli_json.h"

namespace cli {

namespace {

// Copies the entry into child only on a match; otherwise child stays as the caller left it.
bool childOfFamily(int customerNo, Customer& child) {
    for (const Customer& c : DataInterface::getInstance()->getActiveCustomerList())
        if (c.customer_no == customerNo) {
            child = c;
            return true;
        }
    return false;
}

}  // namespace

// Returns 0 with analysis filled in, or 1 when the setup, the sign-in or the search for the child
// fails. The sign-in comes before the search, which reads the family's list from the facade.
int readAnalysis(const ParsedOptions& options, const std::string& password, AnalysisTexts& analysis) {
    const bool json = options.has("--json");
    if (!prepareFacade(options)) return 1;
    const Failure failure = signIn(options, password, true);
    if (failure.failed()) {
        printFailure(failure, json);
        return 1;
    }
    // A missing --child counts as 0 and is looked up like any other number.
    const int customerNo = options.integer("--child", 0);
    Customer child;
    if (!childOfFamily(customerNo, child)) {
        printFailure(Failure{"analysis", IFHelper::format("unknown child: customer no. %d is not a child of this "
                                                          "family", customerNo), std::string()},
                     json);
        return 1;
    }
    DataInterface* facade = DataInterface::getInstance();
    // The helper calls below name no child, so the selection has to be made before the helper is
    // first used.
    facade->setCurrentCustomerInfo(customerNo);

    // The first use runs the analysis as the screens' first call does.
    AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
    // One of the three options is enough to set all three values: "--season 2" alone gives
    // initialize false, season "2" and index 0. They must be in place before setAnalysisData(),
    // which takes no arguments.
    if (options.has("--book-index") || options.has("--season") || options.has("--initialize")) {
        helper->setHelperInitialize(options.has("--initialize"));
        helper->setCurrentSeasonCode(options.has("--season") ? options.text("--season") : "1");
        helper->setCurrentIndex(options.integer("--book-index", 0));
        helper->setAnalysisData();
    }
    // Comes after the analysis, so that the requested week replaces the start week the analysis
    // chose.
    if (options.has("--week")) {
        helper->setWeekOffset(options.integer("--week", 0));
        helper->setWeekData();
    }
    analysis.customerNo = customerNo;
    analysis.childName = child.name;
    analysis.bookId = helper->getSelectedBookId();
    analysis.bookTitle = analysis.bookId.empty() ? std::string() : DataHelper::getInstance()->getBookTitle(analysis.bookId);
    analysis.weekDays = helper->getWeekDays();
    analysis.weekOffset = helper->getWeekOffset();
    // The names are output format: they become the keys under "texts" in the JSON and the first
    // column of the plain output.
    analysis.texts = {{"thumb", helper->getThumbPathJson()},
                      {"recent", helper->getRecentActivityJson()},
                      {"word", helper->getWordJson()},
                      {"sentence", helper->getSentenceJson()},
                      {"result", helper->getResultJson()},
                      {"activity", helper->getActivityResultJson()},
                      {"activity_graph", helper->getActivityGraphJson()},
                      {"goal_graph", helper->getGoalGraphJson()},
                      {"day_of_week", helper->getDayOfWeekJson()}};
    analysis.title = helper->getTitle();
    return 0;
}

std::string analysisJson(const AnalysisTexts& analysis) {
    JsonOut out;
    out.w.StartObject();
    out.key("child");
    out.w.StartObject();
    out.integer("customer_no", analysis.customerNo);
    out.text("name", analysis.childName);
    out.w.EndObject();
    out.key("book");
    out.w.StartObject();
    out.text("id", analysis.bookId);
    out.text("title", analysis.bookTitle);
    out.w.EndObject();
    out.key("week");
    out.w.StartObject();
    out.integer("offset", analysis.weekOffset);
    out.key("days");
    out.w.StartArray();
    for (const std::string& day : analysis.weekDays) out.w.String(day.c_str());
    out.w.EndArray();
    out.text("title", analysis.title);
    out.w.EndObject();
    out.key("texts");
    out.w.StartObject();
    // These values come from the helper's Json getters and go through json(), while the title is
    // plain text and goes through text().
    for (const auto& text : analysis.texts) out.json(text.first.c_str(), text.second);
    out.text("title", analysis.title);
    out.w.EndObject();
    out.w.EndObject();
    return out.str();
}

// Prints one JSON line, or a line per text with name and value parted by a tab and the title last.
int runAnalysisCommand(const ParsedOptions& options, const std::string& password) {
    AnalysisTexts analysis;
    const int status = readAnalysis(options, password, analysis);
    if (status != 0) return status;
    if (options.has("--json")) {
        std::printf("%s\n", analysisJson(analysis).c_str());
        return 0;
    }
    for (const auto& text : analysis.texts) std::printf("%s\t%s\n", text.first.c_str(), text.second.c_str());
    std::printf("title\t%s\n", analysis.title.c_str());
    return 0;
}

// Needs a signed-in facade. Selects each child in turn to read its week and puts the earlier
// selection back at the end; a family without children gives an empty result.
ThisWeek readThisWeek() {
    DataInterface* facade = DataInterface::getInstance();
    ThisWeek week;
    const std::vector<Customer> children = facade->getActiveCustomerList();
    if (children.empty()) return week;
    // A copy, so the switching below does not change it.
    const Customer selected = facade->getCurrentCustomerInfo();
    // A child of the list must be selected before the helper's first use, which runs an analysis.
    facade->setCurrentCustomerInfo(children.front().customer_no);
    AndroidAnalysisHelper* analysis = AndroidAnalysisHelper::getInstance();
    // Set once, so that all children are read for the same week.
    analysis->setWeekOffset(0);
    for (const Customer& child : children) {
        facade->setCurrentCustomerInfo(child.customer_no);
        analysis->setWeekData();
        // Title and days are shared by the rows, so they are taken from the first child that
        // yields any days.
        if (week.days.empty()) {
            week.title = analysis->getTitle();
            week.days = analysis->getWeekDays();
        }
        WeekRow row;
        row.customerNo = child.customer_no;
        row.name = child.name;
        // Both seasons add to the same row: 20 and 15 minutes on Monday (1) and 10 on Sunday (0)
        // add 35 to column 0, 10 to column 6 and 45 to the total. A day outside 0 to 6 is left out
        // of columns and total alike.
        for (const auto* season : {&analysis->getWeekStudySeason1(), &analysis->getWeekStudySeason2()})
            for (const ResultStudy& day : *season)
                if (day.dayOfWeek >= 0 && day.dayOfWeek <= 6) {
                    // Monday first: weekday 1 is column 0, Sunday (0) column 6.
                    row.minutes[static_cast<size_t>((day.dayOfWeek + 6) % 7)] += day.current_study_time;
                    row.total += day.current_study_time;
                }
        // A child without study in this week still gets a row.
        week.rows.push_back(row);
    }
    // Number 0 stands for no earlier selection, so there is nothing to put back.
    if (selected.customer_no != 0) facade->setCurrentCustomerInfo(selected.customer_no);
    return week;
}

}  // namespace cli
