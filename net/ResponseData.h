#pragma once
// ResponseData: what every server exchange hands to its completion function.
//
// A plain value (copyable, owns its texts and lists). The dispatcher and the
// transfer threads fill the fields that belong to the request's tag; every
// other field keeps the value a new record has. The record passed to a
// completion lives only for the duration of that call; a completion that wants
// to keep data copies it.
#include <functional>
#include <string>
#include <vector>

#include "model/Records.h"

// How reading a streamed list ended.
enum class RowsRead {
    Whole,       // every row was handed over
    Stopped,     // the completion's function asked to stop
    Unreadable,  // the body is not a readable JSON object (see unreadableText)
};

// Hands the completion a chunk of records at a time, in answer order; the
// function returns false to stop. When the body turns out unreadable (it may
// after chunks were handed over), the outcome is Unreadable and the text is
// what error_message would hold for such an answer.
template <typename Record>
using StreamedRows = std::function<RowsRead(const std::function<bool(std::vector<Record>& chunk)>& take,
                                            std::string& unreadableText)>;

struct ResponseData {
    bool success = false;
    std::string error_message;
    std::string tag;
    std::string file_path;
    std::string app_version;
    std::string app_url;
    int teacher_no = 0;
    std::string teacher_name;
    int parent_no = 0;
    std::string parent_name;
    int result_code = -1;
    std::string result;
    std::string toggle_heart_count;
    std::string find_heart_count;
    std::vector<Delivery> deliveries;
    std::vector<Customer> customers;
    std::vector<Notice> notices;
    std::vector<ProductInfo> products;
    std::vector<StudyInfo> study_infos;
    std::vector<StudyResource> study_resources;
    std::vector<ResultStudy> result_studies;
    // The results list of a sign-in (the largest answer, growing with the
    // history) is not put into result_studies: it is read from the answer's
    // body while the completion stores it, so that the body, a document and
    // every record never exist at once. Set only for that tag, and valid only
    // during the completion call (it reads the answer the call belongs to).
    StreamedRows<ResultStudy> read_result_studies;
    std::vector<Portfolio> portfolios;
    std::vector<MessagePraise> praise_messages;
    std::vector<MessageChat> chat_messages;
    std::vector<VisitReport> visit_reports;
    std::vector<StudyConfigInfo> study_configs;
    std::vector<WordGameInfo> word_games;
    std::vector<UserInfo> user_infos;
    std::vector<NoticeView> notice_views;
    UploadFileInfo upload_file_info;
};

// Reads a streamed results list whole into result_studies, for a completion
// that wants every record at once (tests, tools); call it during the
// completion. An unreadable body leaves no records and its error text, as for
// every other answer. Does nothing when the answer has no streamed list.
inline void readStreamedResultStudies(ResponseData& data) {
    if (!data.read_result_studies) return;
    std::string unreadable;
    const RowsRead read = data.read_result_studies(
        [&](std::vector<ResultStudy>& chunk) {
            data.result_studies.insert(data.result_studies.end(), chunk.begin(), chunk.end());
            return true;
        },
        unreadable);
    if (read == RowsRead::Unreadable) {
        data.result_studies.clear();
        data.error_message = unreadable;
    }
    data.read_result_studies = nullptr;
}

// The completion of a server exchange: called exactly once per request, on the
// HTTP client's worker thread (requests) or on the transfer's own thread
// (uploads, downloads); a missing upload file is reported on the caller's
// thread before the starting operation returns.
typedef void (*ResponseCallback)(ResponseData& data);
