// Write requests: each builds one compact JSON object with its members in a
// fixed order (integers as numbers, every text as a string, "" when empty, no
// member left out) and sends it as its row of the endpoint table says (a POST,
// a PUT for the portfolio modification, with the JSON content type). A
// record's members are written by its setJsonObject, from its field table;
// what is said here is which list a body holds under which key, the nested
// lists a record carries, and the bodies that are not records (a device
// token, a web share, the lists of one number per record).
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

// A record as one element of a body: the members its setJsonObject writes
// and, for the records that carry lists, those lists after them.
template <class Record>
void writeItem(const Record& record, Value& item, Allocator& a) {
    record.setJsonObject(item, a);
}
void writeItem(const ResultStudy& result, Value& item, Allocator& a);
void writeItem(const Portfolio& portfolio, Value& item, Allocator& a);
void writeItem(const VisitReport& report, Value& item, Allocator& a);

// Adds the member `key`: an array with one object per record, in order.
template <class Record>
void addList(Value& object, const char* key, const std::vector<Record>& records, Allocator& a) {
    Value array(rapidjson::kArrayType);
    for (const Record& record : records) {
        Value item(rapidjson::kObjectType);
        writeItem(record, item, a);
        array.PushBack(item, a);
    }
    object.AddMember(rapidjson::StringRef(key), array, a);
}

void writeItem(const ResultStudy& result, Value& item, Allocator& a) {
    result.setJsonObject(item, a);
    addList(item, "study_resource_result_info", result.study_resource_result_info, a);
}

void writeItem(const Portfolio& portfolio, Value& item, Allocator& a) {
    portfolio.setJsonObject(item, a);
    addList(item, "portfolio_resource_info", portfolio.arrResource, a);
}

void writeItem(const VisitReport& report, Value& item, Allocator& a) {
    report.setJsonObject(item, a);
    addList(item, "user_no_info", report.user_info_arr, a);
    addList(item, "visit_report_result_info", report.arrResult, a);
}

// {"<key>":[<record>,...]}
template <class Record>
std::string listBody(const char* key, const std::vector<Record>& records) {
    rapidjson::Document doc(rapidjson::kObjectType);
    addList(doc, key, records, doc.GetAllocator());
    return compact(doc);
}

// One record as the whole body.
template <class Record>
std::string recordBody(const Record& record) {
    rapidjson::Document doc(rapidjson::kObjectType);
    writeItem(record, doc, doc.GetAllocator());
    return compact(doc);
}

// {"<key>":[{"<name>":<number>},...]}: the requests that send one number of
// each record (a child's, a portfolio's upload number), under a member name
// of their own, rather than the record.
template <class Record>
std::string numberList(const char* key, const std::vector<Record>& records, const char* name,
                       int Record::*number) {
    rapidjson::Document doc(rapidjson::kObjectType);
    Allocator& a = doc.GetAllocator();
    Value array(rapidjson::kArrayType);
    for (const Record& record : records) {
        Value item(rapidjson::kObjectType);
        addInt(item, name, record.*number, a);
        array.PushBack(item, a);
    }
    doc.AddMember(rapidjson::StringRef(key), array, a);
    return compact(doc);
}

}  // namespace

void HTTPInterface::getResultStudyList(const std::vector<Customer>& customers,
                                       ResponseCallback callback) {
    send(Endpoint::ResultStudyList, urlOf(Endpoint::ResultStudyList), callback,
         listBody("study_result_info", customers));
}

void HTTPInterface::putResultStudy(const std::vector<ResultStudy>& results,
                                   ResponseCallback callback) {
    send(Endpoint::ResultStudyUpload, urlOf(Endpoint::ResultStudyUpload), callback,
         listBody("study_result_info", results));
}

void HTTPInterface::getPortfolioList(const std::vector<Customer>& customers,
                                     ResponseCallback callback) {
    send(Endpoint::PortfolioList, urlOf(Endpoint::PortfolioList), callback,
         listBody("portfolio_info", customers));
}

void HTTPInterface::putPortfolio(const std::vector<Portfolio>& portfolios,
                                 ResponseCallback callback) {
    send(Endpoint::PortfolioUpload, urlOf(Endpoint::PortfolioUpload), callback,
         listBody("portfolio_info", portfolios));
}

void HTTPInterface::modifyPortfolio(const Portfolio& portfolio, ResponseCallback callback) {
    send(Endpoint::PortfolioModify, urlOf(Endpoint::PortfolioModify, portfolio.customer_no, portfolio.upload_seq),
         callback, recordBody(portfolio));
}

void HTTPInterface::deletePortfolio(const std::vector<Portfolio>& portfolios,
                                    ResponseCallback callback) {
    send(Endpoint::PortfolioListDelete, urlOf(Endpoint::PortfolioListDelete), callback,
         numberList("portfolio_info", portfolios, "upload_seq", &Portfolio::upload_seq));
}

void HTTPInterface::putPraiseMessage(int customer_no, const std::vector<MessagePraise>& messages,
                                     ResponseCallback callback) {
    send(Endpoint::PraiseUpload, urlOf(Endpoint::PraiseUpload, customer_no), callback,
         listBody("praise_message_info", messages));
}

void HTTPInterface::putChatMessage(int customer_no, const std::vector<MessageChat>& messages,
                                   ResponseCallback callback) {
    send(Endpoint::ChatUpload, urlOf(Endpoint::ChatUpload, customer_no), callback,
         listBody("chat_message_info", messages));
}

void HTTPInterface::getVisitReportList(const std::vector<Customer>& customers,
                                       ResponseCallback callback) {
    send(Endpoint::VisitReportList, urlOf(Endpoint::VisitReportList), callback,
         listBody("visit_report_info", customers));
}

void HTTPInterface::putVisitReport(const std::vector<VisitReport>& reports,
                                   ResponseCallback callback) {
    send(Endpoint::VisitReportUpload, urlOf(Endpoint::VisitReportUpload), callback,
         listBody("visit_report_info", reports));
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
    send(Endpoint::StudyConfig, urlOf(Endpoint::StudyConfig), callback, listBody("study_config_info", configs));
}

void HTTPInterface::getStudyConfigInfoList(const std::vector<Customer>& customers,
                                           ResponseCallback callback) {
    send(Endpoint::StudyConfigList, urlOf(Endpoint::StudyConfigList), callback,
         numberList("study_config_info", customers, "customer_no", &Customer::customer_no));
}

void HTTPInterface::putWordGame(const WordGameInfo& info, ResponseCallback callback) {
    send(Endpoint::WordGame, urlOf(Endpoint::WordGame, info.customer_no), callback, recordBody(info));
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
    send(Endpoint::HeartMultiList, urlOf(Endpoint::HeartMultiList), callback,
         numberList("customerInfo", customers, "customerNo", &Customer::customer_no));
}
