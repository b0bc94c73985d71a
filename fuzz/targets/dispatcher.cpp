// The answer dispatcher for every tag with a fuzzed status, transport result
// and body. Input: byte 0 picks the tag, bytes 1-2 the status, byte 3 whether
// an HTTP answer came at all; the rest is the body. The upload answers write
// into a store of their own in a temporary folder. Each answer must reach its
// completion exactly once; a failure, and a 2xx answer that is not a JSON
// object, must carry no records.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "net/EndpointTable.h"
#include "net/HTTPInterface.h"
#include "store/DBInterface.h"

namespace {

int completions = 0;
ResponseData last;

void completion(ResponseData& data) {
    ++completions;
    readStreamedResultStudies(data);
    last = data;
}

// Every endpoint's tag, in the order of the endpoint table, then one of no
// endpoint and an empty one.
const std::vector<std::string>& tags() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all;
        for (const endpoints::EndpointRow& row : endpoints::endpointTable()) all.push_back(endpoints::tagOf(row));
        all.push_back("");
        all.push_back("an unknown tag");
        return all;
    }();
    return list;
}

bool hasRecords(const ResponseData& d) {
    return !(d.deliveries.empty() && d.customers.empty() && d.notices.empty() && d.products.empty() &&
             d.study_infos.empty() && d.study_resources.empty() && d.result_studies.empty() &&
             d.portfolios.empty() && d.praise_messages.empty() && d.chat_messages.empty() &&
             d.visit_reports.empty() && d.study_configs.empty() && d.word_games.empty() &&
             d.user_infos.empty() && d.notice_views.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz_dispatcher_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    settings::setWritableDir(std::string(dir) + "/");
    // The store's lists join the family's children; a few exist.
    std::vector<Customer> children;
    for (int no : {1, 2, 1001}) {
        Customer c;
        c.customer_no = no;
        children.push_back(c);
    }
    DBInterface::getInstance()->putCustomerList(children);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const auto& list = tags();
    const std::string& tag = list[data[0] % list.size()];
    static const long kStatuses[] = {200, 201, 204, 299, 0, 100, 199, 300, 304, 400, 404, 500, 503};
    const unsigned pick = (static_cast<unsigned>(data[1]) << 8) | data[2];
    const long status = pick < 0x8000 ? kStatuses[pick % (sizeof kStatuses / sizeof kStatuses[0])]
                                      : static_cast<long>(pick) - 0x8000 - 100;
    const bool answered = (data[3] & 1) == 0;

    auto request = std::make_shared<engine::HttpRequest>();
    request->setTag(tag);
    request->setUserData(static_cast<ResponseCallback>(&completion));
    engine::HttpResponse response(request);
    response.setSucceed(answered);
    response.setResponseCode(status);
    response.responseData().assign(data + 4, data + size);
    if (!answered) response.setErrorBuffer("Failed to connect");

    completions = 0;
    HTTPInterface::getInstance()->onHttpRequestCompleted(nullptr, &response);
    if (completions != 1) {
        std::fprintf(stderr, "%d completions for one answer\n", completions);
        std::abort();
    }
    if (last.tag != tag) std::abort();
    const bool ok2xx = answered && status >= 200 && status <= 299;
    if (!ok2xx && (last.success || hasRecords(last))) {
        std::fprintf(stderr, "a failed answer (status %ld) was delivered as success or with records\n",
                     status);
        std::abort();
    }
    // A 2xx answer whose body is not a JSON object carries no records and
    // always an error text, so that a completion can tell it from an answer
    // without rows.
    if (ok2xx) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data + 4), size - 4);
        const bool readable = size > 4 && !document.HasParseError() && document.IsObject();
        if (!readable && (hasRecords(last) || last.error_message.empty())) {
            std::fprintf(stderr, "an unreadable 2xx answer was delivered with records or without an error text\n");
            std::abort();
        }
    }
    return 0;
}
