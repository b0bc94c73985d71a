// The indexes of the generated skeleton change no result of the store: one
// family is stored into a database made from the tables alone and into one
// made from the generated skeleton, and every reader gives the same records,
// field by field, on both. The family is made to expose plan changes: rows
// that tie on the sorted column, rows stored out of key order, several
// books, children and parents.
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <utility>

#include <SQLiteCpp/VariadicBind.h>
#include <sqlite3.h>

#include <atomic>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Reads the file byte for byte, with no line-end translation. A file that cannot be opened gives
// an empty text and no error, so callers must notice that themselves: the index count below then
// comes to 0 and fails its own check.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- field dumps: every field of a record, nested lists included ----

std::string dump(const UserInfo& r);
// These declarations must stand before the templates that follow. An unqualified call inside a
// template sees the overloads declared above it, plus those in the namespace of the argument's
// type, and that lookup does not reach this unnamed namespace. A new record type that appears in a
// list needs its declaration here too.
std::string dump(const Customer& r);
std::string dump(const ProductInfo& r);
std::string dump(const StudyResource& r);
std::string dump(const StudyInfo& r);
std::string dump(const Delivery& r);
std::string dump(const StudyConfigInfo& r);
std::string dump(const WordGameInfo& r);
std::string dump(const ResultResource& r);
std::string dump(const ResultStudy& r);
std::string dump(const ResultStudyDetailInfo& r);
std::string dump(const ResultCountTime& r);
std::string dump(const PortfolioResource& r);
std::string dump(const Portfolio& r);
std::string dump(const PortfolioScrap& r);
std::string dump(const DeleteStudyPortfolio& r);
std::string dump(const MessagePraise& r);
std::string dump(const MessageChat& r);
std::string dump(const Memo& r);
std::string dump(const Notice& r);
std::string dump(const VisitResult& r);
std::string dump(const VisitReport& r);

std::string dump(const BookStatistics& r);
std::string dump(const BookAnalysis& r);

template <class Record>
std::string dump(const std::vector<Record>& records) {
    // Records are written in the order the reader gave them, one to a line, so two lists with the
    // same rows in another order compare as different. That is how a changed plan shows up where
    // rows tie. An empty list gives "[]".
    std::string text = "[";
    for (const Record& r : records) text += "\n  " + dump(r);
    return text + "]";
}

