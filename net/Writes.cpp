// Write requests: each builds one compact JSON object with its members in a
// fixed order (integers as numbers, every text as a string, "" when empty, no
// member left out) and sends it as its row of the endpoint table says (a POST,
// a PUT for the portfolio modification, with the JSON content type).
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/IFHelper.h"
#include "net/EndpointTable.h"
#include "net/HTTPInterface.h"
#include "net/RecordMapping.h"
#include "net/RequestSender.h"

using endpoints::Endpoint;
using net_detail::send;
using net_detail::urlOf;
using rapidjson::Value;

namespace {

using Allocator = rapidjson::Document::AllocatorType;

void addInt(Value& object, const char* key, int number, Allocator& a) {
    object.AddMember(rapidjson::StringRef(key), Value(number), a);
}

// The member refers to the text; the record must outlive the writing.
void addText(Value& object, const char* key, const std::string& text, Allocator& a) {
    object.AddMember(rapidjson::StringRef(key),
                     Value(rapidjson::StringRef(text.data(), text.size())), a);
}

std::string compact(const Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// {"<key>":[{"customer_no":..,"upload_seq":..},...]}
std::string childrenWithSequence(const char* key, const std::vector<Customer>& customers) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Customer& c : customers) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", c.customer_no, a);
        addInt(item, "upload_seq", c.upload_seq, a);
        array.PushBack(item, a);
    }
    doc.AddMember(rapidjson::StringRef(key), array, a);
    return compact(doc);
}

Value portfolioObject(const Portfolio& portfolio, Allocator& a) {
    Value object(rapidjson::kObjectType);
    portfolio.setJsonObject(object, a);
    Value resources(rapidjson::kArrayType);
    for (const PortfolioResource& r : portfolio.arrResource) {
        Value item(rapidjson::kObjectType);
        r.setJsonObject(item, a);
        resources.PushBack(item, a);
    }
    object.AddMember("portfolio_resource_info", resources, a);
    return object;
}

}  // namespace

void HTTPInterface::getResultStudyList(const std::vector<Customer>& customers,
                                       ResponseCallback callback) {
    send(Endpoint::ResultStudyList, urlOf(Endpoint::ResultStudyList), callback,
         childrenWithSequence("study_result_info", customers));
}

void HTTPInterface::putResultStudy(const std::vector<ResultStudy>& results,
                                   ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const ResultStudy& r : results) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", r.customer_no, a);
        addInt(item, "day_order", r.day_order, a);
        addText(item, "product_code", r.product_code, a);
        addText(item, "study_code", r.study_code, a);
        addText(item, "start_dt", r.start_dt, a);
        addText(item, "end_dt", r.end_dt, a);
        addInt(item, "study_count", r.study_count, a);
        addText(item, "regist_dt", r.regist_dt, a);
        addInt(item, "upload_seq", r.upload_seq, a);
        addText(item, "upload_dt", r.upload_dt, a);
        Value resources(rapidjson::kArrayType);
        for (const ResultResource& rr : r.study_resource_result_info) {
            Value res(rapidjson::kObjectType);
            addInt(res, "customer_no", rr.customer_no, a);
            addInt(res, "day_order", rr.day_order, a);
            addText(res, "product_code", rr.product_code, a);
            addText(res, "study_code", rr.study_code, a);
            addText(res, "resource_code", rr.resource_code, a);
            addText(res, "study_result_code", rr.study_result_code, a);
            addText(res, "regist_dt", rr.regist_dt, a);
            addInt(res, "upload_seq", rr.upload_seq, a);
            addText(res, "upload_dt", rr.upload_dt, a);
            resources.PushBack(res, a);
        }
        item.AddMember("study_resource_result_info", resources, a);
        array.PushBack(item, a);
    }
    doc.AddMember("study_result_info", array, a);
    send(Endpoint::ResultStudyUpload, urlOf(Endpoint::ResultStudyUpload), callback, compact(doc));
}

void HTTPInterface::getPortfolioList(const std::vector<Customer>& customers,
                                     ResponseCallback callback) {
    send(Endpoint::PortfolioList, urlOf(Endpoint::PortfolioList), callback,
         childrenWithSequence("portfolio_info", customers));
}

