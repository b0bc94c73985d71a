// The response dispatcher: the general success and failure rules of every
// answer, read by the endpoint table's row of its tag (EndpointTable.cpp),
// and the answer readers the rows name: the extraction of each tag's data
// into the ResponseData and the store writes of the upload answers. Runs on
// the HTTP client's worker thread; nothing thrown here (store errors
// included) leaves it.
#include <algorithm>
#include <any>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include <rapidjson/document.h>

#include "base/JsonParser.h"
#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "net/AnswerReaders.h"
#include "net/AnswerShape.h"
#include "net/Completion.h"
#include "net/EndpointTable.h"
#include "net/HTTPInterface.h"
#include "net/JsonRead.h"
#include "net/ChunkPipe.h"
#include "net/RowStream.h"
#include "store/DBInterface.h"

using namespace endpoints;
using jsonread::forEachRow;
using net_detail::deliver;
using net_detail::errorTextBody;
using jsonread::numberAt;
using jsonread::numericTextAt;
using jsonread::textAt;
using rapidjson::Value;

namespace answers {

constexpr const char* kLogTag = "HTTPInterface";
// The error text of a 2xx answer without a body when the client has no error
// text either: an unreadable answer always carries an error_message, so that
// a completion can tell it from a readable answer without rows.
constexpr const char* kEmptyAnswerText = "empty answer";

// Room for every row of the array member at once: a list grown by doubling
// would hold up to twice its size while it moves.
template <typename Record>
void reserveRows(std::vector<Record>& list, const Value& object, const char* name) {
    if (const Value* rows = jsonread::arrayAt(object, name)) list.reserve(list.size() + rows->Size());
}

ResultStudy resultStudyOf(const Value& row) {
    ResultStudy result = recordOf<ResultStudy>(row);
    reserveRows(result.study_resource_result_info, row, "study_resource_result_info");
    forEachRow(row, "study_resource_result_info", [&](const Value& r) {
        result.study_resource_result_info.push_back(recordOf<ResultResource>(r));
    });
    return result;
}

Portfolio portfolioOf(const Value& row) {
    Portfolio portfolio = recordOf<Portfolio>(row);
    forEachRow(row, "portfolio_resource_info", [&](const Value& r) {
        portfolio.arrResource.push_back(recordOf<PortfolioResource>(r));
    });
    return portfolio;
}

VisitReport visitReportOf(const Value& row) {
    VisitReport report = recordOf<VisitReport>(row);
    forEachRow(row, "visit_report_result_info", [&](const Value& r) {
        report.arrResult.push_back(recordOf<VisitResult>(r));
    });
    return report;
}

DBInterface& store() { return *DBInterface::getInstance(); }

void signInProcedure(const Value& root, ResponseData& data, StoreWrites&) {
    data.result_code = numberAt(root, "out2");
    const Value* rows = jsonread::arrayAt(root, "out1");
    if (rows && !rows->Empty() && (*rows)[0].IsObject()) {
        const Value& first = (*rows)[0];
        data.teacher_no = jsonread::keyValueAt(first, "teacher_no");
        data.teacher_name = textAt(first, "teacher_name");
        data.parent_no = jsonread::keyValueAt(first, "pcode");
        data.parent_name = textAt(first, "customer_name");
    }
}

void authenticate(const Value& root, ResponseData& data, StoreWrites&) {
    data.result = textAt(root, "result");
    const Value* out2 = jsonread::member(root, "out2");
    if (out2 && !out2->IsNull()) data.result_code = numericTextAt(root, "out2");
}

void memberInfo(const Value& root, ResponseData& data, StoreWrites&) {
    data.result = textAt(root, "result");
    forEachRow(root, "out2", [&](const Value& row) {
        UserInfo user;
        jsonread::readKey(row, "CHILD_NO", user.customer_no);
        jsonread::readKey(row, "PARENT_NO", user.user_no);
        jsonread::readValidatedText(row, "PARENT_NAME", user.p_name);
        data.user_infos.push_back(user);
        data.parent_no = jsonread::keyValueAt(row, "PARENT_NO");
        data.parent_name = textAt(row, "PARENT_NAME");
    });
    forEachRow(root, "out3",
               [&](const Value& row) { data.customers.push_back(recordOf<Customer>(row)); });
    forEachRow(root, "out4", [&](const Value& row) {
        data.teacher_no = jsonread::keyValueAt(row, "TEACHER_NO");
        data.teacher_name = textAt(row, "TEACHER_NAME");
    });
    forEachRow(root, "out5",
               [&](const Value& row) { data.deliveries.push_back(recordOf<Delivery>(row)); });
}

void versionCheck(const Value& root, ResponseData& data, StoreWrites&) {
    data.result_code = numberAt(root, "out2");
    forEachRow(root, "out1", [&](const Value& row) {
        data.app_version = textAt(row, "app_version");
        data.app_url = textAt(row, "app_url");
    });
}

void allContents(const Value& root, ResponseData& data, StoreWrites&) {
    data.result_code = numberAt(root, "out2");
    forEachRow(root, "out1",
               [&](const Value& row) { data.products.push_back(recordOf<ProductInfo>(row)); });
}

void noticeView(const Value& root, ResponseData& data, StoreWrites&) {
    const Value* notice = jsonread::member(root, "notice_info");
    NoticeView view;
    if (notice && notice->IsObject()) view.setData(*notice);
    data.notice_views.push_back(view);
}

void resultStudies(const Value& root, ResponseData& data, StoreWrites&) {
    reserveRows(data.result_studies, root, "study_result_info");
    forEachRow(root, "study_result_info",
               [&](const Value& row) { data.result_studies.push_back(resultStudyOf(row)); });
}

// Results handed to the completion at a time: few enough that the records
// stay small, many enough that the hand-over costs nothing.
constexpr size_t kResultChunkRows = 256;

// The text of the results list: the body still arriving (a streamed answer)
// or, when the answer came whole, its body. Keeps the first
// errorTextBodyBytes() it hands out, so that an unreadable answer's error
// text shows the start of its body as for any other answer.
class ResultsText {
public:
    explicit ResultsText(const engine::HttpResponse& response)
        : stream_(response.getBodyStream()), body_(response.getResponseData()),
          keep_(settings::errorTextBodyBytes()) {}