// Builds one text of name=value pairs by chained calls. Each call returns the same object, so a
// whole record can be written as one expression on a temporary; str() copies the text out before
// that temporary ends. Values go through the stream's default format, which would give a floating
// value six significant digits.
class Fields {
public:
    template <class Value>
    Fields& operator()(const char* name, const Value& value) {
        out_ << name << '=' << value << ' ';
        return *this;
    }
    // For a vector both overloads match and the compiler takes this more specialised one. It
    // routes nested lists back through dump(), so child records are compared field by field as
    // well; the plain overload would not compile, as a vector has no stream operator.
    template <class Record>
    Fields& operator()(const char* name, const std::vector<Record>& records) {
        out_ << name << '=' << dump(records) << ' ';
        return *this;
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// The fields are listed by hand here and in the functions below. A field that is not named in its
// function takes no part in the comparisons, so a new member of a record has to be added to its
// dump as well.
std::string dump(const UserInfo& r) {
    return Fields()("customer_no", r.customer_no)("user_no", r.user_no)("p_name", r.p_name).str();
}
std::string dump(const Customer& r) {
    return Fields()("teacher_no", r.teacher_no)("customer_no", r.customer_no)("user_no", r.user_no)("name", r.name)(
        "p_name", r.p_name)("age", r.age)("contact", r.contact)("gender", r.gender)("remain_addr", r.remain_addr)(
        "profile_url", r.profile_url)("nextVisitDate", r.nextVisitDate)("currentVisitStudyPlan",
        r.currentVisitStudyPlan)("currentVisit_dt", r.currentVisit_dt)("user_info_arr", r.user_info_arr)(
        "upload_seq", r.upload_seq).str();
}
std::string dump(const ProductInfo& r) {
    return Fields()("product_code", r.product_code)("product_name", r.product_name)("product_order",
        r.product_order)("thumb_path", r.thumb_path)("season_code", r.season_code)("product_url", r.product_url)(
        "update_dt", r.update_dt)("download_dt", r.download_dt)("season_code_name", r.season_code_name).str();
}
std::string dump(const StudyResource& r) {
    return Fields()("resource_code", r.resource_code)("study_code", r.study_code)("product_code", r.product_code)(
        "content", r.content)("resource_image", r.resource_image)("resource_voice", r.resource_voice)(
        "resource_movie", r.resource_movie).str();
}
std::string dump(const StudyInfo& r) {
    return Fields()("study_code", r.study_code)("season_code", r.season_code)("product_code", r.product_code)(
        "study_type", r.study_type)("goal_type", r.goal_type)("activity_type", r.activity_type)("day_order",
        r.day_order)("study_order", r.study_order)("study_title", r.study_title)("arrResource", r.arrResource).str();
}
std::string dump(const Delivery& r) {
    return Fields()("customer_no", r.customer_no)("product_no", r.product_no)("product_kind", r.product_kind)(
        "product_code", r.product_code)("product_name", r.product_name)("status", r.status).str();
}
std::string dump(const StudyConfigInfo& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("study_config_type", r.study_config_type).str();
}
std::string dump(const WordGameInfo& r) {
    return Fields()("customer_no", r.customer_no)("high_score", r.high_score)("step1", r.step1_high_score)(
        "step2", r.step2_high_score)("step3", r.step3_high_score)("step4", r.step4_high_score)(
        "step5", r.step5_high_score)("step6", r.step6_high_score)("create_dt", r.create_dt)(
        "update_dt", r.update_dt).str();
}
std::string dump(const ResultResource& r) {
    return Fields()("seq", r.seq)("rs_seq", r.rs_seq)("customer_no", r.customer_no)("product_code",
        r.product_code)("study_code", r.study_code)("resource_code", r.resource_code)("study_result_code",
        r.study_result_code)("regist_dt", r.regist_dt)("upload_seq", r.upload_seq)("upload_dt", r.upload_dt)(
        "day_order", r.day_order).str();
}
std::string dump(const ResultStudy& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("product_code", r.product_code)("study_code",
        r.study_code)("start_dt", r.start_dt)("end_dt", r.end_dt)("study_count", r.study_count)("regist_dt",
        r.regist_dt)("upload_seq", r.upload_seq)("upload_dt", r.upload_dt)("resources",
        r.study_resource_result_info)("day_order", r.day_order)("study_title", r.study_title)(
        "recent_study_time", r.recent_study_time)("current_study_time", r.current_study_time)(
        "total_study_count", r.total_study_count)("total_study_time", r.total_study_time)("current_word_time",
        r.current_word_time)("current_sentence_time", r.current_sentence_time)("current_draw_time",
        r.current_draw_time)("current_speak_time", r.current_speak_time)("dayOfWeek", r.dayOfWeek).str();
}
std::string dump(const ResultStudyDetailInfo& r) {
    return Fields()("study_title", r.study_title)("totalStudyCount", r.totalStudyCount)("totalStudyTime",
        r.totalStudyTime)("averageStudyCount", r.averageStudyCount)("activityStudyTime", r.activityStudyTime)(
        "todayStudyCount", r.todayStudyCount)("dayOfStudyCount", r.dayOfStudyCount)("dayOfStudyTime",
        r.dayOfStudyTime)("curDayOrder", r.curDayOrder)("curStudyOrder", r.curStudyOrder)("week1StudyTime",
        r.week1StudyTime)("week2StudyTime", r.week2StudyTime)("study_code", r.study_code).str();
}
std::string dump(const ResultCountTime& r) {
    return Fields()("lastStudyTime", r.lastStudyTime)("totalCount", r.totalCount)("totalStudyTime",
        r.totalStudyTime).str();
}
std::string dump(const PortfolioResource& r) {
    return Fields()("seq", r.seq)("pf_seq", r.pf_seq)("resource_code", r.resource_code)("resource_type",
        r.resource_type)("file_name", r.file_name)("org_file_name", r.org_file_name)("file_path", r.file_path)(
        "regist_dt", r.regist_dt)("upload_seq", r.upload_seq)("upload_dt", r.upload_dt).str();
}
std::string dump(const Portfolio& r) {
    return Fields()("seq", r.seq)("portfolio_type", r.portfolio_type)("customer_no", r.customer_no)("user_no",
        r.user_no)("teacher_no", r.teacher_no)("study_code", r.study_code)("product_code", r.product_code)(
        "thumb_file_name", r.thumb_file_name)("thumb_path", r.thumb_path)("message", r.message)("user_share_yn",
        r.user_share_yn)("share_yn", r.share_yn)("share_heart_count", r.share_heart_count)("regist_dt",
        r.regist_dt)("upload_seq", r.upload_seq)("upload_dt", r.upload_dt)("arrResource", r.arrResource).str();
}
std::string dump(const PortfolioScrap& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("teacher_no", r.teacher_no)("study_code",
        r.study_code)("product_code", r.product_code)("regist_dt", r.regist_dt)("upload_seq", r.upload_seq)(
        "scrap_dt", r.scrap_dt).str();
}
std::string dump(const DeleteStudyPortfolio& r) {
    return Fields()("pf_seq", r.pf_seq)("customer_no", r.customer_no).str();
}
std::string dump(const MessagePraise& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("user_no", r.user_no)("teacher_no",
        r.teacher_no)("study_code", r.study_code)("message_type", r.message_type)("message", r.message)(
        "image_file_name", r.image_file_name)("image_path", r.image_path)("voice_file_name", r.voice_file_name)(
        "voice_path", r.voice_path)("heart_yn", r.heart_yn)("check_yn", r.check_yn)("regist_dt", r.regist_dt)(
        "upload_seq", r.upload_seq)("upload_dt", r.upload_dt).str();
}
std::string dump(const MessageChat& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("user_no", r.user_no)("teacher_no",
        r.teacher_no)("message_type", r.message_type)("message", r.message)("regist_dt", r.regist_dt)(
        "upload_seq", r.upload_seq)("upload_dt", r.upload_dt)("read_yn", r.read_yn).str();
}
std::string dump(const Memo& r) {
    return Fields()("seq", r.seq)("teacher_no", r.teacher_no)("customer_no", r.customer_no)("memo_type",
        r.memo_type)("message", r.message)("regist_dt", r.regist_dt).str();
}
std::string dump(const Notice& r) {
    return Fields()("notice_seq", r.notice_seq)("title", r.title)("content_url", r.content_url)("top_yn",
        r.top_yn)("create_dt", r.create_dt)("update_dt", r.update_dt)("check_yn", r.check_yn)("date", r.date).str();
}
std::string dump(const VisitResult& r) {
    return Fields()("seq", r.seq)("vr_seq", r.vr_seq)("customer_no", r.customer_no)("product_code",
        r.product_code)("week_order", r.week_order)("report_item_code", r.report_item_code)(
        "report_result_code", r.report_result_code)("regist_dt", r.regist_dt).str();
}
std::string dump(const VisitReport& r) {
    return Fields()("seq", r.seq)("customer_no", r.customer_no)("teacher_no", r.teacher_no)("user_info_arr",
        r.user_info_arr)("schedule_type", r.schedule_type)("product_code", r.product_code)("week_order",
        r.week_order)("season_code", r.season_code)("message", r.message)("result_message", r.result_message)(
        "visit_dt", r.visit_dt)("regist_dt", r.regist_dt)("upload_seq", r.upload_seq)("upload_dt", r.upload_dt)(
        "arrResult", r.arrResult)("user_no", r.user_no).str();
}

// The key goes into the label: the unit at day 2, order 1 is written as unit2.1=..., a goal as
// goal3=.... The same figures filed under another key therefore differ in the text. The label's
// temporary string lives until the call that uses its c_str() has returned.
std::string dump(const BookStatistics& r) {
    Fields f;
    for (const auto& u : r.units) f(IFHelper::format("unit%d.%d", u.first.first, u.first.second).c_str(), dump(u.second));
    for (const auto& t : r.types) f(IFHelper::format("type%d", t.first).c_str(), dump(t.second));
    for (const auto& g : r.goals) f(IFHelper::format("goal%d", g.first).c_str(), dump(g.second));
    for (const auto& d : r.studiedUnitsOfDay) f(IFHelper::format("day%d", d.first).c_str(), d.second);
    return f.str();
}
// The book code held by an analysis is not part of this text; the test of the latest book compares
// that member by itself.
std::string dump(const BookAnalysis& r) { return dump(r.recent) + "\n" + dump(r.statistics); }

// ---- the family ----

// Three books, two of them in the first season.
const char* const kBooks[] = {"B1", "B2", "B3"};
// Runs parallel to kBooks, so index 1 means book B2 in season S2. Both arrays and kBookCount must
// grow together.
const char* const kSeasonOfBook[] = {"S1", "S2", "S1"};
const char* const kSeasons[] = {"S1", "S2"};
constexpr int kBookCount = 3;
// Units of days 1 to 6, 21 in all. That total is written out as the modulus where results and
// portfolios pick a unit, and dayState in the counts test repeats the 3s and 4s, so a change here
// has to be carried there.
const int kUnitsPerDay[6] = {3, 3, 4, 4, 3, 4};

// Unit codes are unique: a code names one unit. (Between rows of study_info
// that share a code, the plain tables' join order is that of the automatic
// index SQLite builds for each statement, which no stored index reproduces.)
std::string unitCode(int book, int day, int order) {
    // Book index 0, day 1, order 1 gives "B1-d1-u1". Readers and stress rows below spell such
    // codes out as literals, so the format cannot change alone.
    return IFHelper::format("%s-d%d-u%d", kBooks[book], day, order);
}

// Both books, stored interleaved and each day's units in reverse order.
std::vector<StudyInfo> units() {
    std::vector<StudyInfo> list;
    // Counts units over the three books together. Since a book gets each third position and 3
    // shares no factor with 4 or 8, the 21 units of a book run through all four activity types and
    // all eight study types.
    int position = 0;
    for (int day = 6; day >= 1; --day) {
        for (int order = kUnitsPerDay[day - 1]; order >= 1; --order) {
            for (int book : {1, 2, 0}) {
                StudyInfo u;
                u.study_code = unitCode(book, day, order);
                u.season_code = kSeasonOfBook[book];
                u.product_code = kBooks[book];
                u.day_order = day;
                u.study_order = order;
                u.activity_type = 1 + position % 4;
                u.study_type = 1 + position % 8;
                // The halving leaves holes on purpose of coverage: B2 sits at positions 0, 3, 6, 9
                // and so on and gets goals 1, 2, 4 and 5; B3 gets 1, 3, 4 and 6, and B1 gets 2, 3,
                // 5 and 6. Readers by goal therefore also meet goals without a unit.
                u.goal_type = 1 + (position / 2) % 6;
                u.study_title = "title " + u.study_code + " " + kBooks[book];
                list.push_back(u);
                ++position;
            }
        }
    }
    // A unit of the first book filed under the other season, stored last:
    // a book counts for the season of its first unit.
    StudyInfo odd = list.front();
    // What is not replaced comes from the first entry, B2-d6-u4. So B1-odd shares day 6, order 4
    // with B1-d6-u4, keeps the title of the B2 unit, and adds goal 1 to the first book.
    odd.study_code = "B1-odd";
    odd.product_code = kBooks[0];
    odd.season_code = "S2";
    list.push_back(odd);
    return list;
}

std::vector<StudyResource> studyResources() {
    std::vector<StudyResource> list;
    for (int book : {1, 0}) {
        for (int day : {2, 1}) {
            // "cat" comes twice, so each of these four units is handed the same resource code two
            // times, with "apple" between them. B3 gets no resources, and neither do units other
            // than the first of days 1 and 2.
            for (const char* word : {"cat", "apple", "cat"}) {
                StudyResource r;
                r.resource_code = std::string(word) + "-" + kBooks[book];
                r.study_code = unitCode(book, day, 1);
                r.product_code = kBooks[book];
                r.content = word;
                list.push_back(r);
            }
        }
    }
    return list;
}

// (day, order) of the i-th unit of a book in book order.
std::pair<int, int> unitAt(int index) {
    for (int day = 1; day <= 6; ++day) {
        // Takes whole days off the index until it falls inside one. Index 7 becomes 4 after day 1
        // and 1 after day 2, which is below the 4 units of day 3, so the answer is day 3, order 2.
        if (index < kUnitsPerDay[day - 1]) return {day, index + 1};
        index -= kUnitsPerDay[day - 1];
    }
    // Reached for an index of 21 or more, which gets the same last unit as index 20. Callers keep
    // to 0 to 20 by a modulus of 21 or by their loop.
    return {6, 4};
}

ResultStudy makeResult(int child, int book, int unitIndex, const std::string& registDt, int seconds, int count,
                       int uploadSeq) {
    auto [day, order] = unitAt(unitIndex);
    ResultStudy r;
    r.customer_no = child;
    r.product_code = kBooks[book];
    r.study_code = unitCode(book, day, order);
    // The first 11 characters are the date and the blank after it, so registDt must be a full date
    // and time. Start is fixed at nine o'clock and the end lies `seconds` later: 67 gives
    // 09:01:07. The length must stay below 3600 to keep the minutes at two valid digits.
    r.start_dt = registDt.substr(0, 11) + "09:00:00";
    r.end_dt = registDt.substr(0, 11) + IFHelper::format("09:%02d:%02d", seconds / 60, seconds % 60);
    r.regist_dt = registDt;
    r.study_count = count;
    r.upload_seq = uploadSeq;
    r.upload_dt = uploadSeq > 0 ? registDt : "";
    // R2 is stored before R1, so the order of the keys and the order of the codes disagree. A
    // reader that follows the wrong one gives a different list.
    for (const char* code : {"R2", "R1"}) {
        ResultResource rr;
        rr.customer_no = child;
        rr.product_code = r.product_code;
        rr.study_code = r.study_code;
        rr.resource_code = code;
        rr.study_result_code = seconds % 2 ? "O" : "X";
        rr.regist_dt = registDt;
        r.study_resource_result_info.push_back(rr);
    }
    return r;
}

Portfolio makePortfolio(int k, int child, const std::string& registDt) {
    // Everything follows from k. For k = 4: a study portfolio, user 0, teacher 9, book B2, unit
    // index 20 and so B2-d6-u4, shared by the user but not by the teacher's flag, upload number
    // 504. The remainders by 2, 3 and 4 mix the flags so that filters on several of them meet
    // different combinations.
    Portfolio p;
    p.portfolio_type = k % 3 == 0 ? PORTFOLIO_FREE : PORTFOLIO_STUDY;
    p.customer_no = child;
    p.user_no = k % 2 ? 10 : 0;
    p.teacher_no = k % 4 == 1 ? 0 : 9;
    int book = k % kBookCount;
    auto [day, order] = unitAt((k * 5) % 21);
    p.study_code = unitCode(book, day, order);
    p.product_code = kBooks[book];
    p.thumb_file_name = IFHelper::format("thumb%d.jpg", k);
    p.message = IFHelper::format("portfolio %d", k);
    p.user_share_yn = k % 3 ? "Y" : "N";
    p.share_yn = k % 2 ? "Y" : "N";
    p.share_heart_count = k;
    p.regist_dt = registDt;
    // k = 3, 7 and 11 get no upload number. The upload time and the numbers of the media follow
    // this value, so a portfolio and its media are either numbered together or not at all.
    p.upload_seq = k % 4 == 3 ? 0 : 500 + k;
    p.upload_dt = p.upload_seq > 0 ? registDt : "";
    for (int m = 0; m < 2; ++m) {
        PortfolioResource media;
        media.resource_code = IFHelper::format("M%d", 2 - m);
        media.resource_type = m + 1;
        media.file_name = IFHelper::format("file%d-%d", k, m);
        media.regist_dt = registDt;
        // Two numbers for each k keep the media's upload numbers apart: k = 1 gives 902 and 903, k
        // = 2 gives 904 and 905.
        media.upload_seq = p.upload_seq > 0 ? 900 + 2 * k + m : 0;
        media.upload_dt = "2024-01-01 00:00:00";
        p.arrResource.push_back(media);
    }
    return p;
}

Customer makeChild(int customerNo, int userNo, int teacherNo, const std::string& name) {
    Customer c;
    c.customer_no = customerNo;
    c.user_no = userNo;
    c.teacher_no = teacherNo;
    c.name = name;
    c.age = 5;
    return c;
}

VisitReport makeVisit(int child, int scheduleType, int week, const std::string& registDt, int uploadSeq) {
    VisitReport v;
    v.customer_no = child;
    v.teacher_no = 9;
    v.schedule_type = scheduleType;
    // The book comes from the week's parity: odd weeks get B2 and S2, even ones B1 and S1. B3
    // never has a visit. Weeks that divide by 3 get an empty message.
    v.product_code = kBooks[week % 2];
    v.week_order = week;
    v.season_code = kSeasonOfBook[week % 2];
    v.message = week % 3 ? IFHelper::format("plan %d", week) : "";
    // Not a date but a text with the registration time in it, so that this column cannot be
    // confused with regist_dt in a comparison.
    v.visit_dt = "visited " + registDt;
    v.regist_dt = registDt;
    v.upload_seq = uploadSeq;
    for (const char* item : {"I2", "I1"}) {
        VisitResult r;
        r.customer_no = child;
        r.product_code = v.product_code;
        r.week_order = week;
        r.report_item_code = item;
        r.report_result_code = IFHelper::format("%d", week);
        r.regist_dt = registDt;
        v.arrResult.push_back(r);
    }
    return v;
}

// Times relative to now, taken once so that both databases get the same.
struct Times {
    // The qualified name is needed: inside this struct, today alone means the member. The value is
    // a date without a time, and users of it append the time of day.
    std::string today = storetest::today();
    std::string hourAgo = localTime("-1 hours");
    std::string yesterday = localTime("-1 day");
    std::string earlier = localTime("-2 days");
    std::string tenDaysAgo = localTime("-10 days");
    std::string tooOld = localTime("-10 months");
    std::string tomorrow = localTime("+1 day");
};

// Stores the whole family; every write must succeed.
void storeFamily(DBInterface& store, const Times& t) {
    // A failed ASSERT leaves only this function, not the test that called it. Callers must
    // therefore ask HasFatalFailure() before they go on, or they would compare half-stored
    // families.
    ASSERT_TRUE(store.putCustomerList({makeChild(3, 11, 8, "c"), makeChild(1, 10, 9, "a"), makeChild(2, 10, 9, "b")}));
    // Child 1 and user 12 come twice under two names, and the rows are not in key order, so both
    // the handling of a repeated pair and the order of the nested lists are compared.
    ASSERT_TRUE(store.putUserInfoList(
        {{1, 12, "dad"}, {1, 10, "mom"}, {2, 10, "mom"}, {1, 12, "dad again"}, {3, 11, "x"}}));

    for (auto [code, order, name] : {std::make_tuple("B2", 2, "B2 second"), std::make_tuple("B1", 1, "B1"),
                                     std::make_tuple("B2", 1, "B2 first")}) {
        // B2 is stored twice with another order and name, B1 lies between the two, and B3 gets no
        // product at all, so that its product reader has nothing to find.
        ProductInfo p;
        p.product_code = code;
        p.product_order = order;
        p.product_name = name;
        ASSERT_TRUE(store.putProductInfo(p));
    }
    ASSERT_TRUE(store.putStudyInfoList(units()));
    ASSERT_TRUE(store.putStudyResourceList(studyResources()));
    ASSERT_TRUE(store.putDeliveryList({{1, "1", "K9", "P9", "first", 0}, {1, "2", "K1", "P1", "second", 1},
                                       {1, "3", "K5", "B1", "third", 0}, {2, "4", "K2", "B2", "other", 0}}));
    ASSERT_TRUE(store.putStudyConfigList({{0, 2, 3}, {0, 1, 2}}));
    WordGameInfo game;
    game.customer_no = 1;
    game.high_score = 70;
    ASSERT_TRUE(store.putWordGame(game));

    // Results of two children over both books, out of key order, with many
    // equal registration times; one book complete for child 1; some today.
    for (int i = 0; i < 90; ++i) {
        int child = i % 3 == 2 ? 2 : 1;
        // Pairs of neighbours share a book: 0 and 1 take B1, 2 and 3 B2, 4 and 5 B3. Child 2 has i
        // = 2, 5, 8 and so on, whose halves leave 1 or 2 by turns, so that child gets B2 and B3
        // and never a result of B1.
        int book = (i / 2) % kBookCount;
        // Each tenth row is registered today. For the others (i * 7) % 14 is 0 for an even i and 7
        // for an odd one, so the dates are 2024-05-01 and 2024-05-08 alone, both Wednesdays. With
        // i % 3 as the minute, 81 rows share six times, which makes the ties dense.
        std::string registDt = i % 10 == 0 ? t.today + " 08:00:00"
                                            : IFHelper::format("2024-05-%02d 11:%02d:00", 1 + (i * 7) % 14, i % 3);
        // The step of 8 has no factor in common with 21, so i runs through the units of a book in
        // a scattered order. Rows without an upload number are those where i divides by 3, and
        // these belong to child 1. Counts run from 0 to 3, so some results count nothing.
        ASSERT_TRUE(store.putResultStudy(
            makeResult(child, book, (i * 8) % 21, registDt, 30 + (i * 37) % 500, i % 4, i % 3 == 0 ? 0 : 1000 + i)));
    }
    for (int u = 20; u >= 0; --u)
        ASSERT_TRUE(store.putResultStudy(makeResult(1, 0, u, "2024-05-20 11:00:00", 40 + u, 1, 2000 + u)));

    // Portfolios with media: equal times, one too old, one removed, scraps.
    const std::string& yesterday = t.yesterday;
    for (int k = 0; k < 12; ++k) {
        // Only three times are in play: k = 11 is too old, k = 1, 4, 7 and 10 share one time and
        // the rest share the other. Child 2 owns k = 4 and 9.
        std::string registDt = k == 11 ? t.tooOld : (k % 3 == 1 ? t.earlier : yesterday);
        ASSERT_TRUE(store.putPortfolio(makePortfolio(k, k % 5 == 4 ? 2 : 1, registDt)));
    }
    // Rebuilds the portfolio of k = 2 with the same child and time it was stored with, so the
    // message is the one thing that differs from the stored row.
    Portfolio changed = makePortfolio(2, 1, yesterday);
    changed.message = "changed";
    ASSERT_TRUE(store.updatePortfolio(changed));
    ASSERT_TRUE(store.deleteStudyPortfolio({5, 1}));
    for (int seq : {3, 1, 2}) {
        Portfolio scrapped = makePortfolio(seq - 1, 1, yesterday);
        ASSERT_TRUE(store.putPortfolioScrap(scrapped, 9));
    }
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(store.putLocalPortfolio(makePortfolio(k, 1, yesterday)));

    // Praise, chats, memos and notices with equal times.
    for (int k = 0; k < 7; ++k) {
        MessagePraise p;
        p.customer_no = 1 + k % 2;
        p.teacher_no = 9;
        p.message = IFHelper::format("praise %d", k);
        p.regist_dt = k % 3 == 2 ? t.tenDaysAgo : t.hourAgo;
        // The parity that picks the child also picks the upload number: child 1 gets 300, 302, 304
        // and 306, while the three praises of child 2 have none. Readers of one child thus see
        // either kind, not a mixture.
        p.upload_seq = k % 2 ? 0 : 300 + k;
        ASSERT_TRUE(store.putPraise(p));
    }
    for (int k = 0; k < 9; ++k) {
        MessageChat c;
        c.customer_no = k % 4 == 3 ? 2 : 1;
        c.user_no = k % 2 ? 12 : 10;
        c.teacher_no = 9;
        c.message_type = 1 + k % 2;
        c.message = IFHelper::format("chat %d", k);
        // All nine chats carry one time, so any order among them comes from the tie-break of the
        // statement. User 12 and message type 2 go together, as both follow the odd k; child 2 has
        // k = 3 and 7.
        c.regist_dt = t.hourAgo;
        c.read_yn = k % 3 ? "N" : "Y";
        ASSERT_TRUE(store.putChat(c));
    }
    for (int k = 0; k < 5; ++k) {
        Memo m;
        m.teacher_no = 9;
        m.customer_no = 1;
        m.memo_type = k % 2 ? 2 : 1;
        m.message = IFHelper::format("memo %d", k);
        m.regist_dt = "2024-03-01 10:00:00";
        ASSERT_TRUE(store.putMemo(m));
    }
    // Number 4 comes twice and the numbers are out of order, to compare how a repeated notice and
    // the sorting behave.
    for (int seq : {4, 2, 4, 1}) {
        Notice n;
        n.notice_seq = seq;
        n.title = IFHelper::format("notice %d", seq);
        n.date = "2024-03-01";
        ASSERT_TRUE(store.putNotice(n));
    }

    // Visits: two planned ones of child 1 at the same future time, equal
    // past times, items linked through the newest key.
    const std::string& tomorrow = t.tomorrow;
    const std::vector<VisitReport> visits = {
        makeVisit(1, 2, 1, "2024-04-01 10:00:00", 0), makeVisit(1, 2, 2, tomorrow, 0),
        makeVisit(2, 2, 3, "2024-04-01 10:00:00", 700), makeVisit(1, 2, 4, tomorrow, 701),
        makeVisit(1, 1, 5, "2024-04-01 10:00:00", 0), makeVisit(1, 2, 6, "2024-04-01 10:00:00", 702),
    };
    // Each report is followed at once by its items. Neither the report nor the items carry a key
    // here, so if all six reports were put first, nothing would tell whose items come next.
    for (const VisitReport& v : visits) {
        ASSERT_TRUE(store.putVisitReport(v));
        ASSERT_TRUE(store.updateVisitResult(v));
    }
}

using Reader = std::function<std::string(DBInterface&)>;

// Every reader of the store, with arguments that reach the family's rows.
std::vector<std::pair<std::string, Reader>> readers() {
    // Each entry pairs a label for the failure trace with a function that reads one thing and
    // returns it as text. Both stores are driven by this one list, so a reader or argument added
    // here is compared without further work. The results depend on the literal keys, codes and
    // numbers used by storeFamily.
    std::vector<std::pair<std::string, Reader>> list;
    // The functions run after the loops below have ended, so those that use loop values must
    // capture them by copy; a captured reference would then point at a dead variable.
    auto add = [&](std::string name, Reader read) { list.emplace_back(std::move(name), std::move(read)); };

    for (auto [boundKind, boundNumber] : {std::make_pair(MEMBER_PARENT, 10), std::make_pair(MEMBER_TEACHER, 9),
                                          std::make_pair(MEMBER_CHILD, 9)}) {
        // Named copies: C++17 lambdas cannot capture structured bindings.
        const auto kind = boundKind;
        const int number = boundNumber;
        std::string args = IFHelper::format("(%d, %d)", kind, number);
        add("getCustomerList" + args, [=](DBInterface& s) { return dump(s.getCustomerList(kind, number)); });
        add("getLastResultCustomerList" + args,
            [=](DBInterface& s) { return dump(s.getLastResultCustomerList(kind, number)); });
        add("getLastPortfolioCustomerList" + args,
            [=](DBInterface& s) { return dump(s.getLastPortfolioCustomerList(kind, number)); });
    }
    add("getCustomerList(10)", [](DBInterface& s) { return dump(s.getCustomerList(10)); });
    add("getLastReportCustomerList", [](DBInterface& s) { return dump(s.getLastReportCustomerList()); });
    add("getProductInfoList", [](DBInterface& s) { return dump(s.getProductInfoList()); });

    for (int child : {1, 2, 3}) {
        // Only the opening half of the argument list. Labels with more arguments append them to
        // it, and the shorter ones stay without a closing bracket.
        std::string c = IFHelper::format("(%d", child);
        add("getCustomer" + c, [=](DBInterface& s) { return dump(s.getCustomer(child)); });
        add("getDeliveryInfo" + c, [=](DBInterface& s) { return dump(s.getDeliveryInfo(child)); });
        add("getDeliveryInfoList" + c, [=](DBInterface& s) { return dump(s.getDeliveryInfoList(child)); });
        add("getStudyConfigInfo" + c, [=](DBInterface& s) { return dump(s.getStudyConfigInfo(child)); });
        add("getWordGameInfo" + c, [=](DBInterface& s) { return dump(s.getWordGameInfo(child)); });
        add("getPortfolioList" + c, [=](DBInterface& s) { return dump(s.getPortfolioList(child)); });
        add("getLocalPortfolioList" + c, [=](DBInterface& s) { return dump(s.getLocalPortfolioList(child)); });
        add("getDeleteStudyPortfolioList" + c,
            [=](DBInterface& s) { return dump(s.getDeleteStudyPortfolioList(child)); });
        add("getOfflinePraiseList" + c, [=](DBInterface& s) { return dump(s.getOfflinePraiseList(child)); });
        add("getLastPraise" + c, [=](DBInterface& s) { return dump(s.getLastPraise(child)); });
        add("getMemoList" + c + ",1", [=](DBInterface& s) { return dump(s.getMemoList(child, MEMO_TYPE_DEFAULT)); });
        add("getMemoList" + c + ",2",
            [=](DBInterface& s) { return dump(s.getMemoList(child, static_cast<MEMO_TYPE>(2))); });
        add("getVisitReportList" + c, [=](DBInterface& s) { return dump(s.getVisitReportList(child, "")); });
        add("getVisitReportList" + c + ",dt",
            [=](DBInterface& s) { return dump(s.getVisitReportList(child, "2024-04-01 10:00:00")); });
        add("checkVisitReportUploadCount" + c,
            [=](DBInterface& s) { return std::to_string(s.checkVisitReportUploadCount(child)); });
        for (int page : {1, 2, 3})
            add(IFHelper::format("getPraiseList(%d,%d)", child, page),
                [=](DBInterface& s) { return dump(s.getPraiseList(child, page, 2)); });
        // No chat of the family has user 0, while 10 and 12 each own some, so filters with and
        // without a matching user are both read.
        for (int user : {0, 10, 12}) {
            std::string cu = IFHelper::format("(%d,%d)", child, user);
            add("getChatList" + cu, [=](DBInterface& s) { return dump(s.getChatList(child, user)); });
            add("getChatList" + cu + ",2",
                [=](DBInterface& s) { return dump(s.getChatList(child, user, static_cast<MESSAGE_CHAT_TYPE>(2))); });
            add("getUnreadChatList" + cu, [=](DBInterface& s) { return dump(s.getUnreadChatList(child, user)); });
        }
        for (int type : {1, 2}) {
            for (bool perProduct : {false, true}) {
                add(IFHelper::format("getPortfolioList(%d,type %d,%d)", child, type, perProduct), [=](DBInterface& s) {
                    return dump(s.getPortfolioList(child, static_cast<PORTFOLIO_TYPE>(type), perProduct));
                });
            }
        }
        for (int share = 0; share <= 4; ++share) {
            add(IFHelper::format("getPortfolioList(%d,share %d)", child, share), [=](DBInterface& s) {
                return dump(s.getPortfolioList(child, static_cast<PORTFOLIO_SHARE_TYPE>(share)));
            });
        }
        add(c + ") getRecentResultStudy(all books)",
            [=](DBInterface& s) { return dump(s.getRecentResultStudy(child, "")); });
        for (int season = 0; season < 2; ++season) {
            const std::string code = kSeasons[season];
            std::string cs = c + "," + code + ")";
            add("getRecentResultStudy(season)" + cs,
                [=](DBInterface& s) { return dump(s.getRecentResultStudy(child, "", code)); });
            add("getDayOfWeekStudyTime" + cs, [=](DBInterface& s) {
                return dump(s.getDayOfWeekStudyTime(child, "2024-05-01", "2024-05-14", code));
            });
            // This reader takes a list of seasons and answers with one list of days for each, in
            // the same order; with one season asked for, element 0 is the whole answer.
            add("getDayOfWeekMinutes" + cs, [=](DBInterface& s) {
                return dump(s.getDayOfWeekMinutes(child, "2024-05-01", "2024-05-14", {code})[0]);
            });
            for (bool perProduct : {false, true}) {
                add("getResultStudyList" + cs + std::to_string(perProduct),
                    [=](DBInterface& s) { return dump(s.getResultStudyList(child, code, perProduct)); });
                add("getPortfolioList(season)" + cs + std::to_string(perProduct),
                    [=](DBInterface& s) { return dump(s.getPortfolioList(child, code, perProduct)); });
            }
        }
        for (int book = 0; book < kBookCount; ++book) {
            const std::string p = kBooks[book];
            std::string cp = c + "," + p + ")";
            add("getBookAnalysis" + cp, [=](DBInterface& s) { return dump(s.getBookAnalysis(child, p)); });
            add("getRecentResultStudy(time)" + cp,
                [=](DBInterface& s) { return dump(s.getRecentResultStudy(child, p, kSeasonOfBook[book])); });
            add("getRecentResultStudy(key)" + cp,
                [=](DBInterface& s) { return dump(s.getRecentResultStudy(child, p)); });
            add("getResultStudyDetailInfo" + cp,
                [=](DBInterface& s) { return dump(s.getResultStudyDetailInfo(child, p)); });
            add("getResultStudyTotalStudyInfo" + cp,
                [=](DBInterface& s) { return dump(s.getResultStudyTotalStudyInfo(child, p)); });
            add("getLastResultInfo" + cp, [=](DBInterface& s) { return dump(s.getLastResultInfo(child, p)); });
            add("isCompleteBook" + cp, [=](DBInterface& s) { return std::to_string(s.isCompleteBook(child, p)); });
            for (int week : {1, 2})
                add("getResultStudyWeekCount" + cp + std::to_string(week),
                    [=](DBInterface& s) { return std::to_string(s.getResultStudyWeekCount(child, p, week)); });
            for (int type = 1; type <= 8; ++type)
                add("getResultStudyDetailInfo(type)" + cp + std::to_string(type), [=](DBInterface& s) {
                    return dump(s.getResultStudyDetailInfo(child, p, static_cast<STUDY_TYPE>(type)));
                });
            for (int goal = 1; goal <= 6; ++goal)
                add("getResultStudyDetailInfo(goal)" + cp + std::to_string(goal), [=](DBInterface& s) {
                    return dump(s.getResultStudyDetailInfo(child, p, static_cast<GOAL_TYPE>(goal)));
                });
            for (int day = 1; day <= 6; ++day) {
                add("getResultStudyDayCount" + cp + std::to_string(day),
                    [=](DBInterface& s) { return std::to_string(s.getResultStudyDayCount(child, p, day)); });
                // Asks for each position a day really has. Positions that do not exist are read by
                // the test of odd units further down.
                for (int order = 1; order <= kUnitsPerDay[day - 1]; ++order)
                    add(IFHelper::format("getResultStudyDetailInfo(day)%s%d,%d", cp.c_str(), day, order),
                        [=](DBInterface& s) { return dump(s.getResultStudyDetailInfo(child, p, day, order)); });
            }
            for (int type : {1, 2})
                for (int activity = 0; activity <= 4; ++activity)
                    add(IFHelper::format("getPortfolioList%s%d,%d", cp.c_str(), type, activity), [=](DBInterface& s) {
                        return dump(s.getPortfolioList(child, 0, p, static_cast<PORTFOLIO_TYPE>(type),
                                                       static_cast<ACTIVITY_TYPE>(activity)));
                    });
        }
        for (const std::string code : {"B1-d1-u1", "B1-d3-u2", "B2-d6-u4"}) {
            add("getResultStudyList" + c + "," + code + ")",
                [=](DBInterface& s) { return dump(s.getResultStudyList(code, child)); });
            add("getLatestResultResources" + c + "," + code + ")",
                [=](DBInterface& s) { return dump(s.getLatestResultResources(code, child)); });
            add("getPortfolioList" + c + "," + code + ")",
                [=](DBInterface& s) { return dump(s.getPortfolioList(child, code)); });
        }
    }

    for (int book = 0; book < kBookCount; ++book) {
        const std::string p = kBooks[book];
        add("getProductInfo(" + p + ")", [=](DBInterface& s) { return dump(s.getProductInfo(p)); });
        for (int day = 1; day <= 6; ++day)
            add(IFHelper::format("getStudyInfo(%s,%d)", p.c_str(), day),
                [=](DBInterface& s) { return dump(s.getStudyInfo(p, day)); });
        const std::string first = unitCode(book, 1, 1);
        add("getStudyActivityType(" + first + ")",
            [=](DBInterface& s) { return std::to_string(s.getStudyActivityType(first, p)); });
        for (int activity = 0; activity <= 4; ++activity)
            add(IFHelper::format("getPortfolioScrapPortfolioList(%s,%d)", p.c_str(), activity), [=](DBInterface& s) {
                return dump(s.getPortfolioScrapPortfolioList(p, static_cast<ACTIVITY_TYPE>(activity)));
            });
    }
    for (const std::string code : {"B2-d1-u1", "B1-d2-u1", "B2-d4-u3"}) {
        add("getStudyInfo(" + code + ")", [=](DBInterface& s) { return dump(s.getStudyInfo(code)); });
        add("getStudyResourceList(" + code + ")", [=](DBInterface& s) { return dump(s.getStudyResourceList(code)); });
    }
    for (int season = 0; season < 2; ++season) {
        const std::string code = kSeasons[season];
        add("getPortfolioScrapList(" + code + ")",
            [=](DBInterface& s) { return dump(s.getPortfolioScrapList(9, code)); });
    }
    add("getOfflineResultStudyList", [](DBInterface& s) { return dump(s.getOfflineResultStudyList()); });
    add("getOfflinePortfolioList", [](DBInterface& s) { return dump(s.getOfflinePortfolioList()); });
    add("getLastChat", [](DBInterface& s) { return dump(s.getLastChat()); });
    // The customers passed in are read from the same store, so a difference in that list would
    // show here too.
    add("getLastChatList", [](DBInterface& s) { return dump(s.getLastChatList(s.getCustomerList(10))); });
    add("getNoticeList", [](DBInterface& s) { return dump(s.getNoticeList()); });
    add("getLastNotice", [](DBInterface& s) { return dump(s.getLastNotice()); });
    add("getVisitReportList(all)", [](DBInterface& s) { return dump(s.getVisitReportList(0, "")); });
    for (int seq = 1; seq <= 6; ++seq)
        add(IFHelper::format("getVisitReport(%d)", seq), [=](DBInterface& s) { return dump(s.getVisitReport(seq)); });
    add("getMonthVisitReportList(past)",
        [](DBInterface& s) { return dump(s.getMonthVisitReportList(9, "2024-04-01")); });
    add("getMonthVisitReportList(tomorrow)",
        [](DBInterface& s) { return dump(s.getMonthVisitReportList(9, localTime("+1 day").substr(0, 10))); });
    add("getOfflineVisitReportList", [](DBInterface& s) { return dump(s.getOfflineVisitReportList()); });
    add("visitValidChecks", [](DBInterface& s) {
        // `same` repeats the child, schedule type and week of the family's fourth visit at another
        // time, `moved` those of the second and `plan` those of the third. moved and plan also
        // carry keys 2 and 3, and plan goes through both kinds of check. The four answers make one
        // text, so a difference shows its place.
        VisitReport same = makeVisit(1, 2, 4, "2024-04-01 12:00:00", 0);
        VisitReport plan = makeVisit(2, 2, 3, "2024-04-09 12:00:00", 0);
        VisitReport moved = makeVisit(1, 2, 2, "2024-04-01 12:00:00", 0);
        moved.seq = 2;
        plan.seq = 3;
        return IFHelper::format("%d %d %d %d", s.putVisitReportValidCheck(same), s.putVisitReportValidCheck(plan),
                                s.updateVisitReportValidCheck(moved), s.updateVisitReportValidCheck(plan));
    });
    return list;
}

// The rows of `query` as results, each with its resource results looked up
// by its key, as the store's list readers give them.
std::vector<ResultStudy> resultsWithResources(SQLite::Database& db, SQLite::Statement& query) {
    // One statement is prepared for the lookup and used again for each row. The caller must have
    // bound the parameters of `query` already. Neither this lookup nor the function sorts
    // anything: rows stay in the order in which SQLite steps through them.
    SQLite::Statement resources(db, "select * from result_resource where rs_seq=?");
    std::vector<ResultStudy> rows;
    while (query.executeStep()) {
        // A new record for each row, so that neither a value nor a resource of the row before can
        // remain in it.
        ResultStudy r;
        r.setData(query);
        resources.bind(1, r.seq);
        while (resources.executeStep()) {
            ResultResource rr;
            rr.setData(resources);
            r.study_resource_result_info.push_back(rr);
        }
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
        // row's key could not be set without this.
        resources.reset();
        rows.push_back(r);
    }
    return rows;
}

int countIndexStatements(const std::string& sql) {
    // Looks for the exact spelling in capitals with one blank. An index written as CREATE UNIQUE
    // INDEX or in small letters would not be counted, and a mention inside an SQL comment would
    // be, so the index script has to keep to this form.
    int count = 0;
    for (std::string::size_type at = sql.find("CREATE INDEX"); at != std::string::npos;
         at = sql.find("CREATE INDEX", at + 1))
        ++count;
    return count;
}

// Gives each test two stores in a directory of its own: `plain`, made from the table script, and
// `indexed`, made from the skeleton. Tests either use the two stores directly or close them and
// open the files plain.sqlite and indexed.sqlite by name. The member order matters: members die in
// reverse, so both stores are closed before dir goes.
class IndexEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means there is no directory to work in. A fatal failure in SetUp keeps the
        // test body from running, so no test goes on to use the null stores.
        ASSERT_FALSE(dir.path().empty());
        const std::string tablesOnly = dir.file("tables-only.sqlite");
        {
            // The inner block closes this connection before the store is given the file as its
            // source, so the tables are completely written by then.
            SQLite::Database db(tablesOnly, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(readText(PARENTS_SCHEMA_SQL));
        }
        plain = std::make_unique<DBInterface>(tablesOnly, dir.file("plain.sqlite"), 1);
        indexed = std::make_unique<DBInterface>(skeletonPath(), dir.file("indexed.sqlite"), 1);
    }

    // The family in both databases, then (with both stores closed) the
    // analysis' stress rows and `more` written straight into both files.
    void storeStressedFamily(const Times& times, const std::function<void(SQLite::Database&)>& more);

    TempDir dir;
    std::unique_ptr<DBInterface> plain;
    std::unique_ptr<DBInterface> indexed;
};

}  // namespace

