#pragma once
// The request tags by name, taken from the server client's templates so that
// the facade and its tests compare the very same texts. A tag is the URL
// template of its request (the version check alone carries its formatted
// address). What the facade does with each answer is its completion row
// (core/CompletionTable.h).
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

}  // namespace tags
