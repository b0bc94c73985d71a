#pragma once
// The request tags the facade's completion recognises, taken from the server
// client's templates so that both sides compare the very same texts. A tag is
// the URL template of its request (the version check alone carries its
// formatted address).
#include <string>

#include "net/Endpoints.h"

namespace tags {

// The request tags of the server client, by their names there.
using endpoints::kAuthenticate;
using endpoints::kMemberInfo;
using endpoints::kBookInfo;
using endpoints::kStudyInfo;
using endpoints::kStudyResource;
using endpoints::kPortfolioShare;
using endpoints::kPortfolioShareToUser;
using endpoints::kPortfolioDeleteOne;
using endpoints::kResultStudyOne;
using endpoints::kPortfolioOne;
using endpoints::kPortfolioShareList;
using endpoints::kPraiseList;
using endpoints::kVisitReportOne;
using endpoints::kWordGameResult;
using endpoints::kResultStudyList;
using endpoints::kResultStudyUpload;
using endpoints::kPortfolioList;
using endpoints::kPortfolioUpload;
using endpoints::kPortfolioModify;
using endpoints::kPortfolioListDelete;
using endpoints::kPraiseUpload;
using endpoints::kChatUpload;
using endpoints::kVisitReportList;
using endpoints::kVisitReportUpload;
using endpoints::kPushToken;
using endpoints::kStudyConfig;
using endpoints::kStudyConfigList;
using endpoints::kWordGame;
using endpoints::kFileUpload;
using endpoints::kProfileUpload;
using endpoints::kNoticeList;
using endpoints::kNoticeView;
using endpoints::kHeartToggle;
using endpoints::kHeartFind;
using endpoints::kHeartList;
using endpoints::kHeartMultiList;
using endpoints::kWebShare;

inline constexpr const char* kFileDownload = endpoints::kFileDownloadTag;

inline const std::string& allContentsTag() { return endpoints::allContentsProcedure(); }

// Formatted with the procedure server that ISDEV selects right now.
inline std::string versionCheckTag() { return endpoints::versionCheckUrl(); }

// Answers whose completion first clears or replaces stored rows.
inline bool replacesStoredRows(const std::string& tag) {
    return tag == kMemberInfo || tag == kStudyInfo || tag == kStudyResource ||
           tag == kPortfolioList;
}

// Upload answers that carry what the screen shows next: the chats the server
// stored (kept only from the answer) and the uploaded file's address. An
// unreadable answer to them is no proof that anything arrived.
inline bool readableUploadAnswer(const std::string& tag) {
    return tag == kChatUpload || tag == kFileUpload || tag == kProfileUpload;
}

// Answers that must be readable to count: every answer of the sign-in chain
// (with the offline uploads on the way), the upload answers that the
// dispatcher writes into the store, and the version check. An empty or
// non-JSON 2xx answer to one of them fails its step and changes nothing,
// instead of being taken as an empty list.
inline bool mustBeReadable(const std::string& tag) {
    return replacesStoredRows(tag) || tag == kBookInfo || tag == kNoticeList ||
           tag == kStudyConfig || tag == kStudyConfigList || tag == kHeartMultiList ||
           tag == kHeartList || tag == kResultStudyList || tag == kVisitReportList ||
           tag == kPortfolioUpload || tag == kPraiseUpload || tag == kResultStudyUpload ||
           tag == kVisitReportUpload || tag == allContentsTag() || tag == versionCheckTag() ||
           readableUploadAnswer(tag);
}

}  // namespace tags