    size_t read(char* buffer, size_t size) {
        size_t n = 0;
        if (stream_ != nullptr) {
            n = stream_->read(buffer, size);
        } else {
            n = std::min(size, body_.size() - offset_);
            std::memcpy(buffer, body_.data() + offset_, n);
            offset_ += n;
        }
        if (start_.size() < keep_) start_.append(buffer, std::min(n, keep_ - start_.size()));
        return n;
    }
    // No more of the text is wanted: a streamed transfer stops, and a read
    // waiting for it returns at once.
    void cancel() {
        if (stream_ != nullptr) stream_->cancel();
    }
    // Once read() returned 0: why the text ended early (empty: it did not).
    std::string failure() const { return stream_ != nullptr ? stream_->failure() : std::string(); }
    const std::string& start() const { return start_; }

private:
    engine::BodyStream* stream_;
    const std::vector<char>& body_;
    size_t offset_ = 0;
    size_t keep_;
    std::string start_;
};

// The results list, read from the answer as the completion stores it: from
// the running transfer when it streams (no body is held, memory depends on
// the largest row), else from the body, which stays until the completion
// returns; no document is built either way. Parsing and mapping run on a
// thread of their own, a few chunks ahead of the completion's stores (on
// this thread when none can be started); the completion sees the same
// chunks in the same order either way. A cut transfer, a row past the row
// cap, a text that does not parse and a row that breaks the answer's shape
// all end as Unreadable, after which the completion takes back what it
// stored. (A refused row is thrown on the producer's side, outside the
// parser, and caught where the outcome is made.)
struct RefusedRow : std::runtime_error {
    using std::runtime_error::runtime_error;
};

StreamedRows<ResultStudy> streamedResultStudies(const engine::HttpResponse& response) {
    return [&response](const std::function<bool(std::vector<ResultStudy>&)>& take, std::string& unreadable) {
        ResultsText text(response);
        const rowstream::ReadFn read = [&text](char* buffer, size_t size) { return text.read(buffer, size); };
        const size_t rowCap = response.getBodyStream() != nullptr ? settings::streamedRowCapBytes() : 0;
        std::string shapeProblem;
        const std::function<rowstream::Outcome(const net::ChunkSink<ResultStudy>&)> produce =
            [&](const net::ChunkSink<ResultStudy>& emit) {
                std::vector<ResultStudy> chunk;
                chunk.reserve(kResultChunkRows);
                std::string refused;
                rapidjson::SizeType index = 0;
                const rowstream::Outcome outcome = rowstream::forEachRootRow(
                    read, "study_result_info",
                    [&](const Value& row) {
                        refused = answershape::rowProblem(row, answershape::kResultRow);
                        if (!refused.empty()) {
                            refused = "element " + std::to_string(index) + " of \"study_result_info\": " + refused;
                            return false;
                        }
                        ++index;
                        chunk.push_back(resultStudyOf(row));
                        if (chunk.size() < kResultChunkRows) return true;
                        const bool more = emit(chunk);
                        chunk.clear();
                        chunk.reserve(kResultChunkRows);
                        return more;
                    },
                    rowCap, &shapeProblem);
                if (!refused.empty()) throw RefusedRow(refused);
                // The rows after the last whole chunk go only with a whole
                // text; an unreadable one keeps them back, as it stops there.
                if (outcome != rowstream::Outcome::Whole || chunk.empty()) return outcome;
                return emit(chunk) ? outcome : rowstream::Outcome::Stopped;
            };
        // A completion that stops (or throws) cancels the transfer, so that
        // the parser waiting for its next bytes ends at once.
        const net::ChunkSink<ResultStudy> consume = [&](std::vector<ResultStudy>& chunk) {
            bool more = false;
            try {
                more = take(chunk);
            } catch (...) {
                text.cancel();
                throw;
            }
            if (!more) text.cancel();
            return more;
        };
        rowstream::Outcome outcome = rowstream::Outcome::Stopped;
        try {
            outcome = net::pipeChunks<ResultStudy, rowstream::Outcome>(produce, consume, rowstream::Outcome::Stopped);
        } catch (const RefusedRow& refused) {
            text.cancel();
            unreadable = std::string("answer refused: ") + refused.what();
            return RowsRead::Unreadable;
        }
        if (outcome == rowstream::Outcome::WrongShape) {
            unreadable = "answer refused: " + shapeProblem;
            return RowsRead::Unreadable;
        }
        if (outcome == rowstream::Outcome::Stopped) return RowsRead::Stopped;
        const std::string cut = text.failure();
        if (outcome == rowstream::Outcome::Whole && cut.empty()) return RowsRead::Whole;
        if (!cut.empty()) {
            unreadable = cut;
        } else if (outcome == rowstream::Outcome::RowTooLarge) {
            unreadable = "a row of the answer is larger than " + std::to_string(rowCap) + " bytes: reading stopped";
        } else {
            unreadable = response.getErrorBuffer() + text.start();
        }
        if (unreadable.empty()) unreadable = kEmptyAnswerText;
        return RowsRead::Unreadable;
    };
}

void resultStudiesAsTheyArrive(const engine::HttpResponse& response, ResponseData& data) {
    data.read_result_studies = streamedResultStudies(response);
}

void resultStudyUpload(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "study_result_info", [&](const Value& row) {
        const ResultStudy result = resultStudyOf(row);
        writes.run([&] { store().updateUploadResultStudy(result); });
    });
}

