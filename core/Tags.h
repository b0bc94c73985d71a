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

}  // namespace tags
