// Messaging, visit-report, study-setting, device-token and file-download
// operations, and the completion rows of their answers.
#include <algorithm>

#include "base/IFHelper.h"
#include "core/DataInterface.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

// Turns what the screens hand over into records and requests. Praises and memos go to the local
// database only, while chats, visit reports, study settings, the device token and downloads leave
// through HTTPInterface. Before each request startStep or beginExchange opens the bookkeeping, and
// DataInterface::callback is passed along to take the answer. The completion rows at the end work
// on such answers: a sent chat is handed to putMessageChat there, from the data of the answer, and
// not when it is uploaded.
void DataInterface::putMessagePraise(Customer child, std::string message, std::string heart_yn) {
    MessagePraise praise;
    praise.seq = 0;
    praise.user_no = 0;
    praise.upload_seq = 0;
    praise.customer_no = child.customer_no;
    praise.teacher_no = child.teacher_no;
    praise.message_type = 3;
    praise.message = message;
    praise.heart_yn = heart_yn;
    praise.check_yn = "N";
    praise.regist_dt = IFHelper::getCurrentDate(true);
    DBInterface::getInstance()->putPraise(praise);
}

void DataInterface::putMemo(int teacher_no, int customer_no, std::string message, MEMO_TYPE type) {
    Memo memo;
    memo.seq = 0;
    memo.teacher_no = teacher_no;
    memo.customer_no = customer_no;
    memo.memo_type = type;
    memo.message = message;
    memo.regist_dt = IFHelper::getCurrentDate(true);
    DBInterface::getInstance()->putMemo(memo);
}

void DataInterface::uploadChatMessage(MessageChat chat) {
    startStep(true);
    HTTPInterface::getInstance()->putChatMessage(chat.customer_no, std::vector<MessageChat>{chat},
                                                 DataInterface::callback);
}

// The report arrives by value, so the results added here reach the database and the upload but not
// the caller's object. They are appended to what arrResult already holds. If either list is empty
// nothing is added, yet the report is still written and sent.
void DataInterface::putVisitResultAndUpload(VisitReport report, std::vector<std::string> itemCodes,
                                            std::vector<std::string> resultCodes) {
    // Items are read in pairs; only the pairs present in both lists are used.
    const size_t count = std::min(itemCodes.size(), resultCodes.size());
    // With three item codes and two result codes, count is 2 and the third item code is dropped
    // silently.
    for (size_t i = 0; i < count; ++i) {
        VisitResult result;
        result.seq = 0;
        result.vr_seq = report.seq;
        result.customer_no = report.customer_no;
        result.product_code = report.product_code;
        result.week_order = report.week_order;
        result.report_item_code = itemCodes[i];
        result.report_result_code = resultCodes[i];
        result.regist_dt = IFHelper::getCurrentDate(true);
        report.arrResult.push_back(result);
    }
    // The local write comes before the upload, so the results are already handed to the database
    // when the request starts.
    DBInterface::getInstance()->updateVisitResult(report);
    uploadVisitReport(report);
}

void DataInterface::uploadVisitReport(VisitReport report) {
    startStep(true);
    HTTPInterface::getInstance()->putVisitReport(std::vector<VisitReport>{report},
                                                 DataInterface::callback);
}

// Nothing is stored here; onStudyConfigs stores the settings that an answer brings.
void DataInterface::uploadStudyConfigInfo(int customer_no, STUDY_CONFIG_TYPE type) {
    startStep(true);
    StudyConfigInfo setting;
    setting.seq = 0;
    setting.customer_no = customer_no;
    setting.study_config_type = type;
    HTTPInterface::getInstance()->putStudyConfigInfo(std::vector<StudyConfigInfo>{setting},
                                                     DataInterface::callback);
}

void DataInterface::getNoticeView(int notice_seq) {
    startStep(false);
    HTTPInterface::getInstance()->getNoticeView(notice_seq, DataInterface::callback);
}

void DataInterface::putDeviceToken(std::string token) {
    // A process of its own that leaves the counts as they are.
    beginExchange(-1, true);
    // parentNo is read at the moment of the call and holds the number that onMemberInfo took from
    // the latest member answer.
    HTTPInterface::getInstance()->putDeviceToken(MEMBER_PARENT, token, parentNo.load(),
                                                 DataInterface::callback);
}

void DataInterface::fileDownload(std::string url, std::string path) {
    startStep(true);
    HTTPInterface::getInstance()->fileDownload(url, path, DataInterface::callback);
}

// --- completion rows ---------------------------------------------------------

void DataInterface::onChatUpload(ResponseData& data) {
    for (MessageChat chat : data.chat_messages) {
        // The loop variable is a copy, so the read mark goes into the stored chat while
        // data.chat_messages stays as received.
        chat.read_yn = "Y";
        putMessageChat(chat);
    }
}

void DataInterface::onNoticeView(ResponseData& data) {
    answer([&](AnswerTexts& texts) { texts.noticeViews = data.notice_views; });
}