void HTTPInterface::putPortfolio(const std::vector<Portfolio>& portfolios,
                                 ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Portfolio& p : portfolios) array.PushBack(portfolioObject(p, a), a);
    doc.AddMember("portfolio_info", array, a);
    send(Endpoint::PortfolioUpload, urlOf(Endpoint::PortfolioUpload), callback, compact(doc));
}

void HTTPInterface::modifyPortfolio(const Portfolio& portfolio, ResponseCallback callback) {
    rapidjson::Document doc;
    Allocator& a = doc.GetAllocator();
    const Value body = portfolioObject(portfolio, a);
    send(Endpoint::PortfolioModify, urlOf(Endpoint::PortfolioModify, portfolio.customer_no, portfolio.upload_seq),
         callback, compact(body));
}

void HTTPInterface::deletePortfolio(const std::vector<Portfolio>& portfolios,
                                    ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Portfolio& p : portfolios) {
        Value item(rapidjson::kObjectType);
        addInt(item, "upload_seq", p.upload_seq, a);
        array.PushBack(item, a);
    }
    doc.AddMember("portfolio_info", array, a);
    send(Endpoint::PortfolioListDelete, urlOf(Endpoint::PortfolioListDelete), callback, compact(doc));
}

void HTTPInterface::putPraiseMessage(int customer_no, const std::vector<MessagePraise>& messages,
                                     ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const MessagePraise& m : messages) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", m.customer_no, a);
        addInt(item, "user_no", m.user_no, a);
        addInt(item, "teacher_no", m.teacher_no, a);
        addText(item, "study_code", m.study_code, a);
        addInt(item, "message_type", m.message_type, a);
        addText(item, "message", m.message, a);
        addText(item, "image_file_name", m.image_file_name, a);
        addText(item, "image_path", m.image_path, a);
        addText(item, "voice_file_name", m.voice_file_name, a);
        addText(item, "voice_path", m.voice_path, a);
        addText(item, "heart_yn", m.heart_yn, a);
        addText(item, "regist_dt", m.regist_dt, a);
        array.PushBack(item, a);
    }
    doc.AddMember("praise_message_info", array, a);
    send(Endpoint::PraiseUpload, urlOf(Endpoint::PraiseUpload, customer_no), callback, compact(doc));
}

void HTTPInterface::putChatMessage(int customer_no, const std::vector<MessageChat>& messages,
                                   ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const MessageChat& m : messages) {
        Value item(rapidjson::kObjectType);
        addInt(item, "message_type", m.message_type, a);
        addInt(item, "customer_no", m.customer_no, a);
        addInt(item, "user_no", m.user_no, a);
        addInt(item, "teacher_no", m.teacher_no, a);
        addText(item, "message", m.message, a);
        addText(item, "regist_dt", m.regist_dt, a);
        array.PushBack(item, a);
    }
    doc.AddMember("chat_message_info", array, a);
    send(Endpoint::ChatUpload, urlOf(Endpoint::ChatUpload, customer_no), callback, compact(doc));
}

void HTTPInterface::getVisitReportList(const std::vector<Customer>& customers,
                                       ResponseCallback callback) {
    send(Endpoint::VisitReportList, urlOf(Endpoint::VisitReportList), callback,
         childrenWithSequence("visit_report_info", customers));
}

void HTTPInterface::putVisitReport(const std::vector<VisitReport>& reports,
                                   ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const VisitReport& r : reports) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", r.customer_no, a);
        addInt(item, "teacher_no", r.teacher_no, a);
        addText(item, "product_code", r.product_code, a);
        addInt(item, "week_order", r.week_order, a);
        addText(item, "season_code", r.season_code, a);
        addText(item, "message", r.result_message, a);
        addText(item, "regist_dt", r.regist_dt, a);
        addInt(item, "upload_seq", r.upload_seq, a);
        addText(item, "upload_dt", r.upload_dt, a);
        Value users(rapidjson::kArrayType);
        for (const UserInfo& u : r.user_info_arr) {
            Value user(rapidjson::kObjectType);
            addInt(user, "user_no", u.user_no, a);
            users.PushBack(user, a);
        }
        item.AddMember("user_no_info", users, a);
        Value results(rapidjson::kArrayType);
        for (const VisitResult& v : r.arrResult) {
            Value res(rapidjson::kObjectType);
            addInt(res, "customer_no", v.customer_no, a);
            addText(res, "product_code", v.product_code, a);
            addInt(res, "week_order", v.week_order, a);
            addText(res, "report_item_code", v.report_item_code, a);
            addText(res, "report_result_code", v.report_result_code, a);
            addText(res, "regist_dt", v.regist_dt, a);
            results.PushBack(res, a);
        }
        item.AddMember("visit_report_result_info", results, a);
        array.PushBack(item, a);
    }
    doc.AddMember("visit_report_info", array, a);
    send(Endpoint::VisitReportUpload, urlOf(Endpoint::VisitReportUpload), callback, compact(doc));
}