void portfolios(const Value& root, ResponseData& data, StoreWrites&) {
    forEachRow(root, "portfolio_info",
               [&](const Value& row) { data.portfolios.push_back(portfolioOf(row)); });
}

void portfolioUpload(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "portfolio_info", [&](const Value& row) {
        const Portfolio portfolio = portfolioOf(row);
        writes.run([&] { store().updateUploadPortfolio(portfolio); });
    });
}

void portfolioModify(const Value& root, ResponseData& data, StoreWrites& writes) {
    const Portfolio portfolio = portfolioOf(root);
    data.portfolios.push_back(portfolio);
    writes.run([&] { store().updatePortfolio(portfolio); });
}

void portfolioShare(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "portfolio_info", [&](const Value& row) {
        const Portfolio p = recordOf<Portfolio>(row);
        writes.run([&] { store().updateSharePortfolio(p.upload_seq, p.share_yn == "Y"); });
    });
}

void portfolioShareToUser(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "portfolio_info", [&](const Value& row) {
        const Portfolio p = recordOf<Portfolio>(row);
        writes.run([&] { store().updateUserSharePortfolio(p.upload_seq, p.user_share_yn == "Y"); });
    });
}

void praiseUpload(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "praise_message_info", [&](const Value& row) {
        const MessagePraise message = recordOf<MessagePraise>(row);
        writes.run([&] { store().updateUploadPraise(message); });
    });
}

void visitReports(const Value& root, ResponseData& data, StoreWrites&) {
    forEachRow(root, "visit_report_info",
               [&](const Value& row) { data.visit_reports.push_back(visitReportOf(row)); });
}

void visitReportUpload(const Value& root, ResponseData&, StoreWrites& writes) {
    forEachRow(root, "visit_report_info", [&](const Value& row) {
        VisitReport report = visitReportOf(row);
        forEachRow(row, "user_no_info", [&](const Value& u) {
            UserInfo user;
            user.customer_no = 0;
            user.user_no = jsonread::keyValueAt(u, "user_no");
            report.user_info_arr.push_back(user);
        });
        writes.run([&] { store().updateUploadVisitReport(report); });
    });
}

