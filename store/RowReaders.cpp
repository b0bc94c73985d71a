// Row readers: each record is filled from the row a query stands on, column by
// column name. Only the fields whose names appear in the row change; a name
// the record does not know is skipped, and when a row holds two columns of the
// same name (a join, or a column selected again under an alias) the later one
// remains. NULL reads as 0 or as the empty text.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "base/IFHelper.h"
#include "model/Records.h"
#include "store/detail/Sql.h"

namespace {

// One name a reader recognises and the field it fills.
template <class Record>
struct Field {
    enum Kind { Int, Text, Duration, Flag };

    Field(const char* n, int Record::*p) : name(n), kind(Int), number(p) {}
    Field(const char* n, std::string Record::*p, Kind k = Text) : name(n), kind(k), text(p) {}
    Field(const char* n, bool Record::*p) : name(n), kind(Flag), flag(p) {}

    const char* name;
    Kind kind;
    int Record::*number = nullptr;
    std::string Record::*text = nullptr;
    bool Record::*flag = nullptr;
};

// One tag per record type: tells a run which reader matched its columns.
template <class Record>
const char kReaderTag = 0;

// Applies the row's column `i` to the field it was matched with.
template <class Record>
void readField(Record& record, SQLite::Statement& row, int i, const Field<Record>& field) {
    SQLite::Column column = row.getColumn(i);
    switch (field.kind) {
        case Field<Record>::Int: record.*field.number = column.getInt(); break;
        // Every byte of the text, an embedded NUL included; NULL (and an
        // empty value, for which SQLite gives no pointer) reads as empty.
        case Field<Record>::Text: {
            const char* bytes = static_cast<const char*>(column.getBlob());
            if (bytes == nullptr) record.*field.text = std::string();
            else record.*field.text = std::string(bytes, static_cast<size_t>(column.getBytes()));
            break;
        }
        case Field<Record>::Duration: record.*field.text = IFHelper::getDuration(column.getInt()); break;
        case Field<Record>::Flag: record.*field.flag = column.getInt() != 0; break;
    }
}

// The field of each column, by name (the first field of that name), or -1.
template <class Record>
void matchColumns(SQLite::Statement& row, std::initializer_list<Field<Record>> fields, std::vector<int>& fieldOf) {
    const int columns = row.getColumnCount();
    fieldOf.assign(static_cast<size_t>(columns), -1);
    for (int i = 0; i < columns; ++i) {
        const char* name = row.getColumnName(i);
        int f = 0;
        for (const Field<Record>& field : fields) {
            if (std::strcmp(name, field.name) == 0) {
                fieldOf[static_cast<size_t>(i)] = f;
                break;
            }
            ++f;
        }
    }
}

template <class Record>
void readRow(Record& record, SQLite::Statement& row, std::initializer_list<Field<Record>> fields) {
    // Inside a run of this statement the columns were matched on its first
    // row; they stay the same for every row of the run.
    store::RowRun* run = store::RowRun::current();
    if (run != nullptr && run->statement == &row) {
        if (run->reader != &kReaderTag<Record>) {
            matchColumns(row, fields, run->fieldOf);
            run->reader = &kReaderTag<Record>;
        }
        const Field<Record>* first = fields.begin();
        for (size_t i = 0; i < run->fieldOf.size(); ++i) {
            const int f = run->fieldOf[i];
            if (f >= 0) readField(record, row, static_cast<int>(i), first[f]);
        }
        return;
    }
    const int columns = row.getColumnCount();
    for (int i = 0; i < columns; ++i) {
        const char* name = row.getColumnName(i);
        for (const Field<Record>& field : fields) {
            if (std::strcmp(name, field.name) != 0) continue;
            readField(record, row, i, field);
            break;
        }
    }
}

template <class Record>
Field<Record> duration(const char* name, std::string Record::*p) {
    return Field<Record>(name, p, Field<Record>::Duration);
}

}  // namespace

void Portfolio::setData(SQLite::Statement& row) {
    using R = Portfolio;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"portfolio_type", &R::portfolio_type}, {"customer_no", &R::customer_no},
                {"user_no", &R::user_no}, {"teacher_no", &R::teacher_no}, {"study_code", &R::study_code},
                {"product_code", &R::product_code}, {"thumb_file_name", &R::thumb_file_name},
                {"thumb_path", &R::thumb_path}, {"message", &R::message}, {"user_share_yn", &R::user_share_yn},
                {"share_yn", &R::share_yn}, {"share_heart_count", &R::share_heart_count},
                {"regist_dt", &R::regist_dt}, {"upload_seq", &R::upload_seq}, {"upload_dt", &R::upload_dt}});
}

void PortfolioResource::setData(SQLite::Statement& row) {
    using R = PortfolioResource;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"pf_seq", &R::pf_seq}, {"resource_code", &R::resource_code},
                {"resource_type", &R::resource_type}, {"file_name", &R::file_name},
                {"org_file_name", &R::org_file_name}, {"file_path", &R::file_path}, {"regist_dt", &R::regist_dt},
                {"upload_seq", &R::upload_seq}, {"upload_dt", &R::upload_dt}});
}