// The comparison means something only when the skeleton really holds the
// indexes and the plain copy none.
TEST_F(IndexEquivalence, SkeletonHoldsEveryIndexAndTheTablesAloneNone) {
    const int expected = countIndexStatements(readText(PARENTS_INDEXES_SQL));
    ASSERT_GT(expected, 0);
    // SQLite's own indexes, made for UNIQUE and PRIMARY KEY constraints, are in sqlite_master too
    // but with a NULL sql. Without the second condition they would be counted on both sides, and
    // the plain database would not come to 0.
    const char* const count = "select count(*) from sqlite_master where type = 'index' and sql is not null";
    EXPECT_EQ(expected, SQLite::Database(skeletonPath()).execAndGet(count).getInt());
    EXPECT_EQ(0, SQLite::Database(dir.file("plain.sqlite")).execAndGet(count).getInt());
}

TEST_F(IndexEquivalence, EveryReaderGivesTheSameRecordsWithAndWithoutIndexes) {
    // Taken once and passed to both calls below. Two separate Times could straddle a second or
    // midnight and give the databases different rows.
    const Times times;
    storeFamily(*plain, times);
    storeFamily(*indexed, times);
    ASSERT_FALSE(HasFatalFailure());
    // The store stamps scraps with the current second: give both databases
    // the same (tied) time.
    for (const char* file : {"plain.sqlite", "indexed.sqlite"}) {
        SQLite::Database(dir.file(file), SQLite::OPEN_READWRITE)
            .exec("update portfolio_scrap set scrap_dt = '2024-06-01 10:00:00'");
    }
    // The label goes into the trace, and EXPECT rather than ASSERT lets the remaining readers run
    // after a difference, so one run lists each reader that an index changed.
    for (const auto& [name, read] : readers()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(*plain), read(*indexed));
    }
}

