/*
 * Collects what the store holds after a sign-in into one Summary and prints it as text tables or
 * as a JSON document. readSummary does the reading for both outputs: it goes through the active
 * children, then has readMonth build the calendar and takes the week's minutes from readThisWeek.
 * printText and writeJson work from that Summary, though writeJson also asks the facade for the
 * app version and address. Dates stay strings throughout, compared as text and cut at fixed
 * positions, so the code depends on the form "YYYY-MM-DD HH:MM".
 */
#include "tools/cli_summary.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tools/cli_analysis.h"
#include "tools/cli_json.h"
#include "tools/cli_text.h"

namespace cli {

namespace {

// Terminal columns, not bytes or characters: five Hangul syllables fill it.
constexpr size_t kNameWidth = 10;
// Limits the text output only; the JSON document lists every notice.
constexpr size_t kNoticesShown = 10;
// Indexed by tm_wday, where 0 is Sunday, so the order must stay as it is.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct ChildSummary {
    Customer child;
    std::string parents;
    ResultStudy recent;         // product_code empty: no study yet
    ResultCountTime last;       // of the latest result's book
    size_t portfolios = 0, media = 0;
    int hearts = 0;
    size_t unread = 0;
    std::string nextVisit;      // "" when none is planned
};

// One stored visit of the month shown.
struct VisitLine {
    std::string when;           // regist_dt
    int customerNo = 0;
    std::string name;
    bool ahead = false;         // planned after now
    std::string note;           // its schedule note (the month calendar's message)
    std::string report;         // the teacher's text of the visit
};

// The marks are kept for every stored visit, even one outside the grid, while visits holds this
// month's only. printMonth looks marks up by the days of the grid, so the others never show.
struct Month {
    int year = 0, month = 0;
    std::vector<std::string> days;        // the six weeks of the grid, from a Sunday
    std::map<std::string, char> marks;    // day -> '*' visits before now only, '+' one ahead
    std::vector<VisitLine> visits;        // of the month itself, in time order
};

// Filled once by readSummary and only read afterwards, so both outputs tell the same state.
struct Summary {
    std::string parentName, teacherName;
    int parentNo = 0, teacherNo = 0;
    std::vector<ChildSummary> children;
    std::vector<ProductInfo> books;
    std::vector<Notice> notices;
    Month month;
    ThisWeek week;
};

// Reads the date by position: year at 0, month at 5, day at 8, with atoi stopping at each dash. A
// time after the day does no harm, but the text must reach the day. "2024-05-01" gives 3, a
// Wednesday.
int weekdayOf(const std::string& day) {
    std::tm t{};
    t.tm_year = std::atoi(day.c_str()) - 1900;
    t.tm_mon = std::atoi(day.c_str() + 5) - 1;
    t.tm_mday = std::atoi(day.c_str() + 8);
    // Noon, with daylight saving left to mktime, keeps an hour's shift from moving the result to a
    // neighbouring day.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::mktime(&t);
    return t.tm_wday;
}

// The six-week grid that shows this month: from the Sunday on or before the 1st.
std::vector<std::string> monthGrid(int& year, int& month) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    const int firstWeekday = weekdayOf(IFHelper::format("%04d-%02d-01", year, month));
    std::vector<std::string> days;
    // Six weeks fit any month: at most 6 days stand before the 1st, and 6 + 31 = 37 is within 42.
    for (int i = 0; i < 42; ++i) {
        std::tm day{};
        day.tm_year = local.tm_year;
        day.tm_mon = local.tm_mon;
        // May be zero, negative or past the month's end; mktime carries it into the neighbouring
        // month. May 2024 starts on a Wednesday (3), so the first cell is May -2, which becomes
        // April 28, a Sunday.
        day.tm_mday = 1 - firstWeekday + i;
        day.tm_hour = 12;
        day.tm_isdst = -1;
        std::mktime(&day);
        days.push_back(IFHelper::format("%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday));
    }
    return days;
}

// Joins two sources: the month calendar supplies the schedule notes, the visit reports supply the
// visits themselves. `now` must have the same form as regist_dt, because the two are compared as
// text.
Month readMonth(const std::vector<Customer>& children, const std::string& now) {
    DataInterface* facade = DataInterface::getInstance();
    Month m;
    m.days = monthGrid(m.year, m.month);
    const std::string monthPrefix = IFHelper::format("%04d-%02d-", m.year, m.month);
    // The month calendar of the screens lists the visits that carry a
    // schedule note; the grid marks every stored visit.
    std::vector<MonthlyScheduleList> calendar;
    // Every entry needs its date before the call below; the schedules are then read from these
    // same entries.
    for (const std::string& day : m.days) {
        MonthlyScheduleList entry;
        entry.date = day;
        calendar.push_back(entry);
    }
    facade->getMonthlySchedule(calendar);
    // Keyed by child and time together, since two children may have visits at the same moment.
    std::map<std::pair<int, std::string>, std::string> notes;
    for (const MonthlyScheduleList& day : calendar)
        for (const ScheduleDayInfo& visit : day.schedules) notes[{visit.customer_no, visit.regist_dt}] = visit.message;
    // Sorts by time across all children. A multimap, so that visits at the same time are all kept,
    // in the order of the children.
    std::multimap<std::string, VisitLine> ordered;
    for (const Customer& child : children)
        for (const VisitReport& visit : facade->getCustomerVisitReportList(child.customer_no, "")) {
            const std::string day = visit.regist_dt.substr(0, 10);
            const bool ahead = visit.regist_dt > now;
            // A day not seen before starts as '\0'. A visit ahead always writes '+', while an
            // earlier one writes '*' only on an unmarked day, so a day with both ends as '+' in
            // whatever order they come.
            char& mark = m.marks[day];
            if (ahead || mark == '\0') mark = ahead ? '+' : '*';
            // Comes after the marking, so that the grid's days of the neighbouring months get
            // their marks too, while the list below keeps to this month.
            if (visit.regist_dt.compare(0, monthPrefix.size(), monthPrefix) != 0) continue;
            VisitLine line;
            line.when = visit.regist_dt;
            line.customerNo = child.customer_no;
            line.name = child.name;
            line.ahead = ahead;
            const auto note = notes.find({child.customer_no, visit.regist_dt});
            // A visit the calendar did not list falls back to the message stored with its report.
            line.note = note != notes.end() ? note->second : visit.message;
            line.report = visit.result_message;
            ordered.emplace(visit.regist_dt, line);
        }
    for (auto& entry : ordered) m.visits.push_back(entry.second);
    return m;
}

// Requires a finished sign-in, since everything here is read back from the store. A child without
// a study keeps an empty recent.product_code, and `last` is then not read at all; both outputs
// test that code before using either.
Summary readSummary() {
    DataInterface* facade = DataInterface::getInstance();
    // Taken once, so that the next visits and the calendar marks are judged against the same
    // moment.
    const std::string now = IFHelper::getCurrentDate(true);
    Summary s;
    s.parentName = facade->getParentName();
    s.parentNo = facade->getParentNo();
    s.teacherName = facade->getTeacherName();
    s.teacherNo = facade->getTeacherNo();
    const std::vector<Customer> children = facade->getActiveCustomerList();
    for (const Customer& child : children) {
        ChildSummary c;
        c.child = child;
        for (const UserInfo& parent : child.user_info_arr) c.parents += (c.parents.empty() ? "" : ", ") + parent.p_name;
        c.recent = facade->getRecentResultStudy(child.customer_no, "");
        // The latest result carries the sums over all results of its book.
        if (!c.recent.product_code.empty()) c.last = facade->getLastResultInfo(child.customer_no, c.recent.product_code);
        for (const Portfolio& p : facade->getCustomerPortfolioList(child.customer_no)) {
            ++c.portfolios;
            c.media += p.arrResource.size();
            c.hearts += p.share_heart_count;
        }
        c.unread = facade->getUnreadChatList(child.customer_no, facade->getParentNo()).size();
        // Keeps the smallest time later than now, so the reports may come in any order. A visit at
        // exactly `now` does not count as ahead, here or in readMonth.
        for (const VisitReport& visit : facade->getCustomerVisitReportList(child.customer_no, ""))
            if (visit.regist_dt > now && (c.nextVisit.empty() || visit.regist_dt < c.nextVisit))
                c.nextVisit = visit.regist_dt;
        s.children.push_back(c);
    }
    s.books = facade->getProductInfoList();
    s.notices = DBInterface::getInstance()->getNoticeList();
    s.month = readMonth(children, now);
    s.week = readThisWeek();
    return s;
}

// ---- as text ----

void printMonth(const Month& m) {
    std::printf("\nSchedule %04d-%02d (* a visit before now, + a visit ahead)\n", m.year, m.month);
    // Each column is five wide: four for the name or day number and one for the mark. The 8th with
    // a past visit prints as "   8*", so the digits end under the last letter of the weekday.
    std::string header = " ";
    for (const char* weekday : kWeekdays) header += IFHelper::format("%4s ", weekday);
    header.pop_back();
    std::printf("%s\n", header.c_str());
    for (size_t week = 0; week < 6; ++week) {
        std::string line = " ";
        for (size_t d = 0; d < 7; ++d) {
            const std::string& day = m.days[week * 7 + d];
            // Comparing the month alone is enough, as 42 days cannot reach the same month of
            // another year. The blanks hold the column, so that the 1st stands under its weekday.
            if (std::atoi(day.c_str() + 5) != m.month) {
                line += "     ";
                continue;
            }
            const auto mark = m.marks.find(day);
            line += IFHelper::format("%4d%c", std::atoi(day.c_str() + 8), mark == m.marks.end() ? ' ' : mark->second);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // A week wholly outside the month is empty once its blanks are cut off, and is left out:
        // for May 2024 the sixth row, June 2 to 8, disappears.
        if (!line.empty()) std::printf("%s\n", line.c_str());
    }
    for (const VisitLine& v : m.visits) {
        // The schedule note wins over the teacher's report; the JSON document gives both.
        std::string text = v.note.empty() ? v.report : "note: " + v.note;
        // Cuts "05-14" and "09:30" out of "2024-05-14 09:30". The time must be there: substr
        // throws when the text is shorter than 11 characters.
        std::printf("  %s %s %s  %s %-7s %s\n", kWeekdays[weekdayOf(v.when)], v.when.substr(5, 5).c_str(),
                    v.when.substr(11, 5).c_str(), padRight(v.name, kNameWidth).c_str(),
                    v.ahead ? "ahead" : "visited", text.c_str());
    }
    if (m.visits.empty()) std::printf("  (no visit this month)\n");
}

void printWeek(const ThisWeek& week) {
    if (week.rows.empty()) {
        std::printf("\nThis week\n  (no child)\n");
        return;
    }
    std::printf("\nThis week %s (minutes per day, both seasons)\n", week.title.c_str());
    // Covers the name and the number in brackets. A longer label is kept whole and pushes its
    // row's figures to the right.
    const size_t nameWidth = 18;
    std::string header = "  " + std::string(nameWidth, ' ');
    // Monday first, unlike kWeekdays and the month grid, so the names are spelled out here in the
    // order the row's minutes are printed.
    for (const char* weekday : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) header += padLeft(weekday, 5);
    std::printf("%s%s\n", header.c_str(), padLeft("total", 7).c_str());
    for (const WeekRow& row : week.rows) {
        std::string line = "  " + padRight(row.name + " (" + std::to_string(row.customerNo) + ")", nameWidth);
        for (int minutes : row.minutes) line += padLeft(std::to_string(minutes), 5);
        std::printf("%s%s\n", line.c_str(), padLeft(std::to_string(row.total), 7).c_str());
    }
}

// Names go through padRight and not a printf width, which counts bytes and would misalign Hangul.
void printText(const Summary& s) {
    std::printf("\nParent %s (no. %d), teacher %s (no. %d)\n", s.parentName.c_str(), s.parentNo,
                s.teacherName.c_str(), s.teacherNo);
    std::printf("\nChildren (%zu)\n", s.children.size());
    for (const ChildSummary& c : s.children)
        std::printf("  %s no. %-6d age %-2d parents: %s\n", padRight(c.child.name, kNameWidth).c_str(),
                    c.child.customer_no, c.child.age, c.parents.c_str());

    std::printf("\nBooks (%zu)\n", s.books.size());
    // The joined "downloaded ..." string is a temporary that lives until the printf call ends, so
    // its c_str() may be passed directly but not stored.
    for (const ProductInfo& book : s.books)
        std::printf("  %-10s %-28s season %d  %s\n", book.product_code.c_str(), book.product_name.c_str(),
                    book.season_code,
                    book.download_dt.empty() ? "not downloaded" : ("downloaded " + book.download_dt).c_str());

    std::printf("\nLatest study\n");
    for (const ChildSummary& c : s.children) {
        const std::string name = padRight(c.child.name, kNameWidth);
        if (c.recent.product_code.empty()) {
            std::printf("  %s no study yet\n", name.c_str());
            continue;
        }
        // Two records feed this line: the duration of the latest run comes from `last`, the book's
        // totals from `recent`.
        std::printf("  %s %s day %d \"%s\" ended %s; took %s, book total %s in %d runs\n", name.c_str(),
                    c.recent.product_code.c_str(), c.recent.day_order, c.recent.study_title.c_str(),
                    c.recent.end_dt.c_str(), spokenDuration(c.last.lastStudyTime).c_str(),
                    spokenDuration(c.recent.total_study_time).c_str(), c.recent.total_study_count);
    }

    std::printf("\nPortfolios\n");
    for (const ChildSummary& c : s.children)
        std::printf("  %s %zu portfolios, %zu media, %d hearts\n", padRight(c.child.name, kNameWidth).c_str(),
                    c.portfolios, c.media, c.hearts);

    std::printf("\nUnread chats\n");
    for (const ChildSummary& c : s.children)
        std::printf("  %s %zu unread\n", padRight(c.child.name, kNameWidth).c_str(), c.unread);

    std::printf("\nNotices (%zu)\n", s.notices.size());
    // Shows the front of the list as it comes, so the wording "older ones" below holds only for a
    // list with the newest first. With 23 notices, ten are shown and 13 counted.
    for (size_t i = 0; i < s.notices.size() && i < kNoticesShown; ++i)
        std::printf("  #%-4d %s  %s\n", s.notices[i].notice_seq, s.notices[i].create_dt.c_str(),
                    s.notices[i].title.c_str());
    if (s.notices.size() > kNoticesShown) std::printf("  (%zu older ones)\n", s.notices.size() - kNoticesShown);

    std::printf("\nNext visits\n");
    for (const ChildSummary& c : s.children)
        std::printf("  %s %s\n", padRight(c.child.name, kNameWidth).c_str(),
                    c.nextVisit.empty() ? "none planned" : c.nextVisit.c_str());
    printMonth(s.month);
    printWeek(s.week);
}

// ---- as JSON ----

void writeJson(const Summary& s, const ParsedOptions& options) {
    // Writes the document in order as it goes: each key comes directly before its value, and every
    // object or array opened must be closed before print. Moving a block moves its member in the
    // output.
    DataInterface* facade = DataInterface::getInstance();
    JsonOut out;
    auto& w = out.w;
    w.StartObject();
    out.key("servers");
    w.StartObject();
    out.text("rules", options.has("--production") ? "production" : "development");
    out.text("procedure", options.text("--procedure"));
    out.text("api", options.text("--api"));
    out.text("web", options.text("--web"));
    w.EndObject();
    out.text("working_database", settings::writableDir() + "wrenny.sqlite");
    out.key("app");
    w.StartObject();
    out.text("version", facade->getAppVersion());
    out.text("url", facade->getAppUrl());
    w.EndObject();
    // Parent and teacher have the same shape, so one loop writes both; the first element of each
    // tuple becomes the member's name.
    for (const auto& [key, no, name] : {std::make_tuple("parent", s.parentNo, s.parentName),
                                         std::make_tuple("teacher", s.teacherNo, s.teacherName)}) {
        out.key(key);
        w.StartObject();
        out.integer("no", no);
        out.text("name", name);
        w.EndObject();
    }

    out.objects("children", s.children, [&](const ChildSummary& c) {
        out.integer("customer_no", c.child.customer_no);
        out.text("name", c.child.name);
        out.integer("age", c.child.age);
        out.key("parents");
        w.StartArray();
        for (const UserInfo& parent : c.child.user_info_arr) w.String(parent.p_name.c_str());
        w.EndArray();
        out.key("latest_study");
        // Null tells a child with no study from one whose latest run took 0 seconds.
        if (c.recent.product_code.empty()) {
            w.Null();
        } else {
            w.StartObject();
            out.text("product_code", c.recent.product_code);
            out.integer("day_order", c.recent.day_order);
            out.text("study_title", c.recent.study_title);
            out.text("end_dt", c.recent.end_dt);
            out.integer("seconds", c.last.lastStudyTime);
            out.integer("book_total_seconds", c.recent.total_study_time);
            out.integer("book_total_runs", c.recent.total_study_count);
            w.EndObject();
        }
        // The counts are size_t and are cast to a signed type for integer(); `hearts` is already
        // an int.
        out.integer("portfolios", static_cast<long long>(c.portfolios));
        out.integer("media", static_cast<long long>(c.media));
        out.integer("hearts", c.hearts);
        out.integer("unread_chats", static_cast<long long>(c.unread));
        out.textOrNull("next_visit", c.nextVisit);
    });
    out.objects("books", s.books, [&](const ProductInfo& book) {
        out.text("product_code", book.product_code);
        out.text("product_name", book.product_name);
        out.integer("season", book.season_code);
        out.textOrNull("download_dt", book.download_dt);
    });
    out.objects("notices", s.notices, [&](const Notice& notice) {
        out.integer("notice_seq", notice.notice_seq);
        out.text("create_dt", notice.create_dt);
        out.text("title", notice.title);
    });

    out.key("schedule");
    w.StartObject();
    out.text("month", IFHelper::format("%04d-%02d", s.month.year, s.month.month));
    out.objects("visits", s.month.visits, [&](const VisitLine& v) {
        out.text("regist_dt", v.when);
        out.integer("customer_no", v.customerNo);
        out.text("name", v.name);
        out.boolean("ahead", v.ahead);
        out.text("note", v.note);
        out.text("report", v.report);
    });
    w.EndObject();

    out.key("this_week");
    w.StartObject();
    out.text("title", s.week.title);
    out.key("days");
    w.StartArray();
    for (const std::string& day : s.week.days) w.String(day.c_str());
    w.EndArray();
    out.objects("minutes", s.week.rows, [&](const WeekRow& row) {
        out.integer("customer_no", row.customerNo);
        out.key("per_day");
        w.StartArray();
        for (int minutes : row.minutes) w.Int(minutes);
        w.EndArray();
        out.integer("total", row.total);
    });
    w.EndObject();
    w.EndObject();
    // Printed in one go after the last object is closed.
    out.print();
}

}  // namespace

// The summary is read in full before anything is printed, so an exception while reading leaves no
// partial summary on the output.
void printSummary(const ParsedOptions& options) {
    const Summary summary = readSummary();
    if (options.has("--json")) writeJson(summary, options);
    else printText(summary);
}

}  // namespace cli
