// Server JSON to records and back: the presence rule, numeric texts, the
// computed and mapped members, and the exact member order of the records the
// server receives.
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "model/Records.h"
#include "net/RecordMapping.h"

namespace {

// The check does not stop the test. A malformed text is reported together with its content, and
// the caller still gets a document back, so later checks on the record fail too. An ASSERT cannot
// stand here, because it returns without a value.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    // The length goes along, so parsing covers the whole string even if it contains a NUL, and the
    // parser need not look for the end.
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The Writer puts no blanks between tokens and emits members in the order they are stored.
// Comparing its text therefore checks member order and value kind at once: the integer 1 prints as
// 1, the text as "1".
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The year in local time. tm_year counts from 1900, so 116 stands for 2016.
int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

TEST(RecordMapping, PresenceRuleAndNumericTexts) {
    // member is pasted unquoted after the colon, so an entry brings its own quotes and may even
    // carry a second member. The entry with "3" and "4" becomes
    // {"study_type":"3","study_type":"4"}.
    struct Case {
        const char* member;  // the JSON value of study_type
        int expected;        // the field afterwards (default 2)
    } cases[] = {
        {"\"\"", 2},        // empty string: absent
        {"null", 2},        // null: absent
        {"true", 2},        // not a string or a 32-bit integer
        {"1.5", 2},
        {"4294967296", 2},  // outside 32 bits
        {"{}", 2},
        {"\"0\"", 0},       // the text 0 sets 0
        {"\"  -7x\"", -7},  // atoi: blanks, sign, leading digits
        {"\"abc\"", 0},     // no leading digits
        {"\"99999999999\"", 2},   // outside the int range: absent, never clamped
        {"\"-2147483649\"", 2},
        {"\"2147483647\"", 2147483647},
        {"\"-2147483648\"", -2147483647 - 1},
        {"5", 5},           // a number where a numeric text is expected
        {"\"3\",\"study_type\":\"4\"", 3},  // a repeated name: the first member counts
        {"\"\",\"study_type\":\"4\"", 2},   // ... also when it is absent by the rule
    };
    for (const Case& c : cases) {
        // A new record for each entry, so that a 2 afterwards can only be the untouched default
        // and not a value left by the entry before.
        StudyInfo info;
        // The "absent" rows prove something only while the default is 2. If that default changes,
        // the test stops here instead of passing or failing for the wrong reason.
        ASSERT_EQ(info.study_type, 2);
        info.setData(parse(std::string("{\"study_type\":") + c.member + "}"));
        EXPECT_EQ(info.study_type, c.expected) << c.member;
    }

    Notice notice;
    // Set beforehand so that a null which wrote an empty text would show. The record must keep
    // "N".
    notice.check_yn = "N";
    notice.setData(parse(R"({"notice_seq":7,"title":"","check_yn":null,"date":"2016-05-03"})"));
    EXPECT_EQ(notice.notice_seq, 7);
    EXPECT_EQ(notice.title, "");
    EXPECT_EQ(notice.check_yn, "N");
    EXPECT_EQ(notice.date, "2016-05-03");
}

TEST(RecordMapping, NonObjectValuesLeaveTheRecordAsItWas) {
    // An array and a plain text are both valid JSON, so parse() accepts them, but they have no
    // members to read. Neither call may clear the message set before it or move the type from its
    // default.
    Portfolio p;
    p.message = "kept";
    p.setData(parse("[1,2,3]"));
    p.setData(parse("\"text\""));
    EXPECT_EQ(p.message, "kept");
    EXPECT_EQ(p.portfolio_type, PORTFOLIO_FREE);
}

TEST(RecordMapping, CustomerAgeGenderAndUpperCaseKeys) {
    // Expected ages are worked out from today's year, so the test does not go stale.
    const int year = currentYear();
    Customer c;
    c.setData(parse(R"({"MANAGE_TEACHER_NO":"31","CHILD_NO":"1001","PARENT_NO":"501",
        "CHILD_NAME":"하늘","PARENT_NAME":"김엄마","BIRTH_YMD":"20100315",
        "mobile_phone":"010-1234","GENDER":"2","remain_addr":"서울","profile":"http://p/x.png"})"));
    EXPECT_EQ(c.teacher_no, 31);
    EXPECT_EQ(c.customer_no, 1001);
    EXPECT_EQ(c.user_no, 501);
    EXPECT_EQ(c.name, "하늘");
    EXPECT_EQ(c.p_name, "김엄마");
    // The birth year itself counts as one and month and day play no part. Born in 2010, a child is
    // 2016 - 2010 + 1 = 7 during all of 2016.
    EXPECT_EQ(c.age, year - 2010 + 1);
    EXPECT_EQ(c.contact, "010-1234");
    EXPECT_TRUE(c.gender);
    EXPECT_EQ(c.remain_addr, "서울");
    EXPECT_EQ(c.profile_url, "http://p/x.png");

    Customer lastYear;
    // Born on the last day of last year, the child is already 2 on any day of this year: year -
    // (year - 1) + 1. A count by completed birthdays would give 0 or 1.
    lastYear.setData(parse("{\"BIRTH_YMD\":\"" + std::to_string(year - 1) + "1231\",\"GENDER\":\"0\"}"));
    EXPECT_EQ(lastYear.age, 2);
    EXPECT_FALSE(lastYear.gender);

    Customer none;
    // Set to true because the text "0" gives false. If null were treated like "0", the check below
    // would see the change.
    none.gender = true;
    none.setData(parse(R"({"BIRTH_YMD":"","GENDER":null})"));
    EXPECT_EQ(none.age, 0);
    EXPECT_TRUE(none.gender);
}

TEST(RecordMapping, DeliveryProductNumberMap) {
    struct Case {
        const char* number;
        const char* expected;
    } cases[] = {{"1001", "1"}, {"1002", "2"}, {"1003", "before"}, {"", "before"}};
    for (const Case& c : cases) {
        Delivery d;
        // A marker that the map never produces. It shows that an unknown number such as 1003, and
        // an empty one, leave the field alone instead of emptying it.
        d.product_no = "before";
        // The two raw literals are joined at compile time and end inside the open quote of
        // PRODUCT_NO. The number and the closing quote and brace complete the object.
        d.setData(parse(std::string(R"({"CHILD_NO":"1001","STATUS":"3","PRODUCT_KIND":"B",)"
                                    R"("PRODUCT_CODE":"P1","PRODUCT_NAME":"Book","PRODUCT_NO":")") +
                        c.number + "\"}"));
        EXPECT_EQ(d.product_no, c.expected) << c.number;
        EXPECT_EQ(d.customer_no, 1001);
        EXPECT_EQ(d.status, 3);
        EXPECT_EQ(d.product_kind, "B");
        EXPECT_EQ(d.product_code, "P1");
        EXPECT_EQ(d.product_name, "Book");
    }
}

TEST(RecordMapping, ProductPackageAddressRewrite) {
    // Matching is case-sensitive, runs from left to right and never looks again at text it has
    // inserted. This matters because the replacement itself begins with DRM. An address that
    // already holds DRM_PARENT is therefore extended to DRM_PARENT_PARENT. In DDRMM/DR the match
    // starts at the second D, giving D + DRM_PARENT + M, and the final DR is too short to match.
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://cdn/content/book.zip", "http://cdn/content/book.zip"},
        {"http://cdn/DRM/a/DRM/b.zip", "http://cdn/DRM_PARENT/a/DRM_PARENT/b.zip"},
        {"http://cdn/DRM_PARENT/b.zip", "http://cdn/DRM_PARENT_PARENT/b.zip"},
        {"http://cdn/drm/DRMDRM.zip", "http://cdn/drm/DRM_PARENTDRM_PARENT.zip"},
        {"DRM", "DRM_PARENT"},
        {"DRMRM", "DRM_PARENTRM"},
        {"DDRMM/DR", "DDRM_PARENTM/DR"},
    };
    for (const Case& c : cases) {
        ProductInfo p;
        p.setData(parse(std::string(R"({"product_code":"B01","product_name":"Book","product_order":"3",)"
                                    R"("thumb_path":"t.png","season_code":"2","last_update_dt":"2016-01-01",)"
                                    R"("season_code_name":"S2","download_dt":"x","product_cdn_url":")") +
                        c.url + "\"}"));
        EXPECT_EQ(p.product_url, c.expected) << c.url;
        EXPECT_EQ(p.product_order, 3);
        EXPECT_EQ(p.season_code, 2);
        EXPECT_EQ(p.update_dt, "2016-01-01");
        EXPECT_EQ(p.season_code_name, "S2");
        // The JSON does hold a download_dt, yet the field stays empty: this member is not taken
        // from the server. The date that is taken arrives as last_update_dt and lands in
        // update_dt.
        EXPECT_EQ(p.download_dt, "");
    }
}