void HTTPInterface::putDeviceToken(int memberType, const std::string& token, int number,
                                   ResponseCallback callback) {
    const char* key = "";
    switch (memberType) {
        case MEMBER_CHILD: key = "customer_no"; break;
        case MEMBER_TEACHER: key = "teacher_no"; break;
        case MEMBER_PARENT: key = "user_no"; break;
        default: break;
    }
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    addText(doc, "device_token", token, a);
    addInt(doc, key, number, a);
    send(Endpoint::PushToken, urlOf(Endpoint::PushToken), callback, compact(doc));
}

void HTTPInterface::putStudyConfigInfo(const std::vector<StudyConfigInfo>& configs,
                                       ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const StudyConfigInfo& c : configs) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", c.customer_no, a);
        addInt(item, "study_config_type", c.study_config_type, a);
        array.PushBack(item, a);
    }
    doc.AddMember("study_config_info", array, a);
    send(Endpoint::StudyConfig, urlOf(Endpoint::StudyConfig), callback, compact(doc));
}

void HTTPInterface::getStudyConfigInfoList(const std::vector<Customer>& customers,
                                           ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Customer& c : customers) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customer_no", c.customer_no, a);
        array.PushBack(item, a);
    }
    doc.AddMember("study_config_info", array, a);
    send(Endpoint::StudyConfigList, urlOf(Endpoint::StudyConfigList), callback, compact(doc));
}

void HTTPInterface::putWordGame(const WordGameInfo& info, ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    addInt(doc, "high_score", info.high_score, a);
    addInt(doc, "step1_high_score", info.step1_high_score, a);
    addInt(doc, "step2_high_score", info.step2_high_score, a);
    addInt(doc, "step3_high_score", info.step3_high_score, a);
    addInt(doc, "step4_high_score", info.step4_high_score, a);
    addInt(doc, "step5_high_score", info.step5_high_score, a);
    addInt(doc, "step6_high_score", info.step6_high_score, a);
    send(Endpoint::WordGame, urlOf(Endpoint::WordGame, info.customer_no), callback, compact(doc));
}

void HTTPInterface::webSharePortfolio(const Portfolio& portfolio, ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    addInt(doc, "customerNo", portfolio.customer_no, a);
    addInt(doc, "uploadSeq", portfolio.upload_seq, a);
    const std::vector<PortfolioResource>& resources = portfolio.arrResource;
    const bool firstIsImage = !resources.empty() && resources.front().resource_type == RESOURCE_IMAGE;
    const bool firstIsMovie = !resources.empty() && resources.front().resource_type == RESOURCE_MOVIE;
    doc.AddMember("mediaType", firstIsImage ? "P" : "M", a);
    if (firstIsMovie) {
        addText(doc, "movUrl", resources.front().file_path, a);
    } else {
        int number = 1;
        for (const PortfolioResource& r : resources) {
            const std::string name = IFHelper::format("imgUrl%d", number++);
            doc.AddMember(Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), a),
                          Value(rapidjson::StringRef(r.file_path.data(), r.file_path.size())), a);
        }
    }
    send(Endpoint::WebShare, urlOf(Endpoint::WebShare), callback, compact(doc));
}

void HTTPInterface::findHeartMultiList(const std::vector<Customer>& customers,
                                       ResponseCallback callback) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Customer& c : customers) {
        Value item(rapidjson::kObjectType);
        addInt(item, "customerNo", c.customer_no, a);
        array.PushBack(item, a);
    }
    doc.AddMember("customerInfo", array, a);
    send(Endpoint::HeartMultiList, urlOf(Endpoint::HeartMultiList), callback, compact(doc));
}
