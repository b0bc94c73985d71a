#pragma once
// Internal to net/: the answer readers that the endpoint table names. A
// reading is what an answer must look like (answershape) and what is taken
// from it into the ResponseData, with the store writes of the upload
// answers; the extractors are defined with the dispatcher (Dispatcher.cpp).
// They run on the HTTP client's worker thread; a store error inside one is
// collected by its StoreWrites instead of leaving it.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "net/AnswerShape.h"
#include "net/JsonRead.h"
#include "net/ResponseData.h"

namespace engine {
class HttpResponse;
}  // namespace engine

namespace answers {

using rapidjson::Value;

// Collects the store errors of one answer: a failing row does not stop the
// remaining rows, but the answer as a whole then takes the failure path.
class StoreWrites {
public:
    template <typename Fn>
    void run(Fn&& write) {
        try {
            write();
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            fail("unknown error");
        }
    }
    bool failed() const { return failed_; }
    const std::string& message() const { return message_; }

private:
    void fail(const char* what) {
        if (!failed_) message_ = std::string("store error: ") + what;
        failed_ = true;
    }
    bool failed_ = false;
    std::string message_;
};

template <typename Record>
Record recordOf(const Value& row) {
    Record record;
    record.setData(row);
    return record;
}

using Extractor = std::function<void(const Value& root, ResponseData& data, StoreWrites& writes)>;

// Reads an answer while it arrives (the answer is not parsed as a whole);
// hands the completion what reads it.
using StreamedReader = void (*)(const engine::HttpResponse& response, ResponseData& data);

}  // namespace answers

namespace endpoints {

struct AnswerReading {
    // "" when the whole answer has the shape; null: any object will do.
    answershape::Check check;
    answers::Extractor extract;
    // Set when the answer is read as it arrives (a body held whole is read
    // by `check` and `extract` as usual).
    answers::StreamedReader streamed = nullptr;
};

}  // namespace endpoints

namespace answers {

// Each row of the array member `key` as one Record appended to the list.
template <typename Record, std::vector<Record> ResponseData::*List>
Extractor rowsInto(const char* key) {
    return [key](const Value& root, ResponseData& data, StoreWrites&) {
        jsonread::forEachRow(root, key, [&](const Value& row) { (data.*List).push_back(recordOf<Record>(row)); });
    };
}

// The extractors of the answers with a reading of their own (Dispatcher.cpp).
void signInProcedure(const Value& root, ResponseData& data, StoreWrites& writes);
void authenticate(const Value& root, ResponseData& data, StoreWrites& writes);
void memberInfo(const Value& root, ResponseData& data, StoreWrites& writes);
void versionCheck(const Value& root, ResponseData& data, StoreWrites& writes);
void allContents(const Value& root, ResponseData& data, StoreWrites& writes);
void noticeView(const Value& root, ResponseData& data, StoreWrites& writes);
void resultStudies(const Value& root, ResponseData& data, StoreWrites& writes);
void resultStudyUpload(const Value& root, ResponseData& data, StoreWrites& writes);
void portfolios(const Value& root, ResponseData& data, StoreWrites& writes);
void portfolioUpload(const Value& root, ResponseData& data, StoreWrites& writes);
void portfolioModify(const Value& root, ResponseData& data, StoreWrites& writes);
void portfolioShare(const Value& root, ResponseData& data, StoreWrites& writes);
void portfolioShareToUser(const Value& root, ResponseData& data, StoreWrites& writes);
void praiseUpload(const Value& root, ResponseData& data, StoreWrites& writes);
void visitReports(const Value& root, ResponseData& data, StoreWrites& writes);
void visitReportUpload(const Value& root, ResponseData& data, StoreWrites& writes);
void studyConfigs(const Value& root, ResponseData& data, StoreWrites& writes);
void wordGame(const Value& root, ResponseData& data, StoreWrites& writes);
void heartToggle(const Value& root, ResponseData& data, StoreWrites& writes);
void heartFind(const Value& root, ResponseData& data, StoreWrites& writes);
void heartList(const Value& root, ResponseData& data, StoreWrites& writes);

// The results list read while it arrives (Dispatcher.cpp).
void resultStudiesAsTheyArrive(const engine::HttpResponse& response, ResponseData& data);

}  // namespace answers