void studyConfigs(const Value& root, ResponseData& data, StoreWrites&) {
    forEachRow(root, "study_config_info", [&](const Value& row) {
        StudyConfigInfo config;
        config.seq = 0;
        config.customer_no = 0;
        config.study_config_type = 1;
        jsonread::readKey(row, "customer_no", config.customer_no);
        jsonread::readValidatedNumericText(row, "study_config_type", config.study_config_type);
        data.study_configs.push_back(config);
    });
}

void wordGame(const Value& root, ResponseData& data, StoreWrites&) {
    data.word_games.push_back(recordOf<WordGameInfo>(root));
}

void heartToggle(const Value& root, ResponseData& data, StoreWrites& writes) {
    data.result = textAt(root, "result");
    data.toggle_heart_count = textAt(root, "heartCount");
    const Portfolio portfolio = recordOf<Portfolio>(root);
    writes.run([&] { store().updateHeartCount(portfolio); });
}

void heartFind(const Value& root, ResponseData& data, StoreWrites&) {
    data.result = textAt(root, "result");
    data.find_heart_count = textAt(root, "heartCount");
}

void heartList(const Value& root, ResponseData& data, StoreWrites&) {
    forEachRow(root, "result",
               [&](const Value& row) { data.portfolios.push_back(recordOf<Portfolio>(row)); });
}

}  // namespace answers

using namespace answers;

void HTTPInterface::onHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (response == nullptr || response->getHttpRequest() == nullptr) return;
    const engine::HttpRequest& request = *response->getHttpRequest();
    ResponseCallback callback = nullptr;
    if (const auto* cb = std::any_cast<ResponseCallback>(&request.getUserData())) callback = *cb;

    ResponseData data;
    bool delivered = false;
    try {
        data.tag = request.getTag();
        const std::vector<char>& body = response->getResponseData();
        const long status = response->getResponseCode();
        if (!response->isSucceed() || status < 200 || status > 299) {
            data.success = false;
            data.result_code = static_cast<int>(status);
            data.error_message = response->getErrorBuffer() + errorTextBody(body);
            delivered = true;
            deliver(callback, data);
            return;
        }

        data.success = true;
        const EndpointRow* endpoint = findEndpoint(data.tag);
        const AnswerReading* reading = endpoint ? endpoint->reading : nullptr;
        if (reading && reading->streamed && (response->getBodyStream() != nullptr || !body.empty())) {
            // Read row by row inside the completion (and its transaction),
            // as the bytes arrive when the answer streams.
            reading->streamed(*response, data);
            delivered = true;
            deliver(callback, data);
            return;
        }
        rapidjson::Document document;
        if (!body.empty()) document = JsonParser::getInstance()->parse(body.data(), body.size());
        // An empty body, one that does not parse, or one that is not an object
        // carries no records.
        if (body.empty() || document.HasParseError() || !document.IsObject()) {
            data.error_message = response->getErrorBuffer() + errorTextBody(body);
            if (data.error_message.empty()) data.error_message = kEmptyAnswerText;
            delivered = true;
            deliver(callback, data);
            return;
        }

        // The document holds its own copy of every text: the body goes now,
        // the document once the records are taken (only the records stay
        // while the completion stores them).
        std::vector<char>().swap(response->responseData());
        // The shape first: an answer that lacks a list, holds one of another
        // type or a row whose keys cannot be read exactly takes the failure
        // path before anything of it is used, so that no completion clears,
        // replaces or advances anything over it.
        const std::string problem = reading && reading->check ? reading->check(document) : std::string();
        if (!problem.empty()) {
            engine::log(kLogTag, "answer refused (%s): %s", data.tag.c_str(), problem.c_str());
            data.success = false;
            data.error_message = "answer refused: " + problem;
            delivered = true;
            deliver(callback, data);
            return;
        }
        StoreWrites writes;
        if (reading && reading->extract) reading->extract(document, data, writes);
        rapidjson::Document().Swap(document);
        if (writes.failed()) {
            data.success = false;
            data.error_message = writes.message();
        }
        delivered = true;
        deliver(callback, data);
    } catch (const std::exception& e) {
        engine::log(kLogTag, "answer not handled: %s", e.what());
        if (!delivered) {
            data.success = false;
            data.error_message = e.what();
            deliver(callback, data);
        }
    } catch (...) {
        if (!delivered) {
            data.success = false;
            deliver(callback, data);
        }
    }
}
