#pragma once
// ResponseData: what every server exchange hands to its completion function.
//
// A plain value (copyable, owns its texts and lists). The dispatcher and the
// transfer threads fill the fields that belong to the request's tag; every
// other field keeps the value a new record has. The record passed to a
// completion lives only for the duration of that call; a completion that wants
// to keep data copies it.
#include <string>
#include <vector>

#include "model/Records.h"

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

// The completion of a server exchange: called exactly once per request, on the
// HTTP client's worker thread (requests) or on the transfer's own thread
// (uploads, downloads); a missing upload file is reported on the caller's
// thread before the starting operation returns.
typedef void (*ResponseCallback)(ResponseData& data);
