#pragma once
// The request tags the facade's completion recognises, taken from the server
// client's templates so that both sides compare the very same texts. A tag is
// the URL template of its request (the version check alone carries its
// formatted address).
#include <string>

#include "net/Endpoints.h"

namespace tags {

using namespace endpoints;

inline constexpr const char* kPortfolioDelete = endpoints::kPortfolioDeleteOne;
inline constexpr const char* kFileDownload = endpoints::kFileDownloadTag;

inline const std::string& allContentsTag() { return endpoints::allContentsProcedure(); }

// Formatted with the procedure server that ISDEV selects right now.
inline std::string versionCheckTag() { return endpoints::versionCheckUrl(); }

// Answers whose completion first clears or replaces stored rows.
inline bool replacesStoredRows(const std::string& tag) {
    return tag == kMemberInfo || tag == kStudyInfo || tag == kStudyResource ||
           tag == kPortfolioList;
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
           tag == kVisitReportUpload || tag == allContentsTag() || tag == versionCheckTag();
}

}  // namespace tags