// Statements rewritten for speed give what the statements they replaced gave:
// the former texts run on the plain tables, the store's readers on the
// indexed skeleton, for every child and season (ties included).
TEST_F(IndexEquivalence, RewrittenResultStatementsGiveWhatTheFormerOnesGave) {
    const Times times;
    storeFamily(*plain, times);
    storeFamily(*indexed, times);
    ASSERT_FALSE(HasFatalFailure());
    SQLite::Database former(dir.file("plain.sqlite"), SQLite::OPEN_READWRITE);
    auto formerDayOfWeek = [&](int child, const std::string& season) {
        // Minutes are cut for each result before they are summed: two results of 90 seconds give 1
        // + 1 = 2, not 3. The upper bound runs to 23:59:59 of the last day. The season is that of
        // one row of the book in study_info, since a scalar subquery takes its first row. Columns
        // outside the group come from one row of it.
        SQLite::Statement q(former,
            "select *, strftime('%w', regist_dt) as dayOfWeek, (sum((strftime('%s',end_dt) - "
            "strftime('%s',start_dt)) / 60)) as current_study_time from result_study r where customer_no = ? and "
            "regist_dt between ? and strftime('%Y-%m-%d 23:59:59', ?) and (select season_code from study_info s "
            "where s.product_code = r.product_code) = ? group by dayOfWeek");
        SQLite::bind(q, child, "2024-05-01", "2024-05-14", season);
        std::vector<ResultStudy> rows;
        while (q.executeStep()) {
            ResultStudy r;
            r.setData(q);
            rows.push_back(r);
        }
        return rows;
    };
    auto formerSeasonList = [&](int child, const std::string& season) {
        // Here the season is the one of the joined unit, while the statement above asks for the
        // season of the book, so the two can disagree for a unit such as B1-odd. There is no ORDER
        // BY: the order of the plain tables' scan is part of what the reader must keep.
        SQLite::Statement q(former,
            "select * from result_study r inner join study_info i on r.study_code = i.study_code where "
            "customer_no=? and i.season_code = ?");
        SQLite::bind(q, child, season);
        return resultsWithResources(former, q);
    };
    int compared = 0;
    // Child 3 has no results in the family, so empty answers are compared as well.
    for (int child : {1, 2, 3}) {
        for (const char* season : kSeasons) {
            SCOPED_TRACE(IFHelper::format("child %d season %s", child, season));
            const std::vector<ResultStudy> days = formerDayOfWeek(child, season);
            EXPECT_EQ(dump(days), dump(indexed->getDayOfWeekStudyTime(child, "2024-05-01", "2024-05-14", season)));
            const std::vector<ResultStudy> list = formerSeasonList(child, season);
            EXPECT_EQ(dump(list), dump(indexed->getResultStudyList(child, season, false)));
            // Counts the rows of the former statements. Two empty lists are equal too, and without
            // this sum the test could pass with nothing compared.
            compared += static_cast<int>(days.size() + list.size());
        }
    }
    EXPECT_GT(compared, 20);  // the family reaches these statements
}

