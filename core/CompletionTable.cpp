// The facade's completion rows (CompletionTable.h), one per endpoint.
#include "core/CompletionTable.h"

#include <array>

#include "core/DataInterface.h"

namespace completion {

namespace {

// A completion member as a row's work.
template <void (DataInterface::*Member)(ResponseData&)>
void call(DataInterface& facade, ResponseData& data) {
    (facade.*Member)(data);
}

struct Table {
    std::vector<Row> rows;
    std::array<const Row*, endpoints::kEndpointCount> byEndpoint{};

    // A second row of an endpoint is ignored and a missing one leaves its
    // answers without a completion row; tests/core/EndpointTablesTest.cpp
    // names both.
    Table() : rows(Rows::make()) {
        for (const Row& row : rows) {
            const auto index = static_cast<std::size_t>(row.endpoint);
            if (index < endpoints::kEndpointCount && byEndpoint[index] == nullptr) byEndpoint[index] = &row;
        }
    }
};

const Table& built() {
    static const Table* const t = new Table();
    return *t;
}

}  // namespace

std::vector<Row> Rows::make() {
    using E = endpoints::Endpoint;
    using F = DataInterface;
    constexpr Step C = Step::Counts;
    constexpr Step N = Step::None;
    constexpr Unreadable Empty = Unreadable::Empty;
    constexpr Unreadable Fails = Unreadable::Fails;
    constexpr Unreadable Replaces = Unreadable::FailsReplaces;
    // The first portfolio list of a sign-in replaces the stored uploaded
    // portfolios (and asks for their hearts); a child's portfolio and the
    // shared ones are only counted.
    const Work portfolioList = [](DataInterface& f, ResponseData& d) { f.onPortfolioList(d, true); };
    const Work portfolioRows = [](DataInterface& f, ResponseData& d) { f.onPortfolioList(d, false); };
    return {
        // A rejected sign-in shows its own text; an accepted one is not a
        // step of its own but sends the chain's first requests.
        {E::Authenticate, call<&F::onAuthenticate>, N, Empty},
        {E::MemberInfo, call<&F::onMemberInfo>, C, Replaces},
        {E::BookInfo, call<&F::onBookList>, C, Fails},
        {E::StudyInfo, call<&F::onStudyInfos>, C, Replaces},
        {E::StudyResource, call<&F::onStudyResources>, C, Replaces},

        {E::PortfolioShare, nullptr, C, Empty},
        {E::PortfolioShareToUser, nullptr, C, Empty},
        {E::PortfolioDeleteOne, nullptr, C, Empty},
        {E::ResultStudyOne, call<&F::onResultStudies>, C, Empty},
        {E::PortfolioOne, portfolioRows, C, Empty},
        {E::PortfolioShareList, portfolioRows, C, Empty},
        {E::PraiseList, nullptr, C, Empty},
        {E::VisitReportOne, nullptr, N, Empty},
        {E::WordGameResult, nullptr, N, Empty},

        {E::ResultStudyList, call<&F::onResultStudies>, C, Fails},
        {E::ResultStudyUpload, nullptr, C, Fails},
        {E::PortfolioList, portfolioList, C, Replaces},
        {E::PortfolioUpload, call<&F::onPortfolioUpload>, C, Fails},
        {E::PortfolioModify, nullptr, C, Empty},
        {E::PortfolioListDelete, nullptr, N, Empty},
        {E::PraiseUpload, nullptr, C, Fails},
        {E::ChatUpload, call<&F::onChatUpload>, C, Fails},
        {E::VisitReportList, call<&F::onVisitReports>, C, Fails},
        {E::VisitReportUpload, nullptr, C, Fails},
        {E::PushToken, nullptr, N, Empty},
        {E::StudyConfig, call<&F::onStudyConfigs>, C, Fails},
        {E::StudyConfigList, call<&F::onStudyConfigs>, C, Fails},
        {E::WordGame, nullptr, N, Empty},

        {E::FileUpload, call<&F::onFileUpload>, C, Fails},
        {E::ProfileUpload, call<&F::onFileUpload>, C, Fails},
        {E::FileDownload, nullptr, C, Empty},

        {E::NoticeList, call<&F::onNoticeList>, C, Fails},
        {E::NoticeView, call<&F::onNoticeView>, C, Empty},
        {E::HeartToggle, call<&F::onHeartToggle>, C, Empty},
        {E::HeartFind, call<&F::onHeartFind>, C, Empty},
        {E::HeartList, call<&F::onHeartList>, C, Fails},
        {E::HeartMultiList, call<&F::onHeartList>, C, Fails},
        {E::WebShare, nullptr, C, Empty},

        {E::SignInProcedure, nullptr, N, Empty},
        {E::TeacherSync, nullptr, N, Empty},
        {E::UserInfoSync, nullptr, N, Empty},
        {E::CustomerList, nullptr, N, Empty},
        {E::AllContents, call<&F::onAllContents>, C, Fails},
        {E::VersionCheck, call<&F::onVersionCheck>, C, Fails},
    };
}

const std::vector<Row>& table() { return built().rows; }

const Row* find(const std::string& tag) {
    const endpoints::EndpointRow* endpoint = endpoints::findEndpoint(tag);
    return endpoint == nullptr ? nullptr : built().byEndpoint[static_cast<std::size_t>(endpoint->endpoint)];
}

}  // namespace completion