void PortfolioScrap::setData(SQLite::Statement& row) {
    using R = PortfolioScrap;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"teacher_no", &R::teacher_no},
                {"study_code", &R::study_code}, {"product_code", &R::product_code}, {"regist_dt", &R::regist_dt},
                {"upload_seq", &R::upload_seq}, {"scrap_dt", &R::scrap_dt}});
}

void DeleteStudyPortfolio::setData(SQLite::Statement& row) {
    using R = DeleteStudyPortfolio;
    readRow<R>(*this, row, {{"pf_seq", &R::pf_seq}, {"customer_no", &R::customer_no}});
}

void Customer::setData(SQLite::Statement& row) {
    using R = Customer;
    readRow<R>(*this, row,
               {{"teacher_no", &R::teacher_no}, {"customer_no", &R::customer_no}, {"user_no", &R::user_no},
                {"name", &R::name}, {"p_name", &R::p_name}, {"age", &R::age}, {"contact", &R::contact},
                {"gender", &R::gender}, {"remain_addr", &R::remain_addr}, {"profile_url", &R::profile_url},
                {"nextVisitDate", &R::nextVisitDate}, {"currentVisitStudyPlan", &R::currentVisitStudyPlan},
                {"currentVisit_dt", &R::currentVisit_dt}, {"upload_seq", &R::upload_seq}});
}

void UserInfo::setData(SQLite::Statement& row) {
    using R = UserInfo;
    readRow<R>(*this, row, {{"customer_no", &R::customer_no}, {"user_no", &R::user_no}, {"p_name", &R::p_name}});
}

void ResultStudy::setData(SQLite::Statement& row) {
    using R = ResultStudy;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"product_code", &R::product_code},
                {"study_code", &R::study_code}, {"start_dt", &R::start_dt}, {"end_dt", &R::end_dt},
                {"study_count", &R::study_count}, {"regist_dt", &R::regist_dt}, {"upload_seq", &R::upload_seq},
                {"upload_dt", &R::upload_dt}, {"day_order", &R::day_order}, {"study_title", &R::study_title},
                {"recent_study_time", &R::recent_study_time}, {"current_study_time", &R::current_study_time},
                {"total_study_count", &R::total_study_count}, {"total_study_time", &R::total_study_time},
                duration<R>("current_word_time", &R::current_word_time),
                duration<R>("current_sentence_time", &R::current_sentence_time),
                duration<R>("current_draw_time", &R::current_draw_time),
                duration<R>("current_speak_time", &R::current_speak_time), {"dayOfWeek", &R::dayOfWeek}});
}

void ResultResource::setData(SQLite::Statement& row) {
    using R = ResultResource;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"rs_seq", &R::rs_seq}, {"customer_no", &R::customer_no},
                {"product_code", &R::product_code}, {"study_code", &R::study_code},
                {"resource_code", &R::resource_code}, {"study_result_code", &R::study_result_code},
                {"regist_dt", &R::regist_dt}, {"upload_seq", &R::upload_seq}, {"upload_dt", &R::upload_dt},
                {"day_order", &R::day_order}});
}

void ResultStudyDetailInfo::setData(SQLite::Statement& row) {
    using R = ResultStudyDetailInfo;
    readRow<R>(*this, row,
               {{"study_title", &R::study_title}, {"totalStudyCount", &R::totalStudyCount},
                {"totalStudyTime", &R::totalStudyTime}, {"todayStudyCount", &R::todayStudyCount},
                {"averageStudyCount", &R::averageStudyCount}, duration<R>("activityStudyTime", &R::activityStudyTime),
                {"dayOfStudyCount", &R::dayOfStudyCount}, {"dayOfStudyTime", &R::dayOfStudyTime},
                {"curDayOrder", &R::curDayOrder}, {"curStudyOrder", &R::curStudyOrder},
                {"week1StudyTime", &R::week1StudyTime}, {"week2StudyTime", &R::week2StudyTime},
                {"study_code", &R::study_code}});
}

void ResultCountTime::setData(SQLite::Statement& row) {
    using R = ResultCountTime;
    readRow<R>(*this, row,
               {{"lastStudyTime", &R::lastStudyTime}, {"totalCount", &R::totalCount},
                {"totalStudyTime", &R::totalStudyTime}});
}

void StudyInfo::setData(SQLite::Statement& row) {
    using R = StudyInfo;
    readRow<R>(*this, row,
               {{"study_code", &R::study_code}, {"season_code", &R::season_code}, {"product_code", &R::product_code},
                {"study_type", &R::study_type}, {"goal_type", &R::goal_type}, {"activity_type", &R::activity_type},
                {"day_order", &R::day_order}, {"study_order", &R::study_order}, {"study_title", &R::study_title}});
}

void StudyResource::setData(SQLite::Statement& row) {
    using R = StudyResource;
    readRow<R>(*this, row,
               {{"resource_code", &R::resource_code}, {"study_code", &R::study_code},
                {"product_code", &R::product_code}, {"content", &R::content}, {"resource_image", &R::resource_image},
                {"resource_voice", &R::resource_voice}, {"resource_movie", &R::resource_movie}});
}