namespace {

// Statements that only the general readers run: seen when the analysis'
// readers hand a case over to them.
std::atomic<int> gTotalsStatements{0}, gStatisticsStatements{0}, gDayOfWeekStatements{0};

// Called by SQLite when a statement starts to run, with the statement as the third argument.
// sqlite3_sql gives its text with the parameters still unbound, so fixed fragments can be searched
// for. The fragments must match the general readers' SQL: after a change of that wording the
// counters stay at 0 and the cases expected to be handed over fail.
int countFallbacks(unsigned, void*, void* statement, void*) {
    const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql.find("as total_study_count") != std::string::npos) ++gTotalsStatements;
    if (sql.find("s.product_code = r.product_code, sum(") != std::string::npos) ++gStatisticsStatements;
    if (sql.find("as dayOfWeek,") != std::string::npos) ++gDayOfWeekStatements;
    return 0;
}

// SQLite runs this for each connection opened while it is registered, and installs the trace on
// it. Connections that were open before are not traced. An error code returned here would make the
// opening itself fail, hence the fixed SQLITE_OK.
int traceFallbacks(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countFallbacks, nullptr);
    return SQLITE_OK;
}

// Results that the analysis' one-pass readers must either read exactly or
// hand over: ties, nulls, missing and repeated units, times at the ends of
// the calendar and of other forms, values of other types, sums that
// overflow, weeks across month and year ends. Children 5 to 9; values are
// SQL literals.
void storeAnalysisStress(SQLite::Database& db, const std::string& today) {
    // The two B3-dup rows sit at one position with different study types and goals, so a join on
    // the code doubles each result that has it. B2-odd carries the prefix of one book but is filed
    // under B1, with a text as its activity type.
    db.exec("insert into study_info (study_code, season_code, product_code, study_type, goal_type, activity_type, "
            "day_order, study_order, study_title) values ('B3-dup', 'S1', 'B3', 2, 3, 1, 2, 1, 'a'), "
            "('B3-dup', 'S1', 'B3', 5, 4, 2, 2, 1, 'b'), ('B2-odd', 'S2', 'B1', 7, 5, 'x', 3, 2, 'c')");
    // The members are put into the INSERT as they are, so each text value must bring its own
    // quotes, and NULL, a cast or a blob literal can stand in the same place. The child is a plain
    // number.
    struct Row {
        int child;
        const char* book;
        const char* code;
        std::string start, end, count, regist;
    };
    // Holds the opening quote and the date but no closing quote. Users add either a quote alone or
    // a time and a quote.
    const std::string t = "'" + today;
    std::vector<Row> rows;
    // Child 5, book B1: read in one pass. Ties on every time, nulls, a unit
    // of another book (B2-odd), results without a unit (also the last ones),
    // today's results, end before start, the ends of the calendar.
    for (int i = 0; i < 40; ++i) {
        static const char* const codes[] = {"'B1-d1-u1'", "'B1-d3-u2'", "'B2-odd'", "'B1-d6-u4'", "NULL", "'B1-d2-u3'"};
        static const char* const counts[] = {"0", "1", "NULL", "3", "7"};
        // A tied row lasts 250 seconds, from 10:00:00 to 10:04:10; the others end before they
        // start, at -127 seconds. As 6 is a multiple of 3, the untied rows are those with the
        // codes at 0 and 3. Where i divides by 7 the row is of today, which takes precedence over
        // the odd text for multiples of 11.
        const bool tied = i % 3 != 0;
        rows.push_back({5, "'B1'", codes[i % 6], tied ? "'2024-05-03 10:00:00'" : "'2024-05-03 10:00:07'",
                        tied ? "'2024-05-03 10:04:10'" : "'2024-05-03 09:58:00'", counts[i % 5],
                        i % 7 == 0 ? t + " 07:00:00'" : (i % 11 == 0 ? "'2024-05-03 날짜'" : "'2024-05-03 10:00:00'")});
    }
    // Pairs for which calendar arithmetic goes wrong easily: the widest span of four-digit years;
    // two seconds across the epoch, from -1 to 1; one day into a leap day; and 1900-02-28 to
    // 1900-03-01, which is one day because 1900 was no leap year.
    for (auto [start, end] : {std::make_pair("'0000-01-01 00:00:00'", "'9999-12-31 23:59:59'"),
                              std::make_pair("'1969-12-31 23:59:59'", "'1970-01-01 00:00:01'"),
                              std::make_pair("'2024-02-28 23:59:59'", "'2024-02-29 23:59:59'"),
                              std::make_pair("'1900-02-28 10:00:00'", "'1900-03-01 10:00:00'")})
        rows.push_back({5, "'B1'", "'B1-d4-u1'", start, end, "2", "'2024'"});
    rows.push_back({5, "'B1'", "'B1-none'", "'2024-05-03 10:00:00'", "'2024-05-03 10:01:00'", "4", t + "'"});
    // Child 5, books B2 and B3: one time of another form each.
    rows.push_back({5, "'B2'", "'B2-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1", "'2024-05-03'"});
    // One value is enough to give up the pass for a book: the first B2 row is of the usual form,
    // this one has a T between date and time, and the table of the test expects B2 of child 5 to
    // be handed over.
    rows.push_back({5, "'B2'", "'B2-d1-u2'", "'2024-05-03T10:00:00'", "'2024-05-03 10:20:00'", "1", "'2024-05-03'"});
    rows.push_back({5, "'B3'", "'B3-d1-u1'", "'2023-02-28 10:00:00'", "'2023-02-29 10:00:00'", "1", "'2024-05-03'"});
    // Child 6: a count that is text, one that is real, a registration blob
    // (read in one pass: the pass asks SQLite for the statistics' own test of today).
    rows.push_back({6, "'B1'", "'B1-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "'3x'", t + "'"});
    rows.push_back({6, "'B2'", "'B2-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "2.5", t + "'"});
    rows.push_back({6, "'B3'", "'B3-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1", "x'32303234'"});
    // Child 7: no result with a unit; a unit code that is a blob; a code
    // that names two units.
    rows.push_back({7, "'B1'", "'B1-none'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1", "'2024-05-03'"});
    rows.push_back({7, "'B2'", "cast('B2-d1-u1' as blob)", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1",
                    "'2024-05-03'"});
    rows.push_back({7, "'B3'", "'B3-dup'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1", "'2024-05-03'"});
    // Children 10 to 12: a latest result whose book code is NULL, a blob, empty.
    for (auto [child, book] : {std::make_pair(10, "NULL"), std::make_pair(11, "x'4231'"), std::make_pair(12, "''")}) {
        rows.push_back({child, "'B1'", "'B1-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'", "1", "'2024-05-03'"});
        // Written after the B1 row of the same child, so it gets the higher key and is the child's
        // latest result; the book of the latest result is thus the odd one.
        rows.push_back({child, book, "'B1-d1-u2'", "'2024-05-03 10:00:00'", "'2024-05-03 10:30:00'", "1", "'2024-05-03'"});
    }
    // Child 9: counts whose sum overflows.
    for (int i = 0; i < 2; ++i)
        rows.push_back({9, "'B1'", "'B1-d1-u1'", "'2024-05-03 10:00:00'", "'2024-05-03 10:20:00'",
                        "5000000000000000000", "'2024-05-03'"});
    // Weeks: across the year's end (Monday 2024-12-30 to Sunday 2025-01-05)
    // for both seasons, and a time of day that SQLite does not read (child 6).
    for (auto [regist, minutes] : {std::make_pair("'2024-12-30 00:00:00'", 5), std::make_pair("'2024-12-31 23:59:59'", 61),
                                   std::make_pair("'2025-01-01 00:00:00'", 7), std::make_pair("'2025-01-05 23:59:59'", 3),
                                   std::make_pair("'2025-01-05 12:00:00'", -2), std::make_pair("'2025-01-06 00:00:00'", 9)})
        for (const char* book : {"'B1'", "'B2'", "'B3'"}) {
            // Twelve characters are the opening quote, the ten of the date and the blank; the
            // start is nine o'clock of the registration day.
            const std::string start = std::string(regist).substr(0, 12) + "09:00:00'";
            // The extra 59 seconds test that minutes are cut and not rounded: 5 gives 359 seconds
            // and so 5 minutes. For -2 the length is -61 seconds, and integer division cuts
            // towards zero to -1. Sunday 2025-01-05 thus sums to 3 - 1 = 2 minutes for each book.
            const std::string end = "datetime(" + start + ", '" + std::to_string(minutes * 60 + 59) + " seconds')";
            rows.push_back({5, book, "'B1-d1-u1'", start, end, "1", regist});
            rows.push_back({6, book, "'B1-d1-u1'", start, end, "1", regist});
        }
    rows.push_back({6, "'B1'", "'B1-d1-u1'", "'2025-01-02 09:00:00'", "'2025-01-02 09:30:00'", "1", "'2025-01-02 25:00:00'"});
    // The key is left to SQLite, so it grows in the order of the list. What counts as a child's or
    // a book's latest result therefore depends on the order of the push_back calls above.
    for (const Row& r : rows)
        db.exec(IFHelper::format("insert into result_study values(null, %d, %s, %s, %s, %s, %s, %s, 0, '')", r.child,
                                 r.book, r.code, r.start.c_str(), r.end.c_str(), r.count.c_str(), r.regist.c_str()));
    // Only results with an even key get a resource, so some results of child 5 have none. The code
    // holds the key of its result, which makes a resource attached to the wrong result visible.
    db.exec("insert into result_resource select null, seq, customer_no, product_code, study_code, 'R' || seq, '1', "
            "regist_dt, 0, '' from result_study where customer_no = 5 and seq % 2 = 0");
}

}  // namespace

// On success both stores are closed and the members null, so the caller must open the files again
// before using them. If the family could not be stored it returns early with the failure recorded,
// which callers test for. Both files get the same statements in the same order, and so the same
// keys.
void IndexEquivalence::storeStressedFamily(const Times& times, const std::function<void(SQLite::Database&)>& more) {
    storeFamily(*plain, times);
    storeFamily(*indexed, times);
    if (HasFatalFailure()) return;
    plain.reset();
    indexed.reset();
    for (const char* file : {"plain.sqlite", "indexed.sqlite"}) {
        SQLite::Database db(dir.file(file), SQLite::OPEN_READWRITE);
        storeAnalysisStress(db, times.today);
        more(db);
    }
}

// The analysis' readers answer as the general readers they stand for, on the
// plain tables and on the skeleton, whether they read a case in one pass or
// hand it over (both happen, as the table says), and fail where those fail.
TEST_F(IndexEquivalence, AnalysisReadersGiveWhatTheGeneralReadersGive) {
    const Times times;
    storeStressedFamily(times, [](SQLite::Database&) {});
    ASSERT_FALSE(HasFatalFailure());
    // Registered after the family is stored and before the stores of the loop are opened, because
    // only connections opened from now on are traced.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceFallbacks));
    for (const char* file : {"plain.sqlite", "indexed.sqlite"}) {
        SCOPED_TRACE(file);
        DBInterface store(skeletonPath(), dir.file(file), 1);
        // Book analyses: child, book, handed over.
        const std::vector<std::tuple<int, std::string, bool>> books = {
            {1, "B1", false}, {1, "B2", false}, {1, "B3", false}, {2, "B1", false}, {2, "B2", false},
            {3, "B1", false}, {5, "B1", false}, {5, "B2", true},  {5, "B3", true},  {6, "B1", true},
            {6, "B2", true},  {6, "B3", false},  {7, "B1", true},  {7, "B2", true},  {7, "B3", true},
            {8, "B1", false}, {5, "B9", false}, {5, "", false},   {1, "", false},
        };
        // The table covers what the pass reads itself and what it gives up. Child 2 has no result
        // in B1, children 3 and 8 have none at all, B9 is no book, and the empty code must give an
        // empty analysis. The entries marked true hold values or units the pass does not read,
        // such as the code shared by two units for child 7 and B3.
        for (const auto& [child, book, handedOver] : books) {
            SCOPED_TRACE(IFHelper::format("child %d book '%s'", child, book.c_str()));
            // The counters are global, so they are cleared just before the call under test and
            // checked just after it. The general readers called further down for comparison run
            // the same statements and would raise them.
            gTotalsStatements = 0;
            gStatisticsStatements = 0;
            const BookAnalysis analysis = store.getBookAnalysis(child, book);
            EXPECT_EQ(handedOver, gStatisticsStatements.load() > 0);
            EXPECT_EQ(handedOver && !book.empty(), gTotalsStatements.load() > 0);
            // An empty book must give an untouched record. It cannot be compared with the general
            // reader, because for that one an empty book means the child's latest result in any
            // book.
            EXPECT_EQ(dump(analysis.recent), dump(book.empty() ? ResultStudy() : store.getRecentResultStudy(child, book)));
            EXPECT_EQ(dump(analysis.statistics), dump(store.getBookStatistics(child, book)));
        }
        // Child 9 has two results that count 5000000000000000000 each. Either fits a 64-bit
        // integer, but their sum of 10^19 is above 9223372036854775807, and SQLite's sum() then
        // raises an error, which must come through as an exception and not as a wrong figure.
        EXPECT_THROW(store.getBookStatistics(9, "B1"), SQLite::Exception);
        EXPECT_THROW(store.getBookAnalysis(9, "B1"), SQLite::Exception);
        EXPECT_THROW(store.getLatestBookAnalysis(9), SQLite::Exception);
        // The first analysis' book: the child's latest.
        for (int child : {1, 2, 3, 5, 6, 7, 8, 10, 11, 12}) {
            SCOPED_TRACE(IFHelper::format("latest book of child %d", child));
            const BookAnalysis latest = store.getLatestBookAnalysis(child);
            // Children 10 to 12 are left out here because their latest book code is NULL, a blob
            // or empty; for them the statistics are still compared below, under whatever book the
            // analysis reports. A child without results must report an empty book.
            if (child <= 8) {  // the book of a latest result that has a text code is that code
                SQLite::Database peer(dir.file(file));
                SQLite::Statement code(peer, "select product_code from result_study where customer_no = ? order by "
                                             "seq desc limit 1");
                code.bind(1, child);
                EXPECT_EQ(latest.book, code.executeStep() ? code.getColumn(0).getString() : std::string());
            }
            EXPECT_EQ(dump(latest.recent), dump(store.getRecentResultStudy(child, "")));
            EXPECT_EQ(dump(latest.statistics), dump(store.getBookStatistics(child, latest.book)));
        }

        // Weeks: child, first and last day, how many seasons are handed over.
        const std::vector<std::tuple<int, std::string, std::string, int>> weeks = {
            {1, "2024-05-01", "2024-05-14", 0}, {5, "2024-04-29", "2024-05-05", 2}, {5, "2024-12-30", "2025-01-05", 0},
            {5, "2025-01-05", "2025-01-05", 0}, {5, "2025-01-06", "2024-12-30", 0}, {6, "2024-12-30", "2025-01-05", 1},
            {8, "2024-12-30", "2025-01-05", 0}, {5, "2024-12-30", "2025-01-05", -1},
        };
        // The reversed range must give nothing without a fallback. The week of child 6 expects one
        // season to be handed over, in line with the one B1 row whose hour is 25. The entry with
        // -1 has to stay last, since the rows it inserts remain in the file and would change the
        // counts of the entries before it.
        for (const auto& [child, from, to, handedOver] : weeks) {
            SCOPED_TRACE(IFHelper::format("week of child %d %s..%s", child, from.c_str(), to.c_str()));
            if (handedOver < 0) {
                // A book code that is a blob (matching a result's blob code) hands every season over.
                SQLite::Database(dir.file(file), SQLite::OPEN_READWRITE)
                    .exec("insert into study_info (study_code, season_code, product_code) values ('B1-blob', 'S1', "
                          "x'4231'); insert into result_study values(null, 5, x'4231', 'B1-d1-u1', "
                          "'2024-12-31 09:00:00', '2024-12-31 09:30:00', 1, '2024-12-31 09:00:00', 0, '')");
            }
            gDayOfWeekStatements = 0;
            const std::vector<std::vector<ResultStudy>> minutes =
                store.getDayOfWeekMinutes(child, from, to, {"S1", "S2", "S9"});
            // Each season handed over runs the general statement once, so the counter equals the
            // number of seasons. It is read before the comparison below runs that same statement
            // for each season.
            EXPECT_EQ(handedOver < 0 ? 3 : handedOver, gDayOfWeekStatements.load());
            ASSERT_EQ(minutes.size(), 3u);
            int season = 0;
            for (const std::string code : {"S1", "S2", "S9"}) {
                SCOPED_TRACE(code);
                std::string expected, got;
                for (const ResultStudy& r : store.getDayOfWeekStudyTime(child, from, to, code)) {
                    // The general reader's rows also hold columns of some result in the group,
                    // which the minutes do not give. Copying weekday and time into a new record
                    // leaves the other fields at their defaults on both sides.
                    ResultStudy group;
                    group.dayOfWeek = r.dayOfWeek;
                    group.current_study_time = r.current_study_time;
                    expected += dump(group) + "\n";
                }
                for (const ResultStudy& r : minutes[static_cast<size_t>(season++)]) got += dump(r) + "\n";
                EXPECT_EQ(expected, got);
            }
        }

        // The latest result's resource results of a unit.
        for (int child : {1, 2, 5, 7, 8}) {
            for (const std::string code : {"B1-d1-u1", "B1-d3-u2", "B2-d6-u4", "B2-odd", "B1-none", "B3-dup"}) {
                SCOPED_TRACE(IFHelper::format("resources of child %d unit %s", child, code.c_str()));
                const std::vector<ResultStudy> list = store.getResultStudyList(code, child);
                // Counts on the list having the newest result at its front. Where the child has no
                // result for the unit, the expected answer is an empty list, not an error.
                EXPECT_EQ(dump(store.getLatestResultResources(code, child)),
                          dump(list.empty() ? std::vector<ResultResource>() : list.front().study_resource_result_info));
            }
        }
    }
    // Must get the same function pointer as the registration. Without it the connections of later
    // tests would be traced as well.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceFallbacks));
}

namespace {

// Rows for the rewritten counts and cursors: units whose day is missing, a
// text or shared by two codes; a unit code that is a blob; children whose
// upload numbers are missing, 0, negative, fractional, a text or a blob.
void storeCountAndCursorStress(SQLite::Database& db) {
    // B1-d1-u1 is now also a unit of B2 on day 5, and the former count statements join by code
    // alone, so a B1 result of it counts for day 1 and day 5. A NULL day fits neither `<= 3` nor
    // `> 3`. SQLite sorts text after numbers, so '2x' in a number column is greater than 3.
    db.exec("insert into study_info (study_code, season_code, product_code, study_type, goal_type, day_order, "
            "study_order) values ('B1-d1-u1', 'S1', 'B2', 1, 6, 5, 1), ('B1-nul', 'S1', 'B1', 1, NULL, NULL, 1), "
            "('B1-txt', 'S1', 'B1', 1, 'g', '2x', 1), (cast('B2-d1-u1' as blob), 'S2', 'B2', 3, 2, 1, 1)");
    db.exec("insert into result_study values(null, 5, 'B1', 'B1-nul', '2024-05-03 10:00:00', "
            "'2024-05-03 10:20:00', 1, '2024-05-03', 0, ''), (null, 5, 'B1', 'B1-txt', '2024-05-03 10:00:00', "
            "'2024-05-03 10:20:00', 1, '2024-05-03', 0, '')");
    struct Child {
        int number;
        std::vector<const char*> uploads;  // SQL literals
    };
    // Cases for max(): child 20 has only a NULL and child 26 no row, and both give NULL; child 27
    // gives 40, as NULLs are skipped. In SQLite's order text stands above numbers and blobs above
    // text, so in number columns 'x9' wins over 7 for child 23 and the blob over 12 for child 25.
    const std::vector<Child> children = {
        {20, {"NULL"}}, {21, {"0", "0"}}, {22, {"-4", "-1"}}, {28, {"0", "-2"}}, {23, {"7", "'x9'", "3"}},
        {24, {"0.5", "0"}}, {25, {"x'01'", "12"}}, {26, {}}, {27, {"5", "NULL", "40", "2"}},
    };
    for (const Child& c : children) {
        db.exec(IFHelper::format("insert into customer (customer_no, teacher_no, name, user_no) values (%d, 9, "
                                 "'child %d', 10)", c.number, c.number));
        // The same numbers go into results and visit reports, so two of the cursors meet the odd
        // values. Portfolios get none of them.
        for (const char* upload : c.uploads) {
            db.exec(IFHelper::format("insert into result_study values(null, %d, 'B1', 'B1-d1-u1', "
                                     "'2024-05-03 10:00:00', '2024-05-03 10:20:00', 1, '2024-05-03', %s, '')",
                                     c.number, upload));
            db.exec(IFHelper::format("insert into visit_report (customer_no, teacher_no, schedule_type, regist_dt, "
                                     "upload_seq) values (%d, 9, 2, '2024-04-01 10:00:00', %s)", c.number, upload));
        }
    }
    // A comparison with NULL is never true, so this customer matches no row and must come out with
    // no upload number, but still be listed.
    db.exec("insert into customer (customer_no, teacher_no, name, user_no) values (NULL, 9, 'no number', 10)");
}

// Turns an SQLite error into a text, so that a failing statement can be compared like an answer:
// both sides must fail with the same message. Other exceptions pass through and fail the test.
template <class Read>
std::string orError(Read&& read) {
    try {
        return read();
    } catch (const SQLite::Exception& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

// The day and week counts, the goal statistics and the sign-in's cursors,
// rewritten so that they read only what they count, give what the former
// statements gave on the plain tables, on the plain tables and on the
// skeleton, with ties, missing and odd values, units of other books and
// shared codes. The one difference: a sum that overflows (values no row the
// store writes can hold) failed the former count statements, which summed
// what they did not count; the counts now answer.
TEST_F(IndexEquivalence, RewrittenCountsGoalsAndCursorsGiveWhatTheFormerStatementsGave) {
    const Times times;
    storeStressedFamily(times, storeCountAndCursorStress);
    ASSERT_FALSE(HasFatalFailure());
    // Both files were closed by the helper and are opened again here. The comparison counts on the
    // store keeping the existing plain file as it is, although the skeleton is named as its
    // source; otherwise the plain side would have indexes too.
    plain = std::make_unique<DBInterface>(skeletonPath(), dir.file("plain.sqlite"), 1);
    indexed = std::make_unique<DBInterface>(skeletonPath(), dir.file("indexed.sqlite"), 1);
    SQLite::Database former(dir.file("plain.sqlite"), SQLite::OPEN_READWRITE);

    auto formerGroups = [&](const std::string& dayTest, int child, const std::string& book) {
        // Answers with the number of groups, which is the number of different unit codes with a
        // result. The sums are not read, but SQLite works them out while stepping, so an overflow
        // throws here. dayTest becomes part of the SQL and must be a condition written in this
        // test. The join ignores the unit's book.
        SQLite::Statement q(former,
            "select *, (sum(strftime('%s', end_dt)-strftime('%s', start_dt))) as dayOfStudyTime, sum(study_count) as "
            "dayOfStudyCount from result_study r inner join study_info s on r.study_code = s.study_code where " +
            dayTest + " and r.customer_no = ? and r.product_code = ? group by r.study_code");
        SQLite::bind(q, child, book);
        int rows = 0;
        while (q.executeStep()) ++rows;
        return rows;
    };
    auto formerGoal = [&](int child, const std::string& book, int goal) {
        SQLite::Statement q(former,
            "select (r.study_code) as study_title, (sum(strftime('%s', end_dt)-strftime('%s', start_dt))) as "
            "activityStudyTime, sum(study_count) as totalStudyCount, (sum((case when substr(regist_dt, 1, 10) = ? "
            "then study_count end))) as todayStudyCount from result_study r inner join study_info s on r.study_code "
            "= s.study_code and r.product_code = s.product_code where s.goal_type = ? and r.customer_no = ? and "
            "r.product_code = ?");
        // Parameters are bound in the order they stand in the text, so the date comes first: its
        // mark is in the select list, before those of the where clause. Without a GROUP BY the
        // statement gives one row even when nothing matches, with NULL sums.
        SQLite::bind(q, IFHelper::getCurrentDate(false), goal, child, book);
        ResultStudyDetailInfo info;
        if (q.executeStep()) info.setData(q);
        return dump(info);
    };
    // 2 stands for a complete day, 1 for a started one and 0 for the rest. More codes than the day
    // has units also give 0: for day 1, three codes give 2, two give 1 and four give 0. Days 0 and
    // 7 are treated as having four units.
    auto dayState = [](int day, int units) {
        const int of = (day == 1 || day == 2 || day == 5) ? 3 : 4;
        return units == of ? 2 : (units >= 1 && units < of ? 1 : 0);
    };

    int compared = 0, overflows = 0;
    for (int child : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 20, 99}) {
        for (const std::string book : {"B1", "B2", "B3", "B9", ""}) {
            SCOPED_TRACE(IFHelper::format("child %d book '%s'", child, book.c_str()));
            for (int day = 0; day <= 7; ++day) {
                const std::string expected =
                    orError([&] { return std::to_string(dayState(day, formerGroups("s.day_order = " + std::to_string(day), child, book))); });
                for (DBInterface* store : {plain.get(), indexed.get()}) {
                    const std::string got = std::to_string(store->getResultStudyDayCount(child, book, day));
                    // Tests for the text at the start of the message. Where the former statement
                    // overflowed there is nothing to compare with, so the case is only counted;
                    // the call above must still have returned, since an exception from it would
                    // fail the test.
                    if (expected.rfind("error: integer overflow", 0) == 0) ++overflows;
                    else EXPECT_EQ(expected, got) << "day " << day;
                }
                ++compared;
            }
            // Week 3 does not exist: the expected value is built like that of week 2, so any week
            // other than 1 must count the days after the third.
            for (int week : {1, 2, 3}) {
                const std::string expected = orError([&] {
                    return std::to_string(formerGroups(week == 1 ? "s.day_order <= 3" : "s.day_order > 3", child, book));
                });
                for (DBInterface* store : {plain.get(), indexed.get()}) {
                    const std::string got = std::to_string(store->getResultStudyWeekCount(child, book, week));
                    if (expected.rfind("error: integer overflow", 0) == 0) ++overflows;
                    else EXPECT_EQ(expected, got) << "week " << week;
                }
            }
            // Goals 0 and 7 lie outside the six the family uses. Unlike the counts, the reader is
            // wrapped in orError too: the goal statistics still sum, so child 9 must give the same
            // overflow error as before.
            for (int goal = 0; goal <= 7; ++goal) {
                const std::string expected = orError([&] { return formerGoal(child, book, goal); });
                for (DBInterface* store : {plain.get(), indexed.get()})
                    EXPECT_EQ(expected, orError([&] {
                                  return dump(store->getResultStudyDetailInfo(child, book, static_cast<GOAL_TYPE>(goal)));
                              })) << "goal " << goal;
            }
        }
    }
    // 13 children, 5 books and 8 days make 520 cases when the loops run in full.
    EXPECT_GT(compared, 400);
    EXPECT_GT(overflows, 0);  // child 9's counts, which the former statements could not give

    auto formerCursor = [&](const char* table, const std::string& where, int number) {
        // The table name and the condition are put into the text, and the number is bound only if
        // there is a condition, as the text has no parameter otherwise. The subquery runs for each
        // customer and gives NULL where no upload number is found.
        SQLite::Statement q(former, IFHelper::format("select *, (select max(upload_seq) from %s where customer_no = "
                                                     "c.customer_no) as upload_seq from customer c", table) + where);
        if (!where.empty()) q.bind(1, number);
        std::vector<Customer> list;
        while (q.executeStep()) {
            Customer c;
            c.setData(q);
            list.push_back(c);
        }
        return dump(list);
    };
    for (DBInterface* store : {plain.get(), indexed.get()}) {
        // 9 and 8 are teachers of the family, 10 is a parent and 77 is nobody. Each number is
        // tried in both roles, so lists that come out empty are compared as well.
        for (int number : {9, 10, 8, 77}) {
            SCOPED_TRACE(IFHelper::format("number %d", number));
            EXPECT_EQ(formerCursor("result_study", " where teacher_no=?", number),
                      dump(store->getLastResultCustomerList(MEMBER_TEACHER, number)));
            EXPECT_EQ(formerCursor("result_study", " where user_no=?", number),
                      dump(store->getLastResultCustomerList(MEMBER_PARENT, number)));
            EXPECT_EQ(formerCursor("portfolio", " where user_no=?", number),
                      dump(store->getLastPortfolioCustomerList(MEMBER_PARENT, number)));
        }
        // For a teacher the former portfolio statement had no condition at all: the expected list
        // holds all customers, and the 9 passed to the reader must not narrow it. The report
        // cursor below is of the same kind.
        EXPECT_EQ(formerCursor("portfolio", "", 0), dump(store->getLastPortfolioCustomerList(MEMBER_TEACHER, 9)));
        EXPECT_EQ(formerCursor("visit_report", "", 0), dump(store->getLastReportCustomerList()));
    }
}

// The first result of each book of a season, found by seeks, is what the
// grouped statement gave: the same rows and columns, with their resources,
// for every child and season (books and units of odd codes included).
TEST_F(IndexEquivalence, FirstResultOfEachBookGivesWhatTheGroupedStatementGave) {
    const Times times;
    storeStressedFamily(times, storeCountAndCursorStress);
    ASSERT_FALSE(HasFatalFailure());
    // Written while no store has the file open, and repeated word for word for the other file so
    // that the keys agree. It gives child 7, whose units have odd codes, resources to attach.
    SQLite::Database(dir.file("plain.sqlite"), SQLite::OPEN_READWRITE)
        .exec("insert into result_resource select null, seq, customer_no, product_code, study_code, 'R' || seq, '2', "
              "regist_dt, 0, '' from result_study where customer_no = 7");
    SQLite::Database(dir.file("indexed.sqlite"), SQLite::OPEN_READWRITE)
        .exec("insert into result_resource select null, seq, customer_no, product_code, study_code, 'R' || seq, '2', "
              "regist_dt, 0, '' from result_study where customer_no = 7");
    plain = std::make_unique<DBInterface>(skeletonPath(), dir.file("plain.sqlite"), 1);
    indexed = std::make_unique<DBInterface>(skeletonPath(), dir.file("indexed.sqlite"), 1);
    SQLite::Database former(dir.file("plain.sqlite"), SQLite::OPEN_READONLY);
    int rows = 0;
    for (int child : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 99}) {
        for (const std::string season : {"S1", "S2", "S9", ""}) {
            SCOPED_TRACE(IFHelper::format("child %d season '%s'", child, season.c_str()));
            // The columns that are not grouped come from one row of each group, and SQLite does
            // not promise which. The reference therefore runs on the plain tables, where the test
            // takes the row it yields as the book's first result. Resources are then looked up by
            // that row's key.
            SQLite::Statement q(former,
                "select * from result_study r inner join study_info i on r.study_code = i.study_code where "
                "customer_no=? and i.season_code = ? group by r.product_code order by r.product_code");
            SQLite::bind(q, child, season);
            const std::vector<ResultStudy> expected = resultsWithResources(former, q);
            rows += static_cast<int>(expected.size());
            EXPECT_EQ(dump(expected), dump(plain->getResultStudyList(child, season, true)));
            EXPECT_EQ(dump(expected), dump(indexed->getResultStudyList(child, season, true)));
        }
    }
    EXPECT_GT(rows, 20);
}

// ---- odd units: the analysis' statistics against the statement of each key ----

namespace {

// Units that only server data or an edited file can hold, in book BX: a code
// filed twice under two days, types and goals; a code filed twice under one
// day; unit numbers that are not whole numbers, texts and NULL; beside them
// plain units and a unit of another book. Child 20's results, some of today.
void storeOddUnits(SQLite::Database& db, const std::string& today) {
    // Both X-day rows have day 1 and study type 1 with two orders, and X-twice differs in day,
    // order, type and goal. X-half and X-quarter hold fractions in some numbers and whole ones in
    // others, so such a unit can count for its goal, say, and not for its day.
    db.exec("insert into study_info (study_code, season_code, product_code, study_type, goal_type, activity_type, "
            "day_order, study_order, study_title) values "
            "('X-twice', 'S1', 'BX', 2, 3, 1, 2, 1, 'a'), ('X-twice', 'S1', 'BX', 5, 4, 2, 4, 2, 'b'), "
            "('X-day', 'S1', 'BX', 1, 1, 3, 1, 1, 'c'), ('X-day', 'S1', 'BX', 1, 2, 3, 1, 2, 'd'), "
            "('X-half', 'S1', 'BX', 1.5, 2, 1, 1.5, 3, 'e'), ('X-quarter', 'S1', 'BX', 6, 2.25, 4, 6, 1.75, 'f'), "
            "('X-text', 'S1', 'BX', 3, '2x', 1, 3, '1x', 'g'), ('X-null', 'S1', 'BX', NULL, NULL, 2, NULL, 3, 'h'), "
            "('X-plain', 'S1', 'BX', 3, 6, 4, 3, 3, 'i'), ('X-plain2', 'S1', 'BX', 7, 6, 4, 1, 3, 'j'), "
            "('X-other', 'S1', 'BY', 4, 5, 1, 5, 1, 'k')");
    int i = 0;
    for (const char* code : {"X-twice", "X-day", "X-half", "X-quarter", "X-text", "X-null", "X-plain", "X-plain2",
                             "X-other", "X-twice", "X-half", "X-day"}) {
        // i = 0, 3, 6 and 9 are of today, which puts both results of X-twice there. They last 300
        // and 1923 seconds with a count of 1 each, so each of its two positions sums to 2223
        // seconds and 2. X-day counts 2 and 3; for type 1 its two unit rows double that to 10.
        const std::string day = i % 3 == 0 ? today : "2024-05-0" + std::to_string(1 + i % 7);
        // The minutes run from 5 to 38 and so stay inside the hour. Different lengths and counts
        // make it visible when a result is added to the wrong key.
        db.exec(IFHelper::format("insert into result_study values(null, 20, 'BX', '%s', '%s 10:00:00', "
                                 "'%s 10:%02d:%02d', %d, '%s 10:30:00', 0, '')", code, day.c_str(), day.c_str(),
                                 5 + i * 3, i * 7 % 60, 1 + i % 3, day.c_str()));
        ++i;
    }
}

}  // namespace

// A unit code filed twice, or unit numbers that are not whole numbers: the
// book statistics, read alone or in the analysis' pass, hold for every unit
// position, study type, goal and day what the statement of that one key gives
// (which counts a code once per unit row it joins, and matches only whole
// numbers); a key they leave out sums nothing there.
TEST_F(IndexEquivalence, BookStatisticsOfOddUnitsAreThoseOfEachKeysStatement) {
    const std::string today = IFHelper::getCurrentDate(false);
    // The stores opened by SetUp are closed before the files are written to directly. The family
    // is not stored in this test, so the odd units are all that the book BX and child 20 have.
    plain.reset();
    indexed.reset();
    for (const char* file : {"plain.sqlite", "indexed.sqlite"}) {
        SCOPED_TRACE(file);
        {
            SQLite::Database db(dir.file(file), SQLite::OPEN_READWRITE);
            storeOddUnits(db, today);
        }
        DBInterface store(skeletonPath(), dir.file(file), 1);
        // Samples of what the statement of one key answers when no row matches, taken with a child
        // that has none: one for a unit position, the other for types and goals. A key that is
        // absent from the statistics must stand for exactly this answer.
        const ResultStudyDetailInfo none = store.getResultStudyDetailInfo(-1, "", 1, 1);
        const ResultStudyDetailInfo noneOfKind = store.getResultStudyDetailInfo(-1, "", STUDY_WATCH_ME);
        const BookAnalysis analysis = store.getBookAnalysis(20, "BX");
        EXPECT_EQ(dump(analysis.recent), dump(store.getRecentResultStudy(20, "BX")));
        int present = 0;
        // Checks the statistics from the analysis' pass and those read alone against the same
        // statements, so the two ways of reading are also held to each other.
        for (const BookStatistics& stats : {analysis.statistics, store.getBookStatistics(20, "BX")}) {
            for (int day = 0; day <= 7; ++day) {
                EXPECT_EQ(stats.dayState(day), store.getResultStudyDayCount(20, "BX", day)) << "day " << day;
                // The ranges here and below go past the real ones on both sides, so that a
                // fractional, text or missing number that was turned into a whole one would appear
                // under a key whose statement finds nothing.
                for (int order = 0; order <= 5; ++order) {
                    const auto found = stats.units.find({day, order});
                    present += found != stats.units.end();
                    EXPECT_EQ(dump(found == stats.units.end() ? none : found->second),
                              dump(store.getResultStudyDetailInfo(20, "BX", day, order)))
                        << "unit " << day << "." << order;
                }
            }
            for (int type = 0; type <= 9; ++type) {
                const auto found = stats.types.find(type);
                present += found != stats.types.end();
                EXPECT_EQ(dump(found == stats.types.end() ? noneOfKind : found->second),
                          dump(store.getResultStudyDetailInfo(20, "BX", static_cast<STUDY_TYPE>(type))))
                    << "type " << type;
            }
            for (int goal = 0; goal <= 7; ++goal) {
                const auto found = stats.goals.find(goal);
                present += found != stats.goals.end();
                ResultStudyDetailInfo general = store.getResultStudyDetailInfo(20, "BX", static_cast<GOAL_TYPE>(goal));
                general.study_title.clear();  // the goals' title is not read (the graph sets its own)
                EXPECT_EQ(dump(found == stats.goals.end() ? noneOfKind : found->second), dump(general))
                    << "goal " << goal;
            }
        }
        // Keys that are present are counted over both statistics. If they were empty, the
        // comparisons with the empty samples could agree wherever the statements find nothing, so
        // a minimum is asked for.
        EXPECT_GT(present, 10);  // the results reach the statistics
    }
}