// A long address full of "DRM" (a bad answer) is rewritten in one pass and
// completely: each occurrence once, the text between them kept.
TEST(RecordMapping, LongPackageAddressRewrite) {
    // The prefix has 11 characters. With 200000 repeats the input grows to 800,011 characters and
    // the expected text to 2,200,011, so a method that shifts the tail for each match would become
    // very slow.
    std::string url = "http://cdn/";
    std::string expected = url;
    for (int i = 0; i < 200000; ++i) {
        url += "DRM/";
        expected += "DRM_PARENT/";
    }
    ProductInfo p;
    p.setData(parse("{\"product_cdn_url\":\"" + url + "\"}"));
    EXPECT_EQ(p.product_url.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of over two million
    // characters. The size check before it still gives a readable hint.
    EXPECT_TRUE(p.product_url == expected);
}

TEST(RecordMapping, RenamedMembers) {
    VisitReport report;
    // The record has a message of its own, while the server's "message" belongs in result_message.
    // The preset value shows that the two are not mixed up.
    report.message = "own";
    report.setData(parse(R"({"seq":"4","customer_no":"1001","teacher_no":"31","product_code":"B01",
        "week_order":"2","season_code":"1","message":"잘했어요","regist_dt":"r","upload_seq":"77",
        "upload_dt":"u","visit_dt":"v","schedule_type":"9"})"));
    EXPECT_EQ(report.result_message, "잘했어요");
    EXPECT_EQ(report.message, "own");
    // visit_dt and schedule_type are present in the JSON but are not read, so both keep their
    // defaults, here empty and 2 rather than "v" and 9.
    EXPECT_EQ(report.visit_dt, "");
    EXPECT_EQ(report.schedule_type, 2);
    EXPECT_EQ(report.seq, 4);
    EXPECT_EQ(report.week_order, 2);
    EXPECT_EQ(report.upload_seq, 77);

    MessagePraise praise;
    praise.setData(parse(R"({"seq":"9","check_yn":"Y","message_type":"3","heart_yn":"Y","upload_seq":"12"})"));
    // seq and check_yn are likewise ignored for praise: the 9 and the "Y" sent above must not
    // arrive.
    EXPECT_EQ(praise.seq, 0);
    EXPECT_EQ(praise.check_yn, "N");
    EXPECT_EQ(praise.message_type, 3);
    EXPECT_EQ(praise.heart_yn, "Y");
    EXPECT_EQ(praise.upload_seq, 12);

    UploadFileInfo file;
    file.setData(parse(R"({"file_name":"a.jpg","file_url":"http://f/a.jpg"})"));
    EXPECT_EQ(file.file_name, "a.jpg");
    EXPECT_EQ(file.file_url, "http://f/a.jpg");
}

TEST(RecordMapping, PortfolioRoundTripWritesIntegersInOrder) {
    Portfolio p;
    // heartCount and share_heart_count are given different values to show which one is read: 12
    // must win over 99. On the way out the same number is written under share_heart_count.
    p.setData(parse(R"({"seq":5,"portfolio_type":"1","customer_no":"1001","user_no":"501",
        "teacher_no":"31","study_code":"S1","product_code":"B01","thumb_file_name":"t.jpg",
        "thumb_path":"/t","message":"\"hi\"","user_share_yn":"Y","share_yn":"N",
        "heartCount":"12","share_heart_count":"99","regist_dt":"2016-05-03 09:07:05",
        "upload_seq":"120","upload_dt":""})"));
    EXPECT_EQ(p.seq, 5);
    EXPECT_EQ(p.share_heart_count, 12);
    EXPECT_EQ(p.upload_seq, 120);

    // The document must start as an object, since members can be added only to one; a
    // default-constructed document is null. The allocator passed is the document's own, so the
    // added values live as long as it does.
    rapidjson::Document out(rapidjson::kObjectType);
    p.setJsonObject(out, out.GetAllocator());
    // seq was read as 5 but is not written. Numbers that came in as texts, such as "1001", go out
    // as integers, and the empty upload_dt is written rather than left out.
    EXPECT_EQ(compact(out),
              R"({"portfolio_type":1,"customer_no":1001,"user_no":501,"teacher_no":31,)"
              R"("study_code":"S1","product_code":"B01","thumb_file_name":"t.jpg","thumb_path":"/t",)"
              R"("message":"\"hi\"","user_share_yn":"Y","share_yn":"N","share_heart_count":12,)"
              R"("regist_dt":"2016-05-03 09:07:05","upload_seq":120,"upload_dt":""})");

    PortfolioResource r;
    r.setData(parse(R"({"seq":1,"pf_seq":2,"resource_code":"R1","resource_type":"2",
        "file_name":"m.mp4","org_file_name":"o.mp4","file_path":"/m","regist_dt":"d",
        "upload_seq":"8","upload_dt":"e"})"));
    EXPECT_EQ(r.seq, 1);
    EXPECT_EQ(r.pf_seq, 2);
    // As with the portfolio, the record's own keys seq and pf_seq are read but stay out of what is
    // written.
    rapidjson::Document res(rapidjson::kObjectType);
    r.setJsonObject(res, res.GetAllocator());
    EXPECT_EQ(compact(res),
              R"({"resource_code":"R1","resource_type":2,"file_name":"m.mp4","org_file_name":"o.mp4",)"
              R"("file_path":"/m","regist_dt":"d","upload_seq":8,"upload_dt":"e"})");
}

TEST(RecordMapping, NumbersAndTextsOfTheRemainingRecords) {
    ResultStudy result;
    // The remaining records mix plain JSON numbers and numeric texts, here seq as 3 and
    // customer_no as "1001", because both forms must fill an integer field.
    result.setData(parse(R"({"seq":3,"customer_no":"1001","product_code":"B01","study_code":"S1",
        "start_dt":"a","end_dt":"b","study_count":"4","regist_dt":"c","upload_seq":"55",
        "upload_dt":"d","day_order":"6"})"));
    EXPECT_EQ(result.seq, 3);
    EXPECT_EQ(result.customer_no, 1001);
    EXPECT_EQ(result.study_count, 4);
    EXPECT_EQ(result.upload_seq, 55);
    EXPECT_EQ(result.day_order, 6);
    EXPECT_EQ(result.end_dt, "b");

    ResultResource rr;
    rr.setData(parse(R"({"seq":"1","rs_seq":"2","customer_no":"3","resource_code":"R",
        "study_result_code":"O","upload_seq":"4","day_order":"5"})"));
    EXPECT_EQ(rr.seq, 1);
    EXPECT_EQ(rr.rs_seq, 2);
    EXPECT_EQ(rr.customer_no, 3);
    EXPECT_EQ(rr.study_result_code, "O");
    EXPECT_EQ(rr.upload_seq, 4);
    EXPECT_EQ(rr.day_order, 5);

    MessageChat chat;
    chat.setData(parse(R"({"seq":8,"customer_no":"1","user_no":"2","teacher_no":"3",
        "upload_seq":66,"message_type":"1","message":"안녕","regist_dt":"r","upload_dt":"u"})"));
    EXPECT_EQ(chat.seq, 8);
    EXPECT_EQ(chat.upload_seq, 66);
    EXPECT_EQ(chat.message, "안녕");

    WordGameInfo game;
    game.setData(parse(R"({"customer_no":"1001","high_score":90,"step1_high_score":1,
        "step2_high_score":2,"step3_high_score":3,"step4_high_score":4,"step5_high_score":5,
        "step6_high_score":6,"create_dt":"c","update_dt":"u"})"));
    EXPECT_EQ(game.customer_no, 1001);
    EXPECT_EQ(game.high_score, 90);
    EXPECT_EQ(game.step6_high_score, 6);
    EXPECT_EQ(game.update_dt, "u");

    VisitResult item;
    item.setData(parse(R"({"seq":"9","customer_no":"1001","product_code":"B01","week_order":"3",
        "report_item_code":"I","report_result_code":"A","regist_dt":"r"})"));
    // The "9" in the JSON is not taken over, unlike the seq of ResultStudy and ResultResource
    // above.
    EXPECT_EQ(item.seq, 0);
    EXPECT_EQ(item.week_order, 3);
    EXPECT_EQ(item.report_result_code, "A");

    StudyResource res;
    res.setData(parse(R"({"resource_code":"R","study_code":"S","product_code":"P","content":"apple",
        "resource_image":"i","resource_voice":"v","resource_movie":"m"})"));
    EXPECT_EQ(res.content, "apple");
    EXPECT_EQ(res.resource_movie, "m");

    NoticeView view;
    view.setData(parse(R"({"notice_seq":"3","title":"t","content":"c","date":"d"})"));
    EXPECT_EQ(view.notice_seq, 3);
    EXPECT_EQ(view.content, "c");
}

}  // namespace