void ProductInfo::setData(SQLite::Statement& row) {
    using R = ProductInfo;
    readRow<R>(*this, row,
               {{"product_code", &R::product_code}, {"product_name", &R::product_name},
                {"product_order", &R::product_order}, {"thumb_path", &R::thumb_path},
                {"season_code", &R::season_code}, {"product_url", &R::product_url}, {"update_dt", &R::update_dt},
                {"download_dt", &R::download_dt}, {"season_code_name", &R::season_code_name}});
}

void Delivery::setData(SQLite::Statement& row) {
    using R = Delivery;
    readRow<R>(*this, row,
               {{"customer_no", &R::customer_no}, {"product_no", &R::product_no}, {"product_kind", &R::product_kind},
                {"product_code", &R::product_code}, {"product_name", &R::product_name}, {"status", &R::status}});
}

void MessagePraise::setData(SQLite::Statement& row) {
    using R = MessagePraise;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"user_no", &R::user_no},
                {"teacher_no", &R::teacher_no}, {"study_code", &R::study_code}, {"message_type", &R::message_type},
                {"message", &R::message}, {"image_file_name", &R::image_file_name}, {"image_path", &R::image_path},
                {"voice_file_name", &R::voice_file_name}, {"voice_path", &R::voice_path}, {"heart_yn", &R::heart_yn},
                {"check_yn", &R::check_yn}, {"upload_seq", &R::upload_seq}, {"regist_dt", &R::regist_dt},
                {"upload_dt", &R::upload_dt}});
}

void MessageChat::setData(SQLite::Statement& row) {
    using R = MessageChat;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"user_no", &R::user_no},
                {"teacher_no", &R::teacher_no}, {"upload_seq", &R::upload_seq}, {"message_type", &R::message_type},
                {"message", &R::message}, {"regist_dt", &R::regist_dt}, {"upload_dt", &R::upload_dt},
                {"read_yn", &R::read_yn}});
}

void Memo::setData(SQLite::Statement& row) {
    using R = Memo;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"teacher_no", &R::teacher_no}, {"customer_no", &R::customer_no},
                {"memo_type", &R::memo_type}, {"message", &R::message}, {"regist_dt", &R::regist_dt}});
}

void Notice::setData(SQLite::Statement& row) {
    using R = Notice;
    readRow<R>(*this, row,
               {{"notice_seq", &R::notice_seq}, {"title", &R::title}, {"content_url", &R::content_url},
                {"top_yn", &R::top_yn}, {"create_dt", &R::create_dt}, {"update_dt", &R::update_dt},
                {"check_yn", &R::check_yn}, {"date", &R::date}});
}

void VisitReport::setData(SQLite::Statement& row) {
    using R = VisitReport;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"teacher_no", &R::teacher_no},
                {"schedule_type", &R::schedule_type}, {"product_code", &R::product_code},
                {"week_order", &R::week_order}, {"season_code", &R::season_code}, {"message", &R::message},
                {"result_message", &R::result_message}, {"visit_dt", &R::visit_dt}, {"regist_dt", &R::regist_dt},
                {"upload_seq", &R::upload_seq}, {"upload_dt", &R::upload_dt}, {"user_no", &R::user_no}});
}

void VisitResult::setData(SQLite::Statement& row) {
    using R = VisitResult;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"vr_seq", &R::vr_seq}, {"customer_no", &R::customer_no},
                {"product_code", &R::product_code}, {"week_order", &R::week_order},
                {"report_item_code", &R::report_item_code}, {"report_result_code", &R::report_result_code},
                {"regist_dt", &R::regist_dt}});
}

void StudyConfigInfo::setData(SQLite::Statement& row) {
    using R = StudyConfigInfo;
    readRow<R>(*this, row,
               {{"seq", &R::seq}, {"customer_no", &R::customer_no}, {"study_config_type", &R::study_config_type}});
}

void WordGameInfo::setData(SQLite::Statement& row) {
    using R = WordGameInfo;
    readRow<R>(*this, row,
               {{"customer_no", &R::customer_no}, {"high_score", &R::high_score},
                {"step1_high_score", &R::step1_high_score}, {"step2_high_score", &R::step2_high_score},
                {"step3_high_score", &R::step3_high_score}, {"step4_high_score", &R::step4_high_score},
                {"step5_high_score", &R::step5_high_score}, {"step6_high_score", &R::step6_high_score},
                {"create_dt", &R::create_dt}, {"update_dt", &R::update_dt}});
}

namespace store {

namespace {
thread_local RowRun* tCurrentRun = nullptr;
}  // namespace

RowRun::RowRun(const SQLite::Statement& query) : statement(&query), outer(tCurrentRun) { tCurrentRun = this; }

RowRun::~RowRun() { tCurrentRun = outer; }

RowRun* RowRun::current() { return tCurrentRun; }

}  // namespace store
