// The records are header-only value types; this unit checks that the model
// headers compile on their own, that every field table holds what the
// conversions rely on (model/Fields.h), and gives the model library a home.
#include "model/Records.h"

namespace {

template <class... Records>
constexpr bool allWellFormed() {
    return (model::detail::wellFormed<Records>() && ...);
}

static_assert(allWellFormed<Portfolio, PortfolioResource, PortfolioScrap, DeleteStudyPortfolio, UploadFileInfo,
                            Customer, UserInfo, Delivery, ProductInfo, StudyInfo, StudyResource, ResultStudy,
                            ResultResource, ResultStudyDetailInfo, ResultCountTime, MessagePraise, MessageChat, Memo,
                            Notice, NoticeView, VisitReport, VisitResult, StudyConfigInfo, WordGameInfo>(),
              "a field table repeats a name or puts a rule where it cannot apply");

}  // namespace
