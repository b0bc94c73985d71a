#pragma once
// The URL templates of every server request. A template is also the request's
// tag: the dispatcher and the facade tell answers apart by comparing the whole
// text, so a template must never change by a single character. Everything
// else about a request (server, method, body, answer reader, error code) is
// its row of the endpoint table (EndpointTable.h). The stored-
// procedure templates carry the Base64 of the procedure's qualified name and
// are computed once (procedureTemplate). Everything here is safe from any
// thread.
#include <string>

namespace endpoints {

// --- api server ----------------------------------------------------------
inline constexpr const char* kAuthenticate = "%s/login/authenticate?id=%s&logintype=%s&password=%s";
inline constexpr const char* kMemberInfo = "%s/login/getMemberInfo?id=%s&logintype=%s";
inline constexpr const char* kBookInfo = "%s/getBookInfo";
inline constexpr const char* kStudyInfo = "%s/study";
inline constexpr const char* kStudyResource = "%s/study/resource";
inline constexpr const char* kPortfolioShare = "%s/customers/%d/portfolio/%d/share";
inline constexpr const char* kPortfolioShareToUser = "%s/customers/%d/portfolio/%d/share_to_user";
inline constexpr const char* kPortfolioDeleteOne = "%s/customers/%d/portfolio/%d/delete";
inline constexpr const char* kResultStudyOne = "%s/customers/%d/study/result?upload_seq=%d";
inline constexpr const char* kPortfolioOne = "%s/customers/%d/portfolio?upload_seq=%d";
inline constexpr const char* kPortfolioShareList = "%s/customers/%d/portfolio/share";
inline constexpr const char* kPraiseList = "%s/customers/%d/message/praise?upload_seq=%d";
inline constexpr const char* kVisitReportOne = "%s/customers/%d/visit/report?upload_seq=%d";
inline constexpr const char* kWordGameResult = "%s/customers/%d/wordgame/result";

inline constexpr const char* kResultStudyList = "%s/customers/study/result/list";
inline constexpr const char* kResultStudyUpload = "%s/customers/study/result";
inline constexpr const char* kPortfolioList = "%s/customers/portfolio/list";
inline constexpr const char* kPortfolioUpload = "%s/customers/portfolio";
inline constexpr const char* kPortfolioModify = "%s/customers/%d/portfolio/%d";
inline constexpr const char* kPortfolioListDelete = "%s/customers/portfolio/list/delete";
inline constexpr const char* kPraiseUpload = "%s/customers/%d/message/praise";
inline constexpr const char* kChatUpload = "%s/customers/%d/message/chat";
inline constexpr const char* kVisitReportList = "%s/customers/visit/report/list";
inline constexpr const char* kVisitReportUpload = "%s/customers/visit/report";
inline constexpr const char* kPushToken = "%s/push_token";
inline constexpr const char* kStudyConfig = "%s/customers/study/config";
inline constexpr const char* kStudyConfigList = "%s/customers/study/config/list";
inline constexpr const char* kWordGame = "%s/customers/%d/wordgame";

inline constexpr const char* kFileUpload = "%s/customers/%d/upload";
inline constexpr const char* kProfileUpload = "%s/customers/%d/upload/profile";
inline constexpr const char* kFileDownloadTag = "HTTP_FILE_DOWNLOAD";

// --- web server ----------------------------------------------------------
inline constexpr const char* kNoticeList = "%s/api/notice_list.do?notice_seq=%d";
inline constexpr const char* kNoticeView = "%s/api/notice_view.do?notice_seq=%d";
inline constexpr const char* kHeartToggle = "%s/api/toggleHeart.do?uploadSeq=%d&customerNo=%d";
inline constexpr const char* kHeartFind = "%s/api/findHeart.do?uploadSeq=%d&customerNo=%d";
inline constexpr const char* kHeartList = "%s/api/findHeartList.do?customerNo=%d";
inline constexpr const char* kHeartMultiList = "%s/api/findHeartMultiList.do";
inline constexpr const char* kWebShare = "%s/api/saveMystory.do";

// --- procedure server ----------------------------------------------------
inline constexpr const char* kProcedurePath = "%s/mc_io/cust/requestData?p_nm=";
inline constexpr const char* kVersionPath = "%s/tulo/cust/requestData?p_nm=";

// Standard Base64 (with "=" padding).
std::string base64(const std::string& bytes);

// path + Base64(qualifiedName) + tail.
std::string procedureTemplate(const char* path, const char* qualifiedName, const char* tail);

// The procedure templates (each computed once).
const std::string& loginProcedure();        // ZQMUSER.ZQM_PKG_C_COMMON.SP_L_LOGIN
const std::string& teacherSyncProcedure();  // ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO
const std::string& userInfoSyncProcedure(); // ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO_V2
const std::string& customerListProcedure(); // ZQLARKUSER.QTP_PKG_SYNC.SP_L_MOSAIC_CUSTOMER_LIST
const std::string& allContentsProcedure();  // ZQLARKUSER.QTP_PKG_ADMIN.SP_L_ALL_CONTENTS
const std::string& versionProcedure();      // ZQMUSER.ZQM_PKG_C_COMMON.SP_L_APP_VERSION

// The version check's URL and tag: its template formatted with the
// procedureBaseUrl that ISDEV selects at the moment of the call.
std::string versionCheckUrl();

}  // namespace endpoints
